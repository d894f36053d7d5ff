/*
 * Prints 3 × 10 labels for registered books, each with the book's two titles, a barcode of its
 * number and the organisation name. FormShow opens the booklabel_2 work table and restores the
 * range, margins and colours. Button1Click has fill copy the range's Book rows from the main
 * database into the work table, after any skipped placeholders, and then shows the preview that
 * buildReport lays out. FormClose, which the destructor also calls, stores the inputs back once.
 */
#include "catalogue/U_FBOOK_WK2.h"

#include "catalogue/LabelSheet.h"
#include "catalogue/NameColourBox.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFBOOK_WK2::TFBOOK_WK2(TDM& dm, QWidget* parent) : LabelWindow(dm, parent)
{
    setWindowTitle(QStringLiteral("図書のバーコード印刷(2)"));
    auto* col = new QVBoxLayout(this);
    col->addLayout(LabelSheet::commandBar(this, new QLabel(QStringLiteral("署名付きバーコード印刷"), this),
                                          QStringLiteral("実　　行"), [this] { Button1Click(); }));

    // Both boxes start empty; integerOnLeave tidies them when the focus leaves.
    const LabelSheet::RangeBox range = LabelSheet::rangeBox(this, {}, {QStringLiteral("～"), QStringLiteral("終了番号")}, {});
    m_start = range.first;
    m_end = range.second;
    LabelSheet::integerOnLeave(m_start);
    LabelSheet::integerOnLeave(m_end);
    col->addWidget(range.box);

    addAdjustments(this, col, {});

    auto* sheet = new QGroupBox(QStringLiteral("専用用紙"), this);
    (new QHBoxLayout(sheet))
        ->addWidget(new QLabel(QStringLiteral("3列×10段　　　　　　　品番72230（ エーワン）同等品"), sheet));
    col->addWidget(sheet);

    m_namePos = LabelSheet::namePosition(this, col);
    m_colours = new NameColourBox(this);
    col->addWidget(m_colours);

    // These five boxes get the Enter handling in eventFilter.
    for (QLineEdit* e : {m_start, m_end, m_skip, m_top, m_left}) e->installEventFilter(this);
}

TFBOOK_WK2::~TFBOOK_WK2()
{
    FormClose();
}

bool TFBOOK_WK2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter moves the focus to the next control and is consumed, so it never reaches a button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBOOK_WK2::FormShow()
{
    const Regist& r = begin(QStringLiteral("booklabel_2"),
                            QStringLiteral("CREATE TABLE booklabel_2 (Book_ID INTEGER NOT NULL PRIMARY KEY, "
                                           "Syomei1 VARCHAR(60), Syomei2 VARCHAR(60), biko VARCHAR(10))"),
                            2);
    // When nothing is remembered the boxes stay empty rather than taking a default number.
    m_start->setText(LabelSheet::textOr(r, QStringLiteral("P1"), {}));
    m_end->setText(LabelSheet::textOr(r, QStringLiteral("P2"), {}));
    LabelSheet::loadMargins(r, m_top, m_left);
    LabelSheet::loadColours(r, m_colours);
}

void TFBOOK_WK2::FormClose()
{
    // The reset at the end makes a second call, such as the destructor's after a close, do
    // nothing.
    if (!m_regist) return;
    Regist& r = *m_regist;
    r.setValue(QStringLiteral("P1"), m_start->text());
    r.setValue(QStringLiteral("P2"), m_end->text());
    LabelSheet::storeMargins(r, m_top, m_left);
    LabelSheet::storeColours(r, m_colours);
    r.save();
    m_regist.reset();
}

void TFBOOK_WK2::fill()
{
    m_dm.RangeFromText = m_start->text();
    m_dm.RangeToText = m_end->text();
    QSqlDatabase work = m_dm.hmDb();
    // The old rows go before the transaction opens; any failure throws Sql::Error up to
    // Button1Click.
    Sql::exec(work, QStringLiteral("DELETE FROM booklabel_2"));
    Sql::Transaction tx(work);
    LabelSheet::appendSkipped(work, QStringLiteral("booklabel_2"), QStringLiteral("Book_ID"),
                              int(LabelSheet::wholeNumber(m_skip->text())));
    // The query's column order, syomei2 then syomei1, matches the insert's order, so each title
    // lands in its own column.
    QSqlQuery books = Sql::execNamed(
        m_dm.mainDb(),
        QStringLiteral(" Select Book_ID,syomei2,syomei1,biko From Book where BOOK_ID>=:PM1 and BOOK_ID<=:PM2"),
        {{QStringLiteral(":PM1"), LabelSheet::wholeNumber(m_start->text())},
         {QStringLiteral(":PM2"), LabelSheet::wholeNumber(m_end->text())}});
    while (books.next())
        Sql::execNamed(work, QStringLiteral("INSERT INTO booklabel_2(Book_ID,syomei2,syomei1,biko) VALUES(:F1,:F2,:F3,:F4)"),
                       {{QStringLiteral(":F1"), books.value(0).toString()},
                        {QStringLiteral(":F2"), books.value(1).toString()},
                        {QStringLiteral(":F3"), books.value(2).toString()},
                        {QStringLiteral(":F4"), books.value(3).toString()}});
    tx.commit();
}

void TFBOOK_WK2::buildReport(report::Report& r)
{
    // The geometry is fixed to the 3 × 10 sheet, with the same margins, pitch and height as the
    // first kSheets entry of TFBOOK_WK1, plus the top and left adjustments.
    r.page(report::A4)
        .margins(19.0 + double(LabelSheet::wholeNumber(m_left->text())),
                 21.5 + double(LabelSheet::wholeNumber(m_top->text())), 19.0, 5.0)
        .labels(3, 10, 57.333, 25.4)
        .setTitle(windowTitle());
    m_dm.frxHead(r);
    QSqlQuery q(m_dm.hmDb());
    q.exec(QStringLiteral("SELECT Book_ID, Syomei1, Syomei2, biko FROM booklabel_2 ORDER BY Book_ID"));
    r.setData(std::make_shared<report::SqlRowSource>(std::move(q)));

    // With the name below, the name moves down to 20 and the titles and barcode rise to 0 and 8.5;
    // otherwise the name heads the label and they sit at 4.3 and 12.8.
    const bool below = m_namePos->checkedId() == 1;
    auto& band = r.band(report::Band::MasterData, 25.4);
    band.text(0, below ? 20.0 : 0, 57.0, 4.0, QStringLiteral("[meisyou]"))
        .name(QStringLiteral("name"))
        .bold()
        .center()
        .size(8)
        .wrap(false)
        .color(m_colours->text())
        .background(m_colours->background());
    band.text(1.0, below ? 0 : 4.3, 56.0, 8.0, QStringLiteral("[Syomei1]\n[Syomei2]"))
        .name(QStringLiteral("titles"))
        .size(8);
    band.barcode(7.0, below ? 8.5 : 12.8, 11.0,
                 [](const report::Record& rec) { return LabelSheet::code(rec.value(QStringLiteral("Book_ID")).toLongLong()); })
        .name(QStringLiteral("barcode"));
    LabelSheet::coverSkipped(band, QStringLiteral("Book_ID"), 57.3, 25.4);
}

void TFBOOK_WK2::Button1Click()
{
    try {
        fill();
    } catch (const Sql::Error& e) {
        Dialogs::error(QString::fromUtf8(e.what()));
        return;
    }
    preview();
}
