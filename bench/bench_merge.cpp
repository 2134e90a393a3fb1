// Merging keywords into the list through OutputKeywords, against the floor
// of appending the same lines to the editor with no duplicate test.
#include "mainwindow/MainFrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kBatch = 10; // suggestions per reply
constexpr int kRepeats = 5;

// Each keyword is zero-padded to six digits, so all n lines differ: i = 42 gives "keyword idea
// 000042 garden".
QStringList DistinctKeywords(int n) {
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("keyword idea %1 garden").arg(i, 6, 10, QLatin1Char('0'));
    return out;
}

// Splits the keywords into consecutive groups of kBatch; the last group is shorter when the count
// is not a multiple, e.g. 25 keywords give 10, 10 and 5.
std::vector<StringList> Batches(const QStringList& keywords) {
    std::vector<StringList> batches;
    for (qsizetype i = 0; i < keywords.size(); i += kBatch) {
        StringList batch;
        for (qsizetype j = i; j < std::min(i + kBatch, keywords.size()); ++j)
            batch.Add(keywords[j]);
        batches.push_back(std::move(batch));
    }
    return batches;
}

// Best of kRepeats; setup runs untimed before each repeat.
double BestSeconds(const std::function<void()>& setup, const std::function<void()>& work) {
    // Starts above any real time, so the first repeat always sets it.
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        setup();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// The same lines appended to the editor's document in the same batches, one
// edit a batch as the merge makes them, without any duplicate test.
double FloorSeconds(const QStringList& keywords) {
    // Held outside both lambdas: each setup replaces the previous editor, so destroying the old
    // one stays outside the timed part.
    std::unique_ptr<KeywordEditor> editor;
    return BestSeconds([&] { editor = std::make_unique<KeywordEditor>(); },
                       [&] {
                           QTextCursor cursor(editor->document());
                           for (qsizetype i = 0; i < keywords.size(); i += kBatch) {
                               // The first batch has no leading newline, so the document gets no
                               // empty first line; each later batch starts with one to end the
                               // previous batch's last line.
                               QString text = i == 0 ? QString() : QStringLiteral("\n");
                               text += keywords.mid(i, kBatch).join(u'\n');
                               cursor.movePosition(QTextCursor::End);
                               cursor.insertText(text);
                           }
                       });
}

// The form is handed back through the reference so that the caller can check the last repeat's
// list and merge into it again.
double MergeSeconds(const std::vector<StringList>& batches, std::unique_ptr<TMainForm>& form) {
    return BestSeconds([&] { form = std::make_unique<TMainForm>(); },
                       [&] {
                           for (const StringList& batch : batches)
                               form->OutputKeywords(batch);
                       });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    double merged10k = 0;
    double floor10k = 0;
    for (const int n : {10000, 100000}) {
        const QStringList keywords = DistinctKeywords(n);
        const auto batches = Batches(keywords);
        const double floor = FloorSeconds(keywords);
        std::unique_ptr<TMainForm> form;
        const double merge = MergeSeconds(batches, form);
        // All keywords are distinct, so a merge that kept every one leaves exactly n lines; any
        // other count ends the bench with status 1.
        if (form->DataMemo->list().Count() != n) return 1;
        std::printf("merge %6d distinct: %8.1f ms, floor %8.1f ms, ratio %.2f\n", n, merge * 1e3,
                    floor * 1e3, merge / floor);
        if (n == 10000) {
            merged10k = merge;
            floor10k = floor;
        } else {
            // Compares each time at 100,000 with its own time at 10,000; a value near 10 means the
            // cost grows linearly with the count.
            std::printf("scaling 100k / 10k: %.2f, floor's %.2f (linear: 10)\n", merge / merged10k,
                        floor / floor10k);
        }

        // The same batches merged again into the full list: nothing is new, so this times only the
        // duplicate test, reported per keyword.
        if (n == 100000) {
            QElapsedTimer timer;
            timer.start();
            for (const StringList& batch : batches)
                form->OutputKeywords(batch);
            const double perKeyword = timer.nsecsElapsed() / 1e3 / n;
            std::printf("merge %6d already present: %.3f us per keyword\n", n, perKeyword);
        }
    }
    return 0;
}
