#pragma once
// A local HTTP/1.1 server on 127.0.0.1 for tests of the online code. It runs
// in a thread of its own, so it answers while the code under test makes a
// blocking call on the test's thread. It records every request and serves
// the answers configured per path (404 for any other path).
//
//   FixtureHttpServer server;
//   server.serve("/api", 200, "application/json", R"({"a":1})");
//   Net::get(server.baseUrl() + "/api?isbn=1");
//   EXPECT_EQ(server.requests().at(0).query, "isbn=1");
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <map>

class FixtureHttpServer {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QString path;    // without the query, still percent-encoded
        QString query;   // after "?", still percent-encoded; empty when none
        Headers headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;   // case-insensitive
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
        Headers headers;   // extra headers, e.g. Location for a redirect
        // Sends the body again and again without a length until the client
        // hangs up: an answer that never ends.
        bool endless = false;
        // Sends the body one byte every dripMs milliseconds (endless: again
        // and again): a service that trickles.
        int dripMs = 0;
    };

    FixtureHttpServer();
    ~FixtureHttpServer();
    FixtureHttpServer(const FixtureHttpServer&) = delete;
    FixtureHttpServer& operator=(const FixtureHttpServer&) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const;   // "http://127.0.0.1:PORT"

    void serve(const QString& path, const Reply& reply);
    void serve(const QString& path, int status, const QByteArray& contentType, const QByteArray& body);

    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();

private:
    class Thread;
    friend class Thread;
    Reply replyFor(const Request& request);

    mutable QMutex m_mutex;
    std::map<QString, Reply> m_replies;
    QList<Request> m_requests;
    Thread* m_thread = nullptr;
    quint16 m_port = 0;
};
