#pragma once
// "データ変換": brings the data of the previous revision ("改訂6版"), copied
// from its fixed folder into the program folder's "Temp", into the main
// database. The old table files are read through an OldDatabase; the one
// this program has cannot read them and says so before anything changes.
#include <QDialog>
#include <functional>
#include <memory>

class OldDatabase;
class QLabel;
class QProgressBar;
class QPushButton;
class TDM;

class TConvDBISAM : public QDialog {
    Q_OBJECT
public:
    explicit TConvDBISAM(TDM& dm, QWidget* parent = nullptr);
    ~TConvDBISAM() override;

    using ReaderFactory = std::function<std::unique_ptr<OldDatabase>()>;
    // The reader of the old table files (the built-in one unless set).
    void setReader(ReaderFactory factory) { m_reader = std::move(factory); }

    void FormShow();
    void RunClick();      // "実行"
    void CancelClick();   // the cancel button of the title

    QLabel* folderNote() const { return m_folders; }
    QLabel* changeNote() const { return m_change; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* runButton() const { return m_run; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    ReaderFactory m_reader;
    QLabel* m_folders = nullptr;
    QLabel* m_change = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_run = nullptr;
};
