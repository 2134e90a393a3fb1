/*
 * The label is refreshed from two paths: the one-second timer calls Refresh, and Step calls it
 * directly once a second has passed since the last refresh. Both paths stamp lastRefresh_, so they
 * do not refresh twice in a row. Start and End bracket a run and leave the label hidden.
 */
#include "mainwindow/TimeLeftDisplay.h"

#include "platform/widgets/FailureReport.h"

#include <QLabel>
#include <utility>

TimeLeftDisplay::TimeLeftDisplay(QLabel& label, Now now) : label_(label), now_(std::move(now)) {
    tick_.setInterval(kRefreshInterval);
    ConnectGuarded(&tick_, &QTimer::timeout, this, &TimeLeftDisplay::Refresh);
    Hide();
}

void TimeLeftDisplay::Start(int doneBefore) {
    const auto now = now_();
    estimate_.Start(now, doneBefore);
    lastRefresh_ = now;
    Hide();
    tick_.start();
}

void TimeLeftDisplay::Step(int done, int total) {
    const auto now = now_();
    estimate_.Step(now, done, total);
    if (now - lastRefresh_ >= kRefreshInterval) Refresh();
}

void TimeLeftDisplay::End() {
    tick_.stop();
    Hide();
}

void TimeLeftDisplay::Refresh() {
    const auto now = now_();
    lastRefresh_ = now;
    const QString text = estimate_.Text(now);
    if (text.isEmpty()) {
        Hide();
        return;
    }
    label_.setText(text);
    // The minimum width only ever grows during a run. Hide puts it back to 0.
    label_.setMinimumWidth(std::max(label_.minimumWidth(), label_.sizeHint().width()));
    label_.show();
}

void TimeLeftDisplay::Hide() {
    label_.hide();
    label_.clear();
    label_.setMinimumWidth(0);
}
