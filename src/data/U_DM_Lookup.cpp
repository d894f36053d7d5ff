// The data module's bibliographic look-ups: download or post, read the answer
// into LookupRecord with the parser of its source, write it into the book row.
#include "data/U_DM.h"

#include "data/InstallSettings.h"
#include "data/Isbn.h"
#include "data/MarcLookup.h"
#include "data/NdlLookup.h"
#include "data/OrderedJson.h"
#include "data/RakutenLookup.h"
#include "platform/Dialogs.h"
#include "platform/Net.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// The text of a downloaded answer file; nullopt when it holds bytes that are
// no UTF-8 (stored, they would become replacement characters in the book).
std::optional<QString> readAnswer(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = f.readAll();
    if (!isUtf8(bytes)) return std::nullopt;
    return QString::fromUtf8(bytes);
}

void unreadable(const QString& service)
{
    Dialogs::showMessage(service + QStringLiteral("の回答を読み取れませんので処理を中断します。"));
}

const QString kNdl = QStringLiteral("国会図書館");

enum class Fetched { Yes, Failed, Stopped };

// Downloads a look-up answer into its file. The answer is read into memory
// afterwards, so it is held to the limit of an answer, not of a program
// download; one stopped there adds the reason, on a line of its own, to
// *note for the failure message. A download the user stopped is Stopped:
// the look-up then ends without a message.
Fetched fetchAnswer(const QString& url, const QString& file, QString* note = nullptr)
{
    Net::Options options = Net::defaultOptions();
    options.maxDownloadBytes = options.maxAnswerBytes;
    QString why;
    bool fetched = false;
    {
        const WaitCursor wait;
        fetched = Net::downloadFile(url, file, &why, options);
    }
    if (fetched) return Fetched::Yes;
    if (why == Net::cancelledText()) return Fetched::Stopped;
    if (note && why == Net::tooLargeText(options.maxDownloadBytes)) *note = QStringLiteral("\r\n") + why;
    return Fetched::Failed;
}

QString inCurrentFolder(const QString& name) { return QDir::current().absoluteFilePath(name); }

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/')) url.chop(1);
    return url;
}

} // namespace

QString TDM::ndlBaseUrl() const
{
    return withoutTrailingSlash(InstallSettings(BaseFolder)
                                    .value(QStringLiteral("Lookup/NdlBaseUrl"), QStringLiteral("https://ndlsearch.ndl.go.jp"))
                                    .toString());
}

QString TDM::marcBaseUrl() const
{
    // The wholesaler's host comes with the subscription; without it the
    // service reports that it cannot be reached.
    return withoutTrailingSlash(InstallSettings(BaseFolder).value(QStringLiteral("Lookup/MarcBaseUrl")).toString());
}

QString TDM::rakutenBaseUrl() const
{
    return withoutTrailingSlash(InstallSettings(BaseFolder)
                                    .value(QStringLiteral("Lookup/RakutenBaseUrl"), QStringLiteral("https://app.rakuten.co.jp"))
                                    .toString());
}

QString TDM::rakutenApplicationId() const
{
    return InstallSettings(BaseFolder)
        .value(QStringLiteral("Lookup/RakutenApplicationId"), QStringLiteral("6482915037264810592"))
        .toString();
}

void TDM::SetBookData(const QString& TBL)
{
    if (TBL == QStringLiteral("Book"))
        BookData::write(*BOOK, BookData::Target::Book, LookupRecord, IsbnLength, ColorByLocation);
    else if (TBL == QStringLiteral("Book2"))
        BookData::write(*Book2, BookData::Target::Book2, LookupRecord, IsbnLength, ColorByLocation);
}

void TDM::NDLN(const QString& aISBN, const QString& atoken, const QString& TBL)
{
    Q_UNUSED(atoken);
    const bool silent = SilentLookup == 1;
    const QString base = ndlBaseUrl();
    LookupRecord.isbn = CalcISBN13(aISBN);
    const QString file = inCurrentFolder(QStringLiteral("$$NDLA"));
    QString note;
    if (const Fetched f = fetchAnswer(NdlLookup::isbnSearchUrl(base, LookupRecord.isbn), file, &note);
        f != Fetched::Yes) {
        if (f == Fetched::Failed && !silent)
            Dialogs::showMessage(QStringLiteral("A.国会図書館からの引当が出来ませんでした。") + note);
        return;
    }
    const std::optional<QString> answer = readAnswer(file);
    if (!answer) {
        if (!silent) unreadable(kNdl);
        return;
    }
    NDLNA(*answer);
    if (const QString id = NdlLookup::recordId(*answer, base); !id.isEmpty())
        if (!fetchNdlRecord(id, LookupRecord.isbn, TBL)) return;
    if (!LookupRecord.title.isEmpty() || !LookupRecord.series.isEmpty())
        SetBookData(TBL);
    else if (!silent)
        Dialogs::showMessage(QStringLiteral("国会図書館からの引当が出来ませんでした。"));
}

void TDM::NDLNA(const QString& Mstr) { NdlLookup::parseSearch(Mstr, LookupRecord); }

void TDM::NDLNB(const QString& akey, const QString& aISBN, const QString& TBL) { fetchNdlRecord(akey, aISBN, TBL); }

bool TDM::fetchNdlRecord(const QString& akey, const QString& aISBN, const QString& TBL)
{
    const QString file = inCurrentFolder(QStringLiteral("$$NDL2B"));
    if (const Fetched f = fetchAnswer(NdlLookup::recordUrl(ndlBaseUrl(), akey), file); f != Fetched::Yes)
        return f == Fetched::Failed;
    const std::optional<QString> answer = readAnswer(file);
    if (!answer) {
        if (SilentLookup != 1) unreadable(kNdl);
        return false;
    }
    NdlLookup::parseRecord(Text::commaToSpace(*answer), LookupRecord);
    if (LookupRecord.title.isEmpty()) {
        Dialogs::showMessage(QStringLiteral("図書の引当が出来ませんでした。"));
        return true;
    }
    LookupRecord.isbn = CalcISBN13(aISBN);
    SetBookData(TBL);
    return true;
}

void TDM::NDLN2(const QString& title, const QString& creator, const QString& publisher)
{
    const QString base = ndlBaseUrl();
    NDLTB->Close();
    QSqlDatabase hm = hmDb();
    Sql::runScript(hm, QStringLiteral("Drop Table if exists wk;\n"
                                      "Create Table wk (syomei Char(100), cyosya Char(100), publisher Char(100),"
                                      " URL Char(100), ISBN Char(100), token Char(100), publicDate, memo TEXT,"
                                      " ksno Char(20));"));
    const QString file = BaseFolder + QStringLiteral("$$NDL2");
    QString note;
    if (const Fetched f = fetchAnswer(NdlLookup::titleSearchUrl(base, title, creator, publisher), file, &note);
        f != Fetched::Yes) {
        if (f == Fetched::Failed && SilentLookup != 1)
            Dialogs::showMessage(QStringLiteral("国会図書館からの引当が出来ませんでした。") + note);
        return;
    }
    const std::optional<QString> answer = readAnswer(file);
    if (!answer) {
        if (SilentLookup != 1) unreadable(kNdl);
        return;
    }
    const QVector<NdlLookup::Hit> hits = NdlLookup::parseHits(*answer, base);
    Sql::Transaction t(hm);
    for (const NdlLookup::Hit& h : hits)
        Sql::exec(hm,
                  QStringLiteral("INSERT INTO wk (syomei, cyosya, publisher, URL, ISBN, memo) VALUES (?,?,?,?,?,?)"),
                  {h.title, h.author, h.publisher, h.id, h.isbn, h.memo});
    t.commit();
}

namespace {

void marcUnreachable(const QString& note)
{
    Dialogs::information(QStringLiteral(" ウエブサイトへの接続が出来ませんので処理を中断します。") + note);
}

// The compact text of a form post's answer; nullopt, after saying why, when
// the post failed, the answer is not JSON, or it holds bytes that are no
// UTF-8 (stored, they would become replacement characters in the book). The
// request body (it carries the account) is never part of any message.
std::optional<QString> postForJson(const LookupHttp& http, const QString& url, const MarcLookup::Fields& fields)
{
    const Net::Response r = [&] {
        const WaitCursor wait;
        return http.postForm(url, MarcLookup::encoded(fields));
    }();
    if (r.cancelled) return std::nullopt;   // the user stopped it
    if (r.ok() && !isUtf8(r.body)) {
        Dialogs::information(QStringLiteral("日書連マークの回答を読み取れませんので処理を中断します。"));
        return std::nullopt;
    }
    std::optional<QString> answer = r.ok() ? OrderedJson::compact(r.body) : std::nullopt;
    // An answer stopped at its size limit adds the reason.
    if (!answer)
        marcUnreachable(r.error == Net::tooLargeText(Net::defaultOptions().maxAnswerBytes) ? QStringLiteral("\r\n") + r.error
                                                                                          : QString());
    return answer;
}

} // namespace

void TDM::NewMarc(const QString& aISBN, const QString& TBL)
{
    const QString base = marcBaseUrl();
    LookupRecord.isbn = aISBN;
    // A 12-digit key (data of earlier revisions) gets its real check digit.
    if (LookupRecord.isbn.size() == 12) LookupRecord.isbn += Isbn::checkDigit(LookupRecord.isbn);
    IdHTTP1.forceEncodeParams = false;
    const std::optional<QString> search = postForJson(
        IdHTTP1, base + QStringLiteral("/search/"), MarcLookup::searchFields(MarcUserID, MarcPassword, LookupRecord.isbn));
    if (!search) return;
    const MarcLookup::SearchAnswer found = MarcLookup::parseSearch(*search);
    if (found.hasError) {
        Dialogs::showMessage(found.errorText);
        return;
    }
    IdHTTP1.forceEncodeParams = false;
    const std::optional<QString> record =
        postForJson(IdHTTP1, base + QStringLiteral("/book/"),
                    MarcLookup::recordFields(MarcUserID, MarcPassword, found.ksno, found.token));
    if (!record) return;
    MarcLookup::parseRecord(*record, LookupRecord);
    if (!LookupRecord.title.isEmpty())
        SetBookData(TBL);
    else
        Dialogs::showMessage(QStringLiteral("日書連マークからの引当は出来ませんでした。"));
}

void TDM::rakuten(const QString& aISBN, const QString& TBL)
{
    const bool silent = SilentLookup == 1;
    LookupRecord.isbn = CalcISBN13(aISBN);
    const QString file = inCurrentFolder(QStringLiteral("$$RAKU"));
    QString note;
    if (const Fetched f = fetchAnswer(
            RakutenLookup::searchUrl(rakutenBaseUrl(), LookupRecord.isbn, rakutenApplicationId()), file, &note);
        f != Fetched::Yes) {
        if (f == Fetched::Failed && !silent) Dialogs::showMessage(QStringLiteral("A.楽天からの引当が出来ませんでした。") + note);
        return;
    }
    const std::optional<QString> answer = readAnswer(file);
    if (!answer) {
        if (!silent) unreadable(QStringLiteral("楽天"));
        return;
    }
    RakutenLookup::parseAnswer(*answer, LookupRecord);
    if (!LookupRecord.title.isEmpty())
        SetBookData(TBL);
    else if (!silent)
        Dialogs::showMessage(QStringLiteral("B.楽天からの引当が出来ませんでした。"));
}
