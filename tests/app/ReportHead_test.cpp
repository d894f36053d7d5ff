/*
 * Builds a report over the settings row and the main database's HKN table, writes it to PDF, and
 * checks the first page's text: the title's [meisyou] must print as the head row's name, and each
 * HKN row as its number and name.
 */
#include "support/PdfProbe.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"
#include "platform/report/DataSetRowSource.h"
#include "platform/report/Document.h"
#include "platform/report/PdfExport.h"
#include "platform/report/Report.h"
#include "support/ProgramFolder.h"
#include "support/LibraryNote.h"

#include <gtest/gtest.h>

namespace {

// A report over a shared data set, headed by the organisation name of the
// settings row, comes out of the PDF as laid out.
TEST(ReportHead, OrganisationNameAndDataSetRowsReachThePrintout)
{
    ProgramFolder folder;
    TDM dm;
    // PathName1 names the temporary data folder, where SetDatabase is to set up the main database
    // that mainDb() then reaches.
    Sql::exec(dm.hmDb(), QStringLiteral("INSERT INTO head (meisyou, PathName1) VALUES ('みどり小学校', ?)"),
              {folder.data()});
    noteEarlierLibrary(dm);
    ASSERT_TRUE(dm.SetDatabase());
    // The two rows give two MasterData bands, so the page must show both "1 図書室" and "2 学級文庫".
    Sql::runScript(dm.mainDb(), QStringLiteral("CREATE TABLE HKN (HKN_ID INTEGER, HKN VARCHAR(24));"
                                               "INSERT INTO HKN VALUES (1, '図書室');INSERT INTO HKN VALUES (2, '学級文庫')"));
    // Opened before it becomes the report's row source.
    dm.HKN->Open();

    report::Report r;
    r.page(report::A4).margins(10);
    dm.frxHead(r);
    r.setData(std::make_shared<report::DataSetRowSource>(*dm.HKN));
    r.band(report::Band::ReportTitle, 12).text(0, 0, 150, 10, QStringLiteral("保管場所一覧 [meisyou]"));
    r.band(report::Band::MasterData, 6).text(0, 0, 150, 6, QStringLiteral("[HKN_ID] [HKN]"));
    const QString pdf = folder.root() + QStringLiteral("hkn.pdf");
    QString error;
    // On failure the exporter's error text is printed with the assertion.
    ASSERT_TRUE(report::PdfExport::write(*r.prepare(), pdf, &error)) << error.toStdString();
    const QString text = probe::pageText(pdf, 1);
    EXPECT_TRUE(text.contains(probe::squeeze(QStringLiteral("保管場所一覧 みどり小学校")))) << text.toStdString();
    EXPECT_TRUE(text.contains(probe::squeeze(QStringLiteral("1 図書室")))) << text.toStdString();
    EXPECT_TRUE(text.contains(probe::squeeze(QStringLiteral("2 学級文庫")))) << text.toStdString();
}

} // namespace
