#pragma once
// Books registered in a period and not discarded, counted (or their prices
// summed) by NDC class and funding source, printed grouped by main class.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QDateEdit;
class QProgressBar;
class QPushButton;
class Regist;
class TDM;

class TSyukei05 : public QDialog {
    Q_OBJECT
public:
    TSyukei05(TDM& dm, QWidget* parent = nullptr);
    ~TSyukei05() override;

    // Handlers.
    void FormShow();      // recreates the work table, reads the period
    void Button1Click();  // 実　　行: fills the table, prints it, closes the window
    void FormClose();     // writes the period back

    // Headings of the five funding-source columns (empty for a source without a name).
    QStringList sourceHeadings() const { return m_headings; }
    // Fills the work table for the period; false after a message when a database refused.
    bool fill();

    QDateEdit* dateFrom() const { return m_dateFrom; }
    QDateEdit* dateTo() const { return m_dateTo; }
    QPushButton* runButton() const { return m_run; }
    QProgressBar* gauge() const { return m_gauge; }

protected:
    // The price window sums prices instead of counting books.
    TSyukei05(TDM& dm, bool prices, QWidget* parent);
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void readSources();
    QString title() const;

    TDM& m_dm;
    bool m_prices = false;
    bool m_shown = false;
    bool m_closed = false;
    std::unique_ptr<Regist> m_regist;
    QStringList m_headings;
    QList<qint64> m_sourceIds;   // source of each of the five columns; named ones only
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QProgressBar* m_gauge = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
};
