// The keyword expansion run behind Start, and Abort.
#include "mainwindow/MainFrm.h"
#include "platform/widgets/PaintThrottle.h"
#include "ui_MainFrm.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <utility>

// Puts the window into its running state and, however the run ends (done,
// aborted or failed), back into its idle state.
class TMainForm::RunWindowState {
public:
    explicit RunWindowState(Ui::TMainForm& ui)
        : ui_(ui), quietPaint_(*ui.CentralPanel->window(), kRepaintInterval) {
        ui_.StatusPanel1->setText(QString());
        ui_.ProgressBar1->show();
        ui_.DataMemo->BeginRun();
        SetRunning(true);
    }
    ~RunWindowState() {
        ui_.StatusPanel1->setText(QStringLiteral("Done"));
        ui_.ProgressBar1->setValue(0);
        ui_.ProgressBar1->hide();
        ui_.DataMemo->EndRun();
        SetRunning(false);
    }
    RunWindowState(const RunWindowState&) = delete;
    RunWindowState& operator=(const RunWindowState&) = delete;

private:
    void SetRunning(bool running) {
        ui_.AbortBtn->setEnabled(running);
        ui_.GoBtn->setEnabled(!running);
        ui_.CopyBtn->setEnabled(!running);
        ui_.ClearBtn->setEnabled(!running);
        ui_.SaveBtn->setEnabled(!running);
    }
    // The status texts, the progress and the list change with every request,
    // far faster than anyone reads them against a quick server; the window
    // paints about ten times a second, each time as it stands, and once more
    // when the run ends (after the end-of-run steps above).
    static constexpr std::chrono::milliseconds kRepaintInterval{100};
    Ui::TMainForm& ui_;
    PaintThrottle quietPaint_;
};

namespace {
bool AbortRequested() {
    return MainFrm::abort == 1;
}
} // namespace

void TMainForm::GoBtnClick() {
    const BusyScope busy(*this);
    running_ = true;
    // However the run ends: a version check that came meanwhile runs now.
    const auto ended = qScopeGuard([this] {
        running_ = false;
        if (std::exchange(checkAfterRun_, false))
            QMetaObject::invokeMethod(this, &TMainForm::FormActivate, Qt::QueuedConnection);
    });
    MainFrm::abort = 0;
    const QString seed = ui->InputEdit->text();
    const RunWindowState running(*ui);
    StringList keys;
    StringList keys2;
    switch (ui->TrackBar->value()) {
    case 0:
        RunLow(seed, keys);
        break;
    case 1:
        RunMedium(seed, keys);
        break;
    default:
        RunHigh(seed, keys, keys2);
        break;
    }
}

void TMainForm::AbortBtnClick() {
    MainFrm::abort = 1;
}

void TMainForm::FetchAndMerge(const QString& query, StringList& keys) {
    keys.Clear();
    GetAmazon(query, keys);
    OutputKeywords(keys);
}

// The only place where the window repaints and an Abort click is seen.
void TMainForm::EventPoint() {
    emit eventPoint();
    QCoreApplication::processEvents();
}

void TMainForm::ShowStep(int position, const QString& query) {
    ui->ProgressBar1->setValue(position);
    ui->StatusPanel1->setText(QStringLiteral("Searching: ") + query);
}

void TMainForm::RunLow(const QString& seed, StringList& keys) {
    const auto& symbols = MainFrm::SearchExt;
    ui->ProgressBar1->setValue(1);
    ui->ProgressBar1->setMaximum(int(symbols.Count()));
    for (qsizetype i = 0; i < symbols.Count(); ++i) {
        if (AbortRequested()) break;
        const QString query = seed + u' ' + symbols[i];
        FetchAndMerge(query, keys);
        ShowStep(int(i + 1), query);
        EventPoint();
    }
}

void TMainForm::RunMedium(const QString& seed, StringList& keys) {
    const auto& symbols = MainFrm::SearchExt;
    ui->ProgressBar1->setMaximum(int(symbols.Count() * symbols.Count()));
    ui->ProgressBar1->setValue(1);
    int step = 1;
    for (qsizetype i = 0; i < symbols.Count(); ++i) {
        if (AbortRequested()) break;
        for (qsizetype k = 0; k < symbols.Count(); ++k) {
            if (AbortRequested()) break;
            const QString query = seed + u' ' + symbols[i] + symbols[k];
            FetchAndMerge(query, keys);
            ShowStep(step++, query);
            EventPoint();
        }
    }
}

// Every first-stage suggestion combined with every symbol. One progress step
// covers one (first symbol, second symbol) pair with all its requests.
void TMainForm::RunHigh(const QString& seed, StringList& keys, StringList& keys2) {
    const auto& symbols = MainFrm::SearchExt;
    ui->ProgressBar1->setMaximum(int(symbols.Count() * symbols.Count()));
    ui->ProgressBar1->setValue(0);
    int step = 1;
    QString lastQuery;
    for (qsizetype i = 0; i < symbols.Count(); ++i) {
        if (AbortRequested()) break;
        FetchAndMerge(seed + u' ' + symbols[i], keys);
        for (qsizetype k = 0; k < symbols.Count(); ++k) {
            if (AbortRequested()) break;
            const qsizetype firstStageCount = keys.Count();
            for (qsizetype j = 0; j < firstStageCount; ++j) {
                if (AbortRequested()) break;
                lastQuery = keys[j] + u' ' + symbols[k];
                FetchAndMerge(lastQuery, keys2);
            }
            ShowStep(step++, lastQuery);
            EventPoint();
        }
    }
}
