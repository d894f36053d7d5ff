// The schema step of the main database: creation, upgrades of older files,
// the settings rows of Reg, the ISBN length and the seeds of a new file.
// It runs at every start on a file that may hold 200,000 books and 2,000,000
// loans, so every upgrade is guarded by a look at the schema and the
// recurring statements touch only rows they change.
#include "data/U_MakeTable.h"

#include "data/MainSchema.h"
#include "data/U_DM.h"
#include "data/U_ListData.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "platform/Text.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cmath>

namespace {

int windowsColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void ignoreErrors(QSqlDatabase db, const QStringList& statements)
{
    for (const QString& stmt : statements) {
        QSqlQuery q(db);
        q.exec(stmt);
    }
}

struct Seed {
    int id;
    const char16_t* name;
};

void ensureRegRows(QSqlDatabase db)
{
    if (Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Reg WHERE ID BETWEEN 1 AND 10")).toInt() == 10) return;
    for (int id = 1; id <= 10; ++id)
        Sql::exec(db, QStringLiteral("INSERT INTO Reg (ID) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM Reg WHERE ID = ?)"),
                  {id, id});
}

// A seed file holds about a hundred short lines; one far larger is not one.
constexpr qint64 kMaxNdcFileBytes = 4 * 1024 * 1024;

// The lines of "NDC.CSV" beside the program, read before the seeding
// transaction takes the write lock. `fromFile` is false when there is no
// such file; `refused` says why a file that is there cannot serve.
struct NdcSeedFile {
    bool fromFile = false;
    QStringList lines;
    QString refused;
    QString fileName;
};

NdcSeedFile readNdcSeedFile(const TDM& dm)
{
    NdcSeedFile seed;
    QFile file(dm.BaseFolder + QStringLiteral("NDC.CSV"));
    seed.fileName = file.fileName();
    seed.fromFile = file.exists();
    if (!seed.fromFile) return seed;
    if (!file.open(QIODevice::ReadOnly)) throw Sql::Error(file.errorString() + u'\n' + file.fileName());
    if (file.size() > kMaxNdcFileBytes) {
        seed.refused = QStringLiteral("分類表のファイルが大きすぎるため（上限 %1 MB）").arg(kMaxNdcFileBytes / (1024 * 1024));
        return seed;
    }
    // The byte-order mark picks UTF-8 or UTF-16; without one the file is
    // code page 932, as Japanese Windows writes it.
    seed.lines = Text::decode(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    return seed;
}

// Appends the classes of the lines after the title line; the number of lines
// that gave one. A line without a finite code, with a code already given, or
// with bytes the file's encoding cannot read, is passed over like a blank
// one: a damaged seed file must not stop the rest of the schema step.
int insertNdcLines(QSqlDatabase db, const QStringList& lines)
{
    int used = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty() || Text::unreadable(lines[i])) continue;
        QStringList values;
        Text::splitCsvLine(lines[i], values);
        bool ok = false;
        const double code = values.value(0).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(code)) continue;
        QSqlQuery added = Sql::exec(db, QStringLiteral("INSERT INTO NDC (NDC_ID, NDC) SELECT ?, ? WHERE NOT EXISTS "
                                                       "(SELECT 1 FROM NDC WHERE NDC_ID = ?)"),
                                    {code, values.value(1), code});
        if (added.numRowsAffected() > 0) ++used;
    }
    return used;
}

// Inside the seeding transaction of seedMasters. The classes of the seed
// file, or the built-in list when there is none; a file that gives no class,
// or is far too large to be one, leaves the built-in list in its place and
// `seed.refused` says why.
void seedNdc(QSqlDatabase db, NdcSeedFile& seed)
{
    if (seed.fromFile && seed.refused.isEmpty() && insertNdcLines(db, seed.lines) == 0)
        seed.refused = QStringLiteral("分類表のファイルに使える行がないため");
    if (!seed.fromFile || !seed.refused.isEmpty()) insertNdcLines(db, TListData::Lines());
}

bool isEmpty(QSqlDatabase db, const QString& table)
{
    return Sql::scalar(db, QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM %1)").arg(table)).toInt() == 1;
}

// Two workstations may start on a new file at once: the masters are looked
// at and filled in one write transaction, so the second finds them filled,
// and every row is added only where its key is still free.
void seedMasters(TDM& dm)
{
    QSqlDatabase db = dm.mainDb();
    NdcSeedFile ndc = readNdcSeedFile(dm);
    Sql::Transaction tr(db);
    for (int id = 0; id < int(dm.LabelColors.size()); ++id)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO ColorTbl (ID, colorCD) SELECT ?, ? "
                                 "WHERE NOT EXISTS (SELECT 1 FROM ColorTbl WHERE ID = ?)"),
                  {id, windowsColor(dm.LabelColors[size_t(id)]), id});
    const bool seedingNdc = isEmpty(db, QStringLiteral("NDC"));
    if (seedingNdc) seedNdc(db, ndc);

    static const Seed hkn[] = {{1, u"図書室"}, {2, u"書庫１"}, {3, u"書庫２"}};
    static const Seed ukeire[] = {{1, u"ＡＡ書店"}, {2, u"ＢＢ書店"}, {3, u"ＣＣ書店"}};
    static const Seed zaigen[] = {{1, u"一般消耗品費"}, {2, u"備品費"}, {3, u"寄　贈"}};
    const auto seed = [&db](const QString& table, const Seed(&rows)[3]) {
        if (!isEmpty(db, table)) return;
        for (const Seed& s : rows)
            Sql::exec(db,
                      QStringLiteral("INSERT INTO %1 (%1_ID, %1) SELECT ?, ? "
                                     "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %1_ID = ?)")
                          .arg(table),
                      {s.id, QString::fromUtf16(s.name), s.id});
    };
    seed(QStringLiteral("HKN"), hkn);
    seed(QStringLiteral("UKEIRE"), ukeire);
    seed(QStringLiteral("ZAIGEN"), zaigen);
    tr.commit();
    if (seedingNdc && !ndc.refused.isEmpty())
        Dialogs::warning(ndc.refused + QStringLiteral("、組み込みの分類表を登録しました。\r\n") + ndc.fileName);
}

void upgradeBook(QSqlDatabase db)
{
    const auto has = [&db](const char* column) {
        return Sql::hasColumn(db, QStringLiteral("Book"), QLatin1String(column));
    };
    try {
        if (!has("key1"))
            Sql::runScript(db, QStringLiteral("Alter Table Book Add key1 Char(30);\nAlter Table Book Add key2 Char(30);\n"
                                              "Alter Table Book Add ISBN Char(15);"));
        if (!has("yobi1_ID"))
            Sql::runScript(db, QStringLiteral("Alter Table Book Add yobi1_ID Integer;\nAlter Table Book Add yobi2_ID Integer;\n"
                                              "Alter Table Book Add yobi3_ID Integer;\nAlter Table Book Add yobi4_ID Integer;\n"
                                              "Alter Table Book Add yobi5_ID Integer;"));
        if (!has("haiki_date")) Sql::exec(db, QStringLiteral("Alter Table Book Add haiki_date Date"));
        if (!has("URL")) Sql::exec(db, QStringLiteral("Alter Table Book Add URL char(100)"));
    } catch (const Sql::Error&) {
        Dialogs::showMessage(QStringLiteral("問題が発生しました。"));
    }
}

void upgradeColumns(QSqlDatabase db)
{
    const auto has = [&db](const char* table, const char* column) {
        return Sql::hasColumn(db, QLatin1String(table), QLatin1String(column));
    };
    if (Sql::columns(db, QStringLiteral("Book")).isEmpty()) return;

    if (!has("kashibo", "ISBN_ID")) {
        Sql::exec(db, QStringLiteral("Alter Table kashibo Add ISBN_ID Char(15)"));
        Sql::exec(db, QStringLiteral("Create Index ISBN_ID On kashibo (ISBN_ID)"));
    }
    if (!has("reg", "D1"))
        Sql::runScript(db, QStringLiteral("Alter Table reg ADD D1 DateTime;\nAlter Table reg ADD D2 DateTime;\n"
                                          "Alter Table reg ADD D3 DateTime;\nAlter Table reg ADD D4 DateTime;"));
    upgradeBook(db);
    if (!has("name", "Seito_No2")) Sql::exec(db, QStringLiteral("Alter Table Name Add Seito_No2 char(5)"));
    if (!has("name", "PostNo"))
        Sql::runScript(db, QStringLiteral("Alter Table Name Add PostNo char(10);\nAlter Table Name Add Adress char(40);\n"
                                          "Alter Table Name Add Tel char(15);"));
    if (!has("name", "Syozoku_ID")) Sql::exec(db, QStringLiteral("Alter Table Name Add syozoku_ID Integer"));
    if (!has("yoyaku", "yoyakuDTime"))
        Sql::runScript(db, QStringLiteral("Alter Table yoyaku Add ISBN_ID CHARACTER(15);\n"
                                          "Alter Table yoyaku Add yoyakuDTime TIMESTAMP;\n"
                                          "Alter Table yoyaku Add Memo Character(40);"));
}

// Steps 1 and 2 of the schema step: tables, and the Book columns of later revisions.
void createTables(QSqlDatabase db)
{
    // Their indexes follow the upgrades, which may add the columns they cover.
    for (const QString& stmt : MainSchema::tableStatements()) Sql::exec(db, stmt);
    if (!Sql::hasColumn(db, QStringLiteral("Book"), QStringLiteral("sakujoF")))
        Sql::exec(db, QStringLiteral("Alter Table Book Add sakujoF Boolean;"));
    if (!Sql::hasColumn(db, QStringLiteral("Book"), QStringLiteral("count")))
        Sql::exec(db, QStringLiteral("Alter Table Book Add count integer"));
}

// Step 9: columns of older files, then the indexes.
void upgradeAndIndex(QSqlDatabase db)
{
    upgradeColumns(db);
    for (const QString& stmt : MainSchema::indexStatements(db)) Sql::exec(db, stmt);
}

} // namespace

void TMakeTable::MakeSchema(QSqlDatabase db)
{
    createTables(db);
    upgradeAndIndex(db);
}

void TMakeTable::MakeTBL()
{
    QSqlDatabase db = m_dm.mainDb();

    // 1, 2. Tables and the Book columns of later revisions.
    createTables(db);

    // 3. Loan dates become bare dates; the partial indexes of the script keep
    // this from reading the whole register once they exist.
    ignoreErrors(db, {
        QStringLiteral("UPDATE kashibo SET kashidashibi = date(kashidashibi) WHERE time(kashidashibi) <> '00:00:00'"),
        QStringLiteral("UPDATE kashibo SET henkyakuyotei = date(henkyakuyotei) WHERE time(henkyakuyotei) <> '00:00:00'"),
        QStringLiteral("UPDATE kashibo SET henkyakubi = date(henkyakubi) WHERE time(henkyakubi) <> '00:00:00'"),
    });

    // 4. Reg rows 1 to 10.
    ensureRegRows(db);

    // 5. A new or emptied catalogue stores 13-digit ISBNs.
    const bool noBooks = Sql::scalar(db, QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM Book)")).toInt() == 1;
    if (noBooks) {
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N3 = 13 WHERE ID = 2"));
        m_dm.IsbnLength = 13;
    }

    // 6. The user-number mode in the shared data.
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N1 = ? WHERE ID = 10 AND N1 IS NOT ?"),
              {m_dm.UserNoMode, m_dm.UserNoMode});

    // 7. The ISBN length of this database.
    m_dm.IsbnLength = Sql::toInt(Sql::scalar(db, QStringLiteral("SELECT N3 FROM Reg WHERE ID = 2"))) == 13 ? 13 : 12;

    // 8. Seeds.
    const bool noColors = Sql::scalar(db, QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM ColorTbl)")).toInt() == 1;
    if (noBooks || noColors) seedMasters(m_dm);

    // 9. Columns of older files, then the indexes.
    upgradeAndIndex(db);
}

