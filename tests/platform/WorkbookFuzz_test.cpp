// Hostile and damaged workbooks, each read in a child process with a memory
// budget: every reader (whole workbook, row by row with and without the byte
// scan) either reads the file or refuses it with a message, within bounds.
#include "platform/SheetScan.h"
#include "platform/Spreadsheet.h"
#include "platform/XlsxReader.h"
#include "support/MemoryBudget.h"
#include "support/TempFolder.h"
#include "support/ZipParts.h"

#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace Spreadsheet;

namespace {

const QString kSheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
const QString kSharedPart = QStringLiteral("xl/sharedStrings.xml");
const QByteArray kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
const QByteArray kTail = "</sheetData></worksheet>";
const QByteArray kSharedHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                               R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
const QByteArray kSharedTail = "</sst>";

bool writeWorkbook(const QString& file, const QByteArray& sheet, const QByteArray& shared = {})
{
    if (!Workbook().saveAs(file)) return false;
    std::map<QString, QByteArray> parts{{kSheetPart, sheet}};
    if (!shared.isEmpty()) parts[kSharedPart] = shared;
    return replaceZipParts(file, parts);
}

// A workbook whose parts are written piece by piece, for parts of hundreds
// of megabytes that are never held whole.
bool writeLargeWorkbook(const QString& file, const QString& part, const QByteArray& head, const QByteArray& repeated,
                        qint64 bytes, const QByteArray& tail)
{
    if (!Workbook().saveAs(file)) return false;
    std::map<QString, QByteArray> parts;
    if (!readZipParts(file, parts)) return false;
    parts.erase(part);
    zipFile out = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    if (!out) return false;
    writeZipParts(out, parts);
    zipOpenNewFileInZip64(out, part.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1);
    zipWriteInFileInZip(out, head.constData(), unsigned(head.size()));
    QByteArray block;
    while (block.size() < 1024 * 1024) block += repeated;
    for (qint64 written = 0; written < bytes; written += block.size())
        zipWriteInFileInZip(out, block.constData(), unsigned(block.size()));
    zipWriteInFileInZip(out, tail.constData(), unsigned(tail.size()));
    zipCloseFileInZip(out);
    return zipClose(out, nullptr) == ZIP_OK;
}

struct Outcome {
    bool ok = false;
    QString error;
    int rows = 0;
    QString firstCell;
};

Outcome readRows(const QString& file, bool scan)
{
    setSheetScanEnabled(scan);
    Outcome out;
    out.ok = readFirstSheetRows(file, [&](int, const QStringList& cells) {
        if (out.rows++ == 0) out.firstCell = cells.value(0);
        return true;
    }, out.error);
    setSheetScanEnabled(true);
    return out;
}

Outcome readWhole(const QString& file)
{
    Outcome out;
    auto book = Workbook::open(file, &out.error);
    out.ok = book != nullptr;
    if (book) out.firstCell = book->worksheet(1)->value(1, 1);
    return out;
}

// "" when a reading either read the file or refused it with a message that
// holds one of the expected causes ("a|b"); else what went wrong.
std::string check(const char* reader, const Outcome& o, const QString& refusalHolds = {})
{
    if (!o.ok && o.error.isEmpty()) return std::string(reader) + ": refused without a message";
    if (!refusalHolds.isEmpty()) {
        if (o.ok) return std::string(reader) + ": read a file it should refuse";
        const QStringList causes = refusalHolds.split(u'|');
        if (std::none_of(causes.begin(), causes.end(), [&o](const QString& c) { return o.error.contains(c); }))
            return std::string(reader) + ": the message does not name the cause: " + o.error.toStdString();
    }
    return {};
}

// Every reader on one file, each refusing with the words given (none: read
// or refused, either way with a message).
std::string readEveryWay(const QString& file, const QString& refusalHolds = {})
{
    for (const auto& [name, outcome] : {std::pair{"scan", readRows(file, true)}, std::pair{"xml", readRows(file, false)},
                                        std::pair{"whole", readWhole(file)}}) {
        const std::string fault = check(name, outcome, refusalHolds);
        if (!fault.empty()) return fault;
    }
    return {};
}

} // namespace

// One row repeating one cell 200,000 times: the same cell is kept once; the
// cells side by side pass what a row may hold and are refused.
TEST(WorkbookFuzz, ARowRepeatingOneCellStaysWithinItsBounds)
{
    TempFolder tmp;
    const QByteArray shared = kSharedHead + "<si><t>" + QByteArray(30000, 'x') + "</t></si>" + kSharedTail;
    const QString same = tmp.file(QStringLiteral("same.xlsx"));
    ASSERT_TRUE(writeWorkbook(same, kHead + "<row r=\"1\">" + QByteArray(R"(<c r="A1" t="s"><v>0</v></c>)").repeated(200000) +
                                        "</row>" + kTail, shared));
    const QString side = tmp.file(QStringLiteral("side.xlsx"));
    ASSERT_TRUE(writeWorkbook(side, kHead + "<row r=\"1\">" + QByteArray(R"(<c t="s"><v>0</v></c>)").repeated(200000) +
                                        "</row>" + kTail, shared));
    ASSERT_LT(QFileInfo(same).size(), 64 * 1024);

    const BoundedRun run = runWithMemoryBudget(600, [&] {
        for (bool scan : {true, false}) {
            const Outcome o = readRows(same, scan);
            if (!o.ok || o.rows != 1 || o.firstCell.size() != 30000)
                return "the repeated cell: " + o.error.toStdString();
        }
        const Outcome whole = readWhole(same);
        if (!whole.ok || whole.firstCell.size() != 30000) return "whole: " + whole.error.toStdString();
        for (bool scan : {true, false}) {
            const std::string fault = check(scan ? "scan" : "xml", readRows(side, scan), QStringLiteral("1 行目の文字が多すぎます"));
            if (!fault.empty()) return fault;
        }
        return check("whole", readWhole(side));
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

// A few megabytes that unpack beyond the limit: refused by the row reader as
// by the whole-workbook reader, with and without the byte scan.
TEST(WorkbookFuzz, AZipBombIsRefusedByEveryReader)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("bomb.xlsx"));
    const qint64 limit = 16 * 1024 * 1024;   // the default one is met the same way, only later
    ASSERT_TRUE(writeLargeWorkbook(file, kSheetPart, kHead, R"(<row><c t="inlineStr"><is><t>AAAAAAAAAAAAAAAA</t></is></c></row>)",
                                   2 * limit, kTail));
    ASSERT_LT(QFileInfo(file).size(), 512 * 1024);
    const BoundedRun run = runWithMemoryBudget(300, [&] {
        setMaxEntryBytes(limit);
        return readEveryWay(file, QStringLiteral("大きすぎる"));
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

// 7.4 million one-letter shared strings, without a count declared, in a
// file of a few hundred kilobytes.
TEST(WorkbookFuzz, MillionsOfSharedStringsAreRefused)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("strings.xlsx"));
    const QByteArray one = "<si><t>a</t></si>";
    ASSERT_TRUE(writeLargeWorkbook(file, kSharedPart, kSharedHead, one, 7400000LL * one.size(), kSharedTail));
    ASSERT_TRUE(replaceZipParts(file, {{kSheetPart, kHead + R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)" + kTail}}));
    // Every reader opens the shared strings alike: the row reader and the
    // whole-workbook one stand for all.
    const BoundedRun run = runWithMemoryBudget(700, [&] {
        const QString cause = QStringLiteral("共有文字列が多すぎます");
        const std::string fault = check("scan", readRows(file, true), cause);
        return fault.empty() ? check("whole", readWhole(file), cause) : fault;
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

TEST(WorkbookFuzz, NamedHostileSheetsAreRefusedOrReadWithinBounds)
{
    struct Hostile {
        const char* what;
        QByteArray sheet;
        QString refusal;   // words of the refusal; empty: read, or refused with a message
        QByteArray shared = {};
    };
    const Hostile cases[] = {
        {"a cell longer than a cell holds",
         kHead + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(40000, 'y') + "</t></is></c></row>" + kTail,
         QStringLiteral("32767")},
        {"a cell of many short texts", kHead + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" +
                                           QByteArray("<t>yy</t>").repeated(20000) + "</is></c></row>" + kTail,
         QStringLiteral("32767")},
        {"a shared string longer than a cell holds", kHead + R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)" + kTail,
         QStringLiteral("共有文字列の 1 番目"), kSharedHead + "<si><t>" + QByteArray(40000, 'z') + "</t></si>" + kSharedTail},
        {"a declared count beyond the limit", kHead + kTail, QStringLiteral("共有文字列が多すぎます"),
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount="99999999"><si><t>a</t></si></sst>)"},
        {"column references of many letters",
         kHead + R"(<row r="1"><c r="ZZZZZZZZZZZZZZ1"><v>1</v></c><c r="AAAAAAA1"><v>2</v></c><c r="B1"><v>3</v></c></row>)" + kTail,
         {}},
        {"numbers and indexes beyond any range",
         kHead + R"(<row r="99999999999999"><c r="A99999999999" t="s"><v>99999999999999999</v></c><c t="s"><v>-5</v></c></row>)" + kTail,
         {}},
        {"a text without end", kHead + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(40 * 1024 * 1024, 'w') +
                                   "</t></is></c></row>" + kTail, QStringLiteral("長すぎる|32767")},
        {"deep nesting", kHead + "<row r=\"1\">" + QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000) +
                             "</row>" + kTail, {}},
    };
    TempFolder tmp;
    std::vector<QString> files;
    for (const Hostile& h : cases) {
        files.push_back(tmp.file(QStringLiteral("h%1.xlsx").arg(files.size())));
        ASSERT_TRUE(writeWorkbook(files.back(), h.sheet, h.shared)) << h.what;
    }
    const BoundedRun run = runWithMemoryBudget(500, [&] {
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string fault = readEveryWay(files[i], cases[i].refusal);
            if (!fault.empty()) return std::string(cases[i].what) + ": " + fault;
        }
        // The letters beyond the third leave the cell beyond the sheet, as
        // the last column's neighbour is.
        int row = 0, column = 0;
        if (!parseReference(u"ZZZZZZZZZZZZZZ1", row, column) || column != kMaxColumns + 1)
            return std::string("a long reference is no column beyond the sheet");
        const Outcome o = readRows(files[4], true);
        if (!o.ok || o.firstCell != QStringLiteral(""))
            return std::string("a long reference took a column: ") + o.firstCell.toStdString();
        return std::string();
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

// Small workbooks mutated at random (seeded, so every run reads the same
// files): flipped and dropped bytes, repeated runs, foreign tokens, cuts.
TEST(WorkbookFuzz, MutatedWorkbooksAreReadOrRefusedWithAMessage)
{
    const QByteArray sheet = kHead +
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>題名&amp;x</t></is></c><c r="C1"><v>12.5</v></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="b"><v>1</v></c><c r="D2" t="str"><f>A1</f><v>y</v></c></row>)"
        R"(<row r="3"><c r="A3"><v>3</v></c><c r="XFD3" t="inlineStr"><is><r><t>a</t></r><rPh><t>b</t></rPh></is></c></row>)" + kTail;
    const QByteArray shared = kSharedHead + R"(<si><t>共有</t></si><si><r><t>リッチ</t></r><rPh sb="0" eb="1"><t>り</t></rPh></si>)" + kSharedTail;
    const QByteArray tokens[] = {"<row>", "</row>", "<c r=\"ZZZZZZZZZZ9\">", "<c t=\"s\"><v>", "</v></c>", "<is><t>", "</t></is>",
                                 "&amp;", "&#x1F600;", "&#0;", "&bad;", "\xff\xfe", "<![CDATA[x]]>", "<?pi?>", "<!--",
                                 "99999999999999999999", "<si><t>", "</t></si>", "<v>", "xmlns:p=\"u\"", "\"", "<", ">"};
    std::mt19937 random(20240610);
    auto pick = [&random](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(random() % quint32(n)); };
    auto mutate = [&](QByteArray bytes) {
        const int steps = 1 + int(random() % 4);
        for (int s = 0; s < steps && !bytes.isEmpty(); ++s) {
            const qsizetype at = pick(bytes.size());
            switch (random() % 5) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes.remove(at, 1 + pick(32)); break;
            case 2: {
                const QByteArray run = bytes.mid(at, 1 + pick(64));
                bytes.insert(at, run.repeated(1 + int(pick(2000))));
                break;
            }
            case 3: bytes.insert(at, tokens[pick(std::size(tokens))]); break;
            default: bytes.truncate(at); break;
            }
        }
        return bytes;
    };
    TempFolder tmp;
    std::vector<QString> files;
    for (int n = 0; n < 120; ++n) {
        const bool sheetOnly = n % 3 != 0;
        files.push_back(tmp.file(QStringLiteral("m%1.xlsx").arg(n)));
        ASSERT_TRUE(writeWorkbook(files.back(), sheetOnly ? mutate(sheet) : sheet, sheetOnly ? shared : mutate(shared)));
    }
    const BoundedRun run = runWithMemoryBudget(500, [&] {
        for (const QString& file : files) {
            const std::string fault = readEveryWay(file);
            if (!fault.empty()) return QFileInfo(file).fileName().toStdString() + ": " + fault;
        }
        return std::string();
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

// Rows of many long cells read with little memory to spare: whatever runs
// out, on the scanning thread or on the caller's, the reading ends with a
// refusal that says so, and the program goes on.
TEST(WorkbookFuzz, RunningOutOfMemoryIsARefusalNotAnEnd)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("wide.xlsx"));
    const QByteArray shared = kSharedHead + "<si><t>" + QByteArray(32000, 'm') + "</t></si>" + kSharedTail;
    QByteArray rows;
    for (int r = 1; r <= 12; ++r)
        rows += QStringLiteral("<row r=\"%1\">").arg(r).toUtf8() + QByteArray(R"(<c t="s"><v>0</v></c>)").repeated(400) + "</row>";
    ASSERT_TRUE(writeWorkbook(file, kHead + rows + kTail, shared));
    for (const qint64 budget : {24, 48, 96}) {
        const BoundedRun run = runWithMemoryBudget(budget, [&] {
            std::string fault;
            for (const bool scan : {true, false}) {
                const Outcome o = readRows(file, scan);
                if (fault.empty()) fault = check(scan ? "scan" : "xml", o);
                if (fault.empty() && !o.ok && !o.error.contains(QStringLiteral("メモリ")) && !o.error.contains(QStringLiteral("エラー")))
                    fault = "refused for another cause: " + o.error.toStdString();
            }
            return fault;
        });
        EXPECT_TRUE(run.passed()) << budget << " MB: " << run.why();
    }
}
