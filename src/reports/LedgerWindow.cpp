/*
 * Builds the book-ledger report templates and the dialog that collects a ledger's range, remembers
 * it in a Regist row and previews the result. The constructor adds only the panels the Settings
 * ask for. showEvent runs FormShow once, and FormShow copies the row into the controls. In master
 * ledgers, edits of book numbers and codes write into the row as they happen. Button1Click builds
 * the template, fills memo_title and memo_hani, and hands statement() to preview, which reads rows
 * through Ledger::rows. Every close goes through done, and done writes the inputs back once
 * through FormClose.
 */
#include "reports/LedgerWindow.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace Ledger {

namespace {

constexpr double kWidth = 171;   // A4 less the 20 mm and 19 mm margins
constexpr double kHeadHeight = 17;
constexpr double kRowHeight = 14;
constexpr double kFontSize = 8;

// Stored dates may carry a time; the ledger prints the day.
QString dayOf(const report::Record& rec, const QString& field)
{
    // When Sql::toDate gives no valid date, as for a book never discarded, the line stays empty
    // rather than showing a placeholder date.
    const QDate d = Sql::toDate(rec.value(field));
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

void page(report::Report& r, const QString& title)
{
    // The 20 and 19 mm side margins set here are the ones kWidth is derived from, so changing one
    // means changing the other.
    r.page(report::A4).margins(20, 10, 19, 5).setTitle(title);
}

void titleBand(report::Report& r, const QString& title)
{
    auto& band = r.band(report::Band::ReportTitle, 18);
    // Button1Click finds this object by the name memo_title and sets its text. buildLedgerReport
    // passes an empty title for that reason.
    band.text(0, 0, kWidth, 8, title).name(QStringLiteral("memo_title")).size(14).bold().center();
    band.text(0, 11, kWidth / 2, 6, QStringLiteral("[meisyou]")).size(10);
    band.text(kWidth / 2, 11, kWidth / 2, 6, QString()).name(QStringLiteral("memo_hani")).size(10).right();
}

void pageFooter(report::Report& r)
{
    r.band(report::Band::PageFooter, 6).text(0, 1, kWidth, 5, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).size(9).right();
}

// The six cells of the ledger, left to right.
struct Cell {
    double width;
    const char* heading;
};
// The widths sum to the printable width: 20+45+32+24+26+24 = 171 = kWidth. Each heading line lines
// up with the matching line of the cell text in bookRow.
const Cell kCells[] = {
    {20, "登録番号\n登録日"},
    {45, "書　　名"},
    {32, "著作者"},
    {24, "NDC 分類\n保管場所\n財　　源\n受 入 先"},
    {26, "価　　格\n出 版 社\n出 版 年\n大 き さ"},
    {24, "ページ数\n請求記号\n備　　考\n廃 棄 日"},
};

// Cells are laid left to right by summing widths. y lets a group header put its code line above
// the headings, as buildLedgerReport does with y = 7.
void headings(report::Band& band, double y)
{
    double x = 0;
    for (const Cell& c : kCells) {
        band.text(x, y, c.width, kHeadHeight, QString::fromUtf8(c.heading)).size(kFontSize).frame().center().middle();
        x += c.width;
    }
}

// The band grows with its tallest cell, and stretchToBand gives every framed cell that height so
// the grid lines meet. cell(i) sums the earlier widths: cell(3) starts at 20+45+32 = 97 and is 24
// wide.
void bookRow(report::Band& band)
{
    band.stretch();
    auto cell = [&band](int i) {
        double x = 0;
        for (int k = 0; k < i; ++k) x += kCells[k].width;
        return std::pair<double, double>(x, kCells[i].width);
    };
    auto add = [&band](std::pair<double, double> at) -> report::ReportObject& {
        return band.text(at.first, 0, at.second, kRowHeight, QString()).size(kFontSize).frame().stretchToBand();
    };
    add(cell(0)).setText([](const report::Record& rec) {
        return rec.text(QStringLiteral("BOOK_ID")) + u'\n' + dayOf(rec, QStringLiteral("tourokubi"));
    });
    add(cell(1)).setText(QStringLiteral("[syomei1]\n[syomei2]\n[syomei3]"));
    add(cell(2)).setText(QStringLiteral("[cyosya1]\n[cyosya2]\n[cyosya3]\n[cyosya4]"));
    add(cell(3)).setText(QStringLiteral("[NDC]\n[HKN]\n[ZAIGEN]\n[UKEIRE]"));
    // A book without a price leaves the price line empty, not a lone "円".
    add(cell(4)).setText([](const report::Record& rec) {
        const QString price = rec.text(QStringLiteral("kakaku")).trimmed();
        return (price.isEmpty() ? QString() : price + QStringLiteral("円")) + u'\n' + rec.text(QStringLiteral("syuppansya")) +
               u'\n' + rec.text(QStringLiteral("syuppannen")) + u'\n' + rec.text(QStringLiteral("ookisa"));
    });
    // The discard date only where the book has one.
    add(cell(5)).setText([](const report::Record& rec) {
        return rec.text(QStringLiteral("pageSuu")) + u'\n' + rec.text(QStringLiteral("seikyu")) + u'\n'
            + rec.text(QStringLiteral("biko")) + u'\n' + dayOf(rec, QStringLiteral("haiki_date"));
    });
}

// Relies on the code field ending in "_ID": ZAIGEN_ID gives ZAIGEN and HKN_ID gives HKN, the name
// fields of the joined masters.
QString nameFieldOf(const QString& codeField)
{
    QString name = codeField;
    name.chop(3);   // NDC_ID -> NDC
    return name;
}

} // namespace

// Without a group field, the column headings repeat on every page. With one, each group opens with
// "code   name" and its own headings, 7 + 17 = 24 high, and closes with its book count. The
// summary then reads 総合計 instead of 合計.
void buildLedgerReport(report::Report& r, const QString& groupField)
{
    page(r, QStringLiteral("図書台帳"));
    titleBand(r, QString());
    if (groupField.isEmpty()) {
        headings(r.band(report::Band::ColumnHeader, kHeadHeight).everyPage(), 0);
    } else {
        auto& head = r.groupHeader(groupField, 7 + kHeadHeight);
        head.text(0, 1, kWidth, 5, QStringLiteral("[%1]   [%2]").arg(groupField, nameFieldOf(groupField))).size(10);
        headings(head, 7);
        r.groupFooter(groupField, 8).text(0, 1, kWidth, 6, QStringLiteral("合計[COUNT]冊")).size(10).right();
    }
    bookRow(r.band(report::Band::MasterData, kRowHeight));
    const QString total = groupField.isEmpty() ? QStringLiteral("合計[COUNT]冊") : QStringLiteral("総合計[COUNT]冊");
    r.band(report::Band::Summary, 8).text(0, 1, kWidth, 6, total).size(10).right();
    pageFooter(r);
}

// The four widths sum to 171 like the ledger's. The x positions 0, 20, 70 and 105 given below are
// their running sums and must change with them.
void buildNewBooksReport(report::Report& r)
{
    page(r, QStringLiteral("新着図書一覧"));
    titleBand(r, QStringLiteral("新 着 図 書 一 覧"));
    const double widths[] = {20, 50, 35, 66};
    const char* titles[] = {"登録番号\n登録日", "書　　名", "著　作　者", "書籍紹介"};
    auto& head = r.band(report::Band::ColumnHeader, 9).everyPage();
    double x = 0;
    for (int i = 0; i < 4; ++i) {
        head.text(x, 0, widths[i], 9, QString::fromUtf8(titles[i])).size(kFontSize).frame().center().middle();
        x += widths[i];
    }
    auto& row = r.band(report::Band::MasterData, kRowHeight).stretch();
    row.text(0, 0, 20, kRowHeight, [](const report::Record& rec) {
           return rec.text(QStringLiteral("BOOK_ID")) + u'\n' + dayOf(rec, QStringLiteral("tourokubi"));
       }).size(kFontSize).frame().stretchToBand();
    row.text(20, 0, 50, kRowHeight, QStringLiteral("[syomei1]\n[syomei2]\n[syomei3]")).size(kFontSize).frame().stretchToBand();
    row.text(70, 0, 35, kRowHeight, QStringLiteral("[cyosya1]\n[cyosya2]\n[cyosya3]\n[cyosya4]"))
        .size(kFontSize).frame().stretchToBand();
    row.text(105, 0, 66, kRowHeight, QStringLiteral("[kenmei1]")).size(kFontSize).frame().stretchToBand();
    r.band(report::Band::Summary, 8).text(0, 1, kWidth, 6, QStringLiteral("合計[COUNT]冊")).size(10).right();
    pageFooter(r);
}

} // namespace Ledger

// ---- the window ---------------------------------------------------------------

namespace {

// A master code as typed or stored: a number that may carry a fraction (an
// NDC class such as 913.6), 0 when the text is none.
double codeNumber(const QString& text, bool* ok = nullptr)
{
    // An infinite or NaN result counts as no number, so it is reported as not ok and gives 0.
    bool good = false;
    const double n = text.trimmed().toDouble(&good);
    good = good && std::isfinite(n);
    if (ok) *ok = good;
    return good ? n : 0;
}

// 'g' with 15 digits prints 913 as "913" and 913.6 as "913.6", with no trailing zeros, so the edit
// shows the code the way it is typed.
QString codeText(double code) { return QString::number(code, 'g', 15); }

struct MasterInfo {
    QString table, codeField, nameField, rangeLabel;
};

// None gives empty names. Callers ask only when boundInputs() holds.
MasterInfo masterInfo(Ledger::Master m)
{
    switch (m) {
    case Ledger::Master::Ndc:
        return {QStringLiteral("NDC"), QStringLiteral("NDC_ID"), QStringLiteral("NDC"), QStringLiteral("分類コードの範囲指定")};
    case Ledger::Master::Hkn:
        return {QStringLiteral("HKN"), QStringLiteral("HKN_ID"), QStringLiteral("HKN"),
                QStringLiteral("保管場所コードの範囲指定")};
    case Ledger::Master::Zaigen:
        return {QStringLiteral("ZAIGEN"), QStringLiteral("ZAIGEN_ID"), QStringLiteral("ZAIGEN"),
                QStringLiteral("財源コードの範囲指定")};
    case Ledger::Master::None:
        break;
    }
    return {};
}

// With the input method off, keys go straight into the edit as plain characters instead of through
// composition.
QLineEdit* numberEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(12);
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

QDateEdit* datePicker(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    return d;
}

// Button ids are list positions, so checkedId() 0 and 1 are the values loadRow and FormClose keep
// in P(1) and P(2).
QButtonGroup* radioGroup(QGroupBox* box, const QStringList& items)
{
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    return group;
}

// The row is installed as the panel's own layout, so each panel takes exactly one such row.
QHBoxLayout* fromTo(QWidget* panel, const QString& label, QWidget* from, QWidget* to)
{
    auto* row = new QHBoxLayout(panel);
    row->addWidget(new QLabel(label, panel));
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("～"), panel));
    row->addWidget(to);
    row->addStretch();
    return row;
}

} // namespace

// m_regist is made after the panels. The handlers connected while building them use it, but they
// run only on later user edits, after construction has finished.
LedgerWindow::LedgerWindow(TDM& dm, const Settings& settings, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_settings(settings)
{
    setWindowTitle(settings.caption);
    auto* outer = new QVBoxLayout(this);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body);
    if (settings.rangeChoice) m_body->addWidget(buildRangeKind());
    if (settings.rangeChoice) m_body->addWidget(buildNumberPanel());
    m_body->addWidget(buildPeriodPanel());
    if (settings.rangeChoice) m_body->addWidget(buildDiscarded());
    if (boundInputs()) m_body->addWidget(buildCodeRange());

    const Stats::RunClose buttons = Stats::runCloseButtons(this, QStringLiteral("実　　行"));
    m_run = buttons.run;
    m_close = buttons.close;
    outer->addLayout(buttons.row);
    connect(m_run, &QPushButton::clicked, this, [this] { Button1Click(); });

    m_regist = std::make_unique<Regist>(dm, settings.registId, settings.defaults);
}

LedgerWindow::~LedgerWindow() = default;

QWidget* LedgerWindow::buildRangeKind()
{
    auto* box = new QGroupBox(QStringLiteral("選　　　択"), this);
    m_rangeKind = radioGroup(box, {QStringLiteral("登録番号による範囲指定"), QStringLiteral("期間指定による範囲指定")});
    // idClicked fires only on a user click. loadRow calls RadioGroup1Click itself after checking a
    // button.
    connect(m_rangeKind, &QButtonGroup::idClicked, this, &LedgerWindow::RadioGroup1Click);
    return box;
}

QWidget* LedgerWindow::buildNumberPanel()
{
    m_numberPanel = new QWidget(this);
    m_numberFrom = numberEdit(m_numberPanel);
    m_numberTo = numberEdit(m_numberPanel);
    m_numberFrom->setText(QStringLiteral("1"));
    m_numberTo->setText(QStringLiteral("9999999"));
    fromTo(m_numberPanel, QStringLiteral("図書番号に指定"), m_numberFrom, m_numberTo);
    for (QLineEdit* e : {m_numberFrom, m_numberTo}) e->installEventFilter(this);
    // Only master ledgers write S(1) and S(2) here. FormClose writes them for the other ledgers.
    if (boundInputs()) {
        // Typed into the row as it is edited.
        connect(m_numberFrom, &QLineEdit::textEdited, this, [this](const QString& t) { m_regist->setS(1, t); });
        connect(m_numberTo, &QLineEdit::textEdited, this, [this](const QString& t) { m_regist->setS(2, t); });
    }
    return m_numberPanel;
}

QWidget* LedgerWindow::buildPeriodPanel()
{
    m_periodPanel = new QWidget(this);
    m_dateFrom = datePicker(m_periodPanel);
    m_dateTo = datePicker(m_periodPanel);
    fromTo(m_periodPanel, QStringLiteral("抽出範囲の期間指定"), m_dateFrom, m_dateTo);
    return m_periodPanel;
}

QWidget* LedgerWindow::buildDiscarded()
{
    auto* box = new QGroupBox(QStringLiteral("選　　　択"), this);
    m_discarded = radioGroup(box, {QStringLiteral("廃棄図書　含む"), QStringLiteral("廃棄図書　含まない")});
    return box;
}

// Columns 3 and 4 name the row values P3 and P4, which hold the from-code and the to-code.
QWidget* LedgerWindow::buildCodeRange()
{
    const MasterInfo info = masterInfo(m_settings.master);
    auto* box = new QGroupBox(info.rangeLabel, this);
    auto* grid = new QGridLayout(box);
    // Created in the order of the focus: from-code, its list, to-code, its list.
    m_codeFrom = new QLineEdit(box);
    m_codeFromList = new QComboBox(box);
    m_codeTo = new QLineEdit(box);
    m_codeToList = new QComboBox(box);
    grid->addWidget(m_codeFrom, 0, 0);
    grid->addWidget(m_codeFromList, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("から"), box), 0, 2);
    grid->addWidget(m_codeTo, 1, 0);
    grid->addWidget(m_codeToList, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("まで"), box), 1, 2);
    loadCodes();
    connect(m_codeFrom, &QLineEdit::textEdited, this, [this] { codeEdited(3, m_codeFrom, m_codeFromList); });
    connect(m_codeTo, &QLineEdit::textEdited, this, [this] { codeEdited(4, m_codeTo, m_codeToList); });
    connect(m_codeFromList, &QComboBox::activated, this, [this] { codePicked(3, m_codeFrom, m_codeFromList); });
    connect(m_codeToList, &QComboBox::activated, this, [this] { codePicked(4, m_codeTo, m_codeToList); });
    return box;
}

// Both lists get the same items, with the master's name as text and its code as data. Nothing is
// selected until a typed or loaded code matches an item's data exactly.
void LedgerWindow::loadCodes()
{
    const MasterInfo info = masterInfo(m_settings.master);
    QSqlQuery q = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                               .arg(info.codeField, info.nameField, info.table));
    // The exact code is the value: NDC classes such as 913 and 913.6 are
    // different rows and must stay apart.
    while (q.next()) {
        const double code = q.value(0).toDouble();
        for (QComboBox* list : {m_codeFromList, m_codeToList}) list->addItem(q.value(1).toString(), code);
    }
    for (QComboBox* list : {m_codeFromList, m_codeToList}) list->setCurrentIndex(-1);
}

// Empty text stores null in the row, text that is no number stores 0, and a number stores itself.
// For example, typing 913.6 stores 913.6 and selects the item whose data is 913.6, while typing
// "abc" stores 0 and leaves the list with no choice.
void LedgerWindow::codeEdited(int column, QLineEdit* edit, QComboBox* list)
{
    const QString text = edit->text();
    bool ok = false;
    const double code = codeNumber(text, &ok);
    m_regist->setValue(QStringLiteral("P%1").arg(column), text.isEmpty() ? QVariant() : QVariant(code));
    list->setCurrentIndex(ok ? list->findData(code) : -1);
}

void LedgerWindow::codePicked(int column, QLineEdit* edit, QComboBox* list)
{
    // activated can come with no current item, and then neither the edit nor the row changes.
    if (list->currentIndex() < 0) return;
    const double code = list->currentData().toDouble();
    edit->setText(codeText(code));
    m_regist->setValue(QStringLiteral("P%1").arg(column), code);
}

void LedgerWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_loaded keeps later shows, such as after the preview window closes, from loading the row
    // again.
    if (Forms::opens(event) && !m_loaded) FormShow();
}

void LedgerWindow::FormShow()
{
    m_loaded = true;
    loadRow();
    // The Enter filter goes in after the controls hold their values.
    if (m_settings.enterMoves) EnterFilter::install(this);
}

void LedgerWindow::FormActivate()
{
    if (m_settings.reloadOnActivate) loadRow();
}

void LedgerWindow::loadRow()
{
    const Regist& row = *m_regist;
    if (m_settings.rangeChoice) {
        // qBound clamps a stored choice outside 0..1 so a button is always checked. For example, a
        // stored 5 checks the period choice.
        const int kind = qBound(0, row.P(1), 1);
        m_rangeKind->button(kind)->setChecked(true);
        RadioGroup1Click(kind);
        m_discarded->button(qBound(0, row.P(2), 1))->setChecked(true);
        m_numberFrom->setText(row.S(1));
        m_numberTo->setText(row.S(2));
    }
    Stats::loadPeriodOrToday(row, m_dateFrom, m_dateTo);
    if (boundInputs()) {
        // An empty code stays empty: the run refuses it.
        for (auto [column, edit, list] : {std::tuple{3, m_codeFrom, m_codeFromList}, std::tuple{4, m_codeTo, m_codeToList}}) {
            const QVariant v = row.value(QStringLiteral("P%1").arg(column));
            const double code = codeNumber(v.toString());
            // A stored code is shown through codeText, so a stored 913.60 shows as 913.6 and still
            // finds the 913.6 item.
            edit->setText(v.isNull() || v.toString().isEmpty() ? QString() : codeText(code));
            list->setCurrentIndex(edit->text().isEmpty() ? -1 : list->findData(code));
        }
    }
}

void LedgerWindow::RadioGroup1Click(int item)
{
    // 0 shows the book-number panel and 1 shows the period panel. Only one is visible at a time.
    m_numberPanel->setVisible(item == 0);
    m_periodPanel->setVisible(item == 1);
}

// Empty text also fails, as does a fraction such as 1.5, because only a whole number passes
// Ledger::wholeNumber.
void LedgerWindow::checkNumber(QLineEdit* edit)
{
    bool ok = false;
    Ledger::wholeNumber(edit->text(), &ok);
    if (!ok) Dialogs::error(QStringLiteral("入力したデータは数値ではありません。"));
}

void LedgerWindow::Edit1Exit() { checkNumber(m_numberFrom); }
void LedgerWindow::Edit2Exit() { checkNumber(m_numberTo); }

bool LedgerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == m_numberFrom || watched == m_numberTo)) {
        // Leaving the edit, not the window losing its activation to a box or a popup.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The check is queued so its message box opens after the focus change has finished, not
        // inside the focus-out event.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(this, watched == m_numberFrom ? &LedgerWindow::Edit1Exit : &LedgerWindow::Edit2Exit,
                                      Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

// Without rangeChoice, the range is always the period. For a book-number run that leaves out
// discarded books with no master, the result is baseSql, " where Book_ID>=:PM1 and Book_ID<=:PM2",
// " and NOT haikiF is 1 ", then orderBookNumbers.
Ledger::Statement LedgerWindow::statement() const
{
    const bool numbers = m_settings.rangeChoice && m_rangeKind->checkedId() == 0;
    const Ledger::Range range = numbers ? Ledger::Range::BookNumbers : Ledger::Range::Period;
    Ledger::Statement cond = Ledger::rangeCondition(range, numbers ? m_numberFrom->text() : QString(),
                                                    numbers ? m_numberTo->text() : QString(), m_dateFrom->date(),
                                                    m_dateTo->date());
    const bool leaveOut = m_settings.rangeChoice && m_discarded->checkedId() == 1;
    QString sql = Ledger::baseSql() + u' ' + cond.sql;
    bool discardedDone = false;
    if (boundInputs()) {
        // The master's memberCondition is expected to use :PM3 and :PM4, which are bound just
        // below.
        sql += QStringLiteral(" and ");
        // With discardedBeforeMember, the discarded test goes between " and " and the member
        // condition. Otherwise it is appended after the member condition.
        if (leaveOut && m_settings.discardedBeforeMember) {
            sql += QStringLiteral(" NOT haikiF is 1 AND ");
            discardedDone = true;
        }
        sql += m_settings.memberCondition;
        cond.params.insert(QStringLiteral(":PM3"), codeNumber(m_codeFrom->text()));
        cond.params.insert(QStringLiteral(":PM4"), codeNumber(m_codeTo->text()));
    }
    if (leaveOut && !discardedDone) sql += QStringLiteral(" and NOT haikiF is 1 ");
    // The order text is appended last, and Ledger::rows looks for " Order By " at the end of the
    // statement to key its slices.
    sql += numbers ? m_settings.orderBookNumbers : m_settings.orderPeriod;
    return {sql, cond.params};
}

void LedgerWindow::Button1Click()
{
    // Empty codes are refused before any report is built or any query is run.
    if (boundInputs() && (m_codeFrom->text().isEmpty() || m_codeTo->text().isEmpty())) {
        Dialogs::showMessage(QStringLiteral("範囲指定が不備です。"));
        return;
    }
    const bool numbers = m_rangeKind->checkedId() == 0;
    report::Report r;
    Ledger::buildLedgerReport(r, boundInputs() ? masterInfo(m_settings.master).codeField : QString());
    r.find(QStringLiteral("memo_title"))->setText(numbers ? m_settings.titleBookNumbers : m_settings.titlePeriod);
    r.find(QStringLiteral("memo_hani"))
        ->setText(numbers ? QStringLiteral("図書番号 %1 ～　%2 ").arg(m_numberFrom->text(), m_numberTo->text())
                          : Ledger::periodText(m_dateFrom->date(), m_dateTo->date()));
    // The period line shows the book numbers exactly as typed, even when they are no numbers.
    preview(r, statement());
    // FormActivate reads the row back only in windows with reloadOnActivate. For the others it
    // does nothing.
    FormActivate();
}

void LedgerWindow::preview(report::Report& r, const Ledger::Statement& st)
{
    try {
        // Ledger::rows can throw Sql::Error. The error's message is shown and no report opens.
        r.setData(Ledger::rows(m_dm.mainDb(), m_dm.DBKind, st));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    m_dm.frxHead(r);
    r.showReport(this);
}

void LedgerWindow::FormClose()
{
    // done can run more than once, and this guard makes sure the row is saved only once.
    if (m_closed) return;
    m_closed = true;
    Regist& row = *m_regist;
    if (m_settings.rangeChoice) {
        // A group with nothing checked stores 0, the first choice.
        row.setP(1, m_rangeKind->checkedId() < 0 ? 0 : m_rangeKind->checkedId());
        row.setP(2, m_discarded->checkedId() < 0 ? 0 : m_discarded->checkedId());
        // The master ledgers wrote their book numbers into the row as they were typed.
        if (!boundInputs()) {
            row.setS(1, m_numberFrom->text());
            row.setS(2, m_numberTo->text());
        }
    }
    row.setD(1, m_dateFrom->date());
    row.setD(2, m_dateTo->date());
    Stats::saveRemembered(row);
}

// QDialog routes accept, reject and a close by the title bar through done, so every way of closing
// saves the inputs.
void LedgerWindow::done(int result)
{
    FormClose();
    QDialog::done(result);
}
