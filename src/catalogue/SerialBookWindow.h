#pragma once
// What the two serial setting windows share: a scanned book number is
// changed at once; a CSV file of book numbers is read into the work table
// Renzoku1 and run as a whole, leaving the numbers that have no book.
#include <QDialog>
#include <QSqlDatabase>
#include <functional>
#include <memory>

class DataSetModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class TDataSet;
class TDM;

class SerialBookWindow : public QDialog {
    Q_OBJECT
public:
    ~SerialBookWindow() override;

    // The book number of a scanned text: its digits only (also shown in
    // the field); 12 digits give "1" and the six digits from the sixth on;
    // longer than 9 keeps the last 9; no digit gives 0.
    static qint64 scannedNumber(const QString& text, QString* digitsShown = nullptr);

    void CsvReadClick();   // CSV読込
    void CsvRunClick();    // CSV処理実行
    void FormClose();

    QPushButton* runButton() const { return m_run; }
    QLabel* leftOverHeading() const { return m_heading; }
    QTableView* leftOverGrid() const { return m_grid; }
    TDataSet* renzoku() const { return m_renzoku.get(); }
    // The pause after a scanned change blocks input; tests replace it.
    void setPause(std::function<void(int)> pause) { m_pause = std::move(pause); }

protected:
    SerialBookWindow(TDM& dm, const QString& title, QWidget* parent);
    // Changes one book; false when there is no book of that number.
    virtual bool changeBook(QSqlDatabase db, qint64 bookId) = 0;
    // Places the buttons, the heading and the grid under the window's own controls.
    void addCommonControls(QVBoxLayout* layout);
    // Normalises the field's text and changes its book; false when not found
    // (the message has been shown) or the change failed.
    bool scan(QLineEdit* field);
    void pause(int milliseconds);
    // Creates the work table when missing (on every opening).
    void openWorkTable();
    void done(int result) override;

    TDM& m_dm;

private:
    std::unique_ptr<TDataSet> m_renzoku;
    DataSetModel* m_model = nullptr;
    QPushButton* m_run = nullptr;
    QLabel* m_heading = nullptr;
    QTableView* m_grid = nullptr;
    std::function<void(int)> m_pause;
};
