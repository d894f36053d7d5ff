#pragma once
// The settings window "初期設定": school year, lending period and count,
// embargo days of new books, start-up password, data folder and the MARC
// account. Edits the settings row of the work database in place; its values
// reach the shared state when "閉じる(&C)" closes it.
#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TDM;
class TDataSet;

class THead1 : public QDialog {
    Q_OBJECT
public:
    explicit THead1(TDM& dm, QWidget* parent = nullptr);
    ~THead1() override;

    void FormShow();
    void FormActivate();
    // Leaving the password and the data-path edits.
    void PasswordExit();
    void PathNameExit();
    void BrowseClick();        // "参照"
    void CloseBtnClick();      // "閉じる(&C)"

    QLineEdit* yearEdit() const { return m_year; }
    QLineEdit* periodEdit() const { return m_period; }
    QLineEdit* countEdit() const { return m_count; }
    QLineEdit* embargoEdit() const { return m_embargo; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* pathEdit() const { return m_path; }
    QLineEdit* marcUserEdit() const { return m_marcUser; }
    QLineEdit* marcPasswordEdit() const { return m_marcPassword; }
    QString marcHeading() const;
    QString pathNote() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addField(class QGridLayout* grid, int row, const QString& caption, const QString& column,
                        const QString& unit = {}, bool number = true);
    void bind(QLineEdit* edit, const QString& column, bool number);
    void loadEdits();
    bool yearIsValid() const;
    void storeEmbargo();
    void storeMarcPassword();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_head;   // the window's own table on head
    bool m_shown = false;
    bool m_checking = false;
    QLineEdit* m_year = nullptr;
    QLineEdit* m_period = nullptr;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_embargo = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_marcUser = nullptr;
    QLineEdit* m_marcPassword = nullptr;
    QLabel* m_pathNote = nullptr;
    QLabel* m_marcHeading = nullptr;
    QWidget* m_pathBox = nullptr;
    struct Binding {
        QLineEdit* edit;
        QString column;
        bool number;   // an integer column: digits are stored as a number
    };
    QList<Binding> m_bound;
};
