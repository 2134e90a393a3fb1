// Whole runs through the main window, on the program's own clock, against a
// local stand-in of the US storefront whose current addresses share one
// token bucket, as a throttling service does: how long a run takes against
// the least the bucket allows, how often the bucket refuses it, whether it
// ends with the list an unthrottled run gets, and whether it waits as long
// as a refusal's Retry-After asks. One run a row: each takes a minute of
// real waiting. Headless.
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
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

const std::string kSiteHost = "www.amazon.com";

// What the bucket allows, and how it refuses.
struct BucketRules {
    int burst = 0;     // requests allowed at once; the bucket starts full
    double rate = 0;   // allowance refilled a second, all the time
    int status = 503;  // of a refusal
    int retryAfter{};  // the refusal's Retry-After in seconds; 0 for none
    Seconds penalty{}; // a request that finds no allowance refuses all for this long
    double Minimum(int queries) const { return (queries - burst) / rate; }
};

// One request as the bucket saw it.
struct Seen {
    Clock::time_point at;
    std::string host;
    bool refused = false;
};

// One allowance for all the hosts behind it, with a record of every request.
class TokenBucket {
public:
    explicit TokenBucket(const BucketRules& rules)
        : rules_(rules), tokens_(rules.burst), filled_(Clock::now()) {}

    const BucketRules& rules() const { return rules_; }

    bool Admit(const std::string& host) {
        const std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        tokens_ =
            std::min<double>(rules_.burst, tokens_ + Seconds(now - filled_).count() * rules_.rate);
        filled_ = now;
        bool admitted = false;
        if (now >= refusedUntil_ && tokens_ >= 1) {
            tokens_ -= 1;
            admitted = true;
        } else if (now >= refusedUntil_) {
            refusedUntil_ = now + std::chrono::duration_cast<Clock::duration>(rules_.penalty);
        }
        seen_.push_back({now, host, !admitted});
        return admitted;
    }

    std::vector<Seen> seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    const BucketRules rules_;
    mutable std::mutex mutex_;
    double tokens_;
    Clock::time_point filled_;
    Clock::time_point refusedUntil_;
    std::vector<Seen> seen_;
};

// The US storefront's current addresses (its completion host's API and its
// site's), each answering three KEYWORD suggestions made from the prefix,
// all new to the list; behind bucket when there is one.
void Serve(TokenBucket* bucket, const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    host = host.substr(0, host.find(':'));
    const bool site = host == kSiteHost;
    if (req.path != (site ? "/suggestions" : "/api/2017/suggestions")) {
        res.status = 404;
        return;
    }
    if (bucket && !bucket->Admit(host)) {
        res.status = bucket->rules().status;
        if (bucket->rules().retryAfter > 0)
            res.set_header("Retry-After", std::to_string(bucket->rules().retryAfter));
        return;
    }
    const QString prefix = QString::fromStdString(req.get_param_value("prefix"));
    QJsonArray items;
    for (const char* end : {" one", " two", " three"})
        items.append(QJsonObject{{"type", "KEYWORD"}, {"value", prefix + QLatin1String(end)}});
    res.set_content(QJsonDocument(QJsonObject{{"suggestions", items}})
                        .toJson(QJsonDocument::Compact)
                        .toStdString(),
                    "application/json;charset=UTF-8");
}

// The old path of the US storefront answering 404 (the storefront moves at
// its first query), and its current addresses at a TLS stand-in.
struct Service {
    explicit Service(TokenBucket* bucket)
        : tls([bucket](const httplib::Request& req, httplib::Response& res) {
              Serve(bucket, req, res);
          }) {}

    QStringList routes() const {
        return oldPath.routes({kUsCompletionHost})
               << tls.route(kUsCompletionHost) << tls.route(QString::fromStdString(kSiteHost));
    }

    FakeServer oldPath{[](const RecordedRequest&, int) {
        return ScriptedReply::status("HTTP/1.1 404 Not Found");
    }};
    TlsServer tls;
};

// When the pace's gap grew (a throttle), seconds into the run, and to what.
struct Widening {
    double at;
    double gap;
};

struct Run {
    double seconds = 0;
    QString list;
    qsizetype lines = 0;
    QList<Widening> widenings;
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
    // and at every tick of a wait.
    const auto watch = [&] {
        const auto gap = form.pace().gap();
        if (gap && (!run.lastGap || gap->count() > *run.lastGap))
            run.widenings.append({timer.nsecsElapsed() / 1e9, gap->count()});
        run.lastGap = gap ? std::optional(gap->count()) : std::nullopt;
    };
    QObject::connect(&form, &TMainForm::eventPoint, &form, watch);
    QObject::connect(&form, &TMainForm::waitPoint, &form, watch);
    timer.start();
    form.findChild<QToolButton*>("GoBtn")->click();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.list = form.DataMemo->list().Text();
    run.lines = form.DataMemo->list().Count();
    return run;
}

qsizetype Refusals(const std::vector<Seen>& seen) {
    return std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.refused; });
}

// Requests that came before the Retry-After of an earlier refusal had
// passed: to the host that refused, and to another host (the chain's next
// address, which had not refused).
struct EarlyRequests {
    int sameHost = 0;
    int otherHost = 0;
};
EarlyRequests Early(const std::vector<Seen>& seen, Seconds retryAfter) {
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

QString WideningsText(const QList<Widening>& widenings) {
    QStringList parts;
    for (const Widening& w : widenings)
        parts << QStringLiteral("%1 s: %2 ms").arg(w.at, 0, 'f', 1).arg(w.gap * 1e3, 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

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
        BucketRules rules;
    };
    std::printf("token bucket at the US storefront's current addresses (old path 404), one run "
                "a row:\n");
    for (const Row& row : {Row{"medium, 30 then 20/s, 503 for 5 s",
                               1,
                               36 * 36,
                               {.burst = 30, .rate = 20, .status = 503, .penalty = Seconds(5)}},
                           Row{"low, 10 then 2/s, 429 Retry-After 3",
                               0,
                               36,
                               {.burst = 10, .rate = 2, .status = 429, .retryAfter = 3}}}) {
        const Service unthrottled(nullptr);
        const Run reference = RunThrough(unthrottled, row.volume);
        if (failed()) return 1;
        TokenBucket bucket(row.rules);
        const Service throttled(&bucket);
        const Run run = RunThrough(throttled, row.volume);
        if (failed()) return 1;
        const std::vector<Seen> seen = bucket.seen();
        const double minimum = row.rules.Minimum(row.queries);
        std::printf("  %s: %6.2f s, minimum %6.2f s, ratio %.3f, %lld replies of %d (%zu "
                    "requests), same list: %s (%lld lines)\n",
                    row.name, run.seconds, minimum, run.seconds / minimum,
                    static_cast<long long>(Refusals(seen)), row.rules.status, seen.size(),
                    run.list == reference.list && reference.lines == 3 * row.queries ? "yes" : "no",
                    static_cast<long long>(run.lines));
        if (row.rules.retryAfter > 0) {
            const EarlyRequests early = Early(seen, Seconds(row.rules.retryAfter));
            std::printf("    requests before a Retry-After had passed: %d at the host that "
                        "refused, %d at another address of the chain\n",
                        early.sameHost, early.otherHost);
        }
        std::printf("    pace's gap widened at %s; at the end %.1f ms\n",
                    qPrintable(WideningsText(run.widenings)),
                    run.lastGap ? *run.lastGap * 1e3 : 0.0);
    }
    return 0;
}
