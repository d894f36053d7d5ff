#pragma once
// Deletes the borrowers of a range of user numbers together with their
// loans and reservations.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TDM;

class TFName_wk2 : public QDialog {
    Q_OBJECT
public:
    explicit TFName_wk2(TDM& dm, QWidget* parent = nullptr);

    QLineEdit* Edit1() const { return m_from; }
    QLineEdit* Edit2() const { return m_to; }
    QPushButton* OKBtn() const { return m_ok; }

    // Leaving a box writes its number with five digits ("00000" for text
    // that is not a number).
    static QString fiveDigits(const QString& text);
    void OKBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deleteRange(const QString& from, const QString& to);
    TDM& m_dm;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QPushButton* m_ok;
};
