#pragma once
// The backup window "データのバックアップ": copies the whole data folder into
// a backup folder (a new subfolder named by date and time, or over the
// previous copy) and restores a chosen database file into the data folder.
// The backup folder and the method live in the settings row (PathName2,
// PM10) and are stored when the window closes.
#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class TDM;

class TdataBackUpB : public QDialog {
    Q_OBJECT
public:
    enum Method { ByDateTime = 0, Overwrite = 1 };

    explicit TdataBackUpB(TDM& dm, QWidget* parent = nullptr);

    void FormActivate();      // fills the boxes from the settings row
    void ComputeDestination();
    void BrowseClick();       // "参照"
    void BackupClick();       // "バックアップ"
    void RestoreClick();      // "復　元"
    void ManualClick();       // "操説明"
    // Closing stores the method and the backup folder in the settings row.
    void done(int result) override;

    // Whether "復　元" wrote a backup into the live main database: the
    // schema step then has to run over it before the next window uses it.
    bool restoredMain() const { return m_restoredMain; }

    QLineEdit* folderEdit() const { return m_folder; }
    QString destination() const { return m_destination; }
    QString destinationText() const;
    QString sourceText() const;
    int method() const;
    void setMethod(int method);

    // The backup folder used when none is stored.
    static QString defaultFolder();
    // The folder of a backup into `folder` at `at`: the folder itself for
    // the overwrite method, else its subfolder "yyyy年MM月dd日hh時mm分".
    static QString destinationFor(const QString& folder, int method, const QDateTime& at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool destinationIsWrong() const;
    bool backUp();
    bool placeSnapshot(const QString& snapshot, const QString& copied);
    // Each is false after putting into `why` what kept the file from its place.
    bool restoreFile(const QString& chosen, QString& why);
    bool restoreMain(const QString& chosen, QString& why);
    bool copyBeside(const QString& chosen, const QString& target, QString& why);

    TDM& m_dm;
    QString m_source;
    QString m_destination;
    QLabel* m_sourceLabel = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_destinationBox = nullptr;
    QButtonGroup* m_methods = nullptr;
    bool m_restoredMain = false;
};
