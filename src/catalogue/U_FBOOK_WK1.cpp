/*
 * Prints sheets of book-number barcode labels through the LabelWindow report preview. FormShow
 * opens the booklabel_1 work table and restores the remembered inputs. Button1Click checks the
 * size limit, then fill writes one row per label position: blank placeholders for skipped
 * positions, then each number with the organisation name. buildReport lays these rows out with the
 * chosen sheet's geometry from kSheets. FormClose, which the destructor also calls, stores the
 * inputs back once. The radio ids of the sheet group and of the mode group double as indexes into
 * kSheets and into the stacked input areas.
 */
#include "catalogue/U_FBOOK_WK1.h"

#include "catalogue/LabelSheet.h"
#include "catalogue/NameColourBox.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QButtonGroup>
#include <QDoubleValidator>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Geometry of one label sheet as the report uses it: the page margins, the label pitch and height,
// the barcode height and scale with two left offsets chosen by number length, the name's width and
// left edge, the name's top when printed below, the size that covers a skipped label, and whether
// the name's letters are drawn closer together.
struct Sheet {
    const char* caption;
    int cols, rows;
    double top, left, right, bottom;
    double pitch, height;
    double barH, scale, barShort, barLong;
    double nameW, nameX;
    double nameBelowTop;
    double coverW, coverH;
    bool narrowName;
};
// The order matches the radio ids 0 to 2 of the sheet group. In the first entry, nameX = (57.333 −
// 57.0)/2, about 0.17, centres the 57-wide name within the 57.333 pitch.
const Sheet kSheets[] = {
    {"3列10段（エーワン 品番72230同等品)", 3, 10, 21.5, 19.0, 19.0, 5.0, 57.333, 25.4, 15.0, 1.0, 13.3, 9.9, 57.0,
     (57.333 - 57.0) / 2, 18.0, 57.3, 25.4, false},
    {"4列11段（エーワン 品番72244同等品）", 4, 11, 8.8, 8.4, 8.4, 5.0, 48.3, 25.4, 15.0, 1.0, 8.8, 5.4, 48.0, 0, 18.0,
     48.3, 25.4, false},
    {"5列13段（エーワン 品番72265同等品）", 5, 13, 10.9, 4.75, 0, 0, 41.0, 21.2, 10.83, 0.9, 6.5, 3.4, 40.0, 0, 12.9,
     40.6, 21.2, true},
};
constexpr double kUnitMm = 25.4 / 96.0;   // one layout unit
constexpr int kListRows = 100;
// This same limit is enforced both when the focus leaves the pages box and in withinLimit.
constexpr int kMaxPages = 100;   // the most pages one print may fill

} // namespace

int TFBOOK_WK1::labelsPerPage(int sheet)
{
    // The index is clamped, so the -1 of a group with nothing checked counts as the first sheet: 3
    // × 10 = 30 labels; sheet 1 gives 44 and sheet 2 gives 65.
    const Sheet& s = kSheets[qBound(0, sheet, 2)];
    return s.cols * s.rows;
}

TFBOOK_WK1::TFBOOK_WK1(TDM& dm, QWidget* parent) : LabelWindow(dm, parent)
{
    setWindowTitle(QStringLiteral("図書のバーコード印刷（１）"));
    auto* col = new QVBoxLayout(this);
    col->addLayout(LabelSheet::commandBar(this, new QLabel(QStringLiteral("図書に添付するバーコード印刷"), this),
                                          QStringLiteral("印刷実行"), [this] { Button1Click(); }));

    auto* sheetBox = new QGroupBox(QStringLiteral("用紙の選択"), this);
    auto* sheetCol = new QVBoxLayout(sheetBox);
    m_sheet = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(kSheets[i].caption), sheetBox);
        m_sheet->addButton(radio, i);
        sheetCol->addWidget(radio);
    }
    // The 4 × 11 sheet is preselected; FormShow may replace it with the remembered one.
    m_sheet->button(1)->setChecked(true);
    sheetCol->addWidget(new QLabel(QStringLiteral("表示の品番は最小単位のものです。\n品番は梱包枚数等により異なりますので、\n"
                                                  "購入前に販売店で確認してください。"),
                                   sheetBox));
    // The sheet and the range on the left, how the labels are printed on
    // the right: in one column the window was taller than a laptop's screen.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    col->addLayout(columns);
    left->addWidget(sheetBox);
    left->addWidget(buildRange());
    left->addStretch();
    right->addWidget(buildAdjustments());

    m_namePos = LabelSheet::namePosition(this, right);
    m_colours = new NameColourBox(this);
    right->addWidget(m_colours);
    auto* fontBox = new QGroupBox(QStringLiteral("学校名の文字の大きさ"), this);
    auto* fontRow = new QHBoxLayout(fontBox);
    m_fontSize = LabelSheet::numberEdit(fontBox, 3, QStringLiteral("9"));
    fontRow->addWidget(m_fontSize);
    right->addWidget(fontBox);
    right->addStretch();
}

TFBOOK_WK1::~TFBOOK_WK1()
{
    FormClose();
}

QWidget* TFBOOK_WK1::buildRange()
{
    auto* box = new QGroupBox(QStringLiteral("印刷範囲の選択"), this);
    auto* col = new QVBoxLayout(box);
    m_mode = new QButtonGroup(this);
    Forms::addRadios(m_mode, box, col,
                     {QStringLiteral("開始番号から指定していしたページ数"), QStringLiteral("開始番号から指定した終了番号まで"),
                      QStringLiteral("選択した番号を印刷する")},
                     Pages);

    // The three areas are added in the order of Mode, so the clicked radio id is also the stacked
    // index.
    m_modeAreas = new QStackedWidget(box);
    const LabelSheet::RangeBox pages =
        LabelSheet::rangeBox(m_modeAreas, QStringLiteral("1"), {QStringLiteral("番から")}, QStringLiteral("1"),
                             QStringLiteral("ページ"));
    m_start = pages.first;
    m_pages = pages.second;
    m_modeAreas->addWidget(pages.box);

    const LabelSheet::RangeBox range =
        LabelSheet::rangeBox(m_modeAreas, QStringLiteral("1"), {QStringLiteral("番から")}, QStringLiteral("0"),
                             QStringLiteral("番まで"));
    m_rangeStart = range.first;
    m_rangeEnd = range.second;
    m_modeAreas->addWidget(range.box);

    m_list = new QTableWidget(kListRows, 1, m_modeAreas);
    m_list->horizontalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    // Row 0 is a fixed heading that is only enabled, so it cannot be edited. Numbers are typed
    // from row 1, where the cursor goes when List is chosen and where fill starts reading.
    m_list->setItem(0, 0, new QTableWidgetItem(QStringLiteral("図書番号")));
    m_list->item(0, 0)->setFlags(Qt::ItemIsEnabled);
    m_list->installEventFilter(this);
    m_modeAreas->addWidget(m_list);
    col->addWidget(m_modeAreas);
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        m_modeAreas->setCurrentIndex(id);
        if (id == List) {
            m_list->setCurrentCell(1, 0);
            m_list->setFocus();
        }
    });

    for (QLineEdit* e : {m_start, m_pages, m_rangeStart, m_rangeEnd}) LabelSheet::integerOnLeave(e);
    // A page count over kMaxPages is refused when the focus leaves the box and reset to 0.
    LabelSheet::onLeave(m_pages, [this] {
        if (m_pages->text().toLongLong() > kMaxPages) {
            Dialogs::showMessage(QStringLiteral("印刷するページ数が多すぎます。"));
            m_pages->setText(QStringLiteral("0"));
        }
    });
    return box;
}

QWidget* TFBOOK_WK1::buildAdjustments()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    // Double-clicking this area shows the hidden spacing box, through eventFilter.
    m_adjustArea = addAdjustments(area, row, QStringLiteral("0"));
    m_adjustArea->installEventFilter(this);

    auto* spacing = new QGroupBox(QStringLiteral("間隔調整"), area);
    m_spacingArea = spacing;
    auto* spacingRow = new QHBoxLayout(spacing);
    spacingRow->addWidget(new QLabel(QStringLiteral("縦"), spacing));
    m_spacing = LabelSheet::numberEdit(spacing, 3, QStringLiteral("0"));
    spacingRow->addWidget(m_spacing);
    spacingRow->addWidget(new QLabel(QStringLiteral("5列13段のみ有効"), spacing));
    spacing->hide();
    row->addWidget(spacing);

    LabelSheet::onLeave(m_spacing, [this] {
        bool ok = false;
        const double v = m_spacing->text().trimmed().toDouble(&ok);
        // Any number is kept in its shortest form (e.g. "2.50" becomes "2.5"); anything else
        // becomes "0".
        m_spacing->setText(ok ? QString::number(v) : QStringLiteral("0"));
    });
    return area;
}

void TFBOOK_WK1::FormShow()
{
    const Regist& r = begin(QStringLiteral("booklabel_1"),
                            QStringLiteral("CREATE TABLE booklabel_1 (SNo INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40))"), 1);
    const auto textOr = [&r](const QString& column, const QString& fallback) {
        return LabelSheet::textOr(r, column, fallback);
    };
    m_start->setText(textOr(QStringLiteral("P1"), QStringLiteral("1")));
    // The range start has no remembered value of its own; it copies the page-mode start.
    m_rangeStart->setText(m_start->text());
    m_rangeEnd->setText(textOr(QStringLiteral("P2"), QStringLiteral("0")));
    // The page count is not remembered and always opens at 1.
    m_pages->setText(QStringLiteral("1"));
    LabelSheet::loadMargins(r, m_top, m_left);
    const QString size = textOr(QStringLiteral("P6"), QStringLiteral("9"));
    // Sizes under 7 fall back to 9, and so does a non-numeric value, which reads as 0; e.g. "5"
    // becomes "9".
    m_fontSize->setText(size.toInt() < 7 ? QStringLiteral("9") : size);
    const QVariant sheet = r.value(QStringLiteral("P7"));
    // A remembered sheet is applied only when the value is non-empty and names an existing radio
    // id.
    if (!sheet.toString().isEmpty() && m_sheet->button(sheet.toInt())) m_sheet->button(sheet.toInt())->setChecked(true);
    LabelSheet::loadColours(r, m_colours);
    m_namePos->button(r.P(9) == 1 ? 1 : 0)->setChecked(true);
    m_spacing->setText(textOr(QStringLiteral("F1"), QStringLiteral("0")));
    // No field shows F2; it is read here only so that FormClose can write it back unchanged.
    m_horizontal = textOr(QStringLiteral("F2"), QStringLiteral("0"));
}

void TFBOOK_WK1::FormClose()
{
    // m_regist is reset at the end, so the destructor's call after an earlier close writes nothing
    // a second time.
    if (!m_regist) return;
    Regist& r = *m_regist;
    r.setValue(QStringLiteral("P1"), m_start->text());
    // Only the page-mode start and the range end are stored; the range start is rebuilt from P1 on
    // the next show.
    r.setValue(QStringLiteral("P2"), m_rangeEnd->text());
    LabelSheet::storeMargins(r, m_top, m_left);
    // A size that is no number prints at 9 points and is remembered so.
    bool ok = false;
    const int size = m_fontSize->text().trimmed().toInt(&ok);
    r.setP(6, ok ? size : 9);
    r.setP(7, m_sheet->checkedId());
    LabelSheet::storeColours(r, m_colours);
    r.setP(9, m_namePos->checkedId());
    r.setF(1, m_spacing->text().toDouble());
    r.setF(2, m_horizontal.toDouble());
    r.save();
    m_regist.reset();
}

bool TFBOOK_WK1::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click on the adjustment area shows the spacing box and is consumed.
    if (watched == m_adjustArea && event->type() == QEvent::MouseButtonDblClick) {
        SpacingAreaDoubleClick();
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the list moves one row down, stopping at the last row, and is consumed so
            // the table does not act on it.
            m_list->setCurrentCell(qMin(m_list->currentRow() + 1, kListRows - 1), 0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBOOK_WK1::SpacingAreaDoubleClick()
{
    m_spacingArea->show();
}

bool TFBOOK_WK1::fill()
{
    QSqlDatabase work = m_dm.hmDb();
    const QString name = m_dm.OrganizationName;
    const QString insert = QStringLiteral("INSERT INTO booklabel_1 (SNo, Name) VALUES (?, ?)");
    const int skip = int(LabelSheet::wholeNumber(m_skip->text()));
    try {
        // The table is emptied outside the transaction. The skipped placeholders and the numbers
        // are written inside it, so a failure before commit leaves them out.
        Sql::exec(work, QStringLiteral("DELETE FROM booklabel_1"));
        Sql::Transaction tx(work);
        LabelSheet::appendSkipped(work, QStringLiteral("booklabel_1"), QStringLiteral("SNo"), skip);
        QList<qint64> numbers;
        switch (m_mode->checkedId()) {
        case Pages: {
            m_dm.RangeFromText = m_start->text();
            const qint64 s = LabelSheet::wholeNumber(m_dm.RangeFromText);
            const qint64 p = LabelSheet::wholeNumber(m_pages->text()) * labelsPerPage(m_sheet->checkedId());
            // The page count times the sheet's labels, less the skipped positions, gives the count
            // of numbers: start 1, one page of 4 × 11 and skip 3 yield 1 to 41, which fill the 44
            // positions together with the placeholders.
            for (qint64 n = s; n < s + (p - skip); ++n) numbers << n;
            break;
        }
        case Range: {
            const qint64 a = LabelSheet::wholeNumber(m_rangeStart->text());
            const qint64 b = LabelSheet::wholeNumber(m_rangeEnd->text());
            // An end below the start yields no numbers.
            for (qint64 n = a; n <= b; ++n) numbers << n;
            break;
        }
        case List:
            for (int row = 1; row < kListRows; ++row) {
                const QTableWidgetItem* item = m_list->item(row, 0);
                // The list stops at its first empty row; a row that is not a whole number fails
                // the whole fill.
                if (!item || item->text().isEmpty()) break;
                bool ok = false;
                const qint64 n = LabelSheet::wholeNumber(item->text(), &ok);
                if (!ok) return false;
                numbers << n;
            }
            break;
        }
        // Every label row gets the same organisation name.
        for (qint64 n : numbers) Sql::exec(work, insert, {n, name});
        tx.commit();
        return true;
    } catch (const Sql::Error&) {
        return false;
    }
}

void TFBOOK_WK1::buildReport(report::Report& r)
{
    const Sheet& s = kSheets[qBound(0, m_sheet->checkedId(), 2)];
    const bool fiveByThirteen = &s == &kSheets[2];
    // Only the 5 × 13 sheet uses the spacing box. Spacing 0 gives a height of about 21.2, the
    // sheet's own, and each unit adds about 1; e.g. 5 gives about 26.2.
    const double height = fiveByThirteen ? (m_spacing->text().toDouble() / 10 + 2.12) * 37.795 * kUnitMm : s.height;
    r.page(report::A4)
        .margins(s.left + double(LabelSheet::wholeNumber(m_left->text())),
                 s.top + double(LabelSheet::wholeNumber(m_top->text())), s.right, s.bottom)
        .labels(s.cols, s.rows, s.pitch, height)
        .setTitle(windowTitle());
    QSqlQuery q(m_dm.hmDb());
    q.exec(QStringLiteral("SELECT SNo, Name FROM booklabel_1 ORDER BY SNo"));
    r.setData(std::make_shared<report::SqlRowSource>(std::move(q)));

    const bool below = m_namePos->checkedId() == 1;
    // In every mode, the barcode's left offset depends on the length of the page-mode start text:
    // more than 7 characters, e.g. "12345678", takes barLong.
    const double barLeft = m_start->text().size() > 7 ? s.barLong : s.barShort;
    bool ok = false;
    int size = m_fontSize->text().trimmed().toInt(&ok);
    // A size that is not a number prints at 9, the same value FormClose stores for it.
    if (!ok) size = 9;
    auto& band = r.band(report::Band::MasterData, height);
    band.barcode(barLeft, below ? 2.0 : 8.0, s.barH,
                 [](const report::Record& rec) { return LabelSheet::code(rec.value(QStringLiteral("SNo")).toLongLong()); })
        .name(QStringLiteral("barcode"))
        .scale(s.scale);
    auto& name = band.text(s.nameX, below ? s.nameBelowTop : 2.0, s.nameW, 5.0, QStringLiteral("[Name]"))
                     .name(QStringLiteral("name"))
                     .bold()
                     .center()
                     .size(size)
                     .wrap(false)
                     .color(m_colours->text())
                     .background(m_colours->background());
    // Only the 5 × 13 sheet draws the name with its letters one layout unit closer together.
    if (s.narrowName) name.spacing(-kUnitMm);
    LabelSheet::coverSkipped(band, QStringLiteral("SNo"), s.coverW, s.coverH);
}

// A page count or number range beyond the page mode's limit would build a
// huge list of labels: refused before anything is written.
bool TFBOOK_WK1::withinLimit() const
{
    // most is 100 pages of the chosen sheet, e.g. 4400 for 4 × 11.
    const qint64 most = qint64(kMaxPages) * labelsPerPage(m_sheet->checkedId());
    const qint64 skip = LabelSheet::wholeNumber(m_skip->text());
    qint64 labels = 0;
    // Pages mode is refused only when the page count itself exceeds 100. Range counts the numbers
    // plus the skipped positions, so 1 to 4400 with one skip makes 4401 and is refused on the 4 ×
    // 11 sheet. List mode always passes.
    if (m_mode->checkedId() == Pages)
        labels = LabelSheet::wholeNumber(m_pages->text()) > kMaxPages ? most + 1 : 0;
    else if (m_mode->checkedId() == Range)
        labels = LabelSheet::wholeNumber(m_rangeEnd->text()) - LabelSheet::wholeNumber(m_rangeStart->text()) + 1 + skip;
    if (labels <= most) return true;
    Dialogs::showMessage(QStringLiteral("印刷するページ数が多すぎます。"));
    return false;
}

void TFBOOK_WK1::Button1Click()
{
    // The limit is checked before fill, so a refused request leaves the work table untouched; a
    // failed fill shows no preview.
    if (!withinLimit() || !fill()) return;
    preview();
}
