/*
 * Reformats the file list of every file chooser. An event filter on the application sees each Show
 * event. A QFileDialog without a proxy model gets a Formatted proxy, which passes all data through
 * except two display texts taken from QFileSystemModel: the modified time in column 3 and the size
 * of files in column 1.
 */
#include "platform/FileListLocale.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace FileListLocale {
namespace {

// The chooser's own model with the size and date columns formatted anew.
class Formatted : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3) {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? modified.toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
        }
        if (index.column() == 1 && !files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
        return QIdentityProxyModel::data(index, role);
    }
};

class Watcher : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        auto* chooser = qobject_cast<QFileDialog*>(watched);
        // A chooser that already has a proxy keeps it, so showing it again adds none. Returning
        // false lets every event go on.
        if (!chooser || chooser->proxyModel()) return false;
        chooser->setProxyModel(new Formatted(chooser));
        return false;
    }
};

} // namespace

void install(QCoreApplication* app)
{
    if (app) app->installEventFilter(new Watcher(app));
}

} // namespace FileListLocale
