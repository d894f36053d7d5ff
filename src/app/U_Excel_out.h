#pragma once
// "全データをCSVファイルに出力": writes nine tables of the main database,
// whole, to CSV files in the folder "QuiraCSV7" of the program folder, for
// hand-over to other systems. Files of earlier runs are replaced without a
// question.
#include <QDialog>
#include <QList>
#include <utility>

class TDM;

class TExcel_out : public QDialog {
    Q_OBJECT
public:
    explicit TExcel_out(TDM& dm, QWidget* parent = nullptr);

    void RunClick();      // "実　　行"
    void CloseClick();    // "閉じる"

    // The folder the files go to, ending in the separator.
    QString folder() const;
    // File name and table, in the order they are written.
    static QList<std::pair<QString, QString>> files();

private:
    void writeTable(const QString& table, const QString& fileName);

    TDM& m_dm;
};
