/*
 * Runs HTTP GET, POST and file downloads through libcurl with a byte limit, connect, stall and
 * total time-outs, a per-thread stop check and redirects followed by hand. get and post go through
 * perform, downloadFile through its own path; both call prepare to set up a Transfer, limitTo to
 * route the body through a Sink, and run to perform the request and follow redirects. Default
 * options live behind a mutex. StopCheck objects stack per thread, and curl's progress callback
 * asks the innermost one whether to stop.
 */
#include "platform/Net.h"

#include "platform/Files.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace Net {
namespace {

// Guards g_options, which defaultOptions and setDefaultOptions read and write from any thread.
QMutex g_optionsMutex;
Options g_options;
// The innermost StopCheck of this thread; each one restores the one before it on destruction, so
// they must end in reverse order of creation.
thread_local const StopCheck* t_stopCheck = nullptr;

void initCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run before the first easy handle; call_once runs it once even when
    // first requests start on several threads.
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
    // Read back in receive to learn the current hop's status; perform sets body, downloadFile sets
    // file, and receive writes to file whenever body is null.
    CURL* curl = nullptr;
    QByteArray* body = nullptr;
    QSaveFile* file = nullptr;
    qint64 limit = 0;
    qint64 received = 0;
    bool tooLarge = false;
};

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The body of a redirect is dropped, but counts against the limit.
size_t receive(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const qint64 n = qint64(size * count);
    // With limit 1024, received 1000 and a 100-byte chunk, the chunk is refused and curl ends with
    // a write error; callers test tooLarge first so the size message wins.
    if (sink->received + n > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    sink->received += n;
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (isRedirect(status)) return size * count;
    if (sink->body) sink->body->append(data, qsizetype(n));
    else if (sink->file->write(data, n) != n) return 0;
    return size * count;
}

void limitTo(CURL* c, Sink& sink)
{
    sink.curl = c;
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
    // Lines without a colon after at least one character, such as the blank line ending a block,
    // are skipped.
    if (line.startsWith("HTTP/")) {
        headers->clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

int askStopCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    try {
        // A nonzero answer makes curl end with CURLE_ABORTED_BY_CALLBACK, which Outcome::cancelled
        // recognises.
        return t_stopCheck && t_stopCheck->stopRequested() ? 1 : 0;
    } catch (...) {
        return 1;   // nothing may unwind through curl
    }
}

struct Transfer {
    std::unique_ptr<CURL, CurlDeleter> curl;
    std::unique_ptr<curl_slist, ListDeleter> list;
    QByteArray url;
    // Zeroed so failureText can tell that curl wrote no detail.
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

bool prepare(Transfer& t, const QString& url, const Headers& headers, const Options& options)
{
    initCurlOnce();
    t.curl.reset(curl_easy_init());
    // Callers report this as "curl_easy_init failed".
    if (!t.curl) return false;
    CURL* c = t.curl.get();
    t.url = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, t.url.constData());
    // Redirects are followed here, one at a time, each checked first.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Limits the first URL; later hops are checked by redirectAllowed instead.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A connection on which nothing arrives for a while is given up before
    // the total limit; a trickle is bounded by the total limit.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Milliseconds become whole seconds with a floor of one: 30000 gives 30, 500 gives 1. Under
    // one byte a second for that long ends the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(options.stallTimeoutMs / 1000 > 0 ? options.stallTimeoutMs / 1000 : 1));
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, askStopCheck);
    // The progress callback is switched on only if a StopCheck exists on this thread when the
    // request is prepared; one created later is never asked.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, t_stopCheck ? 0L : 1L);
    // An empty string asks for every encoding curl supports and has curl decode the body.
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
    // curl's own detail is preferred over the generic text for the code.
    return QString::fromUtf8(buffer[0] ? buffer : curl_easy_strerror(code));
}

QString origin(const QUrl& url) { return url.scheme() + QStringLiteral("://") + url.host(); }

// What came of a request after its redirects.
struct Outcome {
    CURLcode code = CURLE_OK;
    long status = 0;
    QString error;   // a refused redirect or a time-out over all hops
    bool cancelled() const { return code == CURLE_ABORTED_BY_CALLBACK; }
};

// Runs the prepared request and follows its redirects while they are safe:
// to http or https only, never from https to http, at most ten. The total
// time limit covers every hop.
Outcome run(Transfer& t, const Options& options, bool post)
{
    CURL* c = t.curl.get();
    Outcome out;
    QElapsedTimer clock;
    clock.start();
    QUrl current(QString::fromUtf8(t.url));
    // The time left is measured afresh each hop: with a total of 10000 ms and a first hop taking
    // 4000, the second gets 6000.
    for (int hop = 0;; ++hop) {
        const qint64 left = options.totalTimeoutMs - clock.elapsed();
        if (left <= 0) {
            out.code = CURLE_OPERATION_TIMEDOUT;
            return out;
        }
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(left));
        out.code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
        // A redirect that is not to be followed is returned with its status, its body already
        // dropped by receive.
        if (out.code != CURLE_OK || !isRedirect(out.status) || !options.followRedirects) return out;
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (!location) return out;
        const QUrl next(QString::fromUtf8(location));
        // hop counts redirects already followed, so ten are followed and an eleventh is refused.
        if (!redirectAllowed(current, next) || hop >= 10) {
            out.error = redirectRefusedText(origin(next));
            return out;
        }
        // As browsers do: 303, and 301 or 302 after a post, continue as a GET.
        if (post && (out.status == 303 || out.status == 301 || out.status == 302)) {
            // 307 and 308 keep the post and its body on the next hop.
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            post = false;
        }
        // location belongs to curl and is replaced by the next perform, so its bytes are copied
        // first.
        t.url = QByteArray(location);
        curl_easy_setopt(c, CURLOPT_URL, t.url.constData());
        current = next;
    }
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
    const Outcome out = run(t, options, body != nullptr);
    r.status = out.status;
    r.cancelled = out.cancelled();
    // Order of precedence: too large, cancelled, refused redirect or overall time-out, then curl's
    // failure. An HTTP error status is not an error here; callers read status.
    if (sink.tooLarge || out.code == CURLE_FILESIZE_EXCEEDED) r.error = tooLargeText(sink.limit);
    else if (r.cancelled) r.error = cancelledText();
    else if (!out.error.isEmpty()) r.error = out.error;
    else if (out.code != CURLE_OK) r.error = failureText(out.code, t.errorBuffer);
    // A partial body is never returned with an error.
    if (!r.error.isEmpty()) r.body.clear();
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
    // The first header with a matching name, compared without case; empty if none.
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

bool redirectAllowed(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    // https to anything and http to http pass; https to http and any other scheme are refused.
    if (scheme == u"https") return true;
    return scheme == u"http" && from.scheme().toLower() != u"https";
}

QString cancelledText() { return QStringLiteral("接続を中止しました。"); }

QString redirectRefusedText(const QString& target)
{
    return QStringLiteral("安全でない転送先（%1）へ案内されたため、接続を中止しました。").arg(target);
}

StopCheck::StopCheck(std::function<bool()> stopRequested)
    : m_stopRequested(std::move(stopRequested)), m_outer(t_stopCheck)
{
    // Pushes this check; the previous one is kept in m_outer.
    t_stopCheck = this;
}

StopCheck::~StopCheck() { t_stopCheck = m_outer; }

const StopCheck* StopCheck::current() { return t_stopCheck; }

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
        // QSaveFile writes aside, so cancelWriting leaves an existing target untouched.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
        Transfer t;
        if (!prepare(t, url, {}, options)) return fail(QStringLiteral("curl_easy_init failed"));
        CURL* c = t.curl.get();
        Sink sink;
        sink.file = &file;
        sink.limit = options.maxDownloadBytes;
        limitTo(c, sink);
        const Outcome out = run(t, options, false);
        const CURLcode code = out.code;
        const long status = out.status;
        // Unlike perform, any status outside 200–299 fails the download.
        if (sink.tooLarge || code != CURLE_OK || !out.error.isEmpty() || status < 200 || status >= 300) {
            file.cancelWriting();
            if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return fail(tooLargeText(sink.limit));
            if (out.cancelled()) return fail(cancelledText());
            if (!out.error.isEmpty()) return fail(out.error);
            if (code != CURLE_OK) return fail(failureText(code, t.errorBuffer));
            // A 404 answer gives "HTTP 404".
            return fail(QStringLiteral("HTTP %1").arg(status));
        }
        return Files::commit(file) || fail(file.errorString());
    } catch (...) {
        return fail(QStringLiteral("download failed"));
    }
}

} // namespace Net
