// Peak memory with 130,000 keywords in the list, merged as a run merges
// them, then copied and saved: once as before the sources were kept, once
// with the sources of every reply kept as a run keeps them and the sources
// file saved. The floor is the peak of the same process with the window
// created and the list empty. The peak only grows within a process, so each
// case runs in a process of its own, both started by this one.
#include "mainwindow/MainFrm.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

namespace {

constexpr int kKeywords = 130000;

double PeakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

QString Keyword(int i) {
    return QStringLiteral("keyword idea %1 for the garden").arg(i, 6, 10, QLatin1Char('0'));
}

// One case in this process; prints its floor and its two peaks in MB.
int Measure(int argc, char* argv[], bool sources) {
    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    TMainForm form;
    const QuietMakerSite site; // the shown window's version check stays on this machine
    site.serve();
    form.show();
    QCoreApplication::processEvents();
    const double floor = PeakMegabytes();

    // Batches of ten new keywords as replies bring them, with pending events
    // processed after each, as a run does. With sources, each batch is the
    // reply to a query of its own and brings three earlier keywords again,
    // at other places among the new ones.
    const QString seed = QStringLiteral("keyword idea");
    StringList batch;
    for (int i = 0; i < kKeywords; ++i) {
        batch.Add(Keyword(i));
        const int inBatch = i % 10;
        const int start = i - inBatch;
        if (sources && start >= 10 && (inBatch == 1 || inBatch == 4 || inBatch == 7)) {
            const int again =
                inBatch == 4 ? start / 2 + 3 : start - 10 + (start / 10 + inBatch) % 10;
            if (batch.IndexOf(Keyword(again)) < 0) batch.Add(Keyword(again));
        }
        if (inBatch == 9 || i + 1 == kKeywords) {
            form.OutputKeywords(batch);
            if (sources)
                form.RecordSources(seed, seed + u' ' + QString::number(i / 10, 36), batch, 0);
            batch.Clear();
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    const double merged = PeakMegabytes();
    const QString text = form.DataMemo->list().Text();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    if (sources) {
        dialogs.chooseNextSave(path);
        form.findChild<QAction*>(QStringLiteral("SavewithSources1"))->trigger();
    } else {
        form.DataMemo->list().SaveToFile(path, KeywordList::FileKind::CommaSeparated);
    }
    const double exported = PeakMegabytes();
    if (form.DataMemo->list().Count() != kKeywords || !QFile::exists(path)) return 1;
    std::printf("%.1f %.1f %.1f\n", floor, merged, exported);
    return 0;
}

struct Peaks {
    double floor = 0;
    double merged = 0;
    double exported = 0;
};

std::optional<Peaks> RunCase(const char* program, const QString& which) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program), {which});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3) return std::nullopt;
    return Peaks{figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble()};
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 1) return Measure(argc, argv, qstrcmp(argv[1], "sources") == 0);
    QCoreApplication app(argc, argv);
    const std::optional<Peaks> plain = RunCase(argv[0], QStringLiteral("plain"));
    const std::optional<Peaks> kept = RunCase(argv[0], QStringLiteral("sources"));
    if (!plain || !kept) return 1;
    std::printf("peak, empty window: %7.1f MB\n", plain->floor);
    std::printf("peak, %d keywords merged: %7.1f MB (ratio %.2f)\n", kKeywords, plain->merged,
                plain->merged / plain->floor);
    std::printf("peak, after copy text and save: %7.1f MB (ratio %.2f)\n", plain->exported,
                plain->exported / plain->floor);
    std::printf("with the sources of every reply kept:\n");
    std::printf("peak, empty window: %7.1f MB\n", kept->floor);
    std::printf("peak, %d keywords merged: %7.1f MB (ratio %.2f; %.2f x the merge without)\n",
                kKeywords, kept->merged, kept->merged / kept->floor, kept->merged / plain->merged);
    std::printf("peak, after copy text and Save with Sources: %7.1f MB (ratio %.2f)\n",
                kept->exported, kept->exported / kept->floor);
    return 0;
}
