#pragma once

// An HTTPS server on 127.0.0.1 with the committed test certificate (valid
// for every storefront host and localhost), run in threads of its own. It
// keeps a connection alive for any number of requests, as a storefront does.
// Header-only, so that only its users link cpp-httplib (PkgConfig::HTTPLIB)
// and define QUILLET_FIXTURES.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <stdexcept>
#include <thread>

class TlsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Answers ["q",["secure <q>"]] to every request.
    static void SecureSuggestion(const httplib::Request& req, httplib::Response& res) {
        res.set_content("[\"q\",[\"secure " + req.get_param_value("q") + "\"]]",
                        "application/json;charset=UTF-8");
    }

    explicit TlsServer(Handler handler = SecureSuggestion)
        : server_(QUILLET_FIXTURES "/test-cert.pem", QUILLET_FIXTURES "/test-key.pem") {
        server_.set_keep_alive_max_count(1000000);
        // Each reply goes out at once, as from a real server, and is not held
        // back until the client acknowledges the header.
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [this, handler](const httplib::Request& req, httplib::Response& res) {
            {
                const std::lock_guard lock(mutex_);
                targets_.append(QByteArray::fromStdString(req.target));
            }
            handler(req, res);
        });
        // A port that cannot be had, or a certificate that cannot be read:
        // no server would ever run, so the test ends here with the reason.
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("TlsServer: cannot bind a port on 127.0.0.1");
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            listenEnded_ = true;
        });
        // stop() only reaches a server that is already listening.
        while (!server_.is_running()) {
            if (listenEnded_) {
                thread_.join();
                throw std::runtime_error("TlsServer: cannot listen on 127.0.0.1");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TlsServer() {
        server_.stop();
        thread_.join();
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return port_; }
    // The CONNECT_TO route that sends host's port 443 here.
    QString route(const QString& host) const {
        return QStringLiteral("%1:443:127.0.0.1:%2").arg(host).arg(port_);
    }
    // Path and query of every request so far, as sent.
    QList<QByteArray> targets() const {
        const std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::atomic<bool> listenEnded_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    QList<QByteArray> targets_;
};
