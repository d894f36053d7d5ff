/*
 * Builds the bench data set under one folder. The program's own schema steps create the databases,
 * then writeRows fills Book, kashibo, Name and yoyaku in one transaction, and writeCsvFiles writes
 * two CSV files for import. Every random choice comes from an Rng with a fixed seed and the date
 * is fixed, so a given Scale always produces the same rows. ensure rebuilds only when the stamp
 * file, which records the data version and every Scale figure, no longer matches or when one of
 * the three files is missing.
 */
#include "Generator.h"

#include "Lite.h"
#include "Rng.h"
#include "Workstation.h"
#include "data/Isbn.h"
#include "platform/Clock.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <array>
#include <stdexcept>
#include <vector>

namespace {

// Part of the stamp; raising it makes ensure rebuild existing data.
const int kVersion = 2;

struct Word {
    const char* text;
    const char* reading;   // half-width katakana, as the catalogue's reading field holds it
};

const Word kHeads[] = {{"ふしぎな", "ﾌｼｷﾞﾅ"}, {"ちいさな", "ﾁｲｻﾅ"}, {"森の", "ﾓﾘﾉ"},       {"星の", "ﾎｼﾉ"},
                       {"はじめての", "ﾊｼﾞﾒﾃﾉ"}, {"日本の", "ﾆﾎﾝﾉ"}, {"世界の", "ｾｶｲﾉ"}, {"こどもの", "ｺﾄﾞﾓﾉ"},
                       {"たのしい", "ﾀﾉｼｲ"},   {"なぞの", "ﾅｿﾞﾉ"},   {"海の", "ｳﾐﾉ"},     {"むかしの", "ﾑｶｼﾉ"}};
const Word kTails[] = {{"ものがたり", "ﾓﾉｶﾞﾀﾘ"}, {"図鑑", "ｽﾞｶﾝ"},   {"れきし", "ﾚｷｼ"},     {"くらし", "ｸﾗｼ"},
                       {"大冒険", "ﾀﾞｲﾎﾞｳｹﾝ"}, {"科学", "ｶｶﾞｸ"},   {"どうぶつ", "ﾄﾞｳﾌﾞﾂ"}, {"宇宙", "ｳﾁｭｳ"},
                       {"ことば", "ｺﾄﾊﾞ"},     {"しょくぶつ", "ｼｮｸﾌﾞﾂ"}, {"おはなし", "ｵﾊﾅｼ"}, {"まほう", "ﾏﾎｳ"}};
const Word kFamily[] = {{"佐藤", "ｻﾄｳ"}, {"鈴木", "ｽｽﾞｷ"}, {"高橋", "ﾀｶﾊｼ"}, {"田中", "ﾀﾅｶ"}, {"伊藤", "ｲﾄｳ"},
                        {"渡辺", "ﾜﾀﾅﾍﾞ"}, {"山本", "ﾔﾏﾓﾄ"}, {"中村", "ﾅｶﾑﾗ"}, {"小林", "ｺﾊﾞﾔｼ"}, {"加藤", "ｶﾄｳ"},
                        {"吉田", "ﾖｼﾀﾞ"}, {"山田", "ﾔﾏﾀﾞ"}, {"松本", "ﾏﾂﾓﾄ"}, {"井上", "ｲﾉｳｴ"}, {"木村", "ｷﾑﾗ"}};
const char* const kGiven[] = {"太郎", "花子", "翔太", "さくら", "陽菜", "蓮", "結衣", "大翔", "美咲", "悠真",
                              "葵", "湊", "凛", "樹", "心春", "蒼", "芽依", "陸", "紬", "健"};
const char* const kPublishers[] = {"ポプラ社", "岩崎書店", "偕成社", "講談社", "小学館", "福音館書店", "学研",
                                   "あかね書房", "童心社", "理論社", "金の星社", "くもん出版", "集英社", "岩波書店"};
const char* const kSizes[] = {"19cm", "21cm", "22cm", "26cm", "27cm", "31cm"};
const int kNdc[] = {913, 913, 913, 933, 953, 480, 210, 400, 780, 290, 369, 726, 159, 7, 410, 460, 500, 590, 750, 810, 911};
const char* const kKana[] = {"ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "サ", "シ", "タ", "ナ", "ハ", "マ", "ヤ", "ワ"};

std::string iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

// One title of the catalogue; its copies share all of this.
struct Title {
    // Everything a book row takes from its title, kept as UTF-8 strings ready for binding.
    std::string name, reading, series, author, translator, publisher, year, size, pages, callNo, isbn;
    double price = 0, ndc = 0;
};

Title makeTitle(int t)
{
    // The seed depends only on the title number, so every copy of a title gets the same fields
    // whatever order the titles are built in.
    Rng r(0x7469746c65ull * 1000003ull + uint64_t(t));
    Title x;
    const Word& h = kHeads[r.below(std::size(kHeads))];
    const Word& tl = kTails[r.below(std::size(kTails))];
    const int vol = r.between(1, 40);
    // For example, a head, a tail and volume 7 give the head text and tail text joined, then " 7".
    x.name = std::string(h.text) + tl.text + " " + std::to_string(vol);
    x.reading = std::string(h.reading) + tl.reading;
    if (r.chance(20)) x.series = std::string("シリーズ") + kTails[r.below(std::size(kTails))].text;
    const Word& f = kFamily[r.below(std::size(kFamily))];
    x.author = std::string(f.text) + kGiven[r.below(std::size(kGiven))];
    if (r.chance(15)) x.translator = std::string(kFamily[r.below(std::size(kFamily))].text) + "訳";
    x.publisher = kPublishers[r.below(std::size(kPublishers))];
    x.year = std::to_string(r.between(1980, 2023));
    x.size = kSizes[r.below(std::size(kSizes))];
    x.pages = std::to_string(r.between(24, 420));
    x.price = 100.0 * r.between(8, 35);
    x.ndc = kNdc[r.below(std::size(kNdc))];
    // The call number is the NDC number, a slash and one kana, for example "913/ア".
    x.callNo = std::to_string(int(x.ndc)) + "/" + kKana[r.below(std::size(kKana))];
    // Older books have no ISBN; the rest a 13-digit one with its check digit.
    if (!r.chance(10)) {
        char twelve[16];
        // The twelve digits are 9784 followed by (t*7919+13) mod 10^8, padded to eight digits; t=1
        // gives 978400007932, and Isbn::checkDigit supplies the thirteenth.
        std::snprintf(twelve, sizeof twelve, "9784%08d", (t * 7919 + 13) % 100000000);
        const QString s = QString::fromLatin1(twelve);
        x.isbn = (s + Isbn::checkDigit(s)).toStdString();
    }
    return x;
}

int titleOf(int bookId, int books)
{
    // Three books in four are a title of their own; the rest are further copies.
    const int titles = books * 3 / 4;
    // For example, with books=1000 there are 750 titles: ids 1 to 750 map to themselves, and id
    // 751 maps to 1 + (751*2654435761 mod 750) = 512.
    if (bookId <= titles) return bookId;
    // The product is taken in 64 bits so that large book ids do not overflow.
    return 1 + int((uint64_t(bookId) * 2654435761ull) % uint64_t(titles));
}

QDate registered(int bookId, int books)
{
    // Registered in the order of their numbers from April 1995 to March 2024.
    const QDate first(1995, 4, 1);
    const qint64 span = first.daysTo(QDate(2024, 3, 31));
    // Dates rise linearly with the id: id 1 is the first day and the last id the last day; qMax
    // keeps a single book from dividing by zero.
    return first.addDays(span * (bookId - 1) / qMax(1, books - 1));
}

struct Borrower {
    std::string nameId, seitoNo, name;
    // Open loans given to this borrower so far; writeRows caps it at five and stores it in
    // mihenkyakuSU.
    int open = 0;
};

Borrower makeBorrower(int i)
{
    Rng r(0x6e616d65ull * 1000003ull + uint64_t(i));
    Borrower b;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", i);
    b.nameId = buf;
    // User number: entry year (1-9), class (01-50), number in class (01-45).
    const int k = i - 1;
    // For example, i=1 gives 10101 and i=2251 (k=2250) gives 20101; the numbers stay distinct
    // while i is at most 20250.
    std::snprintf(buf, sizeof buf, "%d%02d%02d", 1 + k / 2250, 1 + (k % 2250) / 45, 1 + k % 45);
    b.seitoNo = buf;
    b.name = std::string(kFamily[r.below(std::size(kFamily))].text) + " " + kGiven[r.below(std::size(kGiven))];
    return b;
}

} // namespace

Generator::Generator(const Scale& scale, const QString& folder) : m_scale(scale), m_folder(folder) {}

// A fixed today keeps loan and reservation dates the same on every build.
QDate Generator::today() { return QDate(2024, 6, 10); }

QString Generator::stamp() const
{
    return QStringLiteral("quira-bench data v%1 %2 %3/%4/%5/%6/%7 %8/%9\n")
        .arg(kVersion)
        .arg(m_scale.name)
        .arg(m_scale.books)
        .arg(m_scale.borrowers)
        .arg(m_scale.loans)
        .arg(m_scale.openLoans)
        .arg(m_scale.reservations)
        .arg(m_scale.importBooks)
        .arg(m_scale.importBorrowers);
}

bool Generator::ensure()
{
    QFile s(m_folder + QStringLiteral("/stamp"));
    // Data is kept only when the stamp matches exactly and the main file and both CSV files exist;
    // any other state rebuilds everything.
    if (s.open(QIODevice::ReadOnly) && QString::fromUtf8(s.readAll()) == stamp() && QFile::exists(mainFile())
        && QFile::exists(booksCsv()) && QFile::exists(borrowersCsv()))
        return false;
    s.close();
    generate();
    // The stamp is written only after generate returns, so a build that throws leaves no matching
    // stamp and the next run builds again.
    QSaveFile out(m_folder + QStringLiteral("/stamp"));
    out.open(QIODevice::WriteOnly);
    out.write(stamp().toUtf8());
    out.commit();
    return true;
}

void Generator::generate()
{
    // Clears the whole folder, including any old databases, before the build.
    QDir(m_folder).removeRecursively();
    QDir().mkpath(dataFolder());
    {
        // The program's own steps make both databases.
        Workstation ws(programFolder(), dataFolder());
        TDM& dm = ws.dm();
        // These head values and the user number mode are set before the schema steps run.
        dm.setHeadValue(QStringLiteral("meisyou"), QStringLiteral("みどり小学校"));
        dm.setHeadValue(QStringLiteral("nendo"), 2024);
        dm.setHeadValue(QStringLiteral("PM1"), 14);
        dm.setHeadValue(QStringLiteral("kashisuu"), 5);
        dm.UserNoMode = 4;
        ws.schemaSteps();
    }
    // The Workstation's block has ended before writeRows opens the main file on a connection of
    // its own.
    writeRows();
    writeCsvFiles();
}

void Generator::writeRows()
{
    lite::Db db(mainFile());
    // Settings of this connection only: the file stays as the program makes it.
    db.exec("PRAGMA cache_size=-400000; PRAGMA synchronous=OFF; BEGIN");
    const int books = m_scale.books;

    // Indexed by BOOK_ID with index 0 unused: 0 means free, 1 means discarded or not for loan, and
    // 2 means lent by an open loan below.
    std::vector<uint8_t> unavailable(size_t(books) + 1, 0);   // discarded or not for loan
    std::vector<std::string> isbnOf(size_t(books) + 1);
    {
        lite::Stmt ins(db,
                       "INSERT INTO Book (BOOK_ID, tourokubi, syomei1, syomei2, cyosya1, cyosya2, syuppansya, syuppannen,"
                       " ookisa, pageSuu, kakaku, seikyu, biko, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF, yoyakuF,"
                       " kintaiF, heikaF, tenkenF, haikiF, key1, ISBN, haiki_date, sakujoF)"
                       " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,'',?,?,?,?,0,0,?,0,0,?,?,?,?,0)");
        // Each phase has its own seed (1, 2, 3), so changing the draws of one phase does not shift
        // the rows of another.
        Rng r(1);
        for (int id = 1; id <= books; ++id) {
            const Title t = makeTitle(titleOf(id, books));
            const QDate reg = registered(id, books);
            // notForLoan is bound to kintaiF and discarded to haikiF; only books registered before
            // 2015 can be discarded, and they get a haiki_date 5 to 9 years after registration,
            // while all others get NULL.
            const bool notForLoan = r.chance(1);
            const bool discarded = reg.year() < 2015 && r.chance(6);
            unavailable[size_t(id)] = notForLoan || discarded;
            isbnOf[size_t(id)] = t.isbn;
            ins.bind(1, qint64(id)).bind(2, iso(reg)).bind(3, t.series).bind(4, t.name).bind(5, t.author);
            ins.bind(6, t.translator).bind(7, t.publisher).bind(8, t.year).bind(9, t.size).bind(10, t.pages);
            ins.bind(11, t.price).bind(12, t.callNo).bind(13, t.ndc).bind(14, qint64(1 + id % 3));
            ins.bind(15, qint64(1 + r.below(3))).bind(16, qint64(1 + r.below(3))).bind(17, qint64(notForLoan));
            ins.bind(18, qint64(discarded)).bind(19, t.reading).bind(20, t.isbn);
            if (discarded) ins.bind(21, iso(reg.addYears(r.between(5, 9))));
            else ins.bindNull(21);
            ins.step();
            ins.reset();
        }
    }

    // Index 0 is unused, so a borrower number indexes the vector directly.
    std::vector<Borrower> people(size_t(m_scale.borrowers) + 1);
    for (int i = 1; i <= m_scale.borrowers; ++i) people[size_t(i)] = makeBorrower(i);

    // Loans: returned ones spread over ten school years, then the open ones.
    {
        lite::Stmt ins(db, "INSERT INTO kashibo (BOOK_ID, NAME_ID, henkyakuyotei, kashiFlg, seitoNo, kashidashibi,"
                           " henkyakubi, ISBN_ID) VALUES (?,?,?,?,?,?,?,?)");
        const QDate first(2014, 4, 7);
        // Returned loans are spaced evenly from 2014-04-07 to 30 days before today; each falls due
        // 14 days after lending and comes back 1 to 21 days after lending, with an empty kashiFlg.
        const qint64 span = first.daysTo(today().addDays(-30));
        const int closed = m_scale.loans - m_scale.openLoans;
        Rng r(2);
        for (int k = 0; k < closed; ++k) {
            const QDate lent = first.addDays(span * k / qMax(1, closed));
            // Returned loans draw from every book, including discarded ones and ones not for loan.
            const int book = r.between(1, books);
            const Borrower& who = people[size_t(r.between(1, m_scale.borrowers))];
            ins.bind(1, qint64(book)).bind(2, who.nameId).bind(3, iso(lent.addDays(14))).bind(4, "");
            ins.bind(5, who.seitoNo).bind(6, iso(lent)).bind(7, iso(lent.addDays(r.between(1, 21))));
            ins.bind(8, isbnOf[size_t(book)]);
            ins.step();
            ins.reset();
        }
        lite::Stmt flag(db, "UPDATE Book SET kashidashiF=1 WHERE BOOK_ID=?");
        for (int k = 0; k < m_scale.openLoans; ++k) {
            int book;
            // Redraws until it finds a free book, and marking it 2 keeps it from being lent twice;
            // the loop needs at least openLoans free books, and borrowers need room for openLoans
            // at five each, or it never ends.
            do book = r.between(1, books);
            while (unavailable[size_t(book)] != 0);
            unavailable[size_t(book)] = 2;   // on loan
            int p;
            do p = r.between(1, m_scale.borrowers);
            while (people[size_t(p)].open >= 5);
            Borrower& who = people[size_t(p)];
            ++who.open;
            // Lent 1 to 28 days ago with 14 days to return, so some open loans are already up to
            // 14 days overdue.
            const QDate lent = today().addDays(-r.between(1, 28));
            ins.bind(1, qint64(book)).bind(2, who.nameId).bind(3, iso(lent.addDays(14))).bind(4, "1");
            ins.bind(5, who.seitoNo).bind(6, iso(lent)).bindNull(7).bind(8, isbnOf[size_t(book)]);
            ins.step();
            ins.reset();
            flag.bind(1, qint64(book)).step();
            flag.reset();
        }
    }

    {
        lite::Stmt ins(db, "INSERT INTO Name (NAME_ID, seito_No, sex, NAME, mihenkyakuSU) VALUES (?,?,?,?,?)");
        for (int i = 1; i <= m_scale.borrowers; ++i) {
            const Borrower& b = people[size_t(i)];
            // Name rows are written after the loans because mihenkyakuSU takes each borrower's
            // count of open loans.
            ins.bind(1, b.nameId).bind(2, b.seitoNo).bind(3, qint64(1 + i % 2)).bind(4, b.name).bind(5, qint64(b.open));
            ins.step();
            ins.reset();
        }
    }

    // Reservations, mostly of books that are out, queued per copy.
    {
        lite::Stmt ins(db, "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name, yoyakubi, ISBN_ID,"
                           " yoyakuDTime, Memo) VALUES (?,?,?,?,?,?,?,?,'')");
        lite::Stmt flag(db, "UPDATE Book SET yoyakuF=1 WHERE BOOK_ID=?");
        // A counter per book numbers each copy's reservations 1, 2, 3 in the order they are drawn.
        std::vector<uint16_t> queue(size_t(books) + 1, 0);
        Rng r(3);
        for (int k = 0; k < m_scale.reservations; ++k) {
            int book;
            do book = r.between(1, books);
            while (unavailable[size_t(book)] == 1);
            const Borrower& who = people[size_t(r.between(1, m_scale.borrowers))];
            const QDate on = today().addDays(-r.between(0, 60));
            // Reserved up to 60 days ago, at a time from 08:00:00 to 15:59:59.
            const QString at = QDateTime(on, QTime(8 + r.below(8), r.below(60), r.below(60))).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            ins.bind(1, qint64(book)).bind(2, qint64(++queue[size_t(book)])).bind(3, who.nameId).bind(4, who.seitoNo);
            ins.bind(5, who.name).bind(6, iso(on)).bind(7, isbnOf[size_t(book)]).bind(8, at);
            ins.step();
            ins.reset();
            flag.bind(1, qint64(book)).step();
            flag.reset();
        }
    }
    db.exec("COMMIT");
}

void Generator::writeCsvFiles()
{
    // Books after the last one, every column of Book in the order of the
    // table, as the table export writes them.
    {
        QSaveFile f(booksCsv());
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        out.setEncoding(QStringConverter::Utf8);
        out.setGenerateByteOrderMark(true);
        // The header ends with a count column that every row leaves empty.
        out << "\"BOOK_ID\",\"tourokubi\",\"syomei1\",\"syomei2\",\"syomei3\",\"cyosya1\",\"cyosya2\",\"cyosya3\","
               "\"cyosya4\",\"syuppansya\",\"syuppannen\",\"ookisa\",\"pageSuu\",\"kakaku\",\"seikyu\",\"biko\","
               "\"kenmei1\",\"NDC_ID\",\"HKN_ID\",\"ZAIGEN_ID\",\"UKEIRE_ID\",\"kashidashiF\",\"yoyakuF\",\"kintaiF\","
               "\"heikaF\",\"tenkenF\",\"haikiF\",\"key1\",\"key2\",\"ISBN\",\"yobi1_ID\",\"yobi2_ID\",\"yobi3_ID\","
               "\"yobi4_ID\",\"yobi5_ID\",\"haiki_date\",\"URL\",\"sakujoF\",\"count\"\r\n";
        // Wraps a value in double quotes without escaping any quotes inside it.
        const auto q = [](const std::string& s) { return QStringLiteral("\"%1\"").arg(QString::fromStdString(s)); };
        for (int k = 1; k <= m_scale.importBooks; ++k) {
            const int id = m_scale.books + k;
            // Titles are reused from the catalogue, with k=1 taking title 8, so imported books
            // share names and ISBNs with existing ones.
            const Title t = makeTitle(1 + (k * 7) % (m_scale.books * 3 / 4));
            // Registration dates cycle through the 60 days from 2024/04/01 and use slashes, unlike
            // the ISO dates in the database.
            const QString reg = QDate(2024, 4, 1).addDays(k % 60).toString(QStringLiteral("yyyy/MM/dd"));
            // Numbers go out unquoted, the six flags as "False", and the id columns after ISBN
            // stay empty.
            out << id << ",\"" << reg << "\"," << q(t.series) << ',' << q(t.name) << ",\"\"," << q(t.author) << ','
                << q(t.translator) << ",\"\",\"\"," << q(t.publisher) << ',' << q(t.year) << ',' << q(t.size) << ','
                << q(t.pages) << ',' << t.price << ',' << q(t.callNo) << ",\"\",\"\"," << t.ndc << ',' << (1 + id % 3)
                << ",1,2,\"False\",\"False\",\"False\",\"False\",\"False\",\"False\"," << q(t.reading) << ",\"\","
                << q(t.isbn) << ",,,,,,\"\",\"\",\"False\",\r\n";
        }
        out.flush();
        f.commit();
    }
    // New borrowers, every column of Name.
    {
        QSaveFile f(borrowersCsv());
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        out.setEncoding(QStringConverter::Utf8);
        out.setGenerateByteOrderMark(true);
        out << "\"NAME_ID\",\"seito_No\",\"sex\",\"NAME\",\"mihenkyakuSU\",\"Seito_NO2\",\"PostNo\",\"Adress\",\"Tel\","
               "\"syozoku_ID\"\r\n";
        for (int k = 1; k <= m_scale.importBorrowers; ++k) {
            const Borrower b = makeBorrower(k);
            // Classes 51 and up, so that the new user numbers are unused.
            const int n = k - 1;
            // For example, k=1 gives 15101 and k=100 gives 15201; class numbers run from 51 to 99
            // and numbers within a class from 01 to 99, so they cannot clash with generated
            // numbers, whose classes stop at 50.
            const QString seitoNo = QString::asprintf("%d%02d%02d", 1 + n / (49 * 99), 51 + (n / 99) % 49, 1 + n % 99);
            // NAME_IDs start at 100001 without zero padding; makeBorrower supplies only the name,
            // and the count of open loans is 0.
            out << "\"" << (100000 + k) << "\",\"" << seitoNo << "\"," << (1 + k % 2) << ",\""
                << QString::fromStdString(b.name) << "\",0,\"\",\"\",\"\",\"\",\r\n";
        }
        out.flush();
        f.commit();
    }
}
