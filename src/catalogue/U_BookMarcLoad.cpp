/*
 * Reads a TAB-separated MARC text file into the Book table, one book per line. RunClick checks the
 * start number and the format, reads and splits the file, then runs readLines inside one
 * transaction while the BOOK data set is closed. readLines picks each line's book number, skips
 * numbers already in Book, and hands the rest to appendLine, which maps the line's fields to Book
 * columns and stores the row. The three master codes come from the file when it gives a number or
 * a known name; otherwise they come from the window's combo boxes, which FormActivate fills along
 * with the next free start number.
 */
#include "catalogue/U_BookMarcLoad.h"

#include "data/Isbn.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "platform/Text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The masters of the three default codes, in the order of the combo boxes.
struct Master {
    const char* table;
    const char* code;
    const char* name;
    const char* caption;
    const char* bookColumn;
    // This is a zero-based index into the split line, read through fields.value, so a line that is
    // too short gives an empty field.
    int field;   // the file's field holding the code or name
};
constexpr Master masters[3] = {
    {"HKN", "HKN_ID", "HKN", "保管場所", "HKN_ID", 17},
    {"ZAIGEN", "ZAIGEN_ID", "ZAIGEN", "財源", "ZAIGEN_ID", 19},
    {"UKEIRE", "UKEIRE_ID", "UKEIRE", "購入先", "UKEIRE_ID", 18},
};

QString L(const char* s) { return QString::fromUtf8(s); }

// Book numbers have at most nine digits (the book window and the barcode
// labels take no more).
constexpr qint64 kLargestBookNumber = 999'999'999;

// A numeric field: false when the text is no number at all. A number that
// no column can hold ("nan", "inf", "1e300") reads as NaN: the field counts
// as missing.
bool numberOf(const QString& field, double* value)
{
    bool ok = false;
    const double x = field.trimmed().toDouble(&ok);
    *value = ok && std::isfinite(x) && std::fabs(x) < 1e15 ? x : std::nan("");
    // The result only says whether the text parsed, so a usable parse and a NaN value can come
    // together; classify then keeps ndc 0, and appendLine stores a NULL price.
    return ok;
}

bool isInteger(const QString& s, qint64* value = nullptr)
{
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    if (ok && value) *value = v;
    return ok;
}

// yyyymmdd; a part that is no number counts as 2000, 1 or 1.
QDate registrationDate(const QString& field)
{
    // Any length other than eight, an empty field included, takes today. Parts that parse but make
    // no date, such as a month of 13, give an invalid QDate, and appendLine refuses that row.
    if (field.size() != 8) return Clock::today();
    bool ok = false;
    int y = field.left(4).toInt(&ok);
    if (!ok) y = 2000;
    int m = field.mid(4, 2).toInt(&ok);
    if (!ok) m = 1;
    int d = field.mid(6, 2).toInt(&ok);
    if (!ok) d = 1;
    return QDate(y, m, d);
}

struct Classification {
    double ndc = 0;
    qint64 colour = 0;
    QString remark;
    QString callHead;
};

Classification classify(const QString& field)
{
    Classification c;
    c.remark = field;
    double x = 0;
    const bool ok = numberOf(field, &x) && !std::isnan(x);
    // "E" and "Y" count only as whole fields and get fixed values: "E" gives NDC 910, colour 11,
    // remark "913" and call head "E"; "Y" gives 930, 12, "933" and "Y".
    if (field == QLatin1String("E") || field == QLatin1String("Y")) {
        const bool picture = field == QLatin1String("E");
        c.ndc = picture ? 910 : 930;
        c.colour = picture ? 11 : 12;
        c.remark = picture ? QStringLiteral("913") : QStringLiteral("933");
        c.callHead = field;
        return c;
    }
    // For example, "913.6" gives ndc trunc(91.36)*10 = 910, colour trunc(9.1) = 9, and call head
    // "913" from its first three characters. A field that is no number keeps ndc 0 and colour 0.
    if (ok) c.ndc = std::trunc(x / 10) * 10;
    c.colour = qint64(std::trunc(c.ndc / 100));
    qint64 head = 0;
    if (!isInteger(field.left(3), &head)) head = 0;
    // The head is zero-padded to three digits: "5" becomes "005", and a field that does not start
    // with a number becomes "000".
    c.callHead = QString::asprintf("%.3lld", head);
    return c;
}

QString isbnOf(const QString& field, int length)
{
    if (field.startsWith(u'・')) return {};
    // An ISBN is stored normalised, with its own check digit; a field that
    // gives none is kept as the file has it.
    const QString isbn = Isbn::stored(field, length);
    return isbn.isEmpty() ? field.left(length) : isbn;
}

} // namespace

TBookMarcLoad::TBookMarcLoad(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("BookMarcLoad"));
    auto* col = new QVBoxLayout(this);
    col->addWidget(new QLabel(QStringLiteral("MARCデータの読込み"), this));
    col->addWidget(new QLabel(QStringLiteral("この機能は今後、追加をしていきます。"), this));

    auto radioGroup = [this, col](const QString& title, const QStringList& items, int checked) {
        auto* box = new QGroupBox(title, this);
        auto* lay = new QVBoxLayout(box);
        auto* group = new QButtonGroup(this);
        Forms::addRadios(group, box, lay, items, checked);
        col->addWidget(box);
        return group;
    };
    m_formats = radioGroup(QStringLiteral("ＭＲＡＣの選択"), {QStringLiteral("日書連MARC"), QStringLiteral("OPL（大阪屋）")}, 0);
    // The file's own numbers are checked first, so the start-number row stays hidden until
    // automatic numbering is chosen.
    m_numbering = radioGroup(QStringLiteral("図書番号"),
                             {QStringLiteral("開始番号より自動連番"), QStringLiteral("蔵書番号の読込")}, 1);
    auto* startRow = new QHBoxLayout;
    auto* startLabel = new QLabel(QStringLiteral("開始番号"), this);
    m_start = new QLineEdit(this);
    startRow->addWidget(startLabel);
    startRow->addWidget(m_start);
    col->addLayout(startRow);
    auto showStart = [this, startLabel] {
        const bool automatic = m_numbering->checkedId() == 0;
        startLabel->setVisible(automatic);
        m_start->setVisible(automatic);
    };
    connect(m_numbering, &QButtonGroup::idClicked, this, showStart);
    showStart();

    auto* defaults = new QGroupBox(QStringLiteral("デフォルトの指定"), this);
    auto* grid = new QGridLayout(defaults);
    // Row i of the grid and m_defaults[i] follow masters[i], so fillDefault and masterCode can
    // address a master by the same index.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(L(masters[i].caption), defaults), i, 0);
        m_defaults[i] = new QComboBox(defaults);
        grid->addWidget(m_defaults[i], i, 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("司書ツールで、各項目の設定が無い場合のみ\n下記の設定が有効になります。"), defaults),
                    3, 0, 1, 2);
    col->addWidget(defaults);

    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("実　　行"), this);
    connect(run, &QPushButton::clicked, this, &TBookMarcLoad::RunClick);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(run);
    buttons->addWidget(close);
    col->addLayout(buttons);
}

QRadioButton* TBookMarcLoad::format(int index) const { return qobject_cast<QRadioButton*>(m_formats->button(index)); }
QRadioButton* TBookMarcLoad::numbering(int index) const
{
    return qobject_cast<QRadioButton*>(m_numbering->button(index));
}

void TBookMarcLoad::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormActivate runs only for events that Forms::opens accepts. It refreshes the start number
    // and the three defaults lists.
    if (Forms::opens(event)) FormActivate();
}

void TBookMarcLoad::FormActivate()
{
    const QVariant top = Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT MAX(BOOK_ID) FROM Book"));
    // MAX is NULL when Book is empty, which gives 1; otherwise the start is one past the largest
    // number, so 1200 gives 1201.
    m_start->setText(QString::number(top.isNull() ? 1 : top.toLongLong() + 1));
    for (int i = 0; i < 3; ++i) fillDefault(i);
}

// Lists code and name of a master, the first row chosen.
void TBookMarcLoad::fillDefault(int index)
{
    const Master& m = masters[index];
    QComboBox* box = m_defaults[index];
    box->clear();
    QSqlQuery q = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                               .arg(L(m.code), L(m.name), L(m.table)));
    while (q.next()) box->addItem(q.value(0).toString() + QStringLiteral("  ") + q.value(1).toString(), q.value(0));
    // An empty master leaves no item chosen, and masterCode's fallback then yields an invalid
    // QVariant.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// An integer field is stored as the code; otherwise the first master row of
// that name; otherwise the window's default.
QVariant TBookMarcLoad::masterCode(int index, const QString& field) const
{
    const Master& m = masters[index];
    // An integer field is used as the code as it stands; nothing checks that the master holds that
    // code.
    if (qint64 code = 0; isInteger(field, &code)) return code;
    if (!field.isEmpty()) {
        // When several rows share the name, ORDER BY with LIMIT 1 takes the lowest code.
        const QVariant code = Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1 LIMIT 1")
                                                            .arg(L(m.code), L(m.table), L(m.name)),
                                          {field});
        if (code.isValid() && !code.isNull()) return code;
    }
    return m_defaults[index]->currentData();
}

bool TBookMarcLoad::appendLine(qint64 number, const QStringList& fields)
{
    // fields.value returns an empty string past the end, so a line with fewer fields still maps,
    // and the missing columns are left empty.
    auto f = [&fields](int i) { return fields.value(i); };
    const QDate date = registrationDate(f(0));
    const QString price = f(21);
    double priceValue = 0;
    const bool priceOk = numberOf(price, &priceValue);
    // A date or price that cannot be stored as such fails the row, as do
    // bytes the file's encoding cannot read.
    if (!date.isValid() || (!price.isEmpty() && !priceOk) || Text::unreadable(fields.join(u'\t'))) return false;

    const Classification c = classify(f(9));
    // split always gives at least one piece, so last() is safe. Only the last piece is cut to 29
    // characters, and only the first four pieces are stored.
    QStringList authors = f(13).split(QStringLiteral("//"));
    authors.last() = authors.last().left(29);

    QStringList columns{QStringLiteral("BOOK_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei2"),
                        QStringLiteral("key1"), QStringLiteral("syomei3"), QStringLiteral("syomei1"),
                        QStringLiteral("NDC_ID"), QStringLiteral("yobi1_ID"), QStringLiteral("biko"),
                        QStringLiteral("seikyu"), QStringLiteral("ISBN"), QStringLiteral("key2"),
                        QStringLiteral("syuppansya"), QStringLiteral("syuppannen"), QStringLiteral("kakaku"),
                        QStringLiteral("ookisa"), QStringLiteral("pageSuu"), QStringLiteral("kenmei1")};
    // The values follow the columns one to one. The call number is the three-digit head, field 10
    // and field 11 joined by hyphens. An empty or NaN price is stored as NULL.
    QVariantList values{number, Sql::dateValue(date), f(3), ToHalfWidth(f(4)), f(5), f(6), c.ndc, c.colour, c.remark,
                        c.callHead + u'-' + f(10) + u'-' + f(11), isbnOf(f(12), m_dm.IsbnLength), ToHalfWidth(f(14)),
                        f(15), f(20), price.isEmpty() || std::isnan(priceValue) ? QVariant() : QVariant(priceValue), f(22), f(23),
                        f(28)};
    for (int i = 0; i < 4 && i < authors.size(); ++i) {
        columns << QStringLiteral("cyosya%1").arg(i + 1);
        values << authors[i];
    }
    for (int i = 0; i < 3; ++i) {
        columns << L(masters[i].bookColumn);
        values << masterCode(i, f(masters[i].field));
    }
    // A new book is on the shelf: every flag false, as the lists and counts expect.
    for (const char* flag : {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF"}) {
        columns << QLatin1String(flag);
        values << 0;
    }
    QStringList marks;
    // There is one placeholder per column, the added author, master and flag columns included, so
    // the placeholder count always matches the values.
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    // Only the book's own refusal is counted; a failure of the file itself
    // ends the loading.
    return Sql::storeRow(m_dm.mainDb(), [&] {
        Sql::exec(m_dm.mainDb(), QStringLiteral("INSERT INTO Book (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u',')),
                  values);
    });
}

void TBookMarcLoad::RunClick()
{
    m_counts = {};
    const bool automatic = m_numbering->checkedId() == 0;
    qint64 start = 0;
    if (automatic && !isInteger(m_start->text(), &start)) {
        Dialogs::warning(QStringLiteral("開始番号を数字で入力してください。"));
        return;
    }
    if (automatic && (start < 1 || start > kLargestBookNumber)) {
        Dialogs::warning(QStringLiteral("開始番号は1から%1までの数字で入力してください。").arg(kLargestBookNumber));
        return;
    }
    if (m_formats->checkedId() != 0) {
        // No layout of this format is known yet: nothing is read.
        Dialogs::information(QStringLiteral("OPL（大阪屋）のMARCデータの読込みは、今後追加します。"));
        return;
    }
    const QString fileName = Dialogs::openFileName(QStringLiteral("MARCデータの読込み"), QString(),
                                                   QStringLiteral("TXTファイル (*)"));
    if (fileName.isEmpty()) {
        // Cancelling the file choice closes the whole dialog, not just the file chooser.
        reject();
        return;
    }
    QByteArray bytes;
    QString unreadable;
    if (!Files::readWhole(fileName, bytes, &unreadable)) {
        Dialogs::error(unreadable);
        return;
    }
    QString text = Text::decode(bytes);
    bytes = QByteArray();
    // CRLF must be replaced before lone CR; the other order would turn each CRLF into two breaks
    // and leave an empty line between books.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // Only one trailing empty line is dropped. Empty lines inside the file stay and are read as
    // lines without fields.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();   // the final line break
    // Every line takes a number: the last one must still fit the width.
    if (automatic && start + lines.size() - 1 > kLargestBookNumber) {
        Dialogs::warning(QStringLiteral("開始番号からの連番が図書番号の桁数（9桁）を超えますので、読み込みを中止します。"));
        return;
    }

    // BOOK is closed for the load and reopened on both the failure path and the success path, so
    // afterwards it shows Book as the transaction left it.
    m_dm.BOOK->Close();
    // The whole file is one transaction: one write for all its books, and a
    // failure of the database leaves Book as it was.
    try {
        Sql::Transaction tx(m_dm.mainDb());
        readLines(lines, automatic, start);
        tx.commit();
    } catch (const Sql::Error& e) {
        m_dm.BOOK->Open();
        Dialogs::error(QStringLiteral("図書データを読み込めませんでした。データは変更していません。\r\n") + e.message());
        return;
    }
    m_dm.BOOK->Open();
    if (!m_refused.isEmpty())
        Dialogs::showMessage(QStringLiteral("登録番号が重複している等の原因で登録できません。\r\n")
                             + m_refused.text());
    Dialogs::showMessage(QStringLiteral("正常に入力できた図書数 %1 冊\n\r入力できなかった図書数 %2 冊\n\r"
                                        "既に存在しているのでスキップした図書数 %3 冊")
                             .arg(m_counts.entered)
                             .arg(m_counts.failed)
                             .arg(m_counts.skipped));
    Dialogs::showMessage(QStringLiteral("図書データの読み込みは完了しました。"));
    accept();
}

void TBookMarcLoad::readLines(const QStringList& lines, bool automatic, qint64 start)
{
    m_counts = {};
    m_refused = Text::ShortList();
    for (int i = 0; i < lines.size(); ++i) {
        QStringList fields;
        SplitTabLine(lines[i], fields);
        qint64 number = 0;
        // With automatic numbering, line i takes start + i whatever becomes of the line, so an
        // empty, skipped or refused line still uses up its number.
        if (automatic) number = start + i;
        else if (!isInteger(fields.value(2), &number)) number = 0;
        // A line without a positive number in field 2 is passed over and is not counted in any of
        // the three counts.
        if (number <= 0) continue;
        // A number already in Book counts as skipped, and the existing book is left as it is.
        if (!Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT 1 FROM Book WHERE BOOK_ID = ?"), {number}).isNull()) {
            ++m_counts.skipped;
            continue;
        }
        if (appendLine(number, fields)) {
            ++m_counts.entered;
        } else {
            // Each refusal is listed by its 1-based line number and its book number.
            m_refused.add(QStringLiteral("%1行目（図書番号 %2）").arg(i + 1).arg(number));
            ++m_counts.failed;
        }
    }
}
