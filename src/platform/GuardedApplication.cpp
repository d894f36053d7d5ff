#include "platform/GuardedApplication.h"

#include "platform/Dialogs.h"
#include "platform/FileListLocale.h"
#include "platform/Recovery.h"
#include "platform/Sql.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>
#include <memory>
#include <new>

namespace {

const QString kGeneric = QStringLiteral("処理中にエラーが発生したため、処理を中断しました。");

// what() of the standard library's own exceptions is often just the type name.
bool isTypeName(const QString& text)
{
    return text.isEmpty() || text.startsWith(QStringLiteral("std::")) ||
           (text.contains(QStringLiteral("::")) && !text.contains(u' '));
}

// Texts of Qt's file chooser that Qt's Japanese translation lacks: the
// type column of its list.
class MissingJapanese : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        static const char* const kTexts[][3] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダー"},
            {"QAbstractFileIconProvider", "File Folder", "ファイル フォルダー"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
            {"QFileSystemModel", "Computer", "コンピューター"},
        };
        if (!context || !sourceText) return {};
        for (const auto& t : kTexts)
            if (std::strcmp(context, t[0]) == 0 && std::strcmp(sourceText, t[1]) == 0) return QString::fromUtf8(t[2]);
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program is Japanese whatever the system's language, Qt's own
    // dialogs too: their texts, and the locale their widgets format with.
    // Numbers stay without grouping, as in the C locale.
    QLocale japanese = programLocale();
    QLocale::setDefault(japanese);
    loadQtTranslations(japanese);
    FileListLocale::install(this);
}

QLocale GuardedApplication::programLocale()
{
    QLocale japanese(QLocale::Japanese, QLocale::Japan);
    japanese.setNumberOptions(QLocale::OmitGroupSeparator);
    return japanese;
}

bool GuardedApplication::loadQtTranslations(const QLocale& locale)
{
    static std::unique_ptr<QTranslator> installed;
    static std::unique_ptr<QTranslator> missing;
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    if (missing) QCoreApplication::removeTranslator(missing.get());
    missing.reset();
    if (locale.language() == QLocale::Japanese) {
        missing = std::make_unique<MissingJapanese>();
        QCoreApplication::installTranslator(missing.get());
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        !translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        recover(std::current_exception());
        return false;
    }
}

QString GuardedApplication::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Sql::Error& e) {
        return e.message().isEmpty() ? kGeneric : e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("メモリが不足したため、処理を中断しました。");
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return isTypeName(text) ? kGeneric : text;
    } catch (...) {
        return kGeneric;
    }
}

void GuardedApplication::recover(std::exception_ptr error)
{
    Recovery::runAll();
    // A handler that set the hourglass without a guard leaves it behind.
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    try {
        Dialogs::error(errorText(error));
    } catch (...) {
        // Showing the error failed too; the program still goes on.
    }
}
