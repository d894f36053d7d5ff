#include "platform/Net.h"

#include "platform/Files.h"

#include <QMutex>
#include <QSaveFile>
#include <curl/curl.h>
#include <mutex>

namespace Net {
namespace {

QMutex g_optionsMutex;
Options g_options;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Where the body goes, and how much of it may come. Returning less than was
// given makes curl stop the transfer.
struct Sink {
    QByteArray* body = nullptr;
    QSaveFile* file = nullptr;
    qint64 limit = 0;
    qint64 received = 0;
    bool tooLarge = false;
};

size_t receive(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const qint64 n = qint64(size * count);
    if (sink->received + n > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    sink->received += n;
    if (sink->body) sink->body->append(data, qsizetype(n));
    else if (sink->file->write(data, n) != n) return 0;
    return size * count;
}

void limitTo(CURL* c, Sink& sink)
{
    // A declared length over the limit is refused before any byte arrives.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.limit));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
}

// Keeps the headers of the last answer only: a redirect starts a new block.
size_t collectHeader(char* data, size_t size, size_t count, void* user)
{
    auto* headers = static_cast<Headers*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        headers->clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

struct Transfer {
    std::unique_ptr<CURL, CurlDeleter> curl;
    std::unique_ptr<curl_slist, ListDeleter> list;
    QByteArray url;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

bool prepare(Transfer& t, const QString& url, const Headers& headers, const Options& options)
{
    initCurlOnce();
    t.curl.reset(curl_easy_init());
    if (!t.curl) return false;
    CURL* c = t.curl.get();
    t.url = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_slist* list = nullptr;
    // Without this curl waits for "100 Continue" before sending a larger body.
    list = curl_slist_append(list, "Expect:");
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).constData());
    t.list.reset(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    return true;
}

QString failureText(CURLcode code, const char* buffer)
{
    return QString::fromUtf8(buffer[0] ? buffer : curl_easy_strerror(code));
}

Response perform(const QString& url, const Headers& headers, const Options& options,
                 const QByteArray* body, const QByteArray& contentType)
{
    Response r;
    Transfer t;
    Headers all = headers;
    if (body) all.append({QByteArrayLiteral("Content-Type"), contentType});
    if (!prepare(t, url, all, options)) {
        r.error = QStringLiteral("curl_easy_init failed");
        return r;
    }
    CURL* c = t.curl.get();
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
    }
    Sink sink;
    sink.body = &r.body;
    sink.limit = options.maxAnswerBytes;
    limitTo(c, sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.error = tooLargeText(sink.limit);
        r.body.clear();
    } else if (code != CURLE_OK) {
        r.error = failureText(code, t.errorBuffer);
    }
    return r;
}

} // namespace

Options defaultOptions()
{
    QMutexLocker lock(&g_optionsMutex);
    return g_options;
}

void setDefaultOptions(const Options& options)
{
    QMutexLocker lock(&g_optionsMutex);
    g_options = options;
}

QByteArray Response::header(const QByteArray& name) const
{
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

Response get(const QString& url, const Headers& headers, const Options& options)
{
    return perform(url, headers, options, nullptr, {});
}

Response post(const QString& url, const QByteArray& body, const QByteArray& contentType, const Headers& headers,
              const Options& options)
{
    return perform(url, headers, options, &body, contentType);
}

QString tooLargeText(qint64 limit)
{
    return QStringLiteral("受信データが上限（%1 KB）を超えたため、受信を中止しました。").arg(limit / 1024);
}

bool downloadFile(const QString& url, const QString& fileName, const Options& options)
{
    return downloadFile(url, fileName, nullptr, options);
}

bool downloadFile(const QString& url, const QString& fileName, QString* error, const Options& options)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    try {
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
        Transfer t;
        if (!prepare(t, url, {}, options)) return fail(QStringLiteral("curl_easy_init failed"));
        CURL* c = t.curl.get();
        Sink sink;
        sink.file = &file;
        sink.limit = options.maxDownloadBytes;
        limitTo(c, sink);
        const CURLcode code = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED || code != CURLE_OK || status < 200 || status >= 300) {
            file.cancelWriting();
            if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return fail(tooLargeText(sink.limit));
            if (code != CURLE_OK) return fail(failureText(code, t.errorBuffer));
            return fail(QStringLiteral("HTTP %1").arg(status));
        }
        return Files::commit(file) || fail(file.errorString());
    } catch (...) {
        return fail(QStringLiteral("download failed"));
    }
}

} // namespace Net
