/*
 * Applies changeBook to book numbers, one from a scanned field or many from a CSV file. The CSV
 * numbers go into the work table Renzoku1 in the hm database. changeBook takes the main database
 * and a number and returns whether a book was found. CsvRunClick deletes the numbers it handled,
 * so only those with no book stay listed. addCommonControls builds the buttons and grid; the run
 * button, heading and grid stay hidden until a file is read.
 */
#include "catalogue/SerialBookWindow.h"

#include "catalogue/BookKeys.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kNotFound = QStringLiteral("該当する本はありません。");
const QString kLeftOver = QStringLiteral("CSV処理実行で処理できなかった図書の登録番号");
}

SerialBookWindow::SerialBookWindow(TDM& dm, const QString& title, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_pause(&BusyWait)
{
    setWindowTitle(title);
    m_renzoku = TDataSet::table(dm.hmConnection(), QStringLiteral("Renzoku1"));
}

SerialBookWindow::~SerialBookWindow() = default;

void SerialBookWindow::addCommonControls(QVBoxLayout* layout)
{
    auto* buttons = new QHBoxLayout;
    auto* read = new QPushButton(QStringLiteral("CSV読込"), this);
    m_run = new QPushButton(QStringLiteral("CSV処理実行"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    for (QPushButton* b : {read, m_run, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(read, &QPushButton::clicked, this, &SerialBookWindow::CsvReadClick);
    connect(m_run, &QPushButton::clicked, this, &SerialBookWindow::CsvRunClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    m_heading = new QLabel(kLeftOver, this);
    layout->addWidget(m_heading);
    m_grid = new QTableView(this);
    m_model = new DataSetModel(m_renzoku.get(), this);
    m_grid->setModel(m_model);
    layout->addWidget(m_grid, 1);
    m_run->hide();
    m_heading->hide();
    m_grid->hide();
}

void SerialBookWindow::openWorkTable()
{
    // Makes Renzoku1, with its single Book_ID column, if it does not already exist.
    Sql::exec(m_dm.hmDb(), QStringLiteral("Create Table if not Exists Renzoku1 (Book_ID integer not null)"));
}

qint64 SerialBookWindow::scannedNumber(const QString& text, QString* digitsShown)
{
    // digitsShown gets the digits before any rewriting.
    QString d = BookKeys::digits(text);
    if (digitsShown) *digitsShown = d;
    // Twelve digits keep digits 6–11 behind a "1". For example, "123456789012" gives "1678901",
    // which is 1678901. Otherwise, more than nine digits keep the last nine: "1234567890" gives
    // 234567890. No digits give 0.
    if (d.size() == 12) d = QStringLiteral("1") + d.mid(5, 6);
    if (d.size() > 9) d = d.right(9);
    return d.toLongLong();
}

bool SerialBookWindow::scan(QLineEdit* field)
{
    QString shown;
    const qint64 id = scannedNumber(field->text(), &shown);
    field->setText(shown);
    try {
        // A missing book and a database error both show a message and return false.
        if (!changeBook(m_dm.mainDb(), id)) {
            Dialogs::showMessage(kNotFound);
            return false;
        }
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return false;
    }
    return true;
}

void SerialBookWindow::pause(int milliseconds)
{
    if (m_pause) m_pause(milliseconds);
}

void SerialBookWindow::CsvReadClick()
{
    // The old list is cleared before the chooser, so cancelling it leaves an empty, closed list
    // and the controls unchanged.
    m_renzoku->Close();
    Sql::exec(m_dm.hmDb(), QStringLiteral("Delete from Renzoku1"));
    const QString file = Dialogs::openFileName(QStringLiteral("CSV読込"), QString(), QStringLiteral("*.CSV (*.CSV)"));
    if (file.isEmpty()) return;
    try {
        m_renzoku->Open();
        MySQLite::ImportCSV(file, *m_renzoku, 0);
        m_renzoku->Refresh();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The list and the run button show even after a failed read, so what did load can still be
    // run.
    m_heading->hide();
    m_grid->show();
    m_run->show();
}

void SerialBookWindow::CsvRunClick()
{
    // The changes to the books go in together: a failure changes none of
    // them and leaves every number in the work table.
    QList<qint64> done;
    try {
        // Rows are read from the hm database, but changes go to the main database in one
        // transaction. Each found book's rowid is collected.
        QSqlQuery rows = Sql::exec(m_dm.hmDb(), QStringLiteral("SELECT rowid, Book_ID FROM Renzoku1"));
        Sql::Transaction tx(m_dm.mainDb());
        while (rows.next())
            if (changeBook(m_dm.mainDb(), rows.value(1).toLongLong())) done << rows.value(0).toLongLong();
        tx.commit();
        // The read query is ended before the deletes run on the table it reads.
        rows = QSqlQuery();
        Sql::Transaction work(m_dm.hmDb());
        // Only rows whose book was found are deleted, in a transaction of their own.
        for (qint64 rowid : done) Sql::exec(m_dm.hmDb(), QStringLiteral("DELETE FROM Renzoku1 WHERE rowid=?"), {rowid});
        work.commit();
    } catch (const Sql::Error& e) {
        // The run stopped: the numbers still in the list are not books
        // found missing, and saying so would follow the error with a wrong
        // message.
        m_heading->hide();
        Dialogs::error(e.message());
        return;
    }
    m_renzoku->Close();
    // Reopening shows what is left. Any remaining row is a number with no book, so the heading and
    // a message appear.
    m_renzoku->Open();
    if (!m_renzoku->IsEmpty()) {
        m_heading->show();
        Dialogs::showMessage(QStringLiteral("該当する本がない物がありました。"));
    } else {
        m_heading->hide();
    }
}

void SerialBookWindow::FormClose()
{
    // BOOK is refreshed only when open, so it shows the changes made here.
    if (m_dm.BOOK->Active()) m_dm.BOOK->Refresh();
    m_renzoku->Close();
    m_run->hide();
    m_heading->hide();
}

void SerialBookWindow::done(int result)
{
    FormClose();
    QDialog::done(result);
}
