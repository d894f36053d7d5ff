/*
 * Runs the server of FixtureHttpServer.h on its own QThread. The constructor blocks until that
 * thread reports its port. Each connection gathers bytes until parseRequest finds a whole request.
 * replyFor then records the request and picks the Reply under m_mutex, which guards the state
 * shared with the test's thread. The answer goes out whole, a byte per timer tick, or as an
 * unending stream, always with Connection: close.
 */
#include "FixtureHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <future>

namespace {

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Parses a complete request from the buffer; false while more bytes are needed.
bool parseRequest(QByteArray& buffer, FixtureHttpServer::Request& request, bool& wantsContinue)
{
    // Nothing is parsed until the blank line ending the head has arrived; a partial request is
    // parsed again from the start on the next read.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request = {};
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const qsizetype q = target.indexOf('?');
    request.path = QString::fromLatin1(q < 0 ? target : target.left(q));
    request.query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // A missing Content-Length gives 0, so a request without a body is complete at the end of its
    // head.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // E.g. a head ending at index 40 with Content-Length 10 needs 40 + 4 + 10 = 54 bytes; with
    // fewer, nothing is consumed.
    if (buffer.size() < headEnd + 4 + length) {
        wantsContinue = request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
        return false;
    }
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    return true;
}

} // namespace

class FixtureHttpServer::Thread final : public QThread {
public:
    Thread(FixtureHttpServer& owner, std::promise<quint16> port) : m_owner(owner), m_port(std::move(port)) {}

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            // Port 0 still fulfils the promise, so the constructor is not left waiting.
            m_port.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) handle(socket);
        });
        // Set only once listening and connected, so a test that connects right after construction
        // is accepted.
        m_port.set_value(server.serverPort());
        // This thread's event loop drives the server and its sockets until quit(); the server is
        // destroyed when run returns.
        exec();
    }

private:
    void handle(QTcpSocket* socket)
    {
        // Per-connection state kept alive by the lambda that captures it, so partial reads
        // accumulate across signals.
        auto buffer = std::make_shared<QByteArray>();
        auto continued = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, continued] {
            buffer->append(socket->readAll());
            Request request;
            bool wantsContinue = false;
            if (!parseRequest(*buffer, request, wantsContinue)) {
                // 100 Continue is sent at most once per connection, however many reads the body
                // takes.
                if (wantsContinue && !*continued) {
                    *continued = true;
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            const Reply reply = m_owner.replyFor(request);
            // Drip is checked first, so a reply with both dripMs and endless trickles forever
            // through sendDrip.
            if (reply.dripMs > 0) {
                sendDrip(socket, reply);
                return;
            }
            if (reply.endless) {
                sendEndless(socket, reply);
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
            out += "Content-Type: " + reply.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
            out += "Connection: close\r\n\r\n";
            out += reply.body;
            socket->write(out);
            socket->disconnectFromHost();
        });
    }

    static void sendDrip(QTcpSocket* socket, const Reply& reply)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        // An endless drip has no length, so the client sees no end until the connection closes.
        if (!reply.endless) out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        // An empty body would make the modulo below divide by zero, so a single x is sent instead.
        const QByteArray body = reply.body.isEmpty() ? QByteArray("x") : reply.body;
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const bool endless = reply.endless;
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent, endless] {
            if (socket->state() != QAbstractSocket::ConnectedState) return timer->stop();
            if (!endless && *sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            // Each tick sends the byte at sent mod size. For body abc, endless sends a, b, c, a,
            // and so on; otherwise the fourth tick stops the timer and disconnects.
            socket->write(body.mid(*sent % body.size(), 1));
            ++*sent;
        });
        timer->start(reply.dripMs);
    }

    static void sendEndless(QTcpSocket* socket, const Reply& reply)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        const QByteArray chunk = reply.body.isEmpty() ? QByteArray(65536, 'x') : reply.body;
        auto more = [socket, chunk] {
            // Keeps about four chunks queued. With 64 KiB chunks it writes until at least 256 KiB
            // are waiting, and bytesWritten refills the queue as the client reads. It stops once
            // the client hangs up.
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
                socket->write(chunk);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    FixtureHttpServer& m_owner;
    std::promise<quint16> m_port;
};

QByteArray FixtureHttpServer::Request::header(const QByteArray& name) const
{
    // The first header with the name wins; an absent one gives an empty array.
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

FixtureHttpServer::FixtureHttpServer()
{
    std::promise<quint16> port;
    std::future<quint16> ready = port.get_future();
    m_thread = new Thread(*this, std::move(port));
    m_thread->start();
    // Blocks until the thread has listened, so port() and baseUrl() are set once construction
    // returns; the port is 0 if listening failed.
    m_port = ready.get();
}

FixtureHttpServer::~FixtureHttpServer()
{
    // quit ends exec() in run(), and wait lets run() return and destroy its server before the
    // thread object is deleted.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString FixtureHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void FixtureHttpServer::serve(const QString& path, const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    // Replaces any reply for the same path; the path is matched exactly, without the query.
    m_replies[path] = reply;
}

void FixtureHttpServer::serve(const QString& path, int status, const QByteArray& contentType, const QByteArray& body)
{
    serve(path, Reply{status, contentType, body, {}});
}

QList<FixtureHttpServer::Request> FixtureHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int FixtureHttpServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

void FixtureHttpServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

FixtureHttpServer::Reply FixtureHttpServer::replyFor(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    // Recorded before the lookup, so requests to unconfigured paths are counted too and get the
    // 404.
    m_requests.append(request);
    const auto it = m_replies.find(request.path);
    if (it != m_replies.end()) return it->second;
    return Reply{404, "text/plain", "not found", {}};
}
