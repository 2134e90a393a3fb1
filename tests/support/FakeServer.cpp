/*
 * Runs a scripted HTTP/1.1 server on the loopback interface for tests, and builds the replies it
 * sends. The constructor binds a port the system picks and starts an accept thread. Each accepted
 * connection gets a thread of its own, which reads request heads, records them and sends whatever
 * the current handler returns. A reply is a head sent at once, then optional further pieces with
 * pauses, then an ending: keep the connection, close it, reset it, or hold it until the server is
 * destroyed. One mutex guards the handler, the recorded requests and the open sockets.
 */
#include "tests/support/FakeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// Scans in arrival order, so with duplicate headers the first wins. An absent header and an empty
// value both give an empty array; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

ScriptedReply ScriptedReply::ok(const QByteArray& body, const QByteArray& contentType,
                                const QList<QByteArray>& extraHeaders) {
    QList<QByteArray> headers = extraHeaders;
    // Prepended so Content-Type comes first. An empty contentType leaves it out.
    if (!contentType.isEmpty()) headers.prepend("Content-Type: " + contentType);
    return status("HTTP/1.1 200 OK", headers, body);
}

ScriptedReply ScriptedReply::status(const QByteArray& statusLine, const QList<QByteArray>& headers,
                                    const QByteArray& body) {
    QByteArray bytes = statusLine + "\r\n";
    for (const QByteArray& h : headers)
        bytes += h + "\r\n";
    // Content-Length is always added. A body of "{}" gives "Content-Length: 2", and an empty body
    // gives 0.
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return raw(bytes, After::KeepOpen);
}

ScriptedReply ScriptedReply::redirect(const QByteArray& location, int code) {
    return status("HTTP/1.1 " + QByteArray::number(code) + " Redirect", {"Location: " + location});
}

ScriptedReply ScriptedReply::streamed(const QByteArray& head, const QList<QByteArray>& pieces,
                                      std::function<bool(int)> beforePiece) {
    ScriptedReply reply = raw(head, After::KeepOpen);
    reply.more = [pieces, beforePiece](qint64 i) -> std::optional<QByteArray> {
        // Past the last piece the empty array ends the reply and `after` applies. A false from
        // beforePiece returns nullopt instead, which closes the connection at once.
        if (i >= pieces.size()) return QByteArray();
        if (beforePiece && !beforePiece(int(i))) return std::nullopt;
        return pieces[i];
    };
    return reply;
}

ScriptedReply ScriptedReply::raw(const QByteArray& bytes, After after) {
    ScriptedReply reply;
    reply.bytes = bytes;
    reply.after = after;
    return reply;
}

ScriptedReply ScriptedReply::drip(const QByteArray& body, int pauseMs,
                                  const QByteArray& contentType) {
    ScriptedReply reply =
        raw("HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n",
            After::KeepOpen);
    // One byte per piece. Once piece reaches the body size, mid gives an empty piece and the reply
    // ends.
    reply.more = [body](qint64 piece) { return body.mid(piece, 1); };
    reply.pauseMs = pauseMs;
    return reply;
}

ScriptedReply ScriptedReply::endlessDrip(int pauseMs) {
    ScriptedReply reply = raw("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", After::Close);
    // Never empty, so it ends only when a send fails or the server stops during a pause.
    reply.more = [](qint64) { return QByteArray(" "); };
    reply.pauseMs = pauseMs;
    return reply;
}

ScriptedReply ScriptedReply::streamed(qint64 size, bool announceLength) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    if (announceLength) head += "Content-Length: " + QByteArray::number(size) + "\r\n";
    ScriptedReply reply = raw(head + "\r\n", After::Close);
    reply.more = [size, filler = QByteArray(64 * 1024, 'x')](qint64 piece) {
        // Piece i is the bytes still owed, capped at one filler. For size 100000 that is 65536,
        // then 34464, then 0, which ends the reply.
        return filler.left(qBound(qint64(0), size - piece * filler.size(), filler.size()));
    };
    return reply;
}

QByteArray Gzip(const QByteArray& bytes) {
    // qCompress gives a 4-byte length, then a zlib stream: a 2-byte header,
    // the raw deflate data and a 4-byte checksum. gzip wraps the same
    // deflate data in its own header and trailer.
    const QByteArray zlib = qCompress(bytes);
    // Drops the 4-byte length and 2-byte zlib header in front, and the 4-byte checksum behind. A
    // zlib result of N bytes leaves N - 10 bytes of deflate data.
    const QByteArray deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    // The gzip trailer needs the CRC-32 of the uncompressed bytes, computed here bit by bit.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    const auto littleEndian = [](quint32 v) {
        QByteArray out;
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    // The size trailer is the length modulo 2^32, as the quint32 cast gives.
    return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10) + deflate +
           littleEndian(crc) + littleEndian(quint32(bytes.size()));
}

QByteArray SuggestionJson(const QString& query, const QStringList& suggestions) {
    QJsonArray list;
    for (const QString& s : suggestions)
        list.append(s);
    // For query "a" and one suggestion "a b", this gives ["a",["a b"],[{}],[]].
    const QJsonArray reply{query, list, QJsonArray{QJsonObject{}}, QJsonArray{}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

FakeServer::FakeServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 is left in addr, so bind takes a free port, and getsockname reads it back into port_.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, so the thread never sees a half-built server.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeServer::~FakeServer() {
    {
        // Shutting down each open socket makes its blocked recv or send return, so its thread can
        // leave serve.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes threads pausing in sendMore or held by a Stall reply.
    stopped_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // Shutting down the listening socket makes accept4 fail, which ends acceptLoop. The join comes
    // before the loop over connectionThreads_, because the accept thread appends to that vector.
    acceptThread_.join();
    ::close(listenFd_);
    for (std::thread& t : connectionThreads_)
        t.join();
}

void FakeServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

QList<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int FakeServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

QStringList FakeServer::routes(const QStringList& hosts) const {
    QStringList out;
    for (const QString& host : hosts)
        out << QStringLiteral("%1:80:127.0.0.1:%2").arg(host).arg(port_);
    return out;
}

void FakeServer::acceptLoop() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return; // the listening socket was shut down
        // The stop check and the append share one lock with the destructor. A connection accepted
        // after stopping began is closed, not served, so no socket escapes the shutdown.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        openFds_.append(fd);
        const int connection = ++connections_;
        connectionThreads_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

namespace {

bool SendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

RecordedRequest Parse(const QByteArray& head, int connection) {
    RecordedRequest r;
    r.connection = connection;
    r.raw = head;
    const QList<QByteArray> lines = head.split('\n');
    // trimmed strips the CR left by splitting on LF. A missing method or target comes out empty
    // through value().
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with one at the start, are skipped, which drops the blank
        // lines after the head.
        if (colon > 0) r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return r;
}

} // namespace

bool FakeServer::sendMore(int fd, const ScriptedReply& reply) {
    for (qint64 piece = 0; reply.more; ++piece) {
        if (reply.pauseMs > 0) {
            std::unique_lock lock(mutex_);
            // Waits on stopped_ instead of sleeping, so the destructor cuts a pause short and the
            // reply ends with false.
            if (stopped_.wait_for(lock, std::chrono::milliseconds(reply.pauseMs),
                                  [this] { return stopping_.load(); }))
                return false;
        }
        const std::optional<QByteArray> bytes = reply.more(piece);
        if (!bytes) return false;
        if (bytes->isEmpty()) return true;
        if (!SendAll(fd, *bytes)) return false;
    }
    return true;
}

void FakeServer::serve(int fd, int connection) {
    QByteArray buffer;
    bool open = true;
    while (open && !stopping_) {
        // Only the request head is read. Bytes after the blank line stay in the buffer for the
        // next head.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, n);
            continue;
        }
        const RecordedRequest request = Parse(buffer.left(end + 4), connection);
        buffer.remove(0, end + 4);
        Handler handler;
        int index = 0;
        {
            std::lock_guard lock(mutex_);
            // The index counts requests over all connections. The handler is copied under the lock
            // and called outside it, so a blocking handler holds up only its own connection, and
            // setHandler affects only later requests.
            index = int(requests_.size());
            requests_.append(request);
            handler = handler_;
        }
        const ScriptedReply reply = handler(request, index);
        if (!reply.bytes.isEmpty() && !SendAll(fd, reply.bytes)) break;
        if (!sendMore(fd, reply)) break;
        switch (reply.after) {
        case ScriptedReply::After::KeepOpen:
            break;
        case ScriptedReply::After::Close:
            open = false;
            break;
        case ScriptedReply::After::Reset: {
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            open = false;
            break;
        }
        case ScriptedReply::After::Stall: {
            std::unique_lock lock(mutex_);
            stopped_.wait(lock, [this] { return stopping_.load(); });
            open = false;
            break;
        }
        }
    }
    std::lock_guard lock(mutex_);
    // Removed under the lock before closing, so the destructor cannot shut down a descriptor
    // number the system has already reused.
    openFds_.removeOne(fd);
    ::close(fd);
}
