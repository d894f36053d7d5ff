/*
 * Takes one hit of a search list into a book record, either the current BOOK row or a staged Book2
 * row. The hidden Edit1 names the table and the hidden Edit2 holds the Book2 number. DataGetClick
 * blanks the target's replaced columns and has the data module fetch the hit; if the row is still
 * in edit afterwards, it puts the old values back. FormActivate opens the hit list and creates an
 * empty wk table when the list cannot be opened.
 */
#include "catalogue/U_Book_Marc_Search_NDL.h"

#include "catalogue/LookupStop.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Sql.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// The bibliographic columns a taken hit replaces; the staged rows name two of them differently.
QStringList replacedColumns(bool staged)
{
    // The staged list uses ISBN2 and yobi1 where Book uses ISBN and yobi1_ID; the other nineteen
    // columns are the same.
    return {QStringLiteral("syomei1"), QStringLiteral("syomei2"), QStringLiteral("syomei3"), QStringLiteral("key1"),
            QStringLiteral("key2"), QStringLiteral("cyosya1"), QStringLiteral("cyosya2"), QStringLiteral("cyosya3"),
            QStringLiteral("cyosya4"), QStringLiteral("syuppansya"), QStringLiteral("syuppannen"),
            QStringLiteral("ookisa"), QStringLiteral("pageSuu"), QStringLiteral("kakaku"), QStringLiteral("kenmei1"),
            QStringLiteral("URL"), staged ? QStringLiteral("ISBN2") : QStringLiteral("ISBN"), QStringLiteral("biko"),
            QStringLiteral("NDC_ID"), QStringLiteral("seikyu"),
            staged ? QStringLiteral("yobi1") : QStringLiteral("yobi1_ID")};
}

bool editing(const TDataSet& ds) { return ds.state() == TDataSet::State::Edit || ds.state() == TDataSet::State::Insert; }

} // namespace

TBook_Marc_Search_NDL::TBook_Marc_Search_NDL(TDM& dm, QWidget* parent)
    : NdlSearchWindow(dm, QStringLiteral("最大抽出件数100件まで"),
                      {QStringLiteral("syomei:書名"), QStringLiteral("cyosya:著者名"), QStringLiteral("publisher:出版社"),
                       QStringLiteral("ISBN:ISBN"), QStringLiteral("URL:URL")},
                      parent)
{
    Edit1 = new QLineEdit(this);
    Edit1->setVisible(false);
    Edit2 = new QLineEdit(this);
    Edit2->setVisible(false);
    connect(addButton(QStringLiteral("データ取得")), &QPushButton::clicked, this, &TBook_Marc_Search_NDL::DataGetClick);
    connect(grid(), &QTableView::doubleClicked, this, &TBook_Marc_Search_NDL::DataGetClick);
    connect(addButton(QStringLiteral("キャンセル")), &QPushButton::clicked, this, &QDialog::reject);
}

void TBook_Marc_Search_NDL::showEvent(QShowEvent* event)
{
    NdlSearchWindow::showEvent(event);
    if (Forms::opens(event)) FormActivate();
}

void TBook_Marc_Search_NDL::FormActivate()
{
    titleEdit()->setFocus();
    try {
        openList();
    } catch (const Sql::Error&) {
        // No hit list yet: create the empty one a title search creates.
        Sql::runScript(dm().hmDb(),
                       QStringLiteral("Drop Table if exists wk;\n"
                                      "Create Table wk (syomei Char(100), cyosya Char(100), publisher Char(100),"
                                      " URL Char(100), ISBN Char(100), token Char(100), publicDate, memo TEXT,"
                                      " ksno Char(20));"));
        // This second openList is outside the try, so an error here reaches the caller.
        openList();
    }
}

TDataSet* TBook_Marc_Search_NDL::target(bool staged)
{
    TDataSet& ds = staged ? *dm().Book2 : *dm().BOOK;
    if (staged) {
        bool ok = false;
        const qint64 number = Edit2->text().toLongLong(&ok);
        // A non-numeric Edit2 gives no target, and Book2 keeps whatever filter it had.
        if (!ok) return nullptr;
        ds.Close();
        // Book2 is narrowed to the one staged row; DataGetClick clears this filter again before
        // the dialog closes.
        ds.setFilter(QStringLiteral("Book2_ID = ?"), {number});
        ds.Open();
    }
    if (!ds.Active() || ds.IsEmpty()) return nullptr;
    return &ds;
}

void TBook_Marc_Search_NDL::DataGetClick()
{
    if (!Table1().Active() || Table1().IsEmpty()) return;
    // Declining the warning leaves both data sets untouched, and the dialog stays open.
    if (!Dialogs::ask(QStringLiteral("この処理を実行すると、現在のデータは変更されます。"), Dialogs::Icon::Warning)) return;
    const QString key = Table1().text(QStringLiteral("URL"));
    const QString isbn = Table1().text(QStringLiteral("ISBN"));
    const QString memo = Table1().text(QStringLiteral("memo"));
    const bool staged = Edit1->text() == QLatin1String("Book2");
    if (TDataSet* ds = target(staged)) {
        // Whether the row was already in edit decides, after the fetch, between cancelling the
        // whole edit and restoring only the blanked columns.
        const bool wasEditing = editing(*ds);
        ds->Edit();
        QVariantMap before;
        for (const QString& column : replacedColumns(staged)) {
            before.insert(column, ds->value(column));
            // The old values are kept in before so they can be put back if the fetch leaves the
            // row in edit.
            ds->setValue(column, QVariant());
        }
        dm().NDLNA(memo);
        {
            const LookupStop stop(QStringLiteral("書誌データを取得しています…"));
            // stop lives only for this block around NDLNB and is destroyed as soon as the fetch
            // returns.
            dm().NDLNB(key, isbn, staged ? QStringLiteral("Book2") : QStringLiteral("Book"));
        }
        // Nothing fetched (a failed download, or the user stopped it): the row
        // gets back what the take emptied rather than losing its
        // bibliographic data; edits the user made before the take stay pending.
        if (editing(*ds)) {
            if (!wasEditing) ds->Cancel();
            else
                for (auto it = before.cbegin(); it != before.cend(); ++it) ds->setValue(it.key(), it.value());
        }
    }
    // This runs even when no target was found, so Book2 always ends unfiltered after a staged
    // take.
    if (staged) {
        dm().Book2->Close();
        dm().Book2->setFilter(QString());
        dm().Book2->Open();
    }
    // The dialog closes with accept whether or not anything was taken.
    accept();
}
