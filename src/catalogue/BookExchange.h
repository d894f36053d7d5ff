#pragma once
// The book exchange panel of the book window's auxiliary page: book records
// out to and in from CSV files, the merge of the books of another data file
// of this program, and two repairs of stored ISBNs and titles.
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;
class QRadioButton;
class TDM;

class BookExchange : public QWidget {
    Q_OBJECT
public:
    explicit BookExchange(TDM& dm, QWidget* parent = nullptr);

    void CsvOutClick();
    void CsvInClick();
    // A file that is missing or cannot be read throws Sql::Error.
    void ReadBookCsv(const QString& fileName);
    void MergeClick();
    void IsbnConvertClick();
    void TextCleanClick();
    void revealIsbnConvert();
    void revealTextClean();

    // The book window's writing of an unwritten edit of its registration
    // page, asked before BOOK is closed or read again; false (the refusal
    // said) ends the action before it starts.
    void setEditWriter(const std::function<bool()>& writer) { m_writeEdit = writer; }

    QRadioButton* addOnly() const { return m_addOnly; }
    QRadioButton* updateAndAdd() const { return m_updateAndAdd; }
    QPushButton* isbnConvertButton() const { return m_isbnConvert; }
    QPushButton* textCleanButton() const { return m_textClean; }
    QProgressBar* progress() const { return m_progress; }
    QPlainTextEdit* csvNote() const { return m_csvNote; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // BOOK was reopened: the window enables its navigator and shows the total.
    void booksChanged();

private:
    void reopenBook(bool last);
    bool editWritten() const { return !m_writeEdit || m_writeEdit(); }

    TDM& m_dm;
    std::function<bool()> m_writeEdit;
    QRadioButton* m_addOnly = nullptr;
    QRadioButton* m_updateAndAdd = nullptr;
    QPushButton* m_isbnConvert = nullptr;
    QPushButton* m_textClean = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_csvNote = nullptr;
    QLabel* m_isbnSpot = nullptr;
    QLabel* m_textSpot = nullptr;
};
