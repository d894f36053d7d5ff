#pragma once
// Deletes the returned loans of the lending register whose lending or return
// date lies in a chosen period.
#include <QDialog>

class QButtonGroup;
class QDateEdit;
class TDM;

class TkashiboDEL : public QDialog {
    Q_OBJECT
public:
    explicit TkashiboDEL(TDM& dm, QWidget* parent = nullptr);

    QDateEdit* dateFrom() const { return m_from; }
    QDateEdit* dateTo() const { return m_to; }
    QButtonGroup* kind() const { return m_kind; }   // 0 lending date, 1 return date

    void FormShow();
    void RunClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TDM& m_dm;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QButtonGroup* m_kind = nullptr;
};
