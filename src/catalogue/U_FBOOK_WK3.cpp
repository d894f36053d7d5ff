/*
 * Prints spine labels for books flagged with Book.yobi5_ID = 1. The user flags books in one of
 * three ways: a page count from a start number, a Book_ID range, or scanning one number at a time.
 * Every flagging path writes the flag in the main database, and showMarked then reloads the list
 * from there. Button1Click copies the flagged books, after the skip rows, into the booklabel_3
 * work table in hmDb, and buildReport lays that table out with the sheet entry chosen from
 * kGeometry. The start number and margin adjustments live in the Regist that FormShow opens and
 * FormClose saves and drops.
 */
#include "catalogue/U_FBOOK_WK3.h"

#include "catalogue/LabelSheet.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Clears the flag on every book in the main database, not just on the books this window listed. It
// runs before each pages or range marking and when one-by-one mode starts.
const QString kClearMarks = QStringLiteral("Update Book  Set yobi5_ID=null;");
// Longest piece of a call number printed on one spine line; longer pieces are cut, not wrapped.
constexpr int kMaxPiece = 20;

// Builds a titled box of radio buttons, adds it to the given column and returns the group, whose
// checkedId callers compare with 0 to mean the first caption.
QButtonGroup* choice(QWidget* parent, QVBoxLayout* into, const QString& title, const QStringList& captions)
{
    auto* box = new QGroupBox(title, parent);
    auto* col = new QVBoxLayout(box);
    auto* group = new QButtonGroup(parent);
    Forms::addRadios(group, box, col, captions, 0);
    into->addWidget(box);
    return group;
}

// Geometry of a sheet in millimetres.
struct Geometry {
    // Labels across and down; their product is the per-page count that mark uses.
    int cols, rows;
    // Page margins handed to the report; top and left also get the user's adjustments added.
    double top, left, right, bottom;
    // Horizontal step between label columns, and the height of one label row, which is also the
    // band height.
    double pitch, height;
    // Coloured outer frame and the white rectangle drawn over it, both placed within the label, so
    // the frame shows as a border.
    QRectF frame, inner;
    // Left edge of the first two spine lines, left edge of the third, and the top of each of the
    // three lines.
    double lineX, lineCX, tops[3];
    // Box of the printed book number; on the 5 x 13 sheet it is turned 90 degrees.
    QRectF number;
    // Size passed to LabelSheet::coverSkipped.
    double coverW, coverH;
};
// Indexed by sheet: entry 0 for 6 x 10, entry 1 for 5 x 13. labelsPerPage and buildReport both
// pick the entry the same way.
const Geometry kGeometry[] = {
    {6, 10, 15.0, 30.0, 24.0, 5.0, 26.0, 27.0, QRectF(2.26, 1.21, 17.5, 18.68), QRectF(3.76, 2.71, 14.5, 15.68), 4.06,
     3.79, {2.74, 7.74, 12.68}, QRectF(2.91, 19.34, 16.0, 4.0), 26.0, 27.0},
    {5, 13, 10.92, 4.75, 0, 5.0, 40.625, 21.3, QRectF(10.2, 0.94, 17.5, 18.68), QRectF(11.7, 2.44, 14.5, 15.68), 12.0,
     11.73, {2.47, 7.47, 12.41}, QRectF(30.16, 1.88, 5.95, 16.7), 40.6, 20.0},
};

} // namespace

// Splits at the first two hyphens only, so a later hyphen stays in the third piece. For example,
// 913.6-ア-1-2 gives 913.6, ア and 1-2, and 913-ア gives 913, ア and an empty third line. A text with
// no hyphen fills the first line alone. The result always has three entries, which buildReport
// indexes by line.
QStringList TFBOOK_WK3::spineLines(const QString& seikyu)
{
    const int first = int(seikyu.indexOf(u'-'));
    if (first < 0) return {seikyu.left(kMaxPiece), QString(), QString()};
    const int second = int(seikyu.indexOf(u'-', first + 1));
    if (second < 0) return {seikyu.left(first).left(kMaxPiece), seikyu.mid(first + 1).left(kMaxPiece), QString()};
    return {seikyu.left(first).left(kMaxPiece), seikyu.mid(first + 1, second - first - 1).left(kMaxPiece),
            seikyu.mid(second + 1).left(kMaxPiece)};
}

// Lays out the command bar with the selection box above a body holding the left panel and the
// read-only list of flagged books; the list's five columns follow the SELECT in showMarked.
TFBOOK_WK3::TFBOOK_WK3(TDM& dm, QWidget* parent) : LabelWindow(dm, parent)
{
    setWindowTitle(QStringLiteral("図書のバーコード印刷(3)"));
    auto* col = new QVBoxLayout(this);
    col->addLayout(LabelSheet::commandBar(this, buildSelection(), QStringLiteral("印刷実行"), [this] { Button1Click(); }));

    auto* body = new QHBoxLayout;
    body->addWidget(buildLeftPanel());
    m_list = new QTableWidget(0, 5, this);
    m_list->setHorizontalHeaderLabels({QStringLiteral("図書番号"), QStringLiteral("書名"), QStringLiteral("請求ラベル"),
                                       QStringLiteral("NDC_ID"), QStringLiteral("分類")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    body->addWidget(m_list, 1);
    col->addLayout(body, 1);
}

// Calls FormClose so the start number and margins are saved here too; FormClose resets m_regist,
// so a second call saves nothing.
TFBOOK_WK3::~TFBOOK_WK3()
{
    FormClose();
}

// Stacks one input area per mode. The areas are added in Pages, Range, OneByOne order, so
// ModeClick can use a mode value directly as the stack index.
QWidget* TFBOOK_WK3::buildSelection()
{
    auto* box = new QGroupBox(QStringLiteral("選択"), this);
    auto* row = new QHBoxLayout(box);
    m_mode = new QButtonGroup(this);
    auto* radios = new QVBoxLayout;
    Forms::addRadios(m_mode, box, radios,
                     {QStringLiteral("ページ数をしていして印刷"), QStringLiteral("図書番号を指定して印刷"),
                      QStringLiteral("指定した番号を印刷する")});
    row->addLayout(radios);
    connect(m_mode, &QButtonGroup::idClicked, this, &TFBOOK_WK3::ModeClick);

    m_modeAreas = new QStackedWidget(box);
    const LabelSheet::RangeBox pages =
        LabelSheet::rangeBox(m_modeAreas, QStringLiteral("1"), {QStringLiteral("番から")}, QStringLiteral("1"),
                             QStringLiteral("ページ分"));
    m_start = pages.first;
    m_pages = pages.second;
    m_modeAreas->addWidget(pages.box);

    const LabelSheet::RangeBox range =
        LabelSheet::rangeBox(m_modeAreas, QStringLiteral("1"), {QStringLiteral("番から"), QStringLiteral("終了番号")},
                             QStringLiteral("0"), QStringLiteral("番"));
    m_rangeStart = range.first;
    m_rangeEnd = range.second;
    m_modeAreas->addWidget(range.box);

    auto* scan = new QWidget(m_modeAreas);
    auto* scanRow = new QHBoxLayout(scan);
    scanRow->addWidget(new QLabel(QStringLiteral("図書番号をバーコードリーダーで読み取る"), scan));
    m_scan = new QLineEdit(scan);
    scanRow->addWidget(m_scan);
    m_modeAreas->addWidget(scan);
    row->addWidget(m_modeAreas, 1);

    // Enter in any of these fields reaches eventFilter, which returns true for it so the key goes
    // no further.
    for (QLineEdit* e : {m_start, m_pages, m_rangeStart, m_rangeEnd, m_scan}) e->installEventFilter(this);
    // Only the page inputs get LabelSheet::integerOnLeave; the range fields are read through
    // wholeNumber and the scan field through digit filtering.
    for (QLineEdit* e : {m_start, m_pages}) LabelSheet::integerOnLeave(e);
    return box;
}

// The sheet choice decides labelsPerPage and the geometry used. The class options apply only to
// the 5 x 13 sheet, so their area starts hidden and the idToggled handler shows it for that sheet
// alone.
QWidget* TFBOOK_WK3::buildLeftPanel()
{
    auto* panel = new QWidget(this);
    auto* col = new QVBoxLayout(panel);
    addAdjustments(panel, col, QStringLiteral("0"));

    m_sheet = choice(panel, col, QStringLiteral("用紙選択"),
                     {QStringLiteral("ヒサゴ　 6列10段 品番 OP3015N同等品"), QStringLiteral("エーワン 5列13段 品番 72265　同等品")});
    m_printNumber = choice(panel, col, QStringLiteral("図書番号の印刷"), {QStringLiteral("する"), QStringLiteral("しない")});

    m_classArea = new QWidget(panel);
    auto* classCol = new QVBoxLayout(m_classArea);
    m_printClass = choice(m_classArea, classCol, QStringLiteral("大類番号"),
                          {QStringLiteral("印刷する"), QStringLiteral("しない")});
    classCol->addWidget(new QLabel(QStringLiteral("ラベルの左端にでるNDCの\n大分類の数値（０～９）を印刷するかしないかの洗濯"),
                                   m_classArea));
    auto* classButton = new QPushButton(QStringLiteral("大分類設定"), m_classArea);
    classButton->setAutoDefault(false);
    classButton->setToolTip(QStringLiteral("NDCコードが入力されている場合\nこの処理を実行すると、大分類コードが自動的に設定されます。"));
    connect(classButton, &QPushButton::clicked, this, &TFBOOK_WK3::ClassClick);
    classCol->addWidget(classButton);
    m_classArea->hide();
    col->addWidget(m_classArea);
    connect(m_sheet, &QButtonGroup::idToggled, this,
            [this](int, bool) { m_classArea->setVisible(m_sheet->checkedId() == FiveByThirteen); });
    col->addStretch();
    return panel;
}

// Opens the booklabel_3 work table and its settings through begin, and restores the saved start
// number (1 when none) and the margins. It then clears every flag, so the window starts in pages
// mode with an empty list.
void TFBOOK_WK3::FormShow()
{
    const Regist& r = begin(QStringLiteral("booklabel_3"),
                            QStringLiteral("CREATE TABLE booklabel_3 (Book_ID INTEGER NOT NULL PRIMARY KEY, "
                                           "seikyu VARCHAR(20), yobi1_ID INTEGER)"),
                            3);
    m_start->setText(LabelSheet::textOr(r, QStringLiteral("P1"), QStringLiteral("1")));
    LabelSheet::loadMargins(r, m_top, m_left);
    m_pages->setText(QStringLiteral("1"));
    clearMarks();
    showMarked();
    m_mode->button(Pages)->setChecked(true);
    ModeClick(Pages);
    m_dm.colorTbl->Close();
    m_dm.colorTbl->Open();
}

void TFBOOK_WK3::FormClose()
{
    // A window that was never shown, or is already closed, has no settings to save.
    if (!m_regist) return;
    m_regist->setValue(QStringLiteral("P1"), m_start->text());
    LabelSheet::storeMargins(*m_regist, m_top, m_left);
    m_regist->save();
    m_regist.reset();
}

bool TFBOOK_WK3::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return QDialog::eventFilter(watched, event);
    // Enter walks through each selection: from start to page count, and from range start to range
    // end. In the last field of the pages or range selection it marks and lists; in the scan field
    // it flags one book. Other keys and fields go to the base filter.
    if (watched == m_start) m_pages->setFocus();
    else if (watched == m_rangeStart) m_rangeEnd->setFocus();
    else if (watched == m_pages || watched == m_rangeEnd) MarkClick();
    else if (watched == m_scan) ScanEnter();
    else return QDialog::eventFilter(watched, event);
    return true;
}

void TFBOOK_WK3::ModeClick(int mode)
{
    // Switching to one-by-one clears all flags so scanned books start from an empty list.
    // Switching to pages or range keeps the flags until the next mark.
    m_modeAreas->setCurrentIndex(mode);
    if (mode == OneByOne) {
        clearMarks();
        showMarked();
        m_scan->setFocus();
    }
}

void TFBOOK_WK3::clearMarks()
{
    Sql::exec(m_dm.mainDb(), kClearMarks);
}

int TFBOOK_WK3::labelsPerPage() const
{
    // 6 x 10 = 60 labels for the first sheet, 5 x 13 = 65 for the second.
    const Geometry& g = kGeometry[m_sheet->checkedId() == FiveByThirteen ? 1 : 0];
    return g.cols * g.rows;
}

bool TFBOOK_WK3::mark()
{
    const int mode = m_mode->checkedId();
    // One-by-one keeps the scanned flags. The other modes wipe every flag first, so flags never
    // build up across markings.
    if (mode == OneByOne) return true;
    clearMarks();
    if (mode == Pages) {
        // Fills the requested pages less the skipped positions. Two 6 x 10 pages with a skip of 5
        // give 2 * 60 - 5 = 115 books, taken from those whose Book_ID is at least the start
        // number.
        const qint64 limit = LabelSheet::wholeNumber(m_pages->text()) * labelsPerPage()
                             - LabelSheet::wholeNumber(m_skip->text());
        // A count of none or fewer marks nothing (the database would read a
        // negative limit as no limit at all).
        if (limit <= 0) {
            Dialogs::showMessage(QStringLiteral("ページ数からスキップ数を引くと、印刷するラベルがありません。\r\n"
                                                "ページ数とスキップ数を確かめてください。"));
            return false;
        }
        Sql::execNamed(m_dm.mainDb(),
                       QStringLiteral("update Book Set yobi5_ID = 1 WHERE Book_ID IN "
                                      "(SELECT Book_ID FROM book WHERE Book_ID>=:PM1 LIMIT :PM2)"),
                       {{QStringLiteral(":PM1"), LabelSheet::wholeNumber(m_start->text())}, {QStringLiteral(":PM2"), limit}});
    } else {
        // Flags every book from the start to the end number inclusive; an end below the start,
        // such as the default 0, flags nothing and shows no message.
        Sql::execNamed(m_dm.mainDb(), QStringLiteral("update Book Set yobi5_ID = 1 where Book_ID >=:PM1 and Book_ID <=:PM2"),
                       {{QStringLiteral(":PM1"), LabelSheet::wholeNumber(m_rangeStart->text())},
                        {QStringLiteral(":PM2"), LabelSheet::wholeNumber(m_rangeEnd->text())}});
    }
    return true;
}

// Ignores the result of mark and refreshes the list either way. After a refused page count the
// list is empty, because mark cleared the flags before checking.
void TFBOOK_WK3::MarkClick()
{
    mark();
    showMarked();
}

void TFBOOK_WK3::ScanEnter()
{
    // Keeps only the digits of the scanned text, so characters around the number drop out: *00123*
    // becomes 00123 and then Book 123.
    QString digits;
    for (QChar c : m_scan->text())
        if (c >= u'0' && c <= u'9') digits += c;
    m_scan->clear();
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    const bool found = ok && Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE Book_ID=?"), {id}).toInt() > 0;
    // Empty input or an unknown number shows the not-registered message and flags nothing. The
    // field was already cleared, ready for the next scan.
    if (!found) {
        Dialogs::showMessage(QStringLiteral("この図書は、まだ登録されていません。"));
        return;
    }
    Sql::exec(m_dm.mainDb(), QStringLiteral("UPDATE Book SET yobi5_ID=1 WHERE Book_ID=?"), {id});
    showMarked();
}

void TFBOOK_WK3::showMarked()
{
    // Rebuilds the list from the flags in the main database, not from what was typed, so it shows
    // marks set by any path, in Book_ID order.
    QSqlQuery q = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT Book_ID, syomei2, seikyu, NDC_ID, yobi1_ID FROM Book "
                                                          "WHERE yobi5_ID=1 ORDER BY Book_ID"));
    m_list->setRowCount(0);
    while (q.next()) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        for (int c = 0; c < 5; ++c) m_list->setItem(row, c, new QTableWidgetItem(q.value(c).toString()));
    }
}

// Reads column 0 of the list, so it reports what showMarked last loaded.
QList<qint64> TFBOOK_WK3::listed() const
{
    QList<qint64> out;
    for (int r = 0; r < m_list->rowCount(); ++r) out << m_list->item(r, 0)->text().toLongLong();
    return out;
}

void TFBOOK_WK3::Button1Click()
{
    // Marks again from the current inputs before copying. A refused page count, or no flagged
    // book, stops before the work table is touched.
    const bool marked = mark();
    showMarked();
    if (!marked) return;
    if (Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE yobi5_ID=1")).toInt() == 0) {
        Dialogs::showMessage(QStringLiteral("印刷するデータがありません。"));
        return;
    }
    QSqlDatabase work = m_dm.hmDb();
    try {
        // The old rows are deleted before the transaction opens, so they are gone even if the
        // later inserts fail.
        Sql::exec(work, QStringLiteral("DELETE FROM booklabel_3"));
        Sql::Transaction tx(work);
        // Skip rows go in first, then one row per flagged book. Any Sql::Error skips the commit,
        // shows the error and returns without a preview.
        LabelSheet::appendSkipped(work, QStringLiteral("booklabel_3"), QStringLiteral("Book_ID"),
                                  int(LabelSheet::wholeNumber(m_skip->text())));
        QSqlQuery books = Sql::exec(m_dm.mainDb(), QStringLiteral(" Select Book_ID,seikyu,yobi1_ID From Book where yobi5_ID=1"));
        while (books.next())
            Sql::execNamed(work, QStringLiteral("INSERT INTO bookLabel_3(Book_ID,seikyu,yobi1_ID) VALUES(:F1,:F2,:F3)"),
                           {{QStringLiteral(":F1"), books.value(0).toString()},
                            {QStringLiteral(":F2"), books.value(1).toString()},
                            {QStringLiteral(":F3"), books.value(2).toString()}});
        tx.commit();
    } catch (const Sql::Error& e) {
        Dialogs::error(QString::fromUtf8(e.what()));
        return;
    }
    preview();
}

void TFBOOK_WK3::buildReport(report::Report& r)
{
    const bool five = m_sheet->checkedId() == FiveByThirteen;
    const Geometry& g = kGeometry[five ? 1 : 0];
    // The sheet entry gives the page margins, the label grid and the band height; the top and left
    // adjustment fields add whole millimetres to the margins.
    r.page(report::A4)
        .margins(g.left + double(LabelSheet::wholeNumber(m_left->text())),
                 g.top + double(LabelSheet::wholeNumber(m_top->text())), g.right, g.bottom)
        .labels(g.cols, g.rows, g.pitch, g.height)
        .setTitle(windowTitle());
    QSqlQuery q(m_dm.hmDb());
    q.exec(QStringLiteral("Select BOOK_ID, seikyu , yobi1_ID From BookLabel_3 ORDER BY BOOK_ID"));
    r.setData(std::make_shared<report::SqlRowSource>(std::move(q)));

    // The frame takes the colour of the book's code; any other code is black, an empty one counts as 0.
    QHash<int, QColor> colours;
    // Maps colour ID to colour; codes missing from ColorTbl fall back to black below.
    QSqlQuery c = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT ID, colorCD FROM ColorTbl"));
    while (c.next()) colours.insert(c.value(0).toInt(), LabelSheet::fromWindows(c.value(1).toLongLong()));
    auto& band = r.band(report::Band::MasterData, g.height);
    const auto code = [](const report::Record& rec) { return rec.value(QStringLiteral("yobi1_ID")).toInt(); };
    // Twenty-one frames, frame0 to frame20, sit on the same spot, and each shows only for its own
    // yobi1_ID. A label therefore prints exactly one of them, or frameOther for codes outside 0 to
    // 20.
    for (int k = 0; k <= 20; ++k)
        band.rect(g.frame.x(), g.frame.y(), g.frame.width(), g.frame.height())
            .name(QStringLiteral("frame%1").arg(k))
            .rounded(2.0)
            .background(colours.value(k, Qt::black))
            .color(colours.value(k, Qt::black))
            .visibleWhen([code, k](const report::Record& rec) { return code(rec) == k; });
    band.rect(g.frame.x(), g.frame.y(), g.frame.width(), g.frame.height())
        .name(QStringLiteral("frameOther"))
        .rounded(2.0)
        .background(Qt::black)
        .visibleWhen([code](const report::Record& rec) { return code(rec) < 0 || code(rec) > 20; });
    // Added after the frames so it covers their middle and leaves a coloured border round the call
    // number.
    band.rect(g.inner.x(), g.inner.y(), g.inner.width(), g.inner.height())
        .name(QStringLiteral("inner"))
        .rounded(1.5)
        .background(Qt::white)
        .color(Qt::white);
    // Lines A and B start at lineX and line C at lineCX. Each asks spineLines for its own piece of
    // the record's seikyu.
    for (int i = 0; i < 3; ++i)
        band.text(i == 2 ? g.lineCX : g.lineX, g.tops[i], 14.0, 5.0,
                  [i](const report::Record& rec) { return spineLines(rec.text(QStringLiteral("seikyu"))).at(i); })
            .name(QStringLiteral("line%1").arg(QChar(u'A' + i)))
            .size(10)
            .bold()
            .center()
            .wrap(false);
    // Two hairlines at the top and bottom of line B, whose text box is 5 high.
    band.line(g.lineX, g.tops[1], g.lineX + 14.0, g.tops[1]).lineWidth(0.1);
    band.line(g.lineX, g.tops[1] + 5.0, g.lineX + 14.0, g.tops[1] + 5.0).lineWidth(0.1);
    auto& number = band.text(g.number.x(), g.number.y(), g.number.width(), g.number.height(), QStringLiteral("[BOOK_ID]"))
                       .name(QStringLiteral("bookNumber"))
                       .size(7)
                       .center()
                       .wrap(false);
    // On the 5 x 13 sheet the number stands sideways on a white background. The first option of
    // the print-number choice means print.
    if (five) number.background(Qt::white).rotate(90);
    number.setVisible(m_printNumber->checkedId() == 0);
    // The class number box exists only on the 5 x 13 sheet, matching the class options that only
    // that sheet shows.
    if (five)
        band.text(3.17, 7.7, 6.21, 5.26, QStringLiteral("[yobi1_ID]"))
            .name(QStringLiteral("classNumber"))
            .size(10)
            .center()
            .setVisible(m_printClass->checkedId() == 0);
    LabelSheet::coverSkipped(band, QStringLiteral("BOOK_ID"), g.coverW, g.coverH);
}

void TFBOOK_WK3::ClassClick()
{
    // After confirmation, fills in the class of each book that has an NDC but no class yet. The
    // NDC is rounded to an integer and divided by 100, so 913.6 gives 914 / 100 = 9 and 7 gives 0.
    // Books that already have a class keep it.
    if (Dialogs::ask3(QStringLiteral("この処理を実行すると、未設定の大分類コードが自動的に設定されます。"), Dialogs::Icon::Warning)
        != Dialogs::Answer::Yes)
        return;
    QSqlDatabase db = m_dm.mainDb();
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT Book_ID, NDC_ID FROM Book WHERE NDC_ID IS NOT NULL AND "
                                               "yobi1_ID IS NULL ORDER BY Book_ID"));
    // All rows are read before any update, so the UPDATEs run only after the SELECT has been read
    // to the end.
    QList<std::pair<qint64, int>> changes;
    while (q.next())
        changes.append({q.value(0).toLongLong(), int(std::nearbyint(q.value(1).toDouble())) / 100});
    for (const auto& [id, cls] : changes)
        Sql::exec(db, QStringLiteral("UPDATE Book SET yobi1_ID=? WHERE Book_ID=?"), {cls, id});
    // The list shows yobi1_ID in its last column, so refreshing shows the new classes of flagged
    // books.
    showMarked();
}
