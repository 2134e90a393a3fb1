// Whole runs through the main window, on the program's own clock, against a
// local stand-in of the US storefront whose current addresses refuse some
// requests, as a busy service does: behind one token bucket, in brief
// overloads that have nothing to do with the client's rate, or at the first
// query only. How long a run takes against the least the service allows,
// how often it refuses the run, whether the run ends with the list an
// unthrottled run gets, and whether it waits as long as a refusal's
// Retry-After asks. One run a row: each takes a minute or two of real
// waiting. Headless.
#include "bench/ServiceModels.h"
#include "common/QueryBackoff.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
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
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::Seconds;

const std::string kSiteHost = "www.amazon.com";

// The US storefront's current addresses (its completion host's API and its
// site's), each answering three KEYWORD suggestions made from the prefix,
// all new to the list; behind gate when there is one. The gate judges a
// request as it comes; the reply, a refusal too, goes out after latency.
void Serve(bench::Gate* gate, std::chrono::milliseconds latency, const httplib::Request& req,
           httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    host = host.substr(0, host.find(':'));
    const bool site = host == kSiteHost;
    const std::string prefix = req.get_param_value("prefix");
    const bool served = req.path == (site ? "/suggestions" : "/api/2017/suggestions");
    const bool admitted = !served || !gate || gate->Admit(host, prefix);
    std::this_thread::sleep_for(latency);
    if (!served) {
        res.status = 404;
        return;
    }
    if (!admitted) {
        res.status = gate->status();
        if (gate->retryAfter() > 0)
            res.set_header("Retry-After", std::to_string(gate->retryAfter()));
        return;
    }
    QJsonArray items;
    for (const char* end : {" one", " two", " three"})
        items.append(QJsonObject{{"type", "KEYWORD"},
                                 {"value", QString::fromStdString(prefix) + QLatin1String(end)}});
    res.set_content(QJsonDocument(QJsonObject{{"suggestions", items}})
                        .toJson(QJsonDocument::Compact)
                        .toStdString(),
                    "application/json;charset=UTF-8");
}

// The old path of the US storefront answering 404 (the storefront moves at
// its first query), and its current addresses at a TLS stand-in; every
// reply after latency.
struct Service {
    explicit Service(bench::Gate* gate, std::chrono::milliseconds latency = {})
        : oldPath([latency](const RecordedRequest&, int) {
              std::this_thread::sleep_for(latency);
              return ScriptedReply::status("HTTP/1.1 404 Not Found");
          }),
          tls([gate, latency](const httplib::Request& req, httplib::Response& res) {
              Serve(gate, latency, req, res);
          }) {}

    QStringList routes() const {
        return oldPath.routes({kUsCompletionHost})
               << tls.route(kUsCompletionHost) << tls.route(QString::fromStdString(kSiteHost));
    }

    FakeServer oldPath;
    TlsServer tls;
};

// The pace's gap, seconds into the run, and what it was.
struct GapAt {
    double at;
    double gap;
};

struct Run {
    Clock::time_point started;
    double seconds = 0;
    QString list;
    qsizetype lines = 0;
    QList<GapAt> widenings; // each time the gap grew: a throttle
    QList<GapAt> samples;   // every 10 s of the run; -1 for none
    std::optional<double> lastGap;
};

// One run as a user starts it: seed "mug" typed, the volume set, the US
// storefront chosen, Start clicked.
Run RunThrough(const Service& service, int volume) {
    TMainForm form;
    form.IdHTTP1.setConnectTo(WithOtherHostsMissing(service.routes()));
    form.IdHTTP1.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    form.findChild<QComboBox*>("AmazonSiteCB")->setCurrentIndex(0);
    form.findChild<QLineEdit*>("InputEdit")->setText(QStringLiteral("mug"));
    form.findChild<QSlider*>("TrackBar")->setValue(volume);
    Run run;
    QElapsedTimer timer;
    // The gap only narrows between throttles; it is read after every query
    // and at every tick of a wait. Between a refusal and the next query
    // there is none.
    const auto watch = [&] {
        const auto gap = form.pace().gap();
        if (gap && (!run.lastGap || gap->count() > *run.lastGap))
            run.widenings.append({timer.nsecsElapsed() / 1e9, gap->count()});
        run.lastGap = gap ? std::optional(gap->count()) : std::nullopt;
    };
    // The gap that paced the last query, read after the first query past
    // every 10 s of the run.
    const auto sample = [&] {
        const double at = timer.nsecsElapsed() / 1e9;
        if (at < 10.0 * (run.samples.size() + 1)) return;
        const auto gap = form.pace().gap();
        run.samples.append({at, gap ? gap->count() : -1.0});
    };
    QObject::connect(&form, &TMainForm::eventPoint, &form, watch);
    QObject::connect(&form, &TMainForm::eventPoint, &form, sample);
    QObject::connect(&form, &TMainForm::waitPoint, &form, watch);
    run.started = Clock::now();
    timer.start();
    form.findChild<QToolButton*>("GoBtn")->click();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.list = form.DataMemo->list().Text();
    run.lines = form.DataMemo->list().Count();
    return run;
}

qsizetype Refusals(const std::vector<bench::Seen>& seen) {
    return std::count_if(seen.begin(), seen.end(), [](const bench::Seen& s) { return s.refused; });
}

// Requests that came before the Retry-After of an earlier refusal had
// passed: to the host that refused, and to another host (the chain's next
// address, which had not refused).
struct EarlyRequests {
    int sameHost = 0;
    int otherHost = 0;
};
EarlyRequests Early(const std::vector<bench::Seen>& seen, Seconds retryAfter) {
    EarlyRequests early;
    for (size_t j = 0; j < seen.size(); ++j) {
        bool same = false;
        bool other = false;
        for (size_t i = 0; i < j; ++i) {
            if (!seen[i].refused || seen[j].at - seen[i].at >= retryAfter) continue;
            (seen[i].host == seen[j].host ? same : other) = true;
        }
        early.sameHost += same;
        early.otherHost += other && !same;
    }
    return early;
}

QString GapsText(const QList<GapAt>& gaps) {
    QStringList parts;
    for (const GapAt& g : gaps)
        parts << QStringLiteral("%1 s: %2")
                     .arg(g.at, 0, 'f', 1)
                     .arg(g.gap < 0 ? QStringLiteral("none")
                                    : QStringLiteral("%1 ms").arg(g.gap * 1e3, 0, 'f', 1));
    return parts.join(QStringLiteral(", "));
}

void PrintGap(const Run& run) {
    if (run.widenings.isEmpty() && !run.lastGap) {
        std::printf("    pace never engaged\n");
        return;
    }
    std::printf("    pace's gap widened at %s; at the end %.1f ms\n",
                qPrintable(GapsText(run.widenings)), run.lastGap ? *run.lastGap * 1e3 : 0.0);
}

// Seconds into the run of each request the service refused, the host's
// first letter after it: "c" for completion.amazon.com, "w" for the site.
QString RefusalsText(const std::vector<bench::Seen>& seen, Clock::time_point started) {
    QStringList parts;
    for (const bench::Seen& s : seen)
        if (s.refused)
            parts << QStringLiteral("%1 %2")
                         .arg(Seconds(s.at - started).count(), 0, 'f', 2)
                         .arg(s.host == kSiteHost ? 'w' : 'c');
    return parts.join(QStringLiteral(", "));
}

// When the service refused the run, and the gap every 10 s.
void PrintTimeline(const Run& run, const std::vector<bench::Seen>& seen) {
    std::printf("    refused at (s, host): %s\n", qPrintable(RefusalsText(seen, run.started)));
    if (!run.samples.isEmpty())
        std::printf("    gap every 10 s: %s\n", qPrintable(GapsText(run.samples)));
}

bool SameList(const Run& run, const Run& reference, int queries) {
    return run.list == reference.list && reference.lines == 3 * queries;
}

constexpr int kLow = 0;
constexpr int kMedium = 1;
constexpr int kMediumQueries = 36 * 36;
constexpr std::chrono::milliseconds kLatency{20};
constexpr double kOverloadChance = 0.01;
constexpr Seconds kOverloadSpan{1.0};
constexpr std::uint32_t kOverloadSeed = 20261213;
// What a refused query waits without a Retry-After before it is asked again.
constexpr Seconds kWait = QueryBackoff::kFirstWait;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure shows as it comes
    ScriptedDialogs dialogs; // a failure shows up as a recorded box, not a modal one
    MainFrm::FillProgramState(QCoreApplication::applicationFilePath());
    const auto failed = [&] {
        if (dialogs.boxes.isEmpty()) return false;
        std::printf("run failed: %s\n", qPrintable(dialogs.boxes[0].text));
        return true;
    };

    struct Row {
        const char* name;
        int volume;
        int queries;
        bench::BucketRules rules;
    };
    std::printf("token bucket at the US storefront's current addresses (old path 404), one run "
                "a row:\n");
    for (const Row& row : {Row{"medium, 30 then 20/s, 503 for 5 s",
                               kMedium,
                               kMediumQueries,
                               {.burst = 30, .rate = 20, .status = 503, .penalty = Seconds(5)}},
                           Row{"low, 10 then 2/s, 429 Retry-After 3",
                               kLow,
                               36,
                               {.burst = 10, .rate = 2, .status = 429, .retryAfter = 3}}}) {
        const Service unthrottled(nullptr);
        const Run reference = RunThrough(unthrottled, row.volume);
        if (failed()) return 1;
        bench::TokenBucket bucket(row.rules);
        const Service throttled(&bucket);
        const Run run = RunThrough(throttled, row.volume);
        if (failed()) return 1;
        const std::vector<bench::Seen> seen = bucket.seen();
        const double minimum = row.rules.Minimum(row.queries);
        std::printf("  %s: %6.2f s, minimum %6.2f s, ratio %.3f, %lld replies of %d (%zu "
                    "requests), same list: %s (%lld lines)\n",
                    row.name, run.seconds, minimum, run.seconds / minimum,
                    static_cast<long long>(Refusals(seen)), row.rules.status, seen.size(),
                    SameList(run, reference, row.queries) ? "yes" : "no",
                    static_cast<long long>(run.lines));
        if (row.rules.retryAfter > 0) {
            const EarlyRequests early = Early(seen, Seconds(row.rules.retryAfter));
            std::printf("    requests before a Retry-After had passed: %d at the host that "
                        "refused, %d at another address of the chain\n",
                        early.sameHost, early.otherHost);
        }
        PrintGap(run);
        PrintTimeline(run, seen);
    }

    std::printf("no limit at the same addresses, %lld ms a request, medium runs:\n",
                static_cast<long long>(kLatency.count()));
    const Service plain(nullptr, kLatency);
    const Run reference = RunThrough(plain, kMedium);
    if (failed()) return 1;
    std::printf("  unthrottled: %6.2f s (%lld lines)\n", reference.seconds,
                static_cast<long long>(reference.lines));
    const auto report = [&](const Run& run, const bench::Gate& gate, double base, double ratio,
                            double goal) {
        const std::vector<bench::Seen> seen = gate.seen();
        std::printf("    ratio %.3f to %.2f s (goal %.2f: %s), %lld replies of 503 (%zu requests), "
                    "same list: %s (%lld lines)\n",
                    ratio, base, goal, ratio <= goal ? "met" : "not met",
                    static_cast<long long>(Refusals(seen)), seen.size(),
                    SameList(run, reference, kMediumQueries) ? "yes" : "no",
                    static_cast<long long>(run.lines));
        PrintGap(run);
        PrintTimeline(run, seen);
    };

    bench::Overloads overloads(kOverloadChance, kOverloadSpan, kOverloadSeed);
    {
        const Service service(&overloads, kLatency);
        const Run run = RunThrough(service, kMedium);
        if (failed()) return 1;
        const auto opened = overloads.opened().size();
        const double base = reference.seconds + kWait.count() * opened;
        std::printf("  1 %% of requests open 1 s of 503 (seed %u): %6.2f s, unthrottled %.2f s + "
                    "%zu overloads x %.0f s\n",
                    kOverloadSeed, run.seconds, reference.seconds, opened, kWait.count());
        report(run, overloads, base, run.seconds / base, 1.5);
    }

    bench::FirstQueryRefused firstRefused;
    {
        const Service service(&firstRefused, kLatency);
        const Run run = RunThrough(service, kMedium);
        if (failed()) return 1;
        std::printf("  first query refused at every address: %6.2f s, less its one wait of %.0f "
                    "s against unthrottled %.2f s\n",
                    run.seconds, kWait.count(), reference.seconds);
        report(run, firstRefused, reference.seconds,
               (run.seconds - kWait.count()) / reference.seconds, 1.25);
    }
    return 0;
}
