#pragma once
// Adds books to the catalogue from a bookseller's MARC text file (one book
// per line, fields separated by TAB). Existing book numbers are skipped;
// codes the file does not give (or that the masters do not know by name)
// come from the defaults chosen in the window.
#include "platform/Text.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class TDM;

class TBookMarcLoad : public QDialog {
    Q_OBJECT
public:
    explicit TBookMarcLoad(TDM& dm, QWidget* parent = nullptr);

    void FormActivate();
    void RunClick();   // 実　　行

    // Counts of the last run.
    struct Counts {
        int entered = 0, failed = 0, skipped = 0;
    };
    Counts counts() const { return m_counts; }

    QRadioButton* format(int index) const;      // 0 日書連MARC, 1 OPL（大阪屋）
    QRadioButton* numbering(int index) const;   // 0 automatic from the start number, 1 from the file
    QLineEdit* startEdit() const { return m_start; }
    QComboBox* defaultBox(int index) const { return m_defaults[index]; }   // 0 保管場所, 1 財源, 2 購入先

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillDefault(int index);
    // Appends the book of one line; false when it could not be saved.
    bool appendLine(qint64 number, const QStringList& fields);
    void readLines(const QStringList& lines, bool automatic, qint64 start);
    QVariant masterCode(int index, const QString& field) const;

    TDM& m_dm;
    QButtonGroup* m_formats = nullptr;
    QButtonGroup* m_numbering = nullptr;
    QLineEdit* m_start = nullptr;
    QComboBox* m_defaults[3] = {};
    Counts m_counts;
    // The lines that could not be stored, said in one list after the run.
    Text::ShortList m_refused;
};
