#pragma once
// What the six book ledgers share: the report templates, the remembered
// inputs and the input controls (range kind, book numbers, period, discarded
// books, master code range), and the run of the full ledger and its three
// master-based variants. Each ledger window is this class with its own
// settings; the book query they run is in LedgerQuery.
#include "reports/LedgerQuery.h"

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <memory>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Regist;
class TDM;

namespace report {
class Report;
}

namespace Ledger {

// The master a ledger is grouped by and limited to.
enum class Master { None, Ndc, Hkn, Zaigen };

// Report templates. The full ledger (optionally grouped by a master code
// field) carries the objects "memo_title" and "memo_hani"; the new-books list
// its own columns.
void buildLedgerReport(report::Report& r, const QString& groupField = {});
void buildNewBooksReport(report::Report& r);

} // namespace Ledger

class LedgerWindow : public QDialog {
    Q_OBJECT
public:
    struct Settings {
        int registId = 0;
        QString caption;
        bool rangeChoice = true;        // book numbers or period, with the discarded-books choice
        bool reloadOnActivate = false;  // the row is read again after the preview
        bool enterMoves = true;         // Enter moves the focus on
        Ledger::Master master = Ledger::Master::None;
        // Text of the run (master ledgers: the member condition on the master's key).
        QString memberCondition;
        bool discardedBeforeMember = false;
        QString orderBookNumbers, orderPeriod;
        QString titleBookNumbers, titlePeriod;
        // Defaults of a new remembered-inputs row.
        QVariantMap defaults;
    };

    LedgerWindow(TDM& dm, const Settings& settings, QWidget* parent = nullptr);
    ~LedgerWindow() override;

    // Handlers.
    void FormShow();                 // reads the remembered inputs into the controls
    void FormActivate();             // again, in the windows that do so after the preview
    void RadioGroup1Click(int item); // range kind: shows its panel
    void Edit1Exit();                // leaving the first book-number edit
    void Edit2Exit();                // leaving the second
    virtual void Button1Click();     // 実　　行
    void FormClose();                // writes the remembered inputs back

    // The statement of a run with the current inputs.
    Ledger::Statement statement() const;

    // Controls, for the tests that drive the window.
    QButtonGroup* rangeKind() const { return m_rangeKind; }
    QButtonGroup* discarded() const { return m_discarded; }
    QWidget* numberPanel() const { return m_numberPanel; }
    QWidget* periodPanel() const { return m_periodPanel; }
    QLineEdit* numberFrom() const { return m_numberFrom; }
    QLineEdit* numberTo() const { return m_numberTo; }
    QDateEdit* dateFrom() const { return m_dateFrom; }
    QDateEdit* dateTo() const { return m_dateTo; }
    QLineEdit* codeFrom() const { return m_codeFrom; }
    QLineEdit* codeTo() const { return m_codeTo; }
    QComboBox* codeFromList() const { return m_codeFromList; }
    QComboBox* codeToList() const { return m_codeToList; }
    QPushButton* runButton() const { return m_run; }
    QPushButton* closeButton() const { return m_close; }
    const Settings& settings() const { return m_settings; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Shows the report over the statement's rows with the organisation name;
    // a failing query is reported and shows nothing.
    void preview(report::Report& r, const Ledger::Statement& st);
    // Where a window adds its own controls above the buttons.
    QVBoxLayout* body() const { return m_body; }
    TDM& dm() const { return m_dm; }
    Regist& regist() const { return *m_regist; }

private:
    QWidget* buildRangeKind();
    QWidget* buildNumberPanel();
    QWidget* buildPeriodPanel();
    QWidget* buildDiscarded();
    QWidget* buildCodeRange();
    void loadRow();
    void loadCodes();
    void codeEdited(int column, QLineEdit* edit, QComboBox* list);
    void codePicked(int column, QLineEdit* edit, QComboBox* list);
    void checkNumber(QLineEdit* edit);
    bool boundInputs() const { return m_settings.master != Ledger::Master::None; }

    TDM& m_dm;
    Settings m_settings;
    std::unique_ptr<Regist> m_regist;
    bool m_loaded = false;
    bool m_closed = false;

    QVBoxLayout* m_body = nullptr;
    QButtonGroup* m_rangeKind = nullptr;
    QButtonGroup* m_discarded = nullptr;
    QWidget* m_numberPanel = nullptr;
    QWidget* m_periodPanel = nullptr;
    QLineEdit* m_numberFrom = nullptr;
    QLineEdit* m_numberTo = nullptr;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QLineEdit* m_codeFrom = nullptr;
    QLineEdit* m_codeTo = nullptr;
    QComboBox* m_codeFromList = nullptr;
    QComboBox* m_codeToList = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
};
