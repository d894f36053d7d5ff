#pragma once
// Blocking HTTP over libcurl: downloads into a file and GET/POST requests for
// the online look-ups. The user interface waits, as the windows expect.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

namespace Net {

struct Options {
    int connectTimeoutMs = 10000;
    // The whole request, redirects included: a stalled service holds the
    // waiting window no longer than this.
    int totalTimeoutMs = 20000;
    // A connection over which nothing arrives this long is given up.
    int stallTimeoutMs = 15000;
    // Redirects are followed to http and https only, never from https down
    // to http. A request whose body carries an account follows none: its
    // body must reach no host but the one it was addressed to.
    bool followRedirects = true;
    // Outside answers are bounded: an answer held in memory stops at
    // maxAnswerBytes, a download into a file at maxDownloadBytes (after
    // decompression), and the call fails saying so.
    qint64 maxAnswerBytes = 16LL * 1024 * 1024;
    qint64 maxDownloadBytes = 256LL * 1024 * 1024;
};
// Time-outs used when a call passes none.
Options defaultOptions();
void setDefaultOptions(const Options& options);

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Response {
    long status = 0;         // HTTP status of the last answer (after redirects); 0 when none came
    Headers headers;         // of the last answer, in the order sent
    QByteArray body;
    QString error;           // transport failure (refused, time-out, too large, ...), empty otherwise
    bool cancelled = false;  // a StopCheck of the thread stopped it
    bool ok() const { return error.isEmpty() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;   // case-insensitive; first match
};

// GET the URL with extra request headers (e.g. Accept, User-Agent).
Response get(const QString& url, const Headers& headers = {}, const Options& options = defaultOptions());
// POST a body already encoded by the caller, sent with the given content type.
Response post(const QString& url, const QByteArray& body, const QByteArray& contentType,
              const Headers& headers = {}, const Options& options = defaultOptions());

// Downloads the URL into the file; true only for a 2xx answer. The file is
// written beside the target and replaces it only on success, so a failed
// download leaves an existing file as it was. Never throws.
bool downloadFile(const QString& url, const QString& fileName, const Options& options = defaultOptions());
// As above; on failure *error says what happened.
bool downloadFile(const QString& url, const QString& fileName, QString* error,
                  const Options& options = defaultOptions());

// The text of an answer stopped at its size limit.
QString tooLargeText(qint64 limit);
// The text of a request stopped by the user.
QString cancelledText();
// Whether a redirect from one address to another may be followed: to http
// or https only, never from https down to http.
bool redirectAllowed(const QUrl& from, const QUrl& to);
// The text of a redirect refused: the target named by scheme and host.
QString redirectRefusedText(const QString& target);

// While one lives, every request made on its thread asks it now and then (at
// least once a second, also while nothing arrives) whether to stop; true
// stops the request, which fails with cancelledText(). The check may let
// the windows paint and take the click of a cancel button.
class StopCheck {
public:
    explicit StopCheck(std::function<bool()> stopRequested);
    ~StopCheck();
    Q_DISABLE_COPY(StopCheck)

    bool stopRequested() const { return m_stopRequested(); }
    static const StopCheck* current();

private:
    std::function<bool()> m_stopRequested;
    const StopCheck* m_outer;
};

} // namespace Net
