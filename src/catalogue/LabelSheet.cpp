/*
 * Shared helpers of the label windows. They convert colours to and from the Windows BGR layout,
 * parse whole numbers, format barcode codes, tidy edits when they lose focus and build the common
 * command bar and range and name boxes. They move margins and colours to and from a Regist record.
 * Skipped sheet positions get negative keys when inserted, and coverSkipped hides a label
 * template's objects for those keys while painting them white.
 */
#include "catalogue/LabelSheet.h"

#include "catalogue/NameColourBox.h"
#include "data/Regist.h"
#include "platform/Forms.h"
#include "platform/Sql.h"
#include "platform/report/Band.h"
#include "platform/report/Record.h"

#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace LabelSheet {

QColor fromWindows(qint64 bgr)
{
    // Red sits in the low byte: 0x123456 gives red 0x56, green 0x34, blue 0x12.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

qint64 toWindows(const QColor& c)
{
    // The inverse of fromWindows; alpha is dropped.
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

qint64 wholeNumber(const QString& text, bool* ok)
{
    bool good = false;
    // Surrounding blanks are ignored: " 12 " gives 12, while "1.5" gives 0 and ok false.
    const qint64 n = text.trimmed().toLongLong(&good);
    if (ok) *ok = good;
    return good ? n : 0;
}

QString code(qint64 number)
{
    // Pads to seven digits at least: 42 gives "0000042", while 123456789 stays "123456789".
    return QString::asprintf("%.7lld", static_cast<long long>(number));
}

namespace {
class LeaveFilter : public QObject {
public:
    LeaveFilter(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) m_fn();
        // The event is never consumed; the widget still receives its focus-out.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_fn;
};
} // namespace

void onLeave(QWidget* widget, std::function<void()> fn)
{
    // The filter is parented to the widget, so it is deleted with it.
    widget->installEventFilter(new LeaveFilter(widget, std::move(fn)));
}

void integerOnLeave(QLineEdit* edit)
{
    // Leaving "abc" gives "0"; leaving " 12" gives "12".
    onLeave(edit, [edit] { edit->setText(QString::number(wholeNumber(edit->text()))); });
}

QHBoxLayout* commandBar(QDialog* window, QWidget* lead, const QString& runCaption, std::function<void()> run)
{
    auto* bar = new QHBoxLayout;
    bar->addWidget(lead, 1);
    auto* runButton = new QPushButton(runCaption, window);
    runButton->setAutoDefault(false);
    // The window is the context object, so the connection ends when the window is destroyed.
    QObject::connect(runButton, &QPushButton::clicked, window, std::move(run));
    bar->addWidget(runButton);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), window);
    close->setAutoDefault(false);
    // Closing goes through reject and so through the dialog's done.
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::reject);
    bar->addWidget(close);
    return bar;
}

QLineEdit* numberEdit(QWidget* parent, int maxLength, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setMaxLength(maxLength);
    return e;
}

RangeBox rangeBox(QWidget* parent, const QString& firstText, const QStringList& between, const QString& secondText,
                  const QString& after)
{
    auto* box = new QGroupBox(QStringLiteral("印刷範囲を指定"), parent);
    auto* row = new QHBoxLayout(box);
    row->addWidget(new QLabel(QStringLiteral("開始番号"), box));
    QLineEdit* first = numberEdit(box, 9, firstText);
    row->addWidget(first);
    for (const QString& caption : between) row->addWidget(new QLabel(caption, box));
    QLineEdit* second = numberEdit(box, 9, secondText);
    row->addWidget(second);
    if (!after.isEmpty()) row->addWidget(new QLabel(after, box));
    return {box, first, second};
}

QButtonGroup* namePosition(QWidget* window, QVBoxLayout* into)
{
    auto* box = new QGroupBox(QStringLiteral("名称表示"), window);
    auto* row = new QHBoxLayout(box);
    auto* group = new QButtonGroup(window);
    // Index 0 (上段) starts chosen.
    Forms::addRadios(group, box, row, {QStringLiteral("上段"), QStringLiteral("下段")}, 0);
    into->addWidget(box);
    return group;
}

QString textOr(const Regist& r, const QString& column, const QString& fallback)
{
    const QString v = r.value(column).toString();
    return v.isEmpty() ? fallback : v;
}

void loadMargins(const Regist& r, QLineEdit* top, QLineEdit* left)
{
    top->setText(textOr(r, QStringLiteral("P4"), QStringLiteral("0")));
    left->setText(textOr(r, QStringLiteral("P5"), QStringLiteral("0")));
}

void storeMargins(Regist& r, const QLineEdit* top, const QLineEdit* left)
{
    r.setValue(QStringLiteral("P4"), top->text());
    r.setValue(QStringLiteral("P5"), left->text());
}

void loadColours(const Regist& r, NameColourBox* colours)
{
    const QString choice = r.value(QStringLiteral("P8")).toString();
    // An empty P8 gives None; otherwise P8 is read as an integer.
    colours->setChoice(choice.isEmpty() ? NameColourBox::None : choice.toInt());
    // The other colours are set only when remembered, so the box otherwise keeps its own colours.
    if (!r.value(QStringLiteral("F3")).toString().isEmpty()) colours->setOtherBackground(fromWindows(qint64(r.F(3))));
    if (!r.value(QStringLiteral("F4")).toString().isEmpty()) colours->setOtherText(fromWindows(qint64(r.F(4))));
}

void storeColours(Regist& r, const NameColourBox* colours)
{
    // A negative choice is stored as null, which loadColours reads back as None.
    r.setValue(QStringLiteral("P8"), colours->choice() < 0 ? QVariant() : QVariant(colours->choice()));
    r.setF(3, double(toWindows(colours->otherBackground())));
    r.setF(4, double(toWindows(colours->otherText())));
}

void appendSkipped(QSqlDatabase db, const QString& table, const QString& key, int count)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, key);
    // Keys run from -11 to -10 - count, e.g. count 3 gives -11, -12, -13; a count of 0 or less
    // inserts nothing.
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
        // An object's own condition is kept and combined with the skip test; an object without one
        // prints on every real label.
        object->visibleWhen([key, own](const report::Record& r) { return !isSkipped(r, key) && (!own || own(r)); });
    }
    // The cover is added after the loop, so it is not wrapped itself and shows only on skipped
    // positions.
    band.rect(0, 0, w, h)
        .name(QStringLiteral("skipCover"))
        .background(Qt::white)
        .color(Qt::white)
        .visibleWhen([key](const report::Record& r) { return isSkipped(r, key); });
}

} // namespace LabelSheet
