// Peak memory with 130,000 keywords in the list, merged as a run merges
// them, then copied and saved. The floor is the peak of the same process
// with the window created and the list empty.
#include "mainwindow/MainFrm.h"
#include "tests/support/QuietMakerSite.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double PeakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TMainForm form;
    const QuietMakerSite site; // the shown window's version check stays on this machine
    site.serve();
    form.show();
    QCoreApplication::processEvents();
    const double floor = PeakMegabytes();

    constexpr int kKeywords = 130000;
    // Batches of ten as replies bring them, with pending events processed
    // after each, as a run does.
    StringList batch;
    for (int i = 0; i < kKeywords; ++i) {
        batch.Add(QStringLiteral("keyword idea %1 for the garden").arg(i, 6, 10, QLatin1Char('0')));
        if (batch.Count() == 10 || i + 1 == kKeywords) {
            form.OutputKeywords(batch);
            batch.Clear();
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    const double merged = PeakMegabytes();
    const QString text = form.DataMemo->list().Text();
    QTemporaryDir dir;
    form.DataMemo->list().SaveToFile(dir.filePath(QStringLiteral("out.csv")),
                                     KeywordList::FileKind::CommaSeparated);
    const double exported = PeakMegabytes();
    if (form.DataMemo->list().Count() != kKeywords) return 1;
    std::printf("peak, empty window: %7.1f MB\n", floor);
    std::printf("peak, %d keywords merged: %7.1f MB (ratio %.2f)\n", kKeywords, merged,
                merged / floor);
    std::printf("peak, after copy text and save: %7.1f MB (ratio %.2f)\n", exported,
                exported / floor);
    return 0;
}
