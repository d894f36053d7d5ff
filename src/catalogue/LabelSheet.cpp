#include "catalogue/LabelSheet.h"

#include "platform/Sql.h"
#include "platform/report/Band.h"
#include "platform/report/Record.h"

#include <QEvent>
#include <QLineEdit>

namespace LabelSheet {

QColor fromWindows(qint64 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

qint64 toWindows(const QColor& c)
{
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

qint64 wholeNumber(const QString& text, bool* ok)
{
    bool good = false;
    const qint64 n = text.trimmed().toLongLong(&good);
    if (ok) *ok = good;
    return good ? n : 0;
}

QString code(qint64 number)
{
    return QString::asprintf("%.7lld", static_cast<long long>(number));
}

namespace {
class LeaveFilter : public QObject {
public:
    LeaveFilter(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) m_fn();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_fn;
};
} // namespace

void onLeave(QWidget* widget, std::function<void()> fn)
{
    widget->installEventFilter(new LeaveFilter(widget, std::move(fn)));
}

void integerOnLeave(QLineEdit* edit)
{
    onLeave(edit, [edit] { edit->setText(QString::number(wholeNumber(edit->text()))); });
}

void appendSkipped(QSqlDatabase db, const QString& table, const QString& key, int count)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, key);
    for (int j = 1; j <= count; ++j) Sql::exec(db, sql, {-10 - j});
}

bool isSkipped(const report::Record& r, const QString& key)
{
    return r.value(key).toLongLong() < 0;
}

void coverSkipped(report::Band& band, const QString& key, double w, double h)
{
    for (const auto& object : band.objects()) {
        const report::ConditionFn own = object->condition();
        object->visibleWhen([key, own](const report::Record& r) { return !isSkipped(r, key) && (!own || own(r)); });
    }
    band.rect(0, 0, w, h)
        .name(QStringLiteral("skipCover"))
        .background(Qt::white)
        .color(Qt::white)
        .visibleWhen([key](const report::Record& r) { return isSkipped(r, key); });
}

} // namespace LabelSheet
