#include "catalogue/BookExchange.h"

#include "catalogue/BookRecordRules.h"
#include "catalogue/U_SetRenge0.h"
#include "data/Isbn.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/ColumnCheck.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <climits>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <iterator>

namespace {

// The columns of a book CSV file, in file order, with their header labels.
const std::pair<const char*, const char*> kColumns[] = {
    {"BOOK_ID", "登録番号"},     {"tourokubi", "登録日"},       {"syomei1", "シリーズ名"},   {"syomei2", "書名"},
    {"syomei3", "サブタイトル"}, {"cyosya1", "著作者１"},      {"cyosya2", "著作者２"},     {"cyosya3", "著作者３"},
    {"cyosya4", "著作者４"},     {"syuppansya", "出版社"},     {"syuppannen", "出版年"},    {"ookisa", "大きさ(Cm)"},
    {"pageSuu", "ページ数"},     {"kakaku", "価格"},           {"seikyu", "請求ラベル"},    {"biko", "備考"},
    {"NDC_ID", "図書分類コード"}, {"HKN_ID", "保管場所コード"}, {"ZAIGEN_ID", "財源コード"}, {"UKEIRE_ID", "受入コード"},
    {"kashidashiF", "貸出フラグ"}, {"yoyakuF", "予約フラグ"},   {"kintaiF", "禁貸フラグ"},   {"heikaF", "閉架図書フラグ"},
    {"tenkenF", "点検フラグ"},   {"haikiF", "廃棄フラグ"},     {"key1", "書名フリガナ"},    {"key2", "著者フリガナ"},
    {"ISBN", "ISBNコード"},      {"yobi1_ID", "予備１"},       {"yobi2_ID", "予備２"},      {"yobi3_ID", "予備３"},
    {"yobi4_ID", "予備４"},      {"yobi5_ID", "予備５"},       {"haiki_date", "廃棄日"},    {"URL", "URL"},
    {"kenmei1", "内容紹介"}};
constexpr int kColumnCount = int(std::size(kColumns));
const QString kDone = QStringLiteral("完了しました。");
// How many books a list of those left out shows, one a line, before it only
// counts the rest: twenty keep its box within a 1366x768 screen.
constexpr int kListedBooks = 20;

QStringList columnNames()
{
    QStringList names;
    for (const auto& c : kColumns) names << QLatin1String(c.first);
    return names;
}

// How a column's CSV text is read.
enum class ValueKind { Date, Flag, Number, Whole, Text };

ValueKind kindOf(int column)
{
    const QLatin1String name(kColumns[column].first);
    if (name == QLatin1String("tourokubi") || name == QLatin1String("haiki_date")) return ValueKind::Date;
    if (name.endsWith(QLatin1String("F"))) return ValueKind::Flag;
    if (name == QLatin1String("kakaku") || name == QLatin1String("NDC_ID")) return ValueKind::Number;
    if (name.endsWith(QLatin1String("_ID"))) return ValueKind::Whole;
    return ValueKind::Text;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Counts the ASCII digits from `at` on.
qsizetype digitRun(QStringView s, qsizetype at)
{
    qsizetype i = at;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - at;
}

// Digits with an optional sign and decimal point, nothing else: the
// conversion would also take group separators and exponents.
bool isPlainNumber(QStringView s)
{
    const qsizetype sign = (!s.isEmpty() && s[0] == u'-') ? 1 : 0;
    const qsizetype whole = digitRun(s, sign);
    const qsizetype point = sign + whole;
    if (point == s.size()) return whole > 0;
    if (s[point] != u'.') return false;
    const qsizetype fraction = digitRun(s, point + 1);
    return fraction > 0 && point + 1 + fraction == s.size();
}

// The text is `word` (lower case ASCII) in any case.
bool isWord(QStringView s, QLatin1String word)
{
    if (s.size() != word.size()) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = s[i].unicode();
        if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
        if (c != char16_t(word[i].unicode())) return false;
    }
    return true;
}

// A whole number of at most 18 digits with an optional sign.
bool isWholeNumber(QStringView s)
{
    const qsizetype sign = (!s.isEmpty() && s[0] == u'-') ? 1 : 0;
    const qsizetype n = digitRun(s, sign);
    return n >= 1 && n <= 18 && sign + n == s.size();
}

// A CSV value bound as its column stores it (empty text as null); false
// when it cannot be.
// A value's line breaks as the catalogue keeps them: CR LF, whatever the
// file used (LF alone, CR alone).
QString withCrLf(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += QStringLiteral("\r\n");
        } else {
            out += text[i];
        }
    }
    return out;
}

bool bindBookValue(Sql::Statement& store, int column, ValueKind kind, QStringView text, int width)
{
    if (text.isEmpty()) {
        store.bindNull(column);
        return true;
    }
    switch (kind) {
    case ValueKind::Date: {
        const QDate d = Sql::toDate(text.toString().replace(u'/', u'-'));
        if (!d.isValid()) return false;
        store.bind(column, Sql::dateValue(d));
        return true;
    }
    case ValueKind::Flag: {
        const QStringView t = text.trimmed();
        if (isWord(t, QLatin1String("true")) || t == u"1") store.bindInt64(column, 1);
        else if (isWord(t, QLatin1String("false")) || t == u"0") store.bindInt64(column, 0);
        else return false;
        return true;
    }
    case ValueKind::Number: {
        const QStringView t = text.trimmed();
        if (!isPlainNumber(t)) return false;
        store.bindDouble(column, t.toDouble());
        return true;
    }
    case ValueKind::Whole: {
        const QStringView t = text.trimmed();
        if (!isWholeNumber(t)) return false;
        store.bindInt64(column, t.toLongLong());
        return true;
    }
    case ValueKind::Text:
        if (width > 0 && text.size() > width) return false;
        store.bindText(column, text);
        return true;
    }
    return true;
}

// A column declared so that SQLite keeps every value as it is given (no
// type, or BLOB): its stored 1 and 1.0 compare equal.
bool withoutAffinity(const QString& declared)
{
    const QString d = declared.toUpper();
    if (d.contains(QLatin1String("INT")) || d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB"))
        || d.contains(QLatin1String("TEXT")))
        return false;
    return d.trimmed().isEmpty() || d.contains(QLatin1String("BLOB"));
}

// A book number as the catalogue takes it: 1 to 999,999,999.
bool isBookNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    const qsizetype n = digitRun(t, 0);
    return n >= 1 && n <= 9 && n == t.size() && t.toLongLong() > 0;
}

// A book number of another data file as the number box of the registration
// page takes it: at most nine characters of a whole number, full-width
// digits read as digits. A number the box refuses (ten digits, a sign, a
// fraction) would make a book no window could reach by its number.
bool isMergedBookNumber(const QVariant& key)
{
    const QString text = key.toString();
    QVariant number = text;
    return BookRecordRules::fitsBookNumber(text) && ColumnCheck::normalise(number, ColumnCheck::Kind::Integer)
           && !number.isNull();
}

// The header label of a column of the exchange files, by which the merge's
// list names a value it left out.
QString labelOf(const QString& column)
{
    for (const auto& [name, label] : kColumns)
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QString::fromUtf8(label);
    return column;
}

// The declared width of each column of Book (0 when it has none).
QVector<int> widths(QSqlDatabase db)
{
    QVector<int> out;
    for (const auto& c : kColumns) {
        const QString type = Sql::declaredType(db, QStringLiteral("Book"), QLatin1String(c.first));
        const qsizetype open = type.indexOf(u'(');
        out << (open >= 0 ? type.mid(open + 1, type.indexOf(u')') - open - 1).toInt() : 0);
    }
    return out;
}

} // namespace

BookExchange::BookExchange(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setToolTip(QStringLiteral("分担して入力した図書データの併合処理が出来ます。"));
    auto* layout = new QVBoxLayout(this);
    auto* csv = new QGroupBox(QStringLiteral("CSVファイルの入出力"), this);
    auto* csvLayout = new QVBoxLayout(csv);
    auto* in = new QPushButton(QStringLiteral("CSV入力"), csv);
    auto* out = new QPushButton(QStringLiteral("CSV出力"), csv);
    connect(in, &QPushButton::clicked, this, &BookExchange::CsvInClick);
    connect(out, &QPushButton::clicked, this, &BookExchange::CsvOutClick);
    csvLayout->addWidget(in);
    csvLayout->addWidget(out);
    m_progress = new QProgressBar(csv);
    csvLayout->addWidget(m_progress);
    csvLayout->addWidget(new QLabel(QStringLiteral("データベースへの書込みで\r\n　　　　多少時間がかかります。"), csv));
    m_csvNote = new QPlainTextEdit(csv);
    m_csvNote->setObjectName(QStringLiteral("CsvNote"));
    m_csvNote->setReadOnly(true);
    m_csvNote->setPlainText(QStringList{QStringLiteral("【CSV出力】"), QStringLiteral("　　・出力される文字形式はUTF-8です。"),
                                        QStringLiteral("【CSV入力】"),
                                        QStringLiteral("　　・同一の図書番号があると、上書きされます。"),
                                        QStringLiteral(" 　・不正なデータがあると、正常に入力できません。"), QString(),
                                        QStringLiteral("【他のデータを取り込むときの注意点】"),
                                        QStringLiteral("　　・数冊程度の図書登録を行なって”CSV出力”をします。"),
                                        QStringLiteral("　　・出力した項目名の順番に合わせて入力したいデータを編集します。"),
                                        QStringLiteral("　　・CSV形式(UTF8)で保存して、”CSV入力”をしてください。"),
                                        QStringLiteral("　　・ISBNは数値型に変更して保存してください。")}
                                .join(u'\n'));
    csvLayout->addWidget(m_csvNote);
    layout->addWidget(csv);

    auto* merge = new QGroupBox(QStringLiteral("すくすく図書館のデータ併合"), this);
    auto* mergeLayout = new QVBoxLayout(merge);
    mergeLayout->addWidget(new QLabel(QStringLiteral("必ずバックアップを行ってから実行してください。"), merge));
    m_addOnly = new QRadioButton(QStringLiteral("追加のみ"), merge);
    m_updateAndAdd = new QRadioButton(QStringLiteral("更新及び追加"), merge);
    m_addOnly->setChecked(true);
    mergeLayout->addWidget(m_addOnly);
    mergeLayout->addWidget(m_updateAndAdd);
    auto* mergeButton = new QPushButton(QStringLiteral("図書ﾃﾞｰﾀの併合"), merge);
    connect(mergeButton, &QPushButton::clicked, this, &BookExchange::MergeClick);
    mergeLayout->addWidget(mergeButton);
    layout->addWidget(merge);
    layout->addWidget(new QLabel(QStringLiteral("入力するときは必ずバックアップを行ってから実行してください。"), this));

    m_isbnConvert = new QPushButton(QStringLiteral("ISBNコード変換"), this);
    m_textClean = new QPushButton(QStringLiteral("テキスト清書"), this);
    connect(m_isbnConvert, &QPushButton::clicked, this, &BookExchange::IsbnConvertClick);
    connect(m_textClean, &QPushButton::clicked, this, &BookExchange::TextCleanClick);
    for (QPushButton* b : {m_isbnConvert, m_textClean}) {
        b->setVisible(false);
        layout->addWidget(b);
    }
    // Two empty spots reveal the repair buttons on a double click.
    m_isbnSpot = new QLabel(this);
    m_textSpot = new QLabel(this);
    for (QLabel* spot : {m_isbnSpot, m_textSpot}) {
        spot->setMinimumSize(40, 16);
        spot->installEventFilter(this);
        layout->addWidget(spot);
    }
    layout->addStretch();
}

bool BookExchange::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_isbnSpot) revealIsbnConvert();
        else if (watched == m_textSpot) revealTextClean();
    }
    return QWidget::eventFilter(watched, event);
}

void BookExchange::revealIsbnConvert() { m_isbnConvert->setVisible(true); }
void BookExchange::revealTextClean() { m_textClean->setVisible(true); }

void BookExchange::reopenBook(bool last)
{
    TDataSet& book = *m_dm.BOOK;
    book.Close();
    book.Open();
    if (last) book.Last();
    emit booksChanged();
}

// ---- CSV out and in ---------------------------------------------------------------

void BookExchange::CsvOutClick()
{
    TSetRenge0* range = TSetRenge0::shared();
    if (range) {
        range->setWindowTitle(QStringLiteral("図書コード"));
        range->prompt()->setText(QStringLiteral("図書コードを指定してください。"));
    }
    if (range && Dialogs::exec(range) != QDialog::Rejected) {
        bool okFrom = false, okTo = false;
        const qlonglong from = m_dm.RangeFromText.toLongLong(&okFrom);
        const qlonglong to = m_dm.RangeToText.toLongLong(&okTo);
        if (!okFrom || !okTo) {
            Dialogs::error(QStringLiteral("入力したデータは数値ではありません。"));
        } else if (const QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("Book.CSV"),
                                                              QStringLiteral("*.CSV (*.CSV)"));
                   !file.isEmpty()) {
            auto query = TDataSet::query(m_dm.mainConnection(),
                                         QStringLiteral("Select %1 From BOOK\r\n  Where BOOK_ID>=:PM1 and BOOK_ID<=:PM2\r\n"
                                                        "  Order By Book_ID")
                                             .arg(columnNames().join(QStringLiteral(", "))));
            for (const auto& [name, label] : kColumns) query->defineField(QLatin1String(name), QString::fromUtf8(label));
            query->setParam(QStringLiteral(":PM1"), from);
            query->setParam(QStringLiteral(":PM2"), to);
            try {
                query->Open();
                if (MySQLite::QueryToCSV(*query, file)) Dialogs::showMessage(kDone);
            } catch (const Sql::Error& e) {
                Dialogs::error(e.message());
            }
        }
    }
    emit booksChanged();
}

void BookExchange::CsvInClick()
{
    // BOOK is read again however the reading ends, a cancelled one included.
    if (!editWritten()) return;
    m_dm.BOOK->Close();
    // The book list comes back also when the reading fails.
    const ScopeGuard reopen([this] { reopenBook(true); });
    const QString file = Dialogs::openFileName(QStringLiteral("CSV入力"), QStringLiteral("Book.CSV"),
                                               QStringLiteral("*.CSV (*.CSV)"));
    if (file.isEmpty()) return;
    try {
        ReadBookCsv(file);
    } catch (const Sql::Error& e) {
        // One transaction: nothing of the file stayed.
        Dialogs::error(QStringLiteral("図書データを読み込めませんでした。データは変更していません。\r\n") + e.message());
        return;
    }
    Dialogs::showMessage(kDone);
}

namespace {

// Stores the lines of an exchange file, each an upsert by book number.
// A book found is replaced in place, so its other columns (sakujoF, count)
// keep their values; columns beyond the line's last are emptied. A book the
// line leaves exactly as it is (same type, same bytes in every column) is not
// written again: a file read back into the catalogue it came from rewrites no
// page. Equal values of another type (1 and 1.0) can only meet in a column
// without affinity, which also compares types.
//
// SQLite rewrites an index for every row whose update assigns one of its
// columns, equal or not. A line that changes no indexed column (the usual
// case: a remark, a price) is therefore stored by an upsert that assigns
// only the other columns; one that changes an indexed column, by the upsert
// that assigns all, bound only then.
class BookStore {
public:
    using Bind = std::function<bool(Sql::Statement&, int column)>;

    BookStore(QSqlDatabase db, const QStringList& names) : m_columnCount(int(names.size()))
    {
        const QStringList indexed = indexedColumns(db);
        QStringList all, others, sameIndexed, changed, changedIndexed, marks;
        for (int c = 0; c < names.size(); ++c) {
            const QString& n = names[c];
            marks << QStringLiteral("?%1").arg(c + 1);
            if (c == 0) continue;   // the book number, the conflict's target
            const bool loose = withoutAffinity(Sql::declaredType(db, QStringLiteral("Book"), n));
            const QString differs = differsTerm(n, QStringLiteral("excluded.") + n, loose);
            all << n + QStringLiteral("=excluded.") + n;
            changed << differs;
            if (indexed.contains(n, Qt::CaseInsensitive)) {
                m_indexed << c;
                sameIndexed << QStringLiteral("NOT (%1)").arg(differs);
                changedIndexed << differsTerm(n, QStringLiteral("?%1").arg(c + 1), loose);
            } else {
                others << n + QStringLiteral("=excluded.") + n;
            }
        }
        const QString insert = QStringLiteral("INSERT INTO Book (%1) VALUES (%2) ON CONFLICT(BOOK_ID) DO UPDATE SET ")
                                   .arg(names.join(u','), marks.join(u','));
        const QString anyChange = changed.join(QStringLiteral(" OR "));
        m_all = std::make_unique<Sql::Statement>(db, insert + all.join(u',') + QStringLiteral(" WHERE ") + anyChange);
        if (others.isEmpty()) return;   // every column indexed: nothing to spare
        const QString sameKeys = sameIndexed.isEmpty() ? QStringLiteral("1") : sameIndexed.join(QStringLiteral(" AND "));
        m_others = std::make_unique<Sql::Statement>(
            db, insert + others.join(u',') + QStringLiteral(" WHERE %1 AND (%2)").arg(sameKeys, anyChange));
        if (!m_indexed.isEmpty())
            m_keysChanged = std::make_unique<Sql::Statement>(
                db, QStringLiteral("SELECT 1 FROM Book WHERE BOOK_ID = ?1 AND (%1)")
                        .arg(changedIndexed.join(QStringLiteral(" OR "))));
        m_handle = Sql::handle(db);
    }

    // False when a value does not fit its column or the row is refused.
    bool store(const Bind& bind)
    {
        if (!m_others) return bindAll(*m_all, bind) && m_all->run();
        if (!bindAll(*m_others, bind) || !m_others->run()) return false;
        // Nothing written: the book is there and either the line leaves it as
        // it is, or it changes an indexed column.
        if (sqlite3_changes(m_handle) > 0 || !m_keysChanged) return true;
        m_keysChanged->reset();
        if (!bind(*m_keysChanged, 0)) return false;
        for (int c : std::as_const(m_indexed))
            if (!bind(*m_keysChanged, c)) return false;
        const bool keysChanged = m_keysChanged->step();
        m_keysChanged->reset();
        return !keysChanged || (bindAll(*m_all, bind) && m_all->run());
    }

private:
    static QString differsTerm(const QString& column, const QString& value, bool loose)
    {
        QString term = QStringLiteral("Book.%1 IS NOT %2 COLLATE BINARY").arg(column, value);
        if (loose) term += QStringLiteral(" OR typeof(Book.%1)<>typeof(%2)").arg(column, value);
        return term;
    }
    // The columns some index of Book holds; every column when an index is on
    // an expression, which could read any of them.
    static QStringList indexedColumns(QSqlDatabase db)
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT ii.name FROM pragma_index_list('Book') AS il, "
                                                   "pragma_index_info(il.name) AS ii"));
        while (q.next()) {
            if (q.value(0).isNull()) return columnNames();
            out << q.value(0).toString();
        }
        return out;
    }
    bool bindAll(Sql::Statement& st, const Bind& bind)
    {
        st.reset();
        for (int c = 0; c < m_columnCount; ++c)
            if (!bind(st, c)) return false;
        return true;
    }

    int m_columnCount;
    QList<int> m_indexed;   // line columns some index holds, the book number aside
    std::unique_ptr<Sql::Statement> m_all, m_others, m_keysChanged;
    sqlite3* m_handle = nullptr;
};

} // namespace

void BookExchange::ReadBookCsv(const QString& fileName)
{
    // A file gone since it was chosen is said to be gone, not read as empty.
    if (!QFileInfo(fileName).isFile())
        throw Sql::Error(QStringLiteral("ファイル %1 が見つかりません。").arg(QDir::toNativeSeparators(fileName)));
    QByteArray bytes;
    QString unreadable;
    if (!Files::readWhole(fileName, bytes, &unreadable)) throw Sql::Error(unreadable);
    const QString text = Text::decode(bytes);
    bytes = QByteArray();
    // The lines are read one at a time from the text, never held as lists:
    // the bar follows the characters read.
    MySQLite::CsvReader reader(text);
    m_progress->setMaximum(int(qMin<qsizetype>(text.size(), INT_MAX)));
    QSqlDatabase db = m_dm.mainDb();
    const QVector<int> width = widths(db);
    QVector<ValueKind> kinds;
    for (int c = 0; c < kColumnCount; ++c) kinds << kindOf(c);
    BookStore store(db, columnNames());
    Sql::LargeWriteCache cache(db);   // a whole catalogue rewritten without spilling pages mid-way
    // One transaction for the whole file: a reading cut off half way (a
    // failure, a workstation switched off) leaves the catalogue as it was,
    // never with the first batches of a file in it.
    Sql::Transaction tx(db);
    QList<QStringView> values;
    Text::ShortList refused;   // the lines not stored, by their book number
    reader.next(values);   // the heading line
    for (int line = 1;; ++line) {
        const qsizetype start = reader.position();
        if (!reader.next(values)) break;
        if (values.isEmpty() || (values.size() == 1 && values.front().isEmpty())) continue;
        // Each value is bound straight from the line's text.
        const auto bind = [&](Sql::Statement& st, int c) {
            const QStringView text = c < values.size() ? values[c] : QStringView();
            if (c == 0 && !isBookNumber(text)) return false;
            if (c != 28) {
                if (text.contains(u'\r') || text.contains(u'\n'))
                    return bindBookValue(st, c, kinds[c], withCrLf(text), width[c]);
                return bindBookValue(st, c, kinds[c], text, width[c]);
            }
            QString isbn = text.toString();
            isbn.remove(u'-');
            if (isbn.size() == 10 && !isbn.contains(QStringLiteral("978"))) isbn = Isbn::calcIsbn13(isbn);
            return bindBookValue(st, c, kinds[c], isbn, width[c]);
        };
        // A line with bytes the file's encoding cannot read is not stored
        // mangled. Such a character can only stand in a value, so the
        // record's text is searched once.
        // A quoted value that never closes has taken the rest of its line.
        const bool readable = !reader.unclosed()
                              && !QStringView(text).sliced(start, reader.position() - start).contains(Text::kUnreadable);
        if (!readable || !store.store(bind)) {
            const QString number = values.isEmpty() ? QString() : values.front().toString();
            refused.add(QStringLiteral("読み込みエラー 【図書番号】 ") + number);
        }
        if ((line + 1) % 200 == 0) {
            m_progress->setValue(int(qMin<qsizetype>(reader.position(), INT_MAX)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    tx.commit();
    m_progress->setValue(m_progress->maximum());
    if (!refused.isEmpty()) Dialogs::showMessage(refused.text());
}

// ---- merge ------------------------------------------------------------------------

void BookExchange::MergeClick()
{
    if (!editWritten()) return;
    const QString file = Dialogs::openFileName(QStringLiteral("図書ﾃﾞｰﾀの併合"), QString(),
                                               QStringLiteral("Quirabook.db3 (*.db3)"));
    if (file.isEmpty()) return;
    // The library itself, under whatever name: reading it on the spare
    // connection while writing it on the main one would hold every
    // workstation off the file until the merge ended. Refused before
    // anything is opened or closed.
    if (Files::sameFile(file, m_dm.mainDb().databaseName())) {
        Dialogs::error(QStringLiteral("選んだファイルは、いま使っている図書データ（QuiraData.db3）そのものです。\r\n"
                                      "併合するのは、別に入力した図書データのファイルです。"));
        return;
    }
    m_dm.BOOK->Close();
    m_dm.closeConn1();
    bool merged = false;
    QString why;
    Text::ShortList leftOut(kListedBooks);   // the books not taken, told once the merge has ended
    {
        // The book list comes back also when the merge fails.
        const ScopeGuard reopen([this] { reopenBook(true); });
        if (m_dm.openConn1(file)) {
            auto source = TDataSet::table(m_dm.conn1Connection(), QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
            auto target = TDataSet::table(m_dm.mainConnection(), QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
            MySQLite::MergeOptions options;
            options.refuseKey = [](const QVariant& key) {
                return isMergedBookNumber(key) ? QString() : QStringLiteral("登録番号として使用できません。");
            };
            options.caption = &labelOf;
            options.leftOut = [&leftOut](const QString& key, const QString& reason) {
                leftOut.add(QStringLiteral("【図書番号】 %1　%2").arg(key, reason));
            };
            // The merge runs in one transaction of the main database: on a
            // failure nothing of it stays.
            merged = m_addOnly->isChecked() ? MySQLite::MergeNewRows(*source, *target, &why, options)
                                            : MySQLite::MergeRows(*source, *target, &why, options);
        }
    }
    // A file that is no data file of this program, or a merge that was
    // rolled back, is said so rather than ending in silence.
    if (merged) {
        if (!leftOut.isEmpty())
            Dialogs::showMessage(QStringLiteral("次の図書は併合できませんでした。\r\n\r\n") + leftOut.text());
        Dialogs::showMessage(kDone);
    } else
        Dialogs::error(QStringLiteral("図書データの併合が出来ませんでした。") +
                       (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why));
}

// ---- repairs ----------------------------------------------------------------------

void BookExchange::IsbnConvertClick()
{
    if (Dialogs::ask3(QStringLiteral("この処理は、旧ISBNコードを新ISBNコードに変換します。"), Dialogs::Icon::Warning) !=
        Dialogs::Answer::Yes)
        return;
    if (!editWritten()) return;
    Sql::exec(m_dm.mainDb(), QStringLiteral("UPDATE Book SET ISBN='978' || ISBN WHERE length(ISBN)=9 "
                                            "AND substr(ISBN,1,3)<>'978' AND substr(ISBN,1,4)<>'9.78'"));
    reopenBook(false);
}

void BookExchange::TextCleanClick()
{
    if (!Dialogs::askYesCancel(QStringLiteral("バックアップを取ってから行ってください。実行してもいいですか？"))) return;
    if (!editWritten()) return;
    const QStringList columns{QStringLiteral("syomei1"), QStringLiteral("syomei2"), QStringLiteral("syomei3"),
                              QStringLiteral("cyosya1"), QStringLiteral("cyosya2"), QStringLiteral("cyosya3"),
                              QStringLiteral("cyosya4")};
    QSqlDatabase db = m_dm.mainDb();
    Sql::Transaction tx(db);
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT BOOK_ID, %1 FROM Book ORDER BY BOOK_ID").arg(columns.join(u',')));
    QList<std::pair<qint64, QVariantList>> changes;
    while (q.next()) {
        QVariantList values;
        bool changed = false;
        for (int i = 0; i < columns.size(); ++i) {
            QString v = q.value(i + 1).toString();
            if (!v.isEmpty() && v.back().isHighSurrogate()) {
                v.chop(1);
                changed = true;
            }
            values << (q.value(i + 1).isNull() ? QVariant() : QVariant(v));
        }
        if (changed) changes.push_back({q.value(0).toLongLong(), values});
    }
    q = QSqlQuery();
    QStringList sets;
    for (const QString& c : columns) sets << c + QStringLiteral("=?");
    // A book its update does not fit is left as it was; any other failure
    // ends the repair with nothing of it stored.
    for (auto& [id, values] : changes) {
        values << id;
        Sql::storeRow(db, [&] { Sql::exec(db, QStringLiteral("UPDATE Book SET %1 WHERE BOOK_ID=?").arg(sets.join(u',')), values); });
    }
    tx.commit();
    reopenBook(false);
    Dialogs::showMessage(QStringLiteral("処理は完了しました。"));
}
