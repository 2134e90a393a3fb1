// Whole medium runs (1,296 requests). First against a local keep-alive
// server that answers at once, against the floor of a bare
// curl_easy_perform loop over the same addresses on one handle. Then
// against a server that answers after a fixed delay, as a real one does:
// directly, through a plain http server that answers 301 to https, at the
// current service's https address after the old path answered 404, at a
// storefront whose regional host answers 404 and its own host suggestions
// (compared with the run before it), and with the window shown (which needs
// a display).
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"
#include "tests/support/TlsServer.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int kRepeats = 5;
constexpr qsizetype kQueries = 36 * 36;
constexpr std::chrono::milliseconds kReplyDelay{20};

QString QueryOf(const QByteArray& target) {
    return QUrl::fromPercentEncoding(target.mid(target.indexOf("&q=") + 3));
}

// Ten suggestions for q, all new to the list (12,960 lines in a run).
QStringList TenNewFor(const QString& q) {
    QStringList suggestions;
    for (int i = 0; i < 10; ++i)
        suggestions << q + QStringLiteral(" idea ") + QString::number(i);
    return suggestions;
}

ScriptedReply TenNewSuggestions(const RecordedRequest& r, int) {
    const QString q = QueryOf(r.target);
    return ScriptedReply::ok(SuggestionJson(q, TenNewFor(q)));
}

// The same ten suggestions in every reply: after the first, nothing is new.
ScriptedReply TenKnownSuggestions(const RecordedRequest& r, int) {
    QStringList suggestions;
    for (int i = 0; i < 10; ++i)
        suggestions << QStringLiteral("mug idea ") + QString::number(i);
    return ScriptedReply::ok(SuggestionJson(QueryOf(r.target), suggestions));
}

ScriptedReply DelayedTenNew(const RecordedRequest& r, int index) {
    std::this_thread::sleep_for(kReplyDelay);
    return TenNewSuggestions(r, index);
}

// A storefront that moved to https, as its plain http side answers.
ScriptedReply DelayedUpgrade(const RecordedRequest& r, int) {
    std::this_thread::sleep_for(kReplyDelay);
    return ScriptedReply::redirect("https://" + kUsCompletionHost.toLatin1() + r.target, 301);
}

void DelayedSecureTenNew(const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(kReplyDelay);
    const QString q = QueryOf(QByteArray::fromStdString(req.target));
    res.set_content(SuggestionJson(q, TenNewFor(q)).toStdString(),
                    "application/json;charset=UTF-8");
}

// The current service, on https only: a JSON object whose KEYWORD items
// carry ten new suggestions for the prefix.
void DelayedCurrentTenNew(const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(kReplyDelay);
    QJsonArray items;
    for (const QString& s : TenNewFor(QString::fromStdString(req.get_param_value("prefix"))))
        items.append(QJsonObject{{"suggType", "KeywordSuggestion"},
                                 {"type", "KEYWORD"},
                                 {"value", s},
                                 {"refTag", "nb_sb_ss_i_1_5"}});
    const QJsonObject reply{{"alias", "aps"}, {"suggestions", items}, {"responseId", "bench"}};
    res.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json;charset=UTF-8");
}

ScriptedReply DelayedNotFound(const RecordedRequest&, int) {
    std::this_thread::sleep_for(kReplyDelay);
    return ScriptedReply::status("HTTP/1.1 404 Not Found");
}

size_t Discard(char*, size_t size, size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(size * count, ' ');
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

double BestOf(const std::function<double()>& seconds) {
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        const double s = seconds();
        if (s < 0) return -1;
        best = std::min(best, s);
    }
    return best;
}

// The addresses of a medium run's 1,296 queries for "mug" at the US store
// with All Departments, made by address.
QStringList MediumRunAddresses(QString (*address)(const Storefront&, const Department&,
                                                  const QString&)) {
    const StorefrontChoice us = ChoiceAt(0);
    QStringList addresses;
    for (qsizetype i = 0; i < MainFrm::SearchExt.Count(); ++i)
        for (qsizetype k = 0; k < MainFrm::SearchExt.Count(); ++k)
            addresses << address(us.store, us.department,
                                 QStringLiteral("mug ") + MainFrm::SearchExt[i] +
                                     MainFrm::SearchExt[k]);
    return addresses;
}

// The floor: the addresses asked in a bare curl_easy_perform loop on one
// handle (one connection), routed to a stand-in; null caFile for plain http.
double BareCurlSeconds(const QStringList& addresses, const QString& route, const char* caFile) {
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    std::unique_ptr<curl_slist, SlistDeleter> routes(
        curl_slist_append(nullptr, route.toUtf8().constData()));
    std::string sink;
    curl_easy_setopt(handle.get(), CURLOPT_CONNECT_TO, routes.get());
    if (caFile) curl_easy_setopt(handle.get(), CURLOPT_CAINFO, caFile);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    QElapsedTimer timer;
    timer.start();
    for (const QString& address : addresses) {
        curl_easy_setopt(handle.get(), CURLOPT_URL, address.toUtf8().constData());
        if (curl_easy_perform(handle.get()) != CURLE_OK) return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// The old path over plain http.
double FloorSeconds(const FakeServer& server) {
    return BareCurlSeconds(MediumRunAddresses(OldPathAddress),
                           server.routes({kUsCompletionHost}).first(), nullptr);
}

// The current service's https address (one TLS connection).
double CurrentServiceFloorSeconds(const TlsServer& server) {
    // The first of the current addresses: the US store's regional host.
    const auto current = [](const Storefront& store, const Department& department,
                            const QString& query) {
        return CurrentServiceAddresses(store, department, query).constFirst();
    };
    return BareCurlSeconds(MediumRunAddresses(current), server.route(kUsCompletionHost),
                           QUILLET_FIXTURES "/test-cert.pem");
}

// The best floor and the best run of kRepeats each, taken in turns so that a
// slow spell of the machine weighs on both alike; a failure reads as -1.
struct FloorAndRun {
    double floor = 1e300;
    double run = 1e300;
};
FloorAndRun BestInTurns(const std::function<double()>& floor, const std::function<double()>& run) {
    FloorAndRun best;
    for (int r = 0; r < kRepeats; ++r) {
        best.floor = std::min(best.floor, floor());
        best.run = std::min(best.run, run());
    }
    return best;
}

struct RunSetup {
    QStringList routes;
    qsizetype lines = 12960; // in the list after the run
    bool trustTestCertificate = false;
    bool shown = false;
    int storefront = 0; // the chooser's entry
};

double RunSeconds(const RunSetup& setup) {
    TMainForm form;
    form.IdHTTP1.setConnectTo(WithOtherHostsMissing(setup.routes));
    form.findChild<QComboBox*>("AmazonSiteCB")->setCurrentIndex(setup.storefront);
    if (setup.trustTestCertificate) form.IdHTTP1.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    const QuietMakerSite site;
    if (setup.shown) {
        site.serve();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return -1;
        // Let the first activation's version check finish before the clock
        // starts. Without a window manager the window may never be active.
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form, 1000);
        QTest::qWait(200);
    }
    form.findChild<QLineEdit*>("InputEdit")->setText(QStringLiteral("mug"));
    form.findChild<QSlider*>("TrackBar")->setValue(1);
    QElapsedTimer timer;
    timer.start();
    form.findChild<QToolButton*>("GoBtn")->click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return form.DataMemo->list().Count() == setup.lines ? seconds : -1;
}

// Where a run's time goes beyond the floor: the same requests through the
// client alone, then with parsing, then with merging. Each line is the best
// of kRepeats, each repeat with a new window.
void Breakdown(const FakeServer& server) {
    const auto line = [&](const char* what, auto&& perQuery) {
        const double best = BestOf([&] {
            TMainForm form;
            form.IdHTTP1.setConnectTo(OldPathRoutes(server));
            QElapsedTimer timer;
            timer.start();
            for (qsizetype i = 0; i < MainFrm::SearchExt.Count(); ++i)
                for (qsizetype k = 0; k < MainFrm::SearchExt.Count(); ++k)
                    perQuery(form, QStringLiteral("mug ") + MainFrm::SearchExt[i] +
                                       MainFrm::SearchExt[k]);
            return timer.nsecsElapsed() / 1e9;
        });
        std::printf("  %-28s %8.1f ms\n", what, best * 1e3);
    };
    line("client Get only", [&](TMainForm& form, const QString& q) {
        form.IdHTTP1.Get(OldPathAddress(ChoiceAt(0).store, ChoiceAt(0).department, q));
    });
    StringList keys;
    line("GetAmazon", [&](TMainForm& form, const QString& q) {
        keys.Clear();
        form.GetAmazon(q, keys);
    });
    line("GetAmazon + OutputKeywords", [&](TMainForm& form, const QString& q) {
        keys.Clear();
        form.GetAmazon(q, keys);
        form.OutputKeywords(keys);
    });
    line("processEvents only",
         [&](TMainForm&, const QString&) { QCoreApplication::processEvents(); });
}

bool HasDisplay() {
    return QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure shows as it comes
    ScriptedDialogs dialogs; // a failure shows up as a recorded box, not a modal one
    MainFrm::FillProgramState(QCoreApplication::applicationFilePath());
    const auto failed = [&](double seconds) {
        if (seconds > 0 && dialogs.boxes.isEmpty()) return false;
        std::printf("run failed%s\n",
                    dialogs.boxes.isEmpty() ? "" : qPrintable(": " + dialogs.boxes[0].text));
        return true;
    };

    struct Scenario {
        const char* name;
        FakeServer::Handler handler;
        qsizetype lines;
    };
    for (const Scenario& scenario :
         {Scenario{"10 new keywords a reply", TenNewSuggestions, 12960},
          Scenario{"10 known keywords a reply", TenKnownSuggestions, 10}}) {
        FakeServer server(scenario.handler);
        const RunSetup setup{server.routes({kUsCompletionHost}), scenario.lines};
        const auto [floor, run] =
            BestInTurns([&] { return FloorSeconds(server); }, [&] { return RunSeconds(setup); });
        if (failed(floor) || failed(run)) return 1;
        std::printf("medium run, %s: %8.1f ms, floor %8.1f ms, ratio %.2f\n", scenario.name,
                    run * 1e3, floor * 1e3, run / floor);
        if (scenario.lines > 10) Breakdown(server);
    }

    // A server that answers after kReplyDelay: the ideal run takes
    // kQueries x kReplyDelay.
    const double ideal = kQueries * std::chrono::duration<double>(kReplyDelay).count();
    std::printf("server answering after %lld ms, ideal %.1f s:\n",
                static_cast<long long>(kReplyDelay.count()), ideal);
    {
        FakeServer server(DelayedTenNew);
        const double run = BestOf([&] { return RunSeconds({server.routes({kUsCompletionHost})}); });
        if (failed(run)) return 1;
        std::printf("  direct:                %6.2f s, ratio to ideal %.3f\n", run, run / ideal);
    }
    {
        TlsServer tls(DelayedSecureTenNew);
        FakeServer plain(DelayedUpgrade);
        const RunSetup setup{plain.routes({kUsCompletionHost}) << tls.route(kUsCompletionHost),
                             12960, true};
        const double run = BestOf([&] { return RunSeconds(setup); });
        if (failed(run)) return 1;
        std::printf("  http 301 to https:     %6.2f s, ratio to ideal %.3f (%lld http, %lld "
                    "https requests)\n",
                    run, run / ideal, static_cast<long long>(plain.requests().size()),
                    static_cast<long long>(tls.targets().size()));
    }
    {
        // Each client port is one TLS connection (a new window, a new client).
        std::mutex mutex;
        std::set<int> clientPorts;
        TlsServer tls([&](const httplib::Request& req, httplib::Response& res) {
            {
                const std::lock_guard lock(mutex);
                clientPorts.insert(req.remote_port);
            }
            DelayedCurrentTenNew(req, res);
        });
        FakeServer oldPath(DelayedNotFound);
        const TlsServer floorServer(DelayedCurrentTenNew);
        const RunSetup setup{oldPath.routes({kUsCompletionHost}) << tls.route(kUsCompletionHost),
                             12960, true};
        const auto [floor, run] =
            BestInTurns([&] { return CurrentServiceFloorSeconds(floorServer); },
                        [&] { return RunSeconds(setup); });
        if (failed(floor) || failed(run)) return 1;
        std::printf("  old path 404, https:   %6.2f s, floor %6.2f s, ratio %.3f, ratio to ideal "
                    "%.3f (%lld old-path, %lld https requests on %zu TLS connections in %d "
                    "runs)\n",
                    run, floor, run / floor, run / ideal,
                    static_cast<long long>(oldPath.requests().size()),
                    static_cast<long long>(tls.targets().size()), clientPorts.size(), kRepeats);

        // Germany: its regional host (the UK's) answers 404, its own host
        // suggestions; taken in turns with the run above, as the floor.
        std::atomic<int> regional = 0;
        TlsServer germany([&regional](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Host") == "completion.amazon.de")
                return DelayedCurrentTenNew(req, res);
            ++regional;
            std::this_thread::sleep_for(kReplyDelay);
            res.status = 404;
        });
        const RunSetup moved{
            .routes = {germany.route(kUkCompletionHost), germany.route("completion.amazon.de")},
            .trustTestCertificate = true,
            .storefront = ChooserEntryOf("de", "aps")};
        const auto [today, movedOnce] =
            BestInTurns([&] { return RunSeconds(setup); }, [&] { return RunSeconds(moved); });
        if (failed(today) || failed(movedOnce)) return 1;
        std::printf("  DE, regional host 404: %6.2f s, US at https %6.2f s, ratio %.3f, ratio to "
                    "ideal %.3f (%d regional, %lld own-host requests in %d runs)\n",
                    movedOnce, today, movedOnce / today, movedOnce / ideal, regional.load(),
                    static_cast<long long>(germany.targets().size() - regional), kRepeats);
    }
    if (!HasDisplay()) {
        std::printf("  window shown: skipped, needs a display (run under xvfb-run)\n");
        return 0;
    }
    {
        FakeServer server(DelayedTenNew);
        RunSetup setup{server.routes({kUsCompletionHost})};
        setup.shown = true;
        const auto [floor, run] =
            BestInTurns([&] { return FloorSeconds(server); }, [&] { return RunSeconds(setup); });
        if (failed(floor) || failed(run)) return 1;
        std::printf("  window shown (%s):     %6.2f s, floor %6.2f s, ratio %.3f, ratio to ideal "
                    "%.3f\n",
                    qPrintable(QGuiApplication::platformName()), run, floor, run / floor,
                    run / ideal);
    }
    return 0;
}
