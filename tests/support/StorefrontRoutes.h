#pragma once

#include "common/CompletionService.h"
#include "tests/support/FakeServer.h"

#include <QStringList>
#include <algorithm>

// The US and the UK store's completion hosts, which also serve their old
// path.
inline const QString kUsCompletionHost = QStringLiteral("completion.amazon.com");
inline const QString kUkCompletionHost = QStringLiteral("completion.amazon.co.uk");

// A name that never resolves: where a test sends a host that is gone.
inline const QString kNoSuchHost = QStringLiteral("no-such-host.invalid");

// Every host that a query of any storefront may ask, each once: the regional
// hosts, every completion.amazon.<domain> and every www.amazon.<domain>.
inline QStringList StorefrontHosts() {
    QStringList hosts;
    for (const Storefront& store : Storefronts())
        hosts << store.regionalHost << "completion.amazon." + store.domain
              << "www.amazon." + store.domain;
    hosts.removeDuplicates();
    return hosts;
}

// The CONNECT_TO route that makes host:port a name that does not resolve.
inline QString MissingRoute(const QString& host, int port = 443) {
    return QStringLiteral("%1:%2:%3:%2").arg(host).arg(port).arg(kNoSuchHost);
}

// routes, and every storefront address they leave out (port 443 of every
// storefront host, port 80 of the old path's hosts) sent to a name that
// does not resolve, so that no query of a test reaches the real service,
// however far down its chain of addresses it goes.
inline QStringList WithOtherHostsMissing(QStringList routes) {
    const QStringList given = routes;
    const auto add = [&](const QString& host, int port) {
        const QString start = QStringLiteral("%1:%2:").arg(host).arg(port);
        const auto routed = [&start](const QString& r) { return r.startsWith(start); };
        if (std::none_of(given.begin(), given.end(), routed)) routes << MissingRoute(host, port);
    };
    for (const QString& host : StorefrontHosts())
        add(host, 443);
    for (const QString& host : {kUsCompletionHost, kUkCompletionHost})
        add(host, 80);
    return routes;
}

// Routes for a test whose storefront is a fake old path: port 80 of the US
// and the UK completion host to server, every current address missing.
inline QStringList OldPathRoutes(const FakeServer& server) {
    return WithOtherHostsMissing(server.routes({kUsCompletionHost, kUkCompletionHost}));
}
