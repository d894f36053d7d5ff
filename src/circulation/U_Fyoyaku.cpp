/*
 * Runs the reservation dialog for one book whose number, title and ISBN the opener puts into
 * read-only boxes. Each show or activation works out the ISBN key and lists the reservations of
 * that copy and of copies sharing its ISBN. Entering a borrower's number or card barcode looks the
 * borrower up. If that borrower has no reservation of the copy yet, the book and its title are
 * flagged reserved and a numbered reservation row is appended, inside a transaction. Cancelling
 * deletes the selected row's reservation and clears flags once nothing is left under them.
 */
#include "circulation/U_Fyoyaku.h"

#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "circulation/FormParts.h"
#include "platform/DataSetOpen.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A book without ISBN reserves under a key no valid ISBN has (its check
// digit would be 4), so the reservation holds for that copy only.
const QString NoIsbnKey = QStringLiteral("9999999999999");

// Makes a box the user cannot edit, for values the window shows but only code fills.
QLineEdit* readOnlyBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    return box;
}

// Keeps only ASCII digits, so "12-345 " gives "12345". Full-width digits and all other characters
// are dropped.
QString digitsOf(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

} // namespace

// The list statement takes the book number as :PM1 and a title ISBN as :PM2. The Book.ISBN<>''
// test keeps books without an ISBN from matching each other through an empty :PM2. Ordering by
// yoyakuDTime puts the earliest reservation first.
TFyoyaku::TFyoyaku(TDM& dm, QWidget* parent)
    : QDialog(parent),
      m_dm(dm),
      m_list(TDataSet::query(dm.mainConnection(),
                             QStringLiteral("Select yoyaku.* , Book.syomei2 , kashibo.* from yoyaku"
                                            " Left Join Book On yoyaku.Book_ID=Book.Book_ID"
                                            " Left Join kashibo On yoyaku.Book_ID=kashibo.Book_ID and kashibo.kashiFlg=1 "
                                            " where yoyaku.Book_ID=:PM1 or (Book.ISBN<>'' and Book.ISBN=:PM2) "
                                            " Order By yoyakuDTime"))),
      m_bookId(readOnlyBox(this)),
      m_title(readOnlyBox(this)),
      m_isbn(readOnlyBox(this)),
      m_entry(new QLineEdit(this)),
      m_borrowerPanel(new QWidget(this)),
      m_name(readOnlyBox(m_borrowerPanel)),
      m_seitoNo(readOnlyBox(m_borrowerPanel)),
      m_nameId(readOnlyBox(m_borrowerPanel)),
      m_grid(new QTableView(this))
{
    setWindowTitle(QStringLiteral("貸出予約"));
    m_list->defineField(QStringLiteral("yoyakuDTime"), QStringLiteral("予約日時"), 19);
    m_list->defineField(QStringLiteral("Seito_No"), QStringLiteral("利用者番号"), 10);
    m_list->defineField(QStringLiteral("Name"), QStringLiteral("名　　前"), 20);
    m_model = new DataSetModel(m_list.get(), this);
    m_model->setColumnOrder({QStringLiteral("yoyakuDTime"), QStringLiteral("Seito_No"), QStringLiteral("Name")});

    auto* layout = new QVBoxLayout(this);
    auto* book = new QFormLayout;
    book->addRow(QStringLiteral("図書番号"), m_bookId);
    book->addRow(QStringLiteral("書　　名"), m_title);
    book->addRow(QStringLiteral("ISBN"), m_isbn);
    layout->addLayout(book);
    layout->addWidget(new QLabel(QStringLiteral("既に予約している人"), this));

    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_grid);
    // Moving the grid's current row moves the dataset's cursor, and cancelReservation reads that
    // cursor to choose the row to delete.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) m_list->MoveTo(current.row());
            });

    layout->addWidget(new QLabel(QStringLiteral("予約したい人のコード入力"), this));
    // Input methods are off so that typed digits and barcode scans reach the box directly.
    m_entry->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_entry->installEventFilter(this);
    layout->addWidget(m_entry);

    // The user number is the number borrowers know; the fixed number stays hidden.
    auto* borrower = new QFormLayout(m_borrowerPanel);
    borrower->addRow(QStringLiteral("名　　前"), m_name);
    borrower->addRow(QStringLiteral("利用者番号"), m_seitoNo);
    borrower->addRow(QStringLiteral("固定番号"), m_nameId);
    // The fixed number's row exists but is hidden, because the duplicate check and the new
    // reservation read Name_ID from it.
    borrower->labelForField(m_nameId)->hide();
    m_nameId->hide();
    // The borrower panel stays hidden until a number is first entered.
    m_borrowerPanel->hide();
    layout->addWidget(m_borrowerPanel);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("予約の取消"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    cancel->setAutoDefault(false);
    close->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &TFyoyaku::CancelClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

TFyoyaku::~TFyoyaku() = default;

bool TFyoyaku::event(QEvent* e)
{
    const bool done = QDialog::event(e);
    // The base handling runs first. FormActivate then runs on the first show and on every later
    // activation, so the key and the list follow any change the opener makes to the boxes.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) FormActivate();
    return done;
}

bool TFyoyaku::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_entry && FormParts::isEnterPress(event)) {
        Edit4Enter();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// An empty or non-numeric box gives 0.
qint64 TFyoyaku::bookId() const { return m_bookId->text().trimmed().toLongLong(); }

void TFyoyaku::FormActivate()
{
    // m_isbnKey is the key under which YoyakuEntry stores and flags reservations and under which
    // cancelReservation counts them.
    m_isbnKey = m_isbn->text().isEmpty() ? NoIsbnKey : m_isbn->text();
    YoyakuSearch(bookId());
    m_entry->setFocus();
}

// The copy's stored ISBN as reservations of its title are listed: a full
// 13-digit ISBN is cut to the ISBN length the books are stored with.
QString TFyoyaku::isbnForList(qint64 id)
{
    // An unknown book gives an empty ISBN, so only reservations under the book number are listed.
    if (!m_dm.BookFind(QString::number(id))) return {};
    QString isbn = m_dm.bookFQry.value(QStringLiteral("ISBN")).toString();
    // With an IsbnLength of 10, a 13-character ISBN keeps its first 10 characters. Any other
    // length passes unchanged.
    if (isbn.size() == 13) isbn = isbn.left(m_dm.IsbnLength);
    return isbn;
}

void TFyoyaku::YoyakuSearch(qint64 id)
{
    // The dataset is closed before its parameters change, so openInGrid runs the statement again
    // with the new values.
    m_list->Close();
    m_list->setParam(QStringLiteral(":PM1"), id);
    m_list->setParam(QStringLiteral(":PM2"), isbnForList(id));
    openInGrid(*m_list, m_grid);
}

void TFyoyaku::Edit4Enter()
{
    // The panel is shown even when the number is rejected, so it keeps showing the last borrower
    // found.
    m_borrowerPanel->show();
    QString number = digitsOf(m_entry->text());
    // The box is cleared in every case, so the next scan starts empty.
    m_entry->clear();
    // A borrower card's 13-digit barcode ends in the fixed number.
    if (number.size() == 13) number = number.right(6);
    // After that step, a number of any other length, such as 4 or 7 digits, is dropped without a
    // message.
    if (number.size() != 5 && number.size() != 6) return;
    if (!m_dm.nameFind(number)) {
        Dialogs::showMessage(QStringLiteral("該当する利用者はいません。"));
        return;
    }
    // These boxes are filled from the row that nameFind positioned, and YoyakuEntry reads them
    // back.
    m_name->setText(m_dm.nameFQry.value(QStringLiteral("Name")).toString());
    m_seitoNo->setText(m_dm.nameFQry.value(QStringLiteral("Seito_No")).toString());
    m_nameId->setText(m_dm.nameFQry.value(QStringLiteral("Name_ID")).toString());
    YoyakuEntry();
}

void TFyoyaku::YoyakuEntry()
{
    const qint64 id = bookId();
    TDataSet& yoyaku = *m_dm.YOYAKU;
    try {
        // The duplicate check is per copy, so the same borrower may still reserve another copy of
        // the title.
        QSqlQuery same = Sql::execNamed(m_dm.mainDb(),
                                        QStringLiteral("Select * From yoyaku"
                                                       " where Book_ID = :PM1 and Name_ID = :PM2"),
                                        {{QStringLiteral(":PM1"), id}, {QStringLiteral(":PM2"), m_nameId->text()}});
        // The read ends before anything is said: positioned on its row, it
        // would hold the file for as long as the message is up.
        const bool reserved = same.next();
        same.finish();
        if (reserved) {
            Dialogs::showMessage(QStringLiteral("既に予約しています。"));
        } else {
            // The flag update and the new row share one transaction. Any Sql::Error before commit
            // skips the commit and goes to the handler.
            Sql::Transaction transaction(m_dm.mainDb());
            // The copy and every book stored under the ISBN key are flagged. With the no-ISBN key,
            // only the copy matches.
            Sql::execNamed(m_dm.mainDb(), QStringLiteral("UPDATE book SET yoyakuF=1 WHERE book_ID=:PM1 or (isbn=:PM2)"),
                           {{QStringLiteral(":PM1"), id}, {QStringLiteral(":PM2"), m_isbnKey}});
            // Reservations cancelled meanwhile are deleted behind the table's
            // back, so it is read again before the highest number is taken.
            if (yoyaku.Active()) {
                yoyaku.Refresh();
            } else {
                // On first use the shared table is narrowed to this book's rows. When it is
                // already open, it is only read again.
                yoyaku.setFilter(QStringLiteral("Book_ID=?"), {id});
                yoyaku.Open();
            }
            yoyaku.Last();
            // The new number is one more than the last row's number. An empty table starts at 1,
            // and a last row numbered 3 gives 4.
            const int number = yoyaku.IsEmpty() ? 0 : yoyaku.asInt(QStringLiteral("yoyaku_No"));
            yoyaku.Append();
            yoyaku.setValue(QStringLiteral("yoyaku_No"), number + 1);
            yoyaku.setValue(QStringLiteral("Book_ID"), id);
            yoyaku.setValue(QStringLiteral("Name_ID"), m_nameId->text());
            yoyaku.setValue(QStringLiteral("Seito_No"), m_seitoNo->text());
            yoyaku.setValue(QStringLiteral("Name"), m_name->text());
            yoyaku.setValue(QStringLiteral("yoyakubi"), Sql::dateValue(Clock::today()));
            yoyaku.setValue(QStringLiteral("yoyakuDTime"), Sql::dateTimeValue(Clock::now()));
            yoyaku.setValue(QStringLiteral("ISBN_ID"), m_isbnKey);
            yoyaku.Post();
            transaction.commit();
            Dialogs::showMessage(QStringLiteral("予約が完了しました。"));
        }
    } catch (const Sql::Error&) {
        // Cancel drops a row that was appended but not posted.
        yoyaku.Cancel();
        Dialogs::showMessage(QStringLiteral("正常に予約が出来ませんでした。"));
    }
    // The list is read again after every outcome, so a new reservation shows at once.
    YoyakuSearch(id);
}

void TFyoyaku::CancelClick()
{
    // Nothing is deleted unless the user agrees and the list is open with a current row.
    if (!Dialogs::ask(QStringLiteral("ポインタ行の貸出予約を解消してもいいですか"), Dialogs::Icon::Warning)) return;
    if (!m_list->Active() || m_list->IsEmpty()) return;
    try {
        cancelReservation();
    } catch (const Sql::Error& e) {
        // A database error while cancelling is shown with its own message.
        Dialogs::error(e.message());
    }
}

// The row may be a reservation of another copy of the title. The title
// keeps its flags while any reservation under the key remains; the copy
// loses its own as soon as it has none.
void TFyoyaku::cancelReservation()
{
    QSqlDatabase db = m_dm.mainDb();
    const qint64 id = m_list->value(QStringLiteral("Book_ID")).toLongLong();
    const QString nameId = m_list->text(QStringLiteral("Name_ID"));
    Sql::execNamed(db, QStringLiteral("Delete From yoyaku Where Book_ID=:PM1 and Name_ID=:PM3;"),
                   {{QStringLiteral(":PM1"), id}, {QStringLiteral(":PM3"), nameId}});
    if (Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE isbn_ID=?"), {m_isbnKey}).toInt() == 0)
        Sql::exec(db, QStringLiteral("UPDATE book SET yoyakuF=0 WHERE isbn=?"), {m_isbnKey});
    // The list is opened again for the cancelled row's book before that copy's remaining
    // reservations are looked up.
    YoyakuSearch(id);
    // When YoyakuFind yields no row for the copy, its own reserved flag is cleared.
    QSqlQuery own = m_dm.YoyakuFind(id, QString());
    if (!own.next())
        Sql::execNamed(db, QStringLiteral("Update Book Set yoyakuF=0 where Book_ID=:PM1"), {{QStringLiteral(":PM1"), id}});
}
