// A whole medium run (1,296 requests) against a local keep-alive server that
// answers at once, against the floor of a bare curl_easy_perform loop over
// the same addresses on one handle.
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <curl/curl.h>
#include <memory>

namespace {

constexpr int kRepeats = 5;

// Ten suggestions a reply, all new to the list (12,960 lines in a run).
ScriptedReply TenNewSuggestions(const RecordedRequest& r, int) {
    const QString q = QUrl::fromPercentEncoding(r.target.mid(r.target.indexOf("&q=") + 3));
    QStringList suggestions;
    for (int i = 0; i < 10; ++i)
        suggestions << q + QStringLiteral(" idea ") + QString::number(i);
    return ScriptedReply::ok(SuggestionJson(q, suggestions));
}

// The same ten suggestions in every reply: after the first, nothing is new.
ScriptedReply TenKnownSuggestions(const RecordedRequest& r, int) {
    const QString q = QUrl::fromPercentEncoding(r.target.mid(r.target.indexOf("&q=") + 3));
    QStringList suggestions;
    for (int i = 0; i < 10; ++i)
        suggestions << QStringLiteral("mug idea ") + QString::number(i);
    return ScriptedReply::ok(SuggestionJson(q, suggestions));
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

double FloorSeconds(const FakeServer& server) {
    QStringList addresses;
    const QString seed = QStringLiteral("mug");
    for (qsizetype i = 0; i < MainFrm::SearchExt.Count(); ++i)
        for (qsizetype k = 0; k < MainFrm::SearchExt.Count(); ++k)
            addresses
                << QStringLiteral(
                       "http://completion.amazon.com/search/complete?search-alias=aps&mkt=1&q=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(
                           seed + u' ' + MainFrm::SearchExt[i] + MainFrm::SearchExt[k]));
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    std::unique_ptr<curl_slist, SlistDeleter> route(curl_slist_append(
        nullptr, server.routes({kUsCompletionHost}).first().toUtf8().constData()));
    std::string sink;
    curl_easy_setopt(handle.get(), CURLOPT_CONNECT_TO, route.get());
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

double RunSeconds(const FakeServer& server, qsizetype expectedLines) {
    TMainForm form;
    form.IdHTTP1.setConnectTo(server.routes({kUsCompletionHost}));
    form.findChild<QLineEdit*>("InputEdit")->setText(QStringLiteral("mug"));
    form.findChild<QSlider*>("TrackBar")->setValue(1);
    QElapsedTimer timer;
    timer.start();
    form.findChild<QToolButton*>("GoBtn")->click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return form.DataMemo->list().Count() == expectedLines ? seconds : -1;
}

// Where a run's time goes beyond the floor: the same requests through the
// client alone, then with parsing, then with merging.
void Breakdown(const FakeServer& server) {
    TMainForm form;
    form.IdHTTP1.setConnectTo(server.routes({kUsCompletionHost}));
    const auto time = [&](const char* what, auto&& perQuery) {
        QElapsedTimer timer;
        timer.start();
        for (qsizetype i = 0; i < MainFrm::SearchExt.Count(); ++i)
            for (qsizetype k = 0; k < MainFrm::SearchExt.Count(); ++k)
                perQuery(QStringLiteral("mug ") + MainFrm::SearchExt[i] + MainFrm::SearchExt[k]);
        std::printf("  %-28s %8.1f ms\n", what, timer.nsecsElapsed() / 1e6);
    };
    const QString base =
        QStringLiteral("http://completion.amazon.com/search/complete?search-alias=aps&mkt=1&q=");
    time("client Get only", [&](const QString& q) {
        form.IdHTTP1.Get(base + QString::fromLatin1(QUrl::toPercentEncoding(q)));
    });
    StringList keys;
    time("GetAmazon", [&](const QString& q) {
        keys.Clear();
        form.GetAmazon(q, keys);
    });
    time("GetAmazon + OutputKeywords", [&](const QString& q) {
        keys.Clear();
        form.GetAmazon(q, keys);
        form.OutputKeywords(keys);
    });
    time("processEvents only", [&](const QString&) { QCoreApplication::processEvents(); });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ScriptedDialogs dialogs; // a failure shows up as a recorded box, not a modal one
    MainFrm::FillProgramState(QCoreApplication::applicationFilePath());
    struct Scenario {
        const char* name;
        FakeServer::Handler handler;
        qsizetype lines;
    };
    for (const Scenario& scenario :
         {Scenario{"10 new keywords a reply", TenNewSuggestions, 12960},
          Scenario{"10 known keywords a reply", TenKnownSuggestions, 10}}) {
        FakeServer server(scenario.handler);
        double floor = 1e300;
        double run = 1e300;
        for (int r = 0; r < kRepeats; ++r) {
            floor = std::min(floor, FloorSeconds(server));
            run = std::min(run, RunSeconds(server, scenario.lines));
        }
        if (floor <= 0 || run <= 0 || !dialogs.boxes.isEmpty()) {
            std::printf("run failed\n");
            return 1;
        }
        std::printf("medium run, %s: %8.1f ms, floor %8.1f ms, ratio %.2f\n", scenario.name,
                    run * 1e3, floor * 1e3, run / floor);
        if (scenario.lines > 10) Breakdown(server);
    }
    return 0;
}
