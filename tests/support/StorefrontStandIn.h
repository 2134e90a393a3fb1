#pragma once

// The completion service's current addresses for every storefront, on one
// TLS server with the test certificate (which names every storefront host).
// Like the real service, a host answers the marketplace ids of the
// storefronts it serves (its regional ones, its own domain's) with
// suggestions and any other id with 200 and an empty list. Each suggestion
// says who answered: "<prefix> <code> <host>", and in a department other
// than All Departments its alias after that ("<prefix> <code> <host>
// stripbooks"), so that each department has suggestions of its own. Any
// host can be made to answer otherwise (404, 502, a sign-in page, an empty
// list, ...), answer only after a pause, or be missing (its name does not
// resolve). Header-only, for the users of cpp-httplib (see TlsServer.h).
#include "common/CompletionService.h"
#include "tests/support/StorefrontRoutes.h"
#include "tests/support/TlsServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <chrono>
#include <mutex>
#include <thread>

class StorefrontStandIn {
public:
    using Handler = TlsServer::Handler;

    // One request as the stand-in saw it.
    struct Request {
        QByteArray host;
        QByteArray target;  // path and query, as sent
        QString prefix;     // decoded
        int clientPort = 0; // tells one connection from another
    };

    StorefrontStandIn()
        : tls_([this](const httplib::Request& req, httplib::Response& res) { serve(req, res); }) {}

    // What host answers from now on instead of its suggestions; an empty
    // handler gives it back its suggestions.
    void answer(const QString& host, Handler handler) {
        const std::lock_guard lock(mutex_);
        overrides_.insert(host.toLatin1(), std::move(handler));
    }
    // host answers each request only after this pause.
    void pause(const QString& host, std::chrono::milliseconds pause) {
        const std::lock_guard lock(mutex_);
        pauses_.insert(host.toLatin1(), pause);
    }
    // host's name does not resolve from the next routes() on.
    void miss(const QString& host) { missing_ << host; }

    // Port 443 of every storefront host here, the missing ones to a name
    // that does not resolve.
    QStringList routes() const {
        QStringList routes;
        for (const QString& host : StorefrontHosts())
            routes << (missing_.contains(host) ? MissingRoute(host) : tls_.route(host));
        return routes;
    }
    QList<Request> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    QList<QByteArray> hostsAsked() const {
        QList<QByteArray> hosts;
        for (const Request& r : requests())
            hosts << r.host;
        return hosts;
    }
    int connections() const {
        QSet<int> ports;
        for (const Request& r : requests())
            ports.insert(r.clientPort);
        return int(ports.size());
    }

    static void NotFound(const httplib::Request&, httplib::Response& res) { res.status = 404; }
    static void BadGateway(const httplib::Request&, httplib::Response& res) { res.status = 502; }
    static void EmptyList(const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"alias":"aps","prefix":"","suggestions":[]})",
                        "application/json;charset=UTF-8");
    }
    // What a host answers unless told otherwise: suggestions for the
    // storefronts it serves, an empty list for the others.
    static void Suggestions(const httplib::Request& req, httplib::Response& res) {
        const QByteArray host = HostOf(req);
        // Each kind of host has its own path; any other is not found.
        const bool site = host.startsWith("www.");
        if (req.path != (site ? "/suggestions" : "/api/2017/suggestions")) {
            res.status = 404;
            return;
        }
        const QString mid = QString::fromStdString(req.get_param_value("mid"));
        const QString alias = QString::fromStdString(req.get_param_value("alias"));
        QJsonArray suggestions;
        for (const Storefront& store : Storefronts()) {
            if (store.marketplaceId != mid || !Serves(host, store)) continue;
            QStringList words = {QString::fromStdString(req.get_param_value("prefix")), store.code,
                                 QString::fromLatin1(host)};
            if (!alias.isEmpty() && alias != "aps") words << alias;
            suggestions.append(QJsonObject{{"type", "KEYWORD"}, {"value", words.join(' ')}});
        }
        res.set_content(QJsonDocument(QJsonObject{{"suggestions", suggestions}})
                            .toJson(QJsonDocument::Compact)
                            .toStdString(),
                        "application/json;charset=UTF-8");
    }

private:
    static QByteArray HostOf(const httplib::Request& req) {
        QByteArray host = QByteArray::fromStdString(req.get_header_value("Host"));
        if (const qsizetype colon = host.indexOf(':'); colon >= 0) host.truncate(colon);
        return host;
    }

    // Whether host serves the storefront: it is the storefront's regional
    // host or one of its own.
    static bool Serves(const QByteArray& host, const Storefront& store) {
        return host == store.regionalHost.toLatin1() ||
               host == ("completion.amazon." + store.domain).toLatin1() ||
               host == ("www.amazon." + store.domain).toLatin1();
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        const QByteArray host = HostOf(req);
        Handler handler;
        std::chrono::milliseconds pause{};
        {
            const std::lock_guard lock(mutex_);
            requests_.append({host, QByteArray::fromStdString(req.target),
                              QString::fromStdString(req.get_param_value("prefix")),
                              req.remote_port});
            handler = overrides_.value(host);
            pause = pauses_.value(host);
        }
        std::this_thread::sleep_for(pause);
        if (handler)
            handler(req, res);
        else
            Suggestions(req, res);
    }

    mutable std::mutex mutex_;
    QHash<QByteArray, Handler> overrides_;
    QHash<QByteArray, std::chrono::milliseconds> pauses_;
    QList<Request> requests_;
    QStringList missing_;
    TlsServer tls_; // last: its thread stops before the rest goes
};
