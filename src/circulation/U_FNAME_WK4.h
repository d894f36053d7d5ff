#pragma once
// The class-by-class barcode list of borrowers on plain A4 paper, for a
// range of user numbers.
#include <QDialog>
#include <memory>

class QLineEdit;
class Regist;
class TDM;

class TFNAME_WK4 : public QDialog {
    Q_OBJECT
public:
    explicit TFNAME_WK4(TDM& dm, QWidget* parent = nullptr);
    ~TFNAME_WK4() override;

    QLineEdit* fromBox() const { return m_from; }
    QLineEdit* toBox() const { return m_to; }

    void RunClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
};
