// The rows of the first sheet as the byte scan reads them, against the XML
// reader on the same parts: the same rows, the same refusals.
#include "platform/Spreadsheet.h"
#include "platform/XlsxReader.h"
#include "support/TempFolder.h"
#include "support/ZipParts.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>

using namespace Spreadsheet;

namespace {

// Both readers take the first sheet from this part, so writeWorkbook swaps its bytes to set up
// each case. The shared-strings part is swapped only when a case brings one.
const QString kSheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
const QString kSharedPart = QStringLiteral("xl/sharedStrings.xml");
// Unless a case is whole, its body is wrapped in kHead and kTail. These give the worksheet root
// with its namespaces declared, and open and close sheetData, so a body holds only row elements.
const QByteArray kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                         "\n"
                         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData>)";
const QByteArray kTail = "</sheetData></worksheet>";

// A workbook written by the program with its sheet (and shared strings)
// replaced by the given parts.
bool writeWorkbook(const QString& file, const QByteArray& sheet, const QByteArray& shared = {})
{
    // Saving an empty Workbook first gives a full package, so only the replaced parts differ from
    // what the program writes. A false result means either step failed.
    if (!Workbook().saveAs(file)) return false;
    std::map<QString, QByteArray> parts{{kSheetPart, sheet}};
    if (!shared.isEmpty()) parts[kSharedPart] = shared;
    return replaceZipParts(file, parts);
}

struct Reading {
    bool ok = false;
    QStringList rows;   // "row: cell|cell|..." with <none> for a gap
    bool scanned = false;
};

Reading readRows(const QString& file, bool scan, int stopAfter = -1)
{
    setSheetScanEnabled(scan);
    Reading out;
    QString error;
    out.ok = readFirstSheetRows(file, [&](int row, const QStringList& cells) {
        QStringList texts;
        for (const QString& c : cells) texts << (c.isNull() ? QStringLiteral("<none>") : c);
        out.rows << QStringLiteral("%1: %2").arg(row).arg(texts.join(u'|'));
        // Returning false asks the reader to stop. With stopAfter 3, the calls after rows 1 and 2
        // return true, and the call after row 3 sees size 3 and returns false. With -1, every call
        // returns true.
        return stopAfter < 0 || out.rows.size() < stopAfter;
    }, error);
    out.scanned = lastReadWasScanned();
    setSheetScanEnabled(true);
    // A refusal must always carry a message, whichever reader gave it.
    if (!out.ok) {
        EXPECT_FALSE(error.isEmpty());
    }
    return out;
}

struct Case {
    const char* what;
    QByteArray body;          // between the head and the tail unless whole
    // Compared with lastReadWasScanned after the pass with the scan on. The XML pass is not
    // checked against it.
    bool scanned;             // read by the scan to its end
    QByteArray shared = {};
    // Set for cases that bring their own declaration and root element, or no declaration at all,
    // and so must not be wrapped.
    bool whole = false;       // body is the whole part
};

// Holds three items for the shared strings case: a plain text, a rich text with a phonetic run,
// and a text with an entity. That case also refers to 7, " 1 " and -1, which are not plain indexes
// 0 to 2.
const QByteArray kShared = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                           R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
                           R"(<si><t>共有</t></si><si><r><t>リッチ</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 文字</t></r>)"
                           R"(<rPh sb="0" eb="1"><t>りっち</t></rPh></si><si><t>a&amp;b</t></si></sst>)";

// Both readers read each case and must agree. The scanned flag marks where the scan must also
// report having read to the end. KnownCellsReadAsWorksheetGivesThem reads kCases[5], the numbers
// case, so inserting a case before it changes what that test reads. The last three cases sit at,
// and just past, the characters one cell may hold.
const Case kCases[] = {
    {"entities", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&lt;b&amp;c&#x41;&#66;&quot;&apos;&gt;&#x1F600;</t></is></c></row>)", true},
    {"escapes stay as written", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a_x000D_b_x0041_</t></is></c></row>)", true},
    {"rich text, phonetic runs left out",
     R"(<row r="2"><c r="B2" t="inlineStr"><is><r><t>漢</t></r><r><rPr><sz val="11"/></rPr><t xml:space="preserve"> 字 </t></r>)"
     R"(<rPh sb="0" eb="1"><t>かん</t></rPh><phoneticPr fontId="1"/></is></c></row>)", true},
    {"shared strings", R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>)"
                       R"(<c r="D1" t="s"><v>7</v></c><c r="E1" t="s"><v> 1 </v></c><c r="F1" t="s"><v>-1</v></c></row>)", true, kShared},
    {"references missing or out of order",
     R"(<row><c><v>1</v></c><c><v>2</v></c><c r="E1"><v>5</v></c><c><v>6</v></c><c r="B1"><v>9</v></c></row>)"
     R"(<row><c t="inlineStr"><is><t>x</t></is></c></row><row r="7"><c r="c7"><v>3</v></c><c r="A 7"><v>4</v></c></row>)"
     R"(<row r="x"><c r="AAAA8"><v>1</v></c><c r="Z"><v>2</v></c></row>)", true},
    {"numbers", R"(<row r="1"><c r="A1"><v>1E+20</v></c><c r="B1"><v>0.1</v></c><c r="C1"><v>-0</v></c><c r="D1"><v>007</v></c>)"
                R"(<c r="E1"><v>1.50</v></c><c r="F1"><v>0.00001</v></c><c r="G1"><v>123456789012345678</v></c>)"
                R"(<c r="H1"><v> 12 </v></c><c r="I1"><v>abc</v></c><c r="J1" t="n"><v>-0.0001</v></c><c r="K1"><v>inf</v></c>)"
                R"(<c r="L1"><v>1234567890.12345</v></c><c r="M1"><v>.5</v></c><c r="N1"><v>+3</v></c><c r="O1"><v>0</v></c></row>)", true},
    {"booleans, errors, formulas, strings",
     R"(<row r="1"><c r="A1" t="b"><v>1</v></c><c r="B1" t="b"><v>0</v></c><c r="C1" t="b"><v>x</v></c><c r="D1" t="e"><v>#N/A</v></c>)"
     R"(<c r="E1" t="str"><f>A1&amp;"x"</f><v>TRUEx</v></c><c r="F1"><f>1+1</f><v>2</v></c><c r="G1"><f>1+1</f></c>)"
     R"(<c r="H1" t="d"><v>2024-05-01</v></c><c r="I1" t="inlineStr"><is><t></t></is></c><c r="J1" t="str"><v></v></c></row>)", true},
    {"empty rows", R"(<row r="1"/><row r="2"><c r="A2"/><c r="B2" s="1"/></row><row r="3" spans="1:2"><c r="B3"><v>3</v></c></row><row/>)"
                   R"(<row><c r="A5" t="inlineStr"><is/></c></row><row><c><v>6</v></c></row>)", true},
    {"cells past the last column", R"(<row r="1"><c r="XFE1"><v>1</v></c><c r="A1"><v>2</v></c></row>)", true},
    {"text around and between", "<row r=\"1\">\n  <c r=\"A1\"><v>1<!-- note -->2</v></c>\n  <c r=\"B1\" t=\"inlineStr\"><is><t>a</t>b<t>c</t></is></c></row>\n", true},
    {"namespaces", R"(<row r="1" x14ac:dyDescent="0.25"><c r="A1" t="inlineStr"><is><t xml:space="preserve"> a </t></is></c></row>)", false},
    {"prefixed elements",
     R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
     R"(<x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>p</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>)", true, {}, true},
    {"no declaration", R"(<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)", true, {}, true},
    {"line ends", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb\rc&#13;</t></is></c></row>", false},
    {"character data", R"(<row r="1"><c r="A1" t="inlineStr"><is><t><![CDATA[<&>]]></t></is></c></row>)", false},
    {"instruction", R"(<row r="1"><?app x?><c r="A1"><v>1</v></c></row>)", false},
    {"undeclared prefix", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><p:c r="A2"><v>1</v></p:c></row>)", false},
    {"unknown entity", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>&nbsp;</t></is></c></row>)", false},
    {"bad character reference", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>&#1;</v></c></row>)", false},
    {"control character", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>\x01</v></c></row>", false},
    {"bytes that are no UTF-8", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>\xff</v></c></row>", false},
    {"tags that do not match", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>1</c></v></row>)", false},
    {"attribute twice", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" r="B2"><v>1</v></c></row>)", false},
    {"attribute without quotes", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r=2><c><v>1</v></c></row>)", false},
    {"content after the sheet", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet><x/>", false, {}, false},
    {"document type with entities",
     R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
     R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
     R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>&d;&d;&d;&d;&d;</t></is></c></row></sheetData></worksheet>)", false, {}, true},
    {"a text without end", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>"
                           + QByteArray(17 * 1024 * 1024, 'x') + "</t></is></c></row>", false},
    {"another encoding", R"(<?xml version="1.0" encoding="ISO-8859-1"?><worksheet><sheetData><row><c t="inlineStr"><is><t>)"
                         "\xe9"
                         R"(</t></is></c></row></sheetData></worksheet>)", false, {}, true},
    {"references of many letters",
     R"(<row r="1"><c r="ZZZZZZZZZZZZZ1"><v>1</v></c><c r="AAAAAAAAAA1"><v>2</v></c><c r="B1"><v>3</v></c><c><v>4</v></c></row>)", true},
    {"a cell beyond a cell's characters",
     R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>)" + QByteArray(32768, 'x') +
         "</t></is></c></row>", false},
    {"a cell of texts beyond a cell's characters",
     R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="inlineStr"><is>)" +
         QByteArray("<t>\xe6\xbc\xa2x</t>").repeated(16384) + "</is></c></row>", false},
    {"a cell of just a cell's characters",
     R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + QByteArray("\xf0\x9f\x98\x80").repeated(16383) + "a</t></is></c></row>", true},
};

} // namespace

// For each case the two readers must give the same ok and the same rows, and the scanned flag must
// match. SCOPED_TRACE names the case in any failure.
TEST(SheetScan, ReadsEverySheetAsTheXmlReaderDoes)
{
    TempFolder tmp;
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const QString file = tmp.file(QStringLiteral("case%1.xlsx").arg(++n));
        const QByteArray part = c.whole ? c.body : kHead + c.body + kTail;
        ASSERT_TRUE(writeWorkbook(file, part, c.shared));
        const Reading xml = readRows(file, false);
        const Reading scan = readRows(file, true);
        EXPECT_EQ(scan.ok, xml.ok);
        EXPECT_EQ(scan.rows, xml.rows);
        EXPECT_EQ(scan.scanned, c.scanned);
        // Cut anywhere, a sheet is refused as the XML reader refuses it.
        for (qsizetype cut : {qsizetype(1), part.size() / 3, part.size() / 2, part.size() - 1}) {
            SCOPED_TRACE(cut);
            // Cuts at 1, a third, a half and one byte short of the end; for a 300-byte part these
            // are 1, 100, 150 and 299. None of these is a complete document, so the scan must
            // refuse it as the XML reader does, after giving the same rows.
            ASSERT_TRUE(writeWorkbook(file, part.left(cut), c.shared));
            const Reading cutXml = readRows(file, false);
            const Reading cutScan = readRows(file, true);
            EXPECT_FALSE(cutScan.ok);
            EXPECT_EQ(cutScan.ok, cutXml.ok);
            EXPECT_EQ(cutScan.rows, cutXml.rows);
        }
    }
}

// Only the scan reads here, so this pins down its text for numbers. 1E+20 becomes 1e+20, 007
// becomes 7, -0 becomes 0 and 0.00001 becomes 1e-05. The 18-digit value keeps fifteen significant
// digits, the spaces around 12 go, .5 and +3 become 0.5 and 3, and abc and inf stay as written.
TEST(SheetScan, KnownCellsReadAsWorksheetGivesThem)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("known.xlsx"));
    ASSERT_TRUE(writeWorkbook(file, kHead + kCases[5].body + kTail));
    const Reading r = readRows(file, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.rows, QStringList{QStringLiteral("1: 1e+20|0.1|0|7|1.5|1e-05|1.23456789012346e+17|12|abc|-0.0001|inf|1234567890.12345|0.5|3|0")});
}

// Enough rows that the part comes in many pieces, some cut inside a tag, an
// entity or a character; a reader that stops early stops the unpacking too.
TEST(SheetScan, ManyRowsStreamAsTheXmlReaderReadsThem)
{
    TempFolder tmp;
    // Each row has number cells in A and D, inline text with an entity in B, and nothing in C. For
    // row 40000, B ends in 40000 mod 97 = 36 and D is 40000 × 0.25 = 10000, as checked below.
    QByteArray rows;
    for (int r = 1; r <= 40000; ++r)
        rows += QStringLiteral(R"(<row r="%1"><c r="A%1"><v>%1</v></c><c r="B%1" t="inlineStr"><is><t>題名&amp;%2 漢字</t></is></c>)"
                               R"(<c r="D%1"><v>%3</v></c></row>)")
                    .arg(r).arg(r % 97).arg(r * 0.25)
                    .toUtf8();
    const QString file = tmp.file(QStringLiteral("many.xlsx"));
    ASSERT_TRUE(writeWorkbook(file, kHead + rows + kTail));
    const Reading xml = readRows(file, false);
    const Reading scan = readRows(file, true);
    ASSERT_TRUE(scan.ok);
    EXPECT_TRUE(scan.scanned);
    EXPECT_EQ(scan.rows.size(), 40000);
    EXPECT_EQ(scan.rows, xml.rows);
    EXPECT_EQ(scan.rows.value(39999), QStringLiteral("40000: 40000|題名&36 漢字|<none>|10000"));
    // Stopping after three rows is still a success, and the rows given are the first three of the
    // full XML pass.
    const Reading first = readRows(file, true, 3);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.rows, xml.rows.mid(0, 3));
    // A fault far down: the rows before it are given once, then the refusal.
    ASSERT_TRUE(writeWorkbook(file, kHead + rows + "<row><c><v>&bad;</v></c></row>" + kTail));
    const Reading faultXml = readRows(file, false);
    const Reading faultScan = readRows(file, true);
    EXPECT_FALSE(faultScan.ok);
    EXPECT_EQ(faultScan.rows, faultXml.rows);
    EXPECT_EQ(faultScan.rows.size(), 40000);
    // Bytes that are no UTF-8: the XML reader gives none of the rows ending
    // in the piece it could not decode.
    QByteArray broken = rows;
    // A comment holding a byte that is no UTF-8 goes just before row 30000. The XML reader drops
    // the rows of the piece it could not decode, so fewer than 29999 come back, and the scan must
    // give the very same list.
    broken.insert(broken.indexOf("<row r=\"30000\">"), "<!-- \xff -->");
    ASSERT_TRUE(writeWorkbook(file, kHead + broken + kTail));
    const Reading bytesXml = readRows(file, false);
    const Reading bytesScan = readRows(file, true);
    EXPECT_FALSE(bytesScan.ok);
    EXPECT_EQ(bytesScan.rows, bytesXml.rows);
    EXPECT_LT(bytesScan.rows.size(), 29999);
}
