/*
 * Binds one TDataSet through a DataSetModel to an editable grid, a navigator bar and side buttons.
 * Any move away from a row, whether by grid, navigator, print or CSV, first posts the pending edit
 * through postPending. A failed post shows its message and stops the move. The table opens on the
 * first show in FormShow and closes in FormClose, reached from done and from the destructor.
 * m_opened makes each of them run once per opening. CSV export and import close the table, run the
 * MySQLite routine, and reopen the table through reopen.
 */
#include "catalogue/MasterWindow.h"

#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Controls.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/ColumnCheck.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Sql.h"
#include "platform/Text.h"
#include "platform/report/DataSetRowSource.h"
#include "platform/report/Report.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCsvFilter = QStringLiteral("CSVファイル (*.CSV)");

// True while the data set holds an unposted edit or insert, the only state that postPending and
// FormClose act on.
bool editing(const TDataSet& ds)
{
    return ds.state() == TDataSet::State::Edit || ds.state() == TDataSet::State::Insert;
}

} // namespace

// Source lists allow 20 rows, matching the note. They have no add or delete buttons, and an edit
// still open at close is dropped, not stored.
MasterWindow::Member MasterWindow::sourceList(TDataSet* table, const QString& codeField, const QString& nameField,
                                              const QString& fileName, const QString& reportTitle)
{
    Member m;
    m.table = table;
    m.codeField = codeField;
    m.nameField = nameField;
    m.fileName = fileName;
    m.reportTitle = reportTitle;
    m.nameHeading = QStringLiteral("名　　称");
    m.note = QStringLiteral("最大登録数　20\r\n推奨登録数　 5");
    m.rowLimit = 20;
    m.addAndDelete = false;
    m.storeOnClose = false;
    return m;
}

MasterWindow::MasterWindow(TDM& dm, const Member& member, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_member(member)
{
    setWindowState(windowState() | Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildNavigator());
    auto* body = new QHBoxLayout;
    m_grid = new QTableView(this);
    m_model = new DataSetModel(m_member.table, this);
    // Only code then name are shown, so GridEnter can treat column 0 as the code and column 1 as
    // the name.
    m_model->setColumnOrder({m_member.codeField, m_member.nameField});
    m_model->setEditable(true);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->installEventFilter(this);
    body->addWidget(m_grid, 2);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                // A move between columns of the same row posts nothing.
                if (now.row() == before.row()) return;
                // If the post fails, the data set keeps its row while the grid shows the new one.
                if (!postPending()) return;
                // After NavigatorClick has moved the data set and set the grid index, RecNo
                // already equals the new row, so no second move is made.
                if (now.isValid() && m_member.table->RecNo() != now.row()) m_member.table->MoveTo(now.row());
            });

    auto* side = new QVBoxLayout;
    QStringList captions{QStringLiteral("印　刷"), QStringLiteral("CSV出力"), QStringLiteral("CSV入力")};
    // Captions and handlers are parallel lists: button i calls handler i, so both must grow
    // together.
    QList<void (MasterWindow::*)()> handlers{&MasterWindow::PrintClick, &MasterWindow::CsvOutClick,
                                             &MasterWindow::CsvInClick};
    if (m_member.addAndDelete) {
        captions << QStringLiteral("追加") << QStringLiteral("削除");
        handlers << &MasterWindow::AddClick << &MasterWindow::DeleteClick;
    }
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QPushButton(captions[i], this);
        // Without autoDefault, a focused button does not take Enter, which the grid's filter uses
        // instead.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handlers[i]);
        m_buttons << b;
        side->addWidget(b);
    }
    m_note = new QLabel(m_member.note, this);
    m_note->setVisible(!m_member.note.isEmpty());
    side->addWidget(m_note);
    side->addStretch();
    body->addLayout(side, 1);
    layout->addLayout(body, 1);

    // A row needs its code; the key column would otherwise number it itself.
    const QString code = m_member.codeField;
    // The thrown Sql::Error comes back out of Post, where postPending or NavigatorClick shows its
    // message. For example, a code of "  " trims to empty and is refused.
    m_member.table->setBeforePost([code](TDataSet& ds) {
        if (ds.isNull(code) || ds.value(code).toString().trimmed().isEmpty())
            throw Sql::Error(QStringLiteral("フィールド '%1' には値が必要です。").arg(code));
    });
}

MasterWindow::~MasterWindow()
{
    // When done has already closed the window, m_opened is false and FormClose does nothing. The
    // hook is cleared so later posts on the table skip this check.
    FormClose();
    m_member.table->setBeforePost({});
}

QWidget* MasterWindow::buildNavigator()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    const std::pair<const char*, Nav> buttons[] = {{"|◀", Nav::First}, {"◀", Nav::Prior},  {"▶", Nav::Next},
                                                   {"▶|", Nav::Last},  {"＋", Nav::Insert}, {"－", Nav::Delete},
                                                   {"▲", Nav::Edit},   {"✓", Nav::Post},    {"✕", Nav::Cancel}};
    // Each button passes its own Nav to NavigatorClick; its text also picks its tooltip.
    for (const auto& [text, which] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text), bar);
        b->setToolTip(Controls::navigatorTip(b->text()));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, which] { NavigatorClick(which); });
        row->addWidget(b);
    }
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), bar);
    close->setAutoDefault(false);
    // accept goes through done, so FormClose runs before the window hides.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    return bar;
}

QPushButton* MasterWindow::button(const QString& caption) const
{
    for (QPushButton* b : m_buttons)
        if (b->text() == caption) return b;
    return nullptr;
}

void MasterWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs only for an event that Forms::opens accepts, and m_opened keeps a later show
    // from opening the table again.
    if (Forms::opens(event)) FormShow();
}

void MasterWindow::FormShow()
{
    if (m_opened) return;
    m_opened = true;
    try {
        // If Open fails, m_opened stays true, so FormClose still calls Close.
        m_member.table->Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void MasterWindow::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void MasterWindow::FormClose()
{
    if (!m_opened) return;
    m_opened = false;
    TDataSet& t = *m_member.table;
    // A failed post is swallowed and Cancel then drops what is left, so closing never stops on a
    // bad row.
    if (editing(t)) {
        try {
            if (m_member.storeOnClose) t.Post();
        } catch (const Sql::Error&) {
        }
        t.Cancel();
    }
    t.Close();
}

bool MasterWindow::postPending()
{
    TDataSet& t = *m_member.table;
    // Nothing to write counts as success, so callers go on.
    if (!editing(t)) return true;
    try {
        t.Post();
        return true;
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return false;
    }
}

void MasterWindow::NavigatorClick(Nav which)
{
    TDataSet& t = *m_member.table;
    // While the table is closed, every navigator button does nothing.
    if (!t.Active()) return;
    try {
        switch (which) {
        // Moves and Append post first and stay put when the post fails. Delete, Edit and Cancel
        // act directly.
        case Nav::First: if (postPending()) t.First(); break;
        case Nav::Prior: if (postPending()) t.Prior(); break;
        case Nav::Next: if (postPending()) t.Next(); break;
        case Nav::Last: if (postPending()) t.Last(); break;
        case Nav::Insert: if (postPending()) t.Append(); break;
        case Nav::Delete: t.Delete(); break;
        case Nav::Edit: t.Edit(); break;
        // Post returns at once, leaving the grid index as it was.
        case Nav::Post: postPending(); return;
        case Nav::Cancel: t.Cancel(); break;
        }
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The grid follows the data set row and keeps the current column. With no current cell the
    // column is -1, which qMax turns into 0.
    if (t.RecNo() >= 0) m_grid->setCurrentIndex(m_model->index(t.RecNo(), qMax(0, m_grid->currentIndex().column())));
}

void MasterWindow::AddClick() { NavigatorClick(Nav::Insert); }

void MasterWindow::DeleteClick() { NavigatorClick(Nav::Delete); }

void MasterWindow::GridEnter()
{
    const QModelIndex at = m_grid->currentIndex();
    if (!at.isValid()) return;
    // Enter in the code column goes to the name of the same row. On the last row's name, Enter
    // does nothing.
    if (at.column() == 1) {
        // From the name to the code of the next row.
        if (at.row() + 1 < m_model->rowCount()) m_grid->setCurrentIndex(m_model->index(at.row() + 1, 0));
    } else {
        m_grid->setCurrentIndex(m_model->index(at.row(), at.column() + 1));
    }
}

void MasterWindow::buildReport(report::Report& r)
{
    // Three columns across an A4 page between margins of 20 mm.
    constexpr double columnWidth = 170.0 / 3;
    // Each column is 170/3 ≈ 56.7 mm: a 16 mm code cell and a name cell of 56.7 − 16 − 2 ≈ 38.7
    // mm, leaving a 2 mm gap before the next column.
    constexpr double codeWidth = 16;
    r.page(report::A4).margins(20, 10, 20, 10).columns(3, columnWidth);
    r.setTitle(m_member.reportTitle);
    // Data rows come from the table itself, in its current order.
    r.setData(std::make_shared<report::DataSetRowSource>(*m_member.table));
    r.band(report::Band::PageHeader, 12).text(0, 0, 170, 9, m_member.reportTitle).size(14).center();
    auto& head = r.band(report::Band::ColumnHeader, 6).everyPage();
    head.text(0, 0, codeWidth, 6, QStringLiteral("コード")).frame().center().middle();
    head.text(codeWidth, 0, columnWidth - codeWidth - 2, 6, m_member.nameHeading).frame().center().middle();
    auto& row = r.band(report::Band::MasterData, 6);
    row.text(0, 0, codeWidth, 6, QLatin1Char('[') + m_member.codeField + QLatin1Char(']')).frame().center().middle();
    row.text(codeWidth, 0, columnWidth - codeWidth - 2, 6, QLatin1Char('[') + m_member.nameField + QLatin1Char(']'))
        .frame()
        .left()
        .middle();
}

void MasterWindow::PrintClick()
{
    // Posting first puts the row being edited into the report; if the post fails, nothing prints.
    if (!postPending()) return;
    report::Report r;
    buildReport(r);
    r.showReport(this);
}

void MasterWindow::reopen()
{
    try {
        m_member.table->Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void MasterWindow::CsvOutClick()
{
    const QString file = Dialogs::saveFileName(windowTitle(), m_member.fileName, kCsvFilter);
    // The chooser comes before the post, so a cancelled chooser leaves an edit still open.
    if (file.isEmpty()) return;
    if (!postPending()) return;
    m_member.table->Close();
    try {
        MySQLite::ExportTableCSV(*m_member.table, file);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The table is closed again after the export, so reopen always starts from a closed table.
    m_member.table->Close();
    reopen();
}

// A list with a row limit takes a file only when all its lines fit, so the
// stored rows are not replaced by a cut list.
bool MasterWindow::linesFit(int lines) const
{
    // A rowLimit of 0 or less means no limit. With a limit of 20, a file of 25 lines gives the
    // warning and returns false.
    if (m_member.rowLimit <= 0 || lines <= m_member.rowLimit) return true;
    Dialogs::warning(QStringLiteral("登録できるのは%1件までです。ファイルには%2件あるため、読み込みませんでした。")
                         .arg(m_member.rowLimit)
                         .arg(lines));
    return false;
}

// A list takes a file only when every code can be stored as it stands, so
// the stored rows are never replaced by a renumbered list: a code that is no
// number, or a whole number too large to store (which the key column would
// number itself), refuses the file.
bool MasterWindow::fileRefused(const QString& fileName)
{
    QByteArray bytes;
    // If the file cannot be read, the file is not refused here and the import runs.
    if (!Files::readWhole(fileName, bytes, nullptr)) return false;   // the import says why
    const QList<QStringList> records = MySQLite::csvRecords(Text::decode(bytes));
    // An integer code column takes the stricter integer pattern. Any other column type accepts
    // decimals.
    const bool whole = ColumnCheck::kindsOf(m_member.table->database(), m_member.table->tableName())
                           .value(m_member.codeField.toLower()) == ColumnCheck::Kind::Integer;
    // integer matches "12", "+7" and "-3". number also matches "12.", ".5" and "3.14", but not
    // "1e3" or an empty code.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    // Record 0 is the heading. Rows whose field count differs from it are skipped here.
    const qsizetype width = records.isEmpty() ? 0 : records.front().size();
    for (qsizetype i = 1; i < records.size(); ++i) {
        if (records[i].isEmpty() || records[i].size() != width) continue;   // the import lists those
        const QString code = records[i].front().trimmed();
        if (!(whole ? integer : number).match(code).hasMatch()) {
            Dialogs::warning(QStringLiteral("%1行目のコード '%2' は数値ではありませんので、読み込みませんでした。\r\n"
                                            "データは変更していません。")
                                 .arg(i + 1)
                                 .arg(records[i].front()));
            return true;
        }
        // A whole number beyond 64 bits would reach the key column as no
        // value, which the database numbers itself.
        bool fits = true;
        // toLongLong clears fits past the 64-bit range, for example "9223372036854775808".
        if (whole) code.toLongLong(&fits);
        if (!fits) {
            Dialogs::warning(QStringLiteral("%1行目のコード '%2' はコードの範囲を超えていますので、読み込みませんでした。\r\n"
                                            "データは変更していません。")
                                 .arg(i + 1)
                                 .arg(records[i].front()));
            return true;
        }
    }
    // Every checked code can be stored as it stands.
    return false;
}

void MasterWindow::CsvInClick()
{
    const QString file = Dialogs::openFileName(windowTitle(), m_member.fileName, kCsvFilter);
    if (file.isEmpty()) return;
    if (!postPending()) return;
    // The check runs while the table is still open, so a refused file leaves the window as it was.
    if (fileRefused(file)) return;
    m_member.table->Close();
    MySQLite::ImportOptions options;
    options.acceptLines = [this](int lines) { return linesFit(lines); };
    try {
        MySQLite::ImportCSV(file, *m_member.table, 0, options);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // As in CsvOutClick, the table is closed again so that reopen always starts from a closed
    // table.
    m_member.table->Close();
    reopen();
}

bool MasterWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter move the cell. All other keys reach the
        // grid.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
            GridEnter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
