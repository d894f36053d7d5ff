#pragma once
// Blocking HTTP over libcurl: downloads into a file and GET/POST requests for
// the online look-ups. The user interface waits, as the windows expect.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace Net {

struct Options {
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 60000;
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

} // namespace Net
