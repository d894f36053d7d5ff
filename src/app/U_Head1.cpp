/*
 * Edits the single settings row of the head table through bound line edits and also keeps two
 * values outside it: the embargo days in row 2 of the Reg table of the main database, and the MARC
 * password through the data module. Each bound edit writes its column only while the row is in
 * Edit or Insert, and loading the row blocks signals so nothing is written back. The constructor
 * opens the row for editing, and focus-out checks run on the password and path edits. Closing
 * validates the year, posts the row, stores the side values and may create the data folder before
 * the dialog accepts.
 */
#include "app/U_Head1.h"

#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"

#include <QFocusEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Empty text becomes a null value. For number columns, text that parses as an int is stored as
// that int, so "0030" gives 30. Text that does not parse, and all text in text columns, is stored
// as written.
QVariant storedValue(const QString& text, bool number)
{
    if (text.isEmpty()) return {};
    bool ok = false;
    const int n = text.toInt(&ok);
    return number && ok ? QVariant(n) : QVariant(text);
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// m_head is the head table on the hm connection; it stays open across the dialog's life until
// CloseBtnClick closes it.
THead1::THead1(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_head(TDataSet::table(dm.hmConnection(), QStringLiteral("head")))
{
    setWindowTitle(QStringLiteral("初期設定"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setAutoDefault(false);
    bar->addStretch(1);
    bar->addWidget(close);
    layout->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* grid = new QGridLayout(page);
    m_year = addField(grid, 0, QStringLiteral("西暦年度"), QStringLiteral("nendo"), QStringLiteral("年"));
    m_period = addField(grid, 1, QStringLiteral("図書貸出期間"), QStringLiteral("PM1"), QStringLiteral("日"));
    m_count = addField(grid, 2, QStringLiteral("貸出図書数"), QStringLiteral("kashisuu"));
    m_embargo = addField(grid, 3, QStringLiteral("新着図書の貸出禁止日数"), QStringLiteral("PM4"), QStringLiteral("日"));
    m_password = addField(grid, 4, QStringLiteral("ユーザパスワード"), QStringLiteral("PM5"));
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(note(QStringLiteral("4桁のパスワード（数値）を入れてください。\n"
                                        "空白の場合は、パスワード無しでソフトが起動します。"),
                         page),
                    5, 1, 1, 2);
    // The year edit has no length limit; its range is checked only on closing.
    for (QLineEdit* e : {m_period, m_count, m_embargo, m_password}) e->setMaxLength(4);
    // These fields accept digits only, so storedValue never sees a sign or a space from them.
    for (QLineEdit* e : {m_year, m_period, m_count, m_embargo, m_password})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));

    m_pathBox = new QWidget(page);
    auto* pathLayout = new QGridLayout(m_pathBox);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(new QLabel(QStringLiteral("データパス名"), m_pathBox), 0, 0);
    m_path = new QLineEdit(m_pathBox);
    m_path->setObjectName(QStringLiteral("PathName1"));
    // The path is bound as text, so a path made only of digits still stays a string.
    bind(m_path, QStringLiteral("PathName1"), false);
    pathLayout->addWidget(m_path, 0, 1);
    auto* browse = new QPushButton(QStringLiteral("参照"), m_pathBox);
    browse->setObjectName(QStringLiteral("BrowseBtn"));
    browse->setAutoDefault(false);
    pathLayout->addWidget(browse, 0, 2);
#ifdef Q_OS_WIN
    const QString examples = QStringLiteral("例1）ローカルパスの場合　C:\\Ralvo\\\n"
                                            "例2）ネットワークの場合　\\\\ネットワークパス名\\Ralvo\\\n"
                                            "ただし、ネットワークドライブの割り当て(Z:など)を行う方法もあります。");
#else
    // The examples in the form of paths on this computer.
    const QString examples = QStringLiteral("例1）ローカルパスの場合　%1\n"
                                            "例2）ネットワークの場合　/mnt/ネットワーク共有名/Ralvo/\n"
                                            "ただし、共有フォルダはどのパソコンでも同じ場所にマウントしてください。")
                                 .arg(TDM::defaultDataFolder());
#endif
    pathLayout->addWidget(note(examples, m_pathBox), 1, 1, 1, 2);
    m_pathNote = note(QString(), m_pathBox);
    pathLayout->addWidget(m_pathNote, 2, 1, 1, 2);
    // The box stays hidden until FormShow, which the constructor calls.
    m_pathBox->setVisible(false);
    grid->addWidget(m_pathBox, 6, 0, 1, 3);

    m_marcHeading = note(QString(), page);
    grid->addWidget(m_marcHeading, 7, 0, 1, 3);
    // A user ID is kept as text even when it is made only of digits.
    m_marcUser = addField(grid, 8, QStringLiteral("ユーザーID"), QStringLiteral("PathName3"), {}, false);
    // The wholesaler account's password is a secret: shown masked, kept in
    // the desktop's secret store and never in the settings row.
    m_marcPassword = addField(grid, 9, QStringLiteral("パスワード"), {}, {}, false);
    // The password edit has no column, so it is not bound; storeMarcPassword reads it on closing.
    m_marcPassword->setObjectName(QStringLiteral("MarcPassword"));
    m_marcPassword->setEchoMode(QLineEdit::Password);
    grid->setRowStretch(10, 1);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    // Input methods are off on these edits, so no composed text reaches the digit fields or the
    // path.
    for (QLineEdit* e : {m_year, m_period, m_count, m_embargo, m_password, m_path})
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_password->installEventFilter(this);
    m_path->installEventFilter(this);
    EnterFilter::install(this);
    connect(close, &QPushButton::clicked, this, &THead1::CloseBtnClick);
    connect(browse, &QPushButton::clicked, this, &THead1::BrowseClick);
    resize(640, 560);
    // Both run once here, so the row is already open for editing when the dialog is first shown.
    FormShow();
    FormActivate();
}

THead1::~THead1() = default;

QLineEdit* THead1::addField(QGridLayout* grid, int row, const QString& caption, const QString& column,
                            const QString& unit, bool number)
{
    auto* parent = grid->parentWidget();
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(column);
    grid->addWidget(edit, row, 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, parent), row, 2);
    if (!column.isEmpty()) bind(edit, column, number);
    return edit;
}

void THead1::bind(QLineEdit* edit, const QString& column, bool number)
{
    m_bound.append({edit, column, number});
    // column and number are captured by value. Outside Edit or Insert, a change only alters the
    // edit.
    connect(edit, &QLineEdit::textChanged, this, [this, column, number](const QString& text) {
        if (m_head->state() == TDataSet::State::Edit || m_head->state() == TDataSet::State::Insert)
            m_head->setValue(column, storedValue(text, number));
    });
}

void THead1::FormShow()
{
    m_dm.DBKind = 0;
    m_pathBox->setVisible(true);
    m_marcHeading->setText(QStringLiteral("日書連MARCを使う場合は\nユーザIDとパスワードを入れてください。"));
}

void THead1::FormActivate()
{
    m_pathNote->setText(QStringLiteral("指定した場所にデータフォルダがない場合は、\n新規にデータフォルダが作成されます。"));
    try {
        // A pending edit is posted first, so the row is read as stored before editing starts
        // again.
        if (!m_head->Active()) m_head->Open();
        if (m_head->state() != TDataSet::State::Browse) m_head->Post();
        m_head->First();
        // An empty head table gets its row appended here, so the first start works on a new row in
        // Insert state.
        if (m_head->IsEmpty()) m_head->Append();
        else m_head->Edit();
        loadEdits();
        m_marcPassword->setText(m_dm.MarcPassword);
        // This setText is not signal-blocked, so the default folder also goes into PathName1 of
        // the row being edited.
        if (m_path->text().isEmpty()) m_path->setText(TDM::defaultDataFolder());
        // Row 2 of Reg holds the embargo days; the edit shows them. A data
        // folder whose schema step waits for a valid school year has no Reg yet.
        const QVariant days = Sql::tableExists(m_dm.mainDb(), QStringLiteral("Reg"))
                                  ? Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT N1 FROM Reg WHERE ID = 2"))
                                  : QVariant();
        // This setText is not blocked either, so the days read from Reg also go into PM4 of the
        // row. With no Reg row, the edit and PM4 end up empty.
        m_embargo->setText(days.isNull() ? QString() : days.toString());
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void THead1::loadEdits()
{
    for (const Binding& b : m_bound) {
        // Blocking the edit's signals keeps the load from writing the same values back through
        // bind.
        const QSignalBlocker block(b.edit);
        b.edit->setText(m_head->value(b.column).toString());
    }
}

void THead1::PasswordExit()
{
    const qsizetype n = m_password->text().size();
    // Zero or four characters pass, and the validator already limits them to digits. Two digits
    // such as "12" bring the message, clear the field and return the focus.
    if (n == 0 || n == 4) return;
    Dialogs::showMessage(QStringLiteral("空白にするか【４桁】にしてください。"));
    m_password->clear();
    m_password->setFocus();
}

void THead1::PathNameExit()
{
    // Data folders of the previous revision lie in a folder named BOOK...;
    // they hold another layout and must not be opened.
    const QString path = m_path->text().toUpper();
    if (!path.contains(QStringLiteral("\\BOOK")) && !path.contains(QStringLiteral("/BOOK"))) return;
    Dialogs::showMessage(QStringLiteral("このデータパス名は改訂6版用のものですので、使用できません。"));
    m_path->setFocus();
}

void THead1::BrowseClick()
{
    const QString question = QStringLiteral(" 現在のデータパス名は\n") + m_path->text() + QStringLiteral("\nです。\n\n") +
                             QStringLiteral("必ず、現在のデータパス名をメモしてから、この処理を実行してください。");
    if (!Dialogs::ask(question, Dialogs::Icon::Question)) return;
    QString folder = Dialogs::folder(QStringLiteral("Ralvoフォルダの選択"), m_path->text());
    // A cancelled choice changes nothing. Otherwise trailing separators are cut but a
    // one-character root is kept: "C:\Ralvo\" becomes "C:\Ralvo", while "/" stays "/".
    if (folder.isEmpty()) return;
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
    m_path->setText(folder);
    try {
        // setText has already written PathName1 through the binding. Post stores it at once, and
        // Edit reopens the row for the other fields.
        m_head->Post();
        m_head->Edit();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

bool THead1::yearIsValid() const
{
    bool ok = false;
    // "2024" passes, while empty text fails the parse and "0" or "9999" fail the range.
    const int year = m_year->text().toInt(&ok);
    // 1 April of the year and 31 March of the next must both exist.
    return ok && year >= 1 && year <= 9998;
}

void THead1::storeEmbargo()
{
    QSqlDatabase db = m_dm.mainDb();
    // The schema step did not run on this data folder (the school year was no
    // year): it runs now, with the valid year, so the days have their row.
    if (!Sql::tableExists(db, QStringLiteral("Reg"))) TMakeTable(m_dm).MakeTBL();
    // Empty text stores NULL as the days.
    const QVariant days = storedValue(m_embargo->text(), true);
    // Row 2 is inserted when missing and updated otherwise, so the value is written whether or not
    // an earlier run created the row.
    if (Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Reg WHERE ID = 2")).toInt() == 0)
        Sql::exec(db, QStringLiteral("INSERT INTO Reg (ID, N1) VALUES (2, ?)"), {days});
    else
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N1 = ? WHERE ID = 2"), {days});
}

void THead1::storeMarcPassword()
{
    const QString typed = m_marcPassword->text();
    // An unchanged password is not saved again.
    if (typed == m_dm.MarcPassword) return;
    // A failed save warns only when a password was typed; clearing the password fails quietly.
    if (m_dm.SaveMarcPassword(typed) || typed.isEmpty()) return;
    Dialogs::warning(QStringLiteral("パスワードを安全に保管する場所（キーリング）がこのパソコンで使えないため、"
                                    "日書連MARCのパスワードを保存できません。\n"
                                    "入力したパスワードは、ソフトを終了するまでの間だけ使います。"));
}

void THead1::CloseBtnClick()
{
    // Every start computes the school year's dates from this value; a year
    // without them would stop the schema step.
    if (!yearIsValid()) {
        Dialogs::warning(QStringLiteral("西暦年度を正しく入力してください。"));
        m_year->setFocus();
        return;
    }
    try {
        // The row is posted before PathName1 and PathName3 are read, so both values come from the
        // stored row.
        if (m_head->state() != TDataSet::State::Browse) m_head->Post();
        m_dm.DataFolder = TDM::withSeparator(m_head->value(QStringLiteral("PathName1")).toString());
        m_dm.MarcUserID = m_head->value(QStringLiteral("PathName3")).toString();
        storeMarcPassword();
        storeEmbargo();
        // Only a non-empty folder that has no QuiraData.db3 yet leads to the question; an existing
        // database file skips it.
        if (!m_dm.DataFolder.isEmpty() && !QFileInfo::exists(m_dm.DataFolder + QStringLiteral("QuiraData.db3"))) {
            if (!Dialogs::ask(QStringLiteral("データパス名で指定した場所に新しいデータフォルダが作成されます"),
                              Dialogs::Icon::Warning)) {
                m_head->Edit();
                return;
            }
            // The connection step that follows creates the database file in it.
            MakeFolders(m_dm.DataFolder);
        }
        m_head->Edit();
        // The path is written back with the separator that withSeparator added, and PM2 is reset
        // to 0 on every close.
        m_head->setValue(QStringLiteral("PathName1"), m_dm.DataFolder);
        m_head->setValue(QStringLiteral("PM2"), 0);
        m_head->Post();
        m_head->Close();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    // The dialog accepts only after every step above has succeeded; any Sql::Error leaves it open.
    accept();
}

void THead1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown limits the focus on the year edit to the first opening.
    if (!Forms::opens(event) || m_shown) return;
    m_shown = true;
    m_year->setFocus();
}

bool THead1::eventFilter(QObject* watched, QEvent* event)
{
    // Only a move to another control of this window counts as leaving the
    // field; the message box a check shows takes the focus too.
    if (event->type() == QEvent::FocusOut && !m_checking) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // m_checking keeps the focus change caused by a check's message box, or by its setFocus,
        // from starting another check.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_checking = true;
            if (watched == m_password) PasswordExit();
            else if (watched == m_path) PathNameExit();
            m_checking = false;
        }
    }
    // The event always goes on to QDialog, so the edits still lose focus normally.
    return QDialog::eventFilter(watched, event);
}

QString THead1::marcHeading() const { return m_marcHeading->text(); }
QString THead1::pathNote() const { return m_pathNote->text(); }
