#pragma once
// The result of a stock-check reading: the scanned numbers that have no
// book, and the three counts. One window serves every reading of the run.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

class TFBook_chkOut : public QDialog {
    Q_OBJECT
public:
    explicit TFBook_chkOut(QWidget* parent = nullptr);
    ~TFBook_chkOut() override;

    static TFBook_chkOut* shared();
    static void setShared(TFBook_chkOut* window);

    // Replaces the texts of the previous reading.
    void setResult(const QString& notFound, qint64 readCount, qint64 markedCount);

    QPlainTextEdit* notFoundList() const { return m_list; }
    QLabel* readLine() const { return m_read; }
    QLabel* markedLine() const { return m_marked; }
    QLabel* missedLine() const { return m_missed; }

private:
    QPlainTextEdit* m_list = nullptr;
    QLabel* m_read = nullptr;
    QLabel* m_marked = nullptr;
    QLabel* m_missed = nullptr;
};
