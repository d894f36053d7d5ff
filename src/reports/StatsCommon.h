#pragma once
// What the statistics windows share: their period and user-number inputs,
// the texts of their report headers, how a statement is opened, and the
// number formats of their tables, their buttons and remembered inputs.
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <utility>

class QButtonGroup;
class QDateEdit;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class Regist;
class TDM;
namespace report {
class Report;
}

namespace Stats {

// The user-number range that selects every borrower with a numeric number.
inline const QString kAllFrom = QStringLiteral("00000");
inline const QString kAllTo = QStringLiteral("99999");

// A date field in the fixed form yyyy/MM/dd with a calendar.
QDateEdit* datePicker(QWidget* parent);
// "label  from ～ to" as a row of a layout.
QHBoxLayout* periodRow(QWidget* parent, const QString& label, QDateEdit* from, QDateEdit* to);
// "集計期間" with two pickers joined by "～", as a framed box.
QWidget* periodBox(QWidget* parent, QDateEdit* from, QDateEdit* to);

// At most five characters, no input method: user numbers are typed or scanned.
QLineEdit* userNumberEdit(QWidget* parent);
// The choice "利用者番号の指定" (なし / あり, ids 0 and 1) and the panel
// "利用者番号の範囲指定" it shows for "あり".
struct UserRange {
    QGroupBox* choice = nullptr;
    QButtonGroup* group = nullptr;
    QWidget* panel = nullptr;
    QLineEdit* from = nullptr;
    QLineEdit* to = nullptr;
};
UserRange userRangeControls(QWidget* parent, const QString& hint, const QString& example);
// The panel alone (windows that always take a range).
QWidget* userRangePanel(QWidget* parent, QLineEdit* from, QLineEdit* to, const QString& hint, const QString& example);

// The user numbers the choice selects: the typed range for "あり",
// kAllFrom..kAllTo otherwise.
std::pair<QString, QString> chosenUserRange(const QButtonGroup* choice, const QLineEdit* from, const QLineEdit* to);

// The run button (caption given) and "閉じる(&C)" side by side as a row;
// "閉じる" rejects the dialog, the caller connects the run button.
struct RunClose {
    QHBoxLayout* row = nullptr;
    QPushButton* run = nullptr;
    QPushButton* close = nullptr;
};
RunClose runCloseButtons(QDialog* dialog, const QString& runCaption);

// The defaults of windows that remember only a period: D1 := date1, D2 := date2.
QVariantMap periodOnlyDefaults(TDM& dm);
// The remembered period (D1, D2) into the pickers, today where none is stored.
void loadPeriodOrToday(const Regist& row, QDateEdit* from, QDateEdit* to);
// Writes the remembered inputs back; a database that refuses is reported
// and the window closes all the same.
void saveRemembered(Regist& row);

// Previews a report over the rows `sql` selects from the work database,
// with the school's heading; nothing is shown when the work table cannot be read.
void previewWorkTable(TDM& dm, report::Report& r, const QString& sql, QWidget* parent);

// "期間 %s ～　%s " and "生徒番号 %s ～　%s ".
QString periodText(const QDate& from, const QDate& to);
QString userRangeText(const QString& from, const QString& to);

// Runs a statement forward-only with its named values bound. Throws Sql::Error.
QSqlQuery run(QSqlDatabase db, const QString& sql, const QVariantMap& values);
// The same on the main database, adapted to the database kind.
QSqlQuery open(TDM& dm, const QString& sql, const QVariantMap& params);

// A count or sum with digit grouping ("1,234").
QString grouped(qint64 n);
// The same, with zero as an empty cell.
QString groupedOrBlank(qint64 n);
// A stored number as a whole number, empty for zero or no value.
QString blankZero(const QVariant& v);
// The NDC code of a row of the class tables: empty for the row of books
// without a code, whose -1 is only the table's key ("未分類" says it).
QString ndcCodeText(const QVariant& code);

} // namespace Stats
