/*
 * Exports each table listed by files() to a CSV file in the QuiraCSV7 folder under the base
 * folder, one table at a time in list order. Each file is first written inside a temporary folder
 * next to its target and then renamed onto the target. The first error stops the run with its
 * message, while files already written stay replaced.
 */
#include "app/U_Excel_out.h"

#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

TExcel_out::TExcel_out(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Excel_out"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("全データをCSVファイルに出力"), this));
    layout->addWidget(new QLabel(QStringLiteral("保存先は図書館フォルダの中のQuiraCSV7のなかです。"), this));
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("実　　行"), this);
    run->setObjectName(QStringLiteral("RunBtn"));
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setAutoDefault(false);
    buttons->addWidget(run);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(run, &QPushButton::clicked, this, &TExcel_out::RunClick);
    connect(close, &QPushButton::clicked, this, &TExcel_out::CloseClick);
}

QList<std::pair<QString, QString>> TExcel_out::files()
{
    // The order matters only for which files are already replaced when a later table fails.
    return {
        {QStringLiteral("NDC.csv"), QStringLiteral("NDC")},
        {QStringLiteral("HKN.csv"), QStringLiteral("HKN")},
        {QStringLiteral("ZGN.csv"), QStringLiteral("ZAIGEN")},
        {QStringLiteral("yoyaku.csv"), QStringLiteral("yoyaku")},
        {QStringLiteral("name.csv"), QStringLiteral("name")},
        {QStringLiteral("Book.csv"), QStringLiteral("BOOK")},
        {QStringLiteral("kashibo.csv"), QStringLiteral("kashibo")},
        {QStringLiteral("syozoku.csv"), QStringLiteral("SYOZOKU")},
        {QStringLiteral("ukeire.csv"), QStringLiteral("UKEIRE")},
    };
}

// This is evaluated anew for each file, so every path follows the current BaseFolder.
QString TExcel_out::folder() const { return m_dm.BaseFolder + QStringLiteral("QuiraCSV7") + QDir::separator(); }

void TExcel_out::RunClick()
{
    // The folder is made before any table is staged, because the staging folders are created
    // inside it.
    MakeFolders(folder());
    try {
        for (const auto& [fileName, table] : files()) writeTable(table, folder() + fileName);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    Dialogs::showMessage(QStringLiteral("終わりました。"));
}

// A table of its own, so that no display labels of the shared datasets reach
// the labels line. The file is written beside its place and then takes the
// place of the earlier one: no question, and a failed run leaves the earlier
// file whole.
void TExcel_out::writeTable(const QString& table, const QString& fileName)
{
    const QString failed = QStringLiteral("ファイル %1 に書き込めません。").arg(QDir::toNativeSeparators(fileName));
    // Staging in the target folder keeps the rename on one file system. The temporary folder and
    // anything left in it are removed when staging goes out of scope.
    QTemporaryDir staging(folder() + QStringLiteral(".csv-XXXXXX"));
    if (!staging.isValid()) throw Sql::Error(failed + QStringLiteral("\r\n") + staging.errorString());
    const QString staged = QDir(staging.path()).filePath(QStringLiteral("table.csv"));
    std::unique_ptr<TDataSet> ds = TDataSet::table(m_dm.mainConnection(), table);
    MySQLite::ExportTableCSVUTF8(*ds, staged);
    std::error_code ec;
    // The error_code form reports a failed rename instead of throwing, and the failure becomes the
    // same Sql::Error the loop in RunClick catches.
    std::filesystem::rename(std::filesystem::path(staged.toStdString()), std::filesystem::path(fileName.toStdString()), ec);
    if (ec) throw Sql::Error(failed + QStringLiteral("\r\n") + QString::fromStdString(ec.message()));
}

void TExcel_out::CloseClick() { reject(); }
