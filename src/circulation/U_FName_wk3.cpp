/*
 * Prints borrower labels and cards with Code 39 barcodes on one of six sheet layouts, either for a
 * range of user numbers or for numbers typed into a list. The constructor builds the panels, and
 * load restores the last settings and recreates the nameLabel work table in the working database.
 * RunClick lays the report out with prepare. It then refills nameLabel, first with blank skip rows
 * and then with the chosen borrowers, and previews it in user-number order. done saves the title
 * and logo path to the Reg row, the back text to Memo2.txt and the other settings to the Regist
 * store.
 */
#include "circulation/U_FName_wk3.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/RichText.h"
#include "platform/Sql.h"
#include "platform/report/Code39.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"
#include "circulation/FormParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>
#include <cmath>

namespace {

// One sheet layout in millimetres: the grid of cells, each cell's size and the page margins from
// top, left, right and bottom.
struct Sheet {
    const char* caption;
    int cols, rows;
    double cellW, cellH;
    double top, left, right, bottom;
};

// The paper button id is the index into this table and is also compared with the sheet enum (for
// example p <= CardSheet), so the entries must stay in the enum's order.
const Sheet kSheets[] = {
    {"３列１０段（エーワン　品番　72230　同等品）", 3, 10, 57.3, 25.4, 21.5, 19, 19, 5},
    {"４列１１段（エーワン　品番　72244　同等品）", 4, 11, 48.3, 25.4, 8.8, 8.4, 8.4, 5},
    {"利用者カード１０面（エーワン　品番　51002　同等品）", 2, 5, 91, 55, 11, 14, 14, 5},
    {"利用者カード裏面印刷（同上）", 2, 5, 91, 55, 11, 14, 14, 5},
    {"利用者カード(名刺サイズ)", 1, 1, 91, 55, 0, 0, 0, 0},
    {"利用者カード裏面印刷（同上）", 1, 1, 81, 45, 5, 5, 5, 5},
};

// For example, " 123 " becomes "00123" and text that is not a number becomes "00000".
QString fiveDigits(const QString& text) { return QString::asprintf("%.5d", text.trimmed().toInt()); }

// For example, " 12 " gives 12, while "" or "1a" gives the fallback.
int numberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

QLineEdit* smallBox(const QString& text, int length, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setMaxLength(length);
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

// Skip rows carry negative NAME_IDs, so every field guarded by this test stays blank in their
// cells, while a borrower with an id of 0 or more prints.
bool isBorrower(const report::Record& r) { return r.text(QStringLiteral("NAME_ID")).toLongLong() >= 0; }
QString fixedNumber(const report::Record& r) { return r.text(QStringLiteral("NAME_ID")); }

// Width of the Code 39 of a fixed number at scale 1, to centre it.
double barcodeWidth(const QString& data)
{
    // The module count times the narrow-bar width gives the printed width in millimetres, used
    // below to centre the barcode in a label cell.
    return report::Code39::modules(report::Code39::bars(data)) * report::Code39::kNarrowMm;
}

} // namespace

TFName_wk3::TFName_wk3(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("バーコード印刷"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(buildPaperBox(), 0, 0, 2, 1);
    layout->addWidget(buildRangeBox(), 0, 1);
    layout->addWidget(buildOptions(), 1, 1);
    layout->addWidget(buildTitlePanel(), 2, 0, 1, 2);
    layout->addWidget(buildBackPanel(), 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("実　　行"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    run->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(run, &QPushButton::clicked, this, &TFName_wk3::RunClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(close);
    layout->addLayout(buttons, 4, 0, 1, 2);
    load();
}

TFName_wk3::~TFName_wk3() = default;

QWidget* TFName_wk3::buildPaperBox()
{
    auto* box = new QGroupBox(QStringLiteral("用紙の選択"), this);
    auto* v = new QVBoxLayout(box);
    m_paper = new QButtonGroup(this);
    // Button ids 0 to 5 follow the kSheets order, so checkedId can index the table directly.
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(kSheets[i].caption), box);
        m_paper->addButton(r, i);
        v->addWidget(r);
    }
    // The 4×11 label sheet is checked until load restores a stored choice.
    m_paper->button(Labels4x11)->setChecked(true);
    connect(m_paper, &QButtonGroup::idClicked, this, &TFName_wk3::PaperClick);
    return box;
}

QWidget* TFName_wk3::buildRangeBox()
{
    auto* box = new QGroupBox(QStringLiteral("選択"), this);
    auto* v = new QVBoxLayout(box);
    m_mode = new QButtonGroup(this);
    Forms::addRadios(m_mode, box, v,
                     {QStringLiteral("範囲を指定して印刷する"), QStringLiteral("指定した番号を印刷する")}, 0);
    connect(m_mode, &QButtonGroup::idClicked, this, &TFName_wk3::ModeClick);
    m_rangePanel = new QGroupBox(QStringLiteral("印刷範囲の指定(利用者番号)"), box);
    auto* h = new QHBoxLayout(m_rangePanel);
    m_from = smallBox({}, 5, m_rangePanel);
    m_to = smallBox({}, 5, m_rangePanel);
    for (QLineEdit* e : {m_from, m_to}) e->installEventFilter(this);
    // Enter in either range box moves focus to the other one, and the focus change runs the
    // five-digit padding on the box being left.
    connect(m_from, &QLineEdit::returnPressed, m_to, qOverload<>(&QWidget::setFocus));
    connect(m_to, &QLineEdit::returnPressed, m_from, qOverload<>(&QWidget::setFocus));
    h->addWidget(m_from);
    h->addWidget(new QLabel(QStringLiteral("～"), m_rangePanel));
    h->addWidget(m_to);
    v->addWidget(m_rangePanel);
    // Ninety-nine single-column rows take typed user numbers; the table stays hidden until the
    // list mode is chosen.
    m_list = new QTableWidget(99, 1, box);
    m_list->setHorizontalHeaderLabels({QStringLiteral("利用者番号")});
    // The filter turns Enter in the table into a move to the next row, so numbers can be typed one
    // after another.
    m_list->installEventFilter(this);
    m_list->setVisible(false);
    v->addWidget(m_list);
    return box;
}

QWidget* TFName_wk3::buildOptions()
{
    auto* w = new QWidget(this);
    auto* grid = new QGridLayout(w);
    auto* margins = new QGroupBox(QStringLiteral("余白調整"), w);
    auto* mh = new QHBoxLayout(margins);
    m_top = smallBox(QStringLiteral("0"), 2, margins);
    m_left = smallBox(QStringLiteral("0"), 2, margins);
    connect(m_top, &QLineEdit::returnPressed, m_left, qOverload<>(&QWidget::setFocus));
    mh->addWidget(new QLabel(QStringLiteral("上端"), margins));
    mh->addWidget(m_top);
    mh->addWidget(new QLabel(QStringLiteral("左端"), margins));
    mh->addWidget(m_left);
    grid->addWidget(margins, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("学校名の文字の大きさ"), w), 1, 0);
    m_orgSize = smallBox(QStringLiteral("9"), 2, w);
    grid->addWidget(m_orgSize, 1, 1);
    m_noNumber = new QCheckBox(QStringLiteral("利用者(生徒)番号は印刷しない"), w);
    grid->addWidget(m_noNumber, 2, 0, 1, 2);
    m_skipPanel = new QGroupBox(QStringLiteral("スキップマージンの設定"), w);
    auto* sh = new QHBoxLayout(m_skipPanel);
    sh->addWidget(new QLabel(QStringLiteral("用紙の途中から印刷する場合のスキップ数"), m_skipPanel));
    m_skip = smallBox(QStringLiteral("0"), 2, m_skipPanel);
    m_skip->installEventFilter(this);
    sh->addWidget(m_skip);
    grid->addWidget(m_skipPanel, 3, 0, 1, 2);
    return w;
}

QWidget* TFName_wk3::buildTitlePanel()
{
    m_titlePanel = new QWidget(this);
    auto* grid = new QGridLayout(m_titlePanel);
    grid->addWidget(new QLabel(QStringLiteral("カード表面タイトル（全角１４文字）"), m_titlePanel), 0, 0);
    m_title = new QLineEdit(m_titlePanel);
    m_title->setMaxLength(28);
    grid->addWidget(m_title, 0, 1, 1, 3);
    auto* logo = new QGroupBox(QStringLiteral("ロゴマークを"), m_titlePanel);
    auto* lh = new QHBoxLayout(logo);
    m_logo = new QButtonGroup(this);
    Forms::addRadios(m_logo, logo, lh, {QStringLiteral("入れる"), QStringLiteral("入れない")}, 0);
    grid->addWidget(logo, 1, 0);
    auto* load = new QPushButton(QStringLiteral("ロゴマークの読込"), m_titlePanel);
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, &TFName_wk3::LogoLoadClick);
    grid->addWidget(load, 1, 1);
    m_picture = new QLabel(m_titlePanel);
    m_picture->setFixedSize(96, 96);
    m_picture->setScaledContents(true);
    grid->addWidget(m_picture, 1, 2);
    return m_titlePanel;
}

QWidget* TFName_wk3::buildBackPanel()
{
    m_backPanel = new QWidget(this);
    auto* grid = new QGridLayout(m_backPanel);
    grid->addWidget(new QLabel(QStringLiteral("カード裏面文書"), m_backPanel), 0, 0);
    m_back = new QTextEdit(m_backPanel);
    m_back->setContextMenuPolicy(Qt::CustomContextMenu);
    // The text box's own context menu is replaced by one that offers only the font change.
    connect(m_back, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(m_back);
        menu.addAction(QStringLiteral("フォント変更"), this, &TFName_wk3::FontChangeClick);
        menu.exec(m_back->mapToGlobal(at));
    });
    grid->addWidget(m_back, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("文字の大きさ"), m_backPanel), 2, 0);
    m_backSize = smallBox(QStringLiteral("10"), 2, m_backPanel);
    grid->addWidget(m_backSize, 2, 1);
    return m_backPanel;
}

void TFName_wk3::load()
{
    // nameLabel is dropped and recreated empty each time the dialog opens; skip rows get distinct
    // negative ids because NAME_ID is the primary key.
    Sql::runScript(m_dm.hmDb(), QStringLiteral(
        "DROP TABLE IF EXISTS nameLabel;"
        "CREATE TABLE nameLabel (NAME_ID VarChar(6) NOT NULL PRIMARY KEY, Seito_No VarChar(6), Name VarChar(20));"));
    {
        // The read of the shared file ends before the memo and the logo are
        // read: on a slow share they would keep every other workstation's
        // writes waiting.
        QSqlQuery reg = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT B1, B2 FROM Reg WHERE ID = 1"));
        // Row 1 of Reg holds the card title in B1 and the logo path in B2.
        if (reg.next()) {
            m_title->setText(reg.value(0).toString());
            m_logoPath = reg.value(1).toString();
        }
    }
    RichText::load(*m_back, m_dm.DataFolder + QStringLiteral("Memo2.txt"));
    m_regist = std::make_unique<Regist>(m_dm, 11);
    m_from->setText(m_regist->value(QStringLiteral("P1")).toString());
    m_to->setText(m_regist->value(QStringLiteral("P2")).toString());
    const QString top = m_regist->value(QStringLiteral("P4")).toString();
    const QString left = m_regist->value(QStringLiteral("P5")).toString();
    const QString size = m_regist->value(QStringLiteral("P6")).toString();
    // Empty stored values fall back to the same defaults the boxes were built with: margins 0 and
    // a name size of 9.
    m_top->setText(top.isEmpty() ? QStringLiteral("0") : top);
    m_left->setText(left.isEmpty() ? QStringLiteral("0") : left);
    m_orgSize->setText(size.isEmpty() ? QStringLiteral("9") : size);
    const QString paper = m_regist->value(QStringLiteral("P7")).toString();
    // A stored paper id that matches no button is ignored, and the 4×11 default stays checked.
    if (!paper.isEmpty() && m_paper->button(paper.toInt())) m_paper->button(paper.toInt())->setChecked(true);
    // These are set after the Reg row is read, so the Regist values replace the title and logo
    // path read there.
    m_title->setText(m_regist->value(QStringLiteral("S1")).toString());
    m_logoPath = m_regist->value(QStringLiteral("image")).toString();
    m_back->setPlainText(m_regist->value(QStringLiteral("strtxt")).toString());
    showLogo();
    // Runs after the paper is restored so that the visible panels match the restored sheet.
    PaperClick();
}

void TFName_wk3::showLogo()
{
    QPixmap picture;
    // A missing path or an unreadable file clears the preview instead of leaving an older picture
    // on show.
    if (!m_logoPath.isEmpty() && picture.load(m_logoPath)) m_picture->setPixmap(picture);
    else m_picture->clear();
}

void TFName_wk3::PaperClick()
{
    const int p = m_paper->checkedId();
    // Front-of-card layouts show the title and logo panel, back layouts show the back-text panel,
    // and only the sheets up to CardSheet show the skip count.
    m_titlePanel->setVisible(p == CardSheet || p == NameCard);
    m_backPanel->setVisible(p == CardSheetBack || p == NameCardBack);
    m_skipPanel->setVisible(p <= CardSheet);
}

void TFName_wk3::ModeClick()
{
    // Id 1 is the typed-list mode and id 0 the range mode.
    const bool list = m_mode->checkedId() == 1;
    m_rangePanel->setVisible(!list);
    m_list->setVisible(list);
    if (list) {
        m_list->setFocus();
        // In list mode the first cell is made current so typing can begin at once.
        m_list->setCurrentCell(0, 0);
    }
}

void TFName_wk3::LogoLoadClick()
{
    const QString file = Dialogs::openFileName(QStringLiteral("ロゴマークの読込"), m_logoPath,
                                               QStringLiteral("画像 (*.png *.jpg *.jpeg *.bmp)"));
    // A cancelled file dialog returns an empty name and leaves the current logo unchanged.
    if (file.isEmpty()) return;
    m_logoPath = file;
    showLogo();
}

void TFName_wk3::FontChangeClick()
{
    QFont font = m_back->font();
    // The size the dialog shows is taken also when it is cancelled.
    Dialogs::chooseFont(font);
    QFont boxFont = m_back->font();
    // Only the point size is carried over; the box keeps its own family and style.
    boxFont.setPointSizeF(font.pointSizeF());
    m_back->setFont(boxFont);
}

bool TFName_wk3::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_from || watched == m_to) {
            auto* box = static_cast<QLineEdit*>(watched);
            box->setText(fiveDigits(box->text()));
        } else if (watched == m_skip) {
            // A skip count that is not a number is rewritten as "0".
            m_skip->setText(QString::number(numberOr(m_skip->text(), 0)));
        }
    } else if (watched == m_list && FormParts::isEnterPress(event)) {
        // Enter moves one row down, stopping at the last row, and returning true keeps the table
        // from also handling the key.
        m_list->setCurrentCell(qMin(m_list->currentRow() + 1, m_list->rowCount() - 1), 0);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QStringList TFName_wk3::typedNumbers() const
{
    QStringList numbers;
    // Reading runs down from the first row and stops at the first empty cell, so numbers after a
    // gap are ignored; at most 98 rows are read.
    for (int row = 0; row < 98; ++row) {
        const QTableWidgetItem* item = m_list->item(row, 0);
        if (!item || item->text().isEmpty()) break;
        numbers << item->text();
    }
    return numbers;
}

void TFName_wk3::fillNameLabel()
{
    QSqlDatabase work = m_dm.hmDb();
    // On the sheets up to CardSheetBack a skip count N adds N blank rows with ids -1 to -N (3
    // gives -1, -2, -3), so no borrower is printed in those cells.
    if (m_paper->checkedId() <= CardSheetBack) {
        const int skip = numberOr(m_skip->text(), 0);
        for (int i = 1; i <= skip; ++i)
            Sql::exec(work, QStringLiteral("INSERT INTO nameLabel (NAME_ID) VALUES (?)"), {QString::number(-i)});
    }
    QSqlQuery borrowers;
    if (m_mode->checkedId() == 0) {
        borrowers = Sql::execNamed(m_dm.mainDb(),
                                   QStringLiteral(" Select Name_ID,Seito_No,Name From Name where Seito_No>=:PM1 and Seito_No<=:PM2"),
                                   {{QStringLiteral(":PM1"), m_from->text()}, {QStringLiteral(":PM2"), m_to->text()}});
    } else {
        // The typed numbers are bound; a number with a quote finds nobody.
        const QStringList numbers = typedNumbers();
        QStringList marks;
        QVariantList values;
        for (const QString& n : numbers) {
            marks << QStringLiteral("?");
            values << n;
        }
        // The empty-string entry keeps the IN list valid when no numbers were typed; it matches
        // only a borrower whose Seito_No is empty.
        marks << QStringLiteral("''");
        borrowers = Sql::exec(m_dm.mainDb(),
                              QStringLiteral("Select Name_ID,Seito_No, Name From NAME WHERE Seito_No in (") + marks.join(u',') +
                                  QStringLiteral(")"),
                              values);
    }
    // Each borrower row is copied into the work table one at a time, inside the transaction opened
    // by RunClick.
    while (borrowers.next())
        Sql::exec(work, QStringLiteral("INSERT INTO nameLabel (NAME_ID, Seito_No, Name) VALUES (?,?,?)"),
                  {borrowers.value(0), borrowers.value(1), borrowers.value(2)});
}

void TFName_wk3::RunClick()
{
    // The range mode needs both boxes to hold exactly five characters, the length the padding
    // produces; "123" leaves its box as "00123".
    if (m_mode->checkedId() == 0 && (m_from->text().size() != 5 || m_to->text().size() != 5)) {
        Dialogs::warning(QStringLiteral("範囲指定に間違いがありますので、中止します。"));
        return;
    }
    // The report is laid out first: a logo that cannot be loaded stops the
    // run before anything is written.
    report::Report r;
    if (!prepare(r)) return;
    // Rows from an earlier run are cleared before the table is refilled.
    Sql::exec(m_dm.hmDb(), QStringLiteral("DELETE FROM nameLabel"));
    {
        Sql::Transaction tx(m_dm.hmDb());
        fillNameLabel();
        tx.commit();
    }
    // Committed before the preview: no transaction waits on the librarian.
    QSqlQuery rows = Sql::exec(m_dm.hmDb(), QStringLiteral("SELECT * FROM nameLabel ORDER BY Seito_No"));
    // The rows come from the committed work table, not from the main database, so the preview
    // includes the skip rows.
    r.setData(std::make_shared<report::SqlRowSource>(std::move(rows)));
    r.showReport(this);
}

bool TFName_wk3::prepare(report::Report& r)
{
    const int p = m_paper->checkedId();
    const Sheet& s = kSheets[p];
    double top = s.top, left = s.left;
    // The user's top and left offsets apply only to sheets up to CardSheetBack; the name-card
    // sizes keep the table's margins.
    if (p <= CardSheetBack) {
        top += numberOr(m_top->text(), 0);
        left += numberOr(m_left->text(), 0);
    }
    // As many rows as fit above the bottom margin.
    const int rows = qMin(s.rows, int(std::floor((297 - top - s.bottom) / s.cellH + 1e-6)));
    // Name-card sizes get their own 91×55 page, turned landscape, with one label per page.
    if (p >= NameCard) r.page({91, 55}).landscape();
    else r.page(report::A4);
    r.margins(left, top, s.right, s.bottom).labels(s.cols, p >= NameCard ? 1 : rows, s.cellW, s.cellH);
    m_dm.frxHead(r);
    auto& cell = r.band(report::Band::MasterData, s.cellH);
    const bool number = !m_noNumber->isChecked();

    if (p == Labels3x10 || p == Labels4x11) {
        if (number) cell.text(2, 2, 14, 5, QStringLiteral("[Seito_No]")).size(9).visibleWhen(&isBorrower);
        // Without the number the name starts at 5 instead of 15 and is 10 wider, so it keeps the
        // same right edge.
        cell.text(number ? 15 : 5, 2, s.cellW - (number ? 16 : 6), 5, QStringLiteral("[Name]")).size(9).visibleWhen(&isBorrower);
        const double w = s.cellW;
        cell.barcode(0, 7.5, 11, &fixedNumber).scale(1).name(QStringLiteral("barcode")).visibleWhen(&isBorrower);
        cell.text(0, 19.5, w, 5, QStringLiteral("[meisyou]")).size(numberOr(m_orgSize->text(), 9)).center().visibleWhen(&isBorrower);
        // Centred under the number's own width.
        r.find(QStringLiteral("barcode"))->move((w - barcodeWidth(QStringLiteral("000000"))) / 2, 7.5);
    } else if (p == CardSheet || p == NameCard) {
        if (m_logo->checkedId() == 0 && !m_logoPath.isEmpty()) {
            auto& logo = cell.picture(4, 10, 24, 24);
            // A logo that fails to load stops the run here, before nameLabel is touched.
            if (!logo.loadPicture(m_logoPath)) {
                Dialogs::warning(QStringLiteral("ロゴファイルがないので実行できません。"));
                return false;
            }
            logo.visibleWhen(&isBorrower);
        }
        auto& title = cell.text(0, 2, 91, 7, m_title->text()).size(12).center().visibleWhen(&isBorrower);
        if (p == NameCard) title.bold();
        cell.barcode(44, 10, 15, &fixedNumber).scale(1.2).visibleWhen(&isBorrower);
        if (number) cell.text(32, 28, 55, 6, QStringLiteral("[Seito_No]")).size(11).visibleWhen(&isBorrower);
        cell.text(32, 34, 55, 8, QStringLiteral("[Name]")).size(14).visibleWhen(&isBorrower);
        cell.text(6, 45, 20, 6, QStringLiteral("氏　　名")).size(10).visibleWhen(&isBorrower);
        cell.line(26, 50, 85, 50).visibleWhen(&isBorrower);
    } else {
        // The sheet back gets an 81×50 text box at (5, 2.5), and the name-card back a 79×38 box at
        // (1, 1).
        const QSizeF box = p == CardSheetBack ? QSizeF(81, 50) : QSizeF(79, 38);
        cell.text(p == CardSheetBack ? 5 : 1, p == CardSheetBack ? 2.5 : 1, box.width(), box.height(), m_back->toPlainText())
            .size(numberOr(m_backSize->text(), 9))
            .visibleWhen(&isBorrower);
    }
    return true;
}

void TFName_wk3::done(int result)
{
    // The Reg row gets the title and logo path before the Regist settings are saved.
    Sql::exec(m_dm.mainDb(), QStringLiteral("UPDATE Reg SET B1 = ?, B2 = ? WHERE ID = 1"), {m_title->text(), m_logoPath});
    const QString memoError = RichText::save(*m_back, m_dm.DataFolder + QStringLiteral("Memo2.txt"));
    // toInt drops the padding, so "00123" is stored as 123 and comes back unpadded until the box
    // loses focus.
    m_regist->setP(1, m_from->text().toInt());
    m_regist->setP(2, m_to->text().toInt());
    m_regist->setP(4, m_top->text().toInt());
    m_regist->setP(5, m_left->text().toInt());
    m_regist->setP(6, m_orgSize->text().toInt());
    m_regist->setP(7, m_paper->checkedId());
    m_regist->setS(1, m_title->text());
    m_regist->setValue(QStringLiteral("image"), m_logoPath);
    m_regist->setValue(QStringLiteral("strtxt"), m_back->toPlainText());
    m_regist->save();
    // A failed memo save is reported only after every other setting has been written, so the error
    // does not keep them from being saved.
    if (!memoError.isEmpty()) Dialogs::error(memoError);
    QDialog::done(result);
}
