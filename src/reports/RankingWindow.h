#pragma once
// The lending rankings of titles and of borrowers: a period, a minimum
// count, an optional user-number range and, for titles, whether the
// borrowers are listed. Each ranking is this window with its settings.
#include <QDialog>
#include <QString>
#include <memory>

class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Regist;
class TDM;

class RankingWindow : public QDialog {
    Q_OBJECT
public:
    struct Settings {
        int registId = 0;
        QString caption;
        bool titles = true;   // titles (with the borrower choice) or borrowers
        QString hint, example;
    };

    RankingWindow(TDM& dm, const Settings& settings, QWidget* parent = nullptr);
    ~RankingWindow() override;

    void FormShow();                 // reads the remembered inputs
    void RadioGroup2Click(int item); // user-number range: shows its panel
    void Button1Click();             // 実　　行
    void FormClose();                // writes the remembered inputs

    QDateEdit* dateFrom() const { return m_dateFrom; }
    QDateEdit* dateTo() const { return m_dateTo; }
    QSpinBox* minimum() const { return m_minimum; }
    QButtonGroup* names() const { return m_names; }
    QButtonGroup* rangeChoice() const { return m_rangeChoice; }
    QWidget* rangePanel() const { return m_rangePanel; }
    QLineEdit* userFrom() const { return m_userFrom; }
    QLineEdit* userTo() const { return m_userTo; }
    QPushButton* runButton() const { return m_run; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void run();

    TDM& m_dm;
    Settings m_settings;
    std::unique_ptr<Regist> m_regist;
    bool m_loaded = false;
    bool m_closed = false;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QSpinBox* m_minimum = nullptr;
    QButtonGroup* m_names = nullptr;
    QButtonGroup* m_rangeChoice = nullptr;
    QWidget* m_rangePanel = nullptr;
    QLineEdit* m_userFrom = nullptr;
    QLineEdit* m_userTo = nullptr;
    QPushButton* m_run = nullptr;
};
