// Whole tables to and from spreadsheets: ExcelToTable stores the first sheet
// of a workbook by the key in column 1, TableToExcel writes the visible
// fields into a new workbook and shows it.
#include "data/MySQLite.h"
#include "data/TableValues.h"

#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Spreadsheet.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/Text.h"
#include "platform/XlsxReader.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <functional>

namespace MySQLite {
using namespace detail;
namespace {

bool startFailed()
{
    Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
    return false;
}

// A cell of the sheet bound as fromText converts its text, straight from
// its UTF-8 where the text is of the plain forms a sheet of the program's
// own holds, through fromText otherwise. False when it does not fit.
class CellBinder {
public:
    static bool bind(Sql::Statement& st, int index, QByteArrayView utf8, const Column& col)
    {
        if (col.kind == Kind::Text) {
            st.bindUtf8(index, utf8);
            return true;
        }
        const QByteArrayView text = trimmedAscii(utf8);
        if (text.isEmpty() && isAscii(utf8)) {
            st.bindNull(index);
            return true;
        }
        if (isAscii(text) && !text.contains(',') && bindPlain(st, index, text, col.kind)) return true;
        const Converted v = fromText(QString::fromUtf8(utf8), col.kind, col.name);
        if (!v.error.isEmpty()) {
            st.bindNull(index);
            return false;
        }
        st.bind(index, v.value);
        return true;
    }

private:
    static bool isAscii(QByteArrayView s)
    {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    // Without the white space QString::trimmed takes away, as far as it is ASCII.
    static QByteArrayView trimmedAscii(QByteArrayView s)
    {
        auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!s.isEmpty() && space(s.front())) s = s.sliced(1);
        while (!s.isEmpty() && space(s.back())) s.chop(1);
        return s;
    }
    static bool allDigits(QByteArrayView s)
    {
        if (s.isEmpty()) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    }
    // True when bound; false leaves the text to fromText.
    static bool bindPlain(Sql::Statement& st, int index, QByteArrayView text, Kind kind)
    {
        switch (kind) {
        case Kind::Integer:
        case Kind::LargeInteger:
        case Kind::AutoInc: {
            const bool minus = text.front() == '-';
            const QByteArrayView digits = minus ? text.sliced(1) : text;
            if (!allDigits(digits) || digits.size() > 18) return false;
            qint64 v = 0;
            for (char c : digits) v = v * 10 + (c - '0');
            st.bindInt64(index, minus ? -v : v);
            return true;
        }
        case Kind::Float: {
            // Digits with at most one point inside: read exactly as QString::toDouble reads them.
            const QByteArrayView body = text.front() == '-' ? text.sliced(1) : text;
            const qsizetype point = body.indexOf('.');
            if (body.size() > 24 || !allDigits(point < 0 ? body : body.first(point))
                || (point >= 0 && !allDigits(body.sliced(point + 1))))
                return false;
            double v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec != std::errc() || end != text.data() + text.size()) return false;
            st.bindDouble(index, v);
            return true;
        }
        case Kind::Boolean:
            if (prefixOf(text, "true")) st.bindInt64(index, 1);
            else if (prefixOf(text, "false")) st.bindInt64(index, 0);
            else return false;
            return true;
        case Kind::Date: {
            // yyyy/M/d or yyyy-M-d, without a time.
            const qsizetype first = text.indexOf(text.size() > 4 ? text[4] : '/');
            if (text.size() < 8 || first != 4 || (text[4] != '/' && text[4] != '-')) return false;
            const qsizetype second = text.indexOf(text[4], 5);
            if (second < 6 || second > 7 || text.size() - second - 1 < 1 || text.size() - second - 1 > 2) return false;
            const QByteArrayView y = text.first(4), m = text.sliced(5, second - 5), d = text.sliced(second + 1);
            if (!allDigits(y) || !allDigits(m) || !allDigits(d)) return false;
            const QDate date(y.toInt(), m.toInt(), d.toInt());
            if (!date.isValid() || date.year() < 1000) return false;
            st.bind(index, Sql::dateValue(date));
            return true;
        }
        case Kind::Text:
            break;
        }
        return false;
    }
    // Whether text, not empty, begins word case-insensitively.
    static bool prefixOf(QByteArrayView text, const char* word)
    {
        const qsizetype n = qsizetype(std::strlen(word));
        if (text.size() > n) return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    }
};

} // namespace

bool ExcelToTable(const QString& fileName, TDataSet& table)
{
    auto app = Spreadsheet::Application::create();
    if (!app) return startFailed();
    QString error;
    auto unreadable = [&] {
        app->quit();
        return Sql::Error(QStringLiteral("ファイル %1 を読めません。\r\n%2").arg(fileName, error));
    };
    // Whether the file can be read at all, before the table is touched.
    int firstRow = 0;
    if (!Spreadsheet::readFirstSheetRows(fileName, [&](int r, const QStringList&) { firstRow = r; return false; }, error))
        throw unreadable();
    const QVector<Column> cols = tableColumns(table);
    QVector<Column> fill;
    QStringList names;
    for (const Column& c : cols)
        if (c.visible && !c.calculated) {
            fill << c;
            names << c.name;
        }
    const QStringList keys = keyColumns(table).mid(0, 1);
    if (keys.isEmpty()) throw Sql::Error(QStringLiteral("%1 にキー列がありません。").arg(table.tableName()));

    QSqlDatabase db = table.database();
    // The rows that failed, by the text their first field was given: listed
    // once the transaction has ended, never while it holds the file.
    Text::ShortList refused;
    Sql::LargeWriteCache cache(db);   // every row of a large table rewritten without spilling pages mid-way
    Sql::Transaction tx(db);
    {
        KeyFinder finder(table, cols, keys);
        RowWriter writer(db, table.tableName(), names, true);
        auto store = [&](const std::function<QString(int column)>& cell) {
            const QString key = cell(1);
            if (key.isEmpty()) return;
            QVariantList values;
            bool ok = true;
            for (int i = 0; i < fill.size(); ++i) {
                const Converted v = fromText(cell(i + 1), fill[i].kind, fill[i].name);
                ok = ok && v.error.isEmpty();
                values << v.value;
            }
            if (ok) {
                const qint64 rowid = finder.find({key});
                ok = (rowid < 0 ? writer.insert(values) : writer.update(rowid, values)).isEmpty();
            }
            // Column 1 is what the row's first field was given.
            if (!ok) refused.add(key);
        };
        RunProgress progress(QStringLiteral("Excelファイルを読み込んでいます。"));
        if (firstRow <= 1) {
            // The usual sheet, its labels in row 1: the rows are stored as
            // they are read, the sheet is never held whole.
            // Each cell is bound straight from the sheet's bytes. A failure
            // of the database stops the reading and is thrown after it.
            std::exception_ptr failed;
            const bool read = Spreadsheet::readFirstSheetCells(fileName, [&](int r, const Spreadsheet::SheetCells& cells) {
                progress.step();
                if (r < 2 || cells.utf8(0).isEmpty()) return true;
                const QString key = cells.text(0);
                try {
                    const qint64 rowid = finder.find({key});
                    Sql::Statement* st = writer.statementFor(rowid);
                    bool ok = true;
                    if (st) {
                        for (int i = 0; i < fill.size(); ++i) ok = CellBinder::bind(*st, i, cells.utf8(i), fill[i]) && ok;
                        ok = ok ? writer.runBound(rowid).isEmpty() : (st->reset(), false);
                    }
                    if (!ok) refused.add(key);
                    return true;
                } catch (...) {
                    failed = std::current_exception();
                    return false;
                }
            }, error);
            if (failed) {
                app->quit();
                std::rethrow_exception(failed);
            }
            if (!read) throw unreadable();
        } else {
            // A sheet starting lower down counts its rows as the used range does.
            Spreadsheet::Workbook* book = app->openWorkbook(fileName, &error);
            Spreadsheet::Worksheet* sheet = book ? book->worksheet(1) : nullptr;
            if (!sheet) throw unreadable();
            const int rowCount = sheet->usedRowCount();
            for (int r = 2; r <= rowCount; ++r) store([sheet, r](int column) { return sheet->value(r, column); });
        }
    }
    tx.commit();
    app->quit();
    if (!refused.isEmpty()) Dialogs::showMessage(refused.text());
    return true;
}

bool TableToExcel(TDataSet& table, const QString& fileName)
{
    if (!table.Active()) table.Open();
    if (table.IsEmpty()) {
        Dialogs::showMessage(QStringLiteral("出力対象レコードがありません。"));
        return false;
    }
    auto app = Spreadsheet::Application::create();
    if (!app) return startFailed();
    // The rows go straight into the file as the table's statement reads them.
    Spreadsheet::SheetWriter sheet(fileName);
    if (!sheet.isOpen()) throw Sql::Error(QStringLiteral("ファイル %1 に書き込めません。").arg(fileName));
    const QVector<Column> cols = written(columnsOf(table), true);
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].width > 0) sheet.setColumnWidth(i + 1, cols[i].width);
    for (int i = 0; i < cols.size(); ++i) sheet.setText(1, i + 1, cols[i].label);
    int row = 2;
    // Records that failed, by their first field: said once the table's
    // reading statement has ended, not over it.
    Text::ShortList failed;
    RunProgress progress(QStringLiteral("Excelファイルに出力しています。"));
    table.forEachRow([&] {
        bool ok = true;
        for (int i = 0; i < cols.size(); ++i)
            ok = sheet.setText(row, i + 1, valueText(table.value(cols[i].field), cols[i].kind)) && ok;
        if (!ok && !sheet.isOpen()) return false;   // the file failed: finish() says so
        if (!ok) failed.add(table.displayText(0));
        ++row;
        progress.step();
        return true;
    });
    if (!sheet.finish()) throw Sql::Error(QStringLiteral("ファイル %1 に書き込めません。").arg(fileName));
    if (!failed.isEmpty()) Dialogs::showMessage(failed.text());
    table.First();
    if (!app->showFile(fileName)) Dialogs::showMessage(Spreadsheet::Application::savedNotShownText(fileName));
    return true;
}

} // namespace MySQLite
