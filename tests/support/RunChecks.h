#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

// The main window is idle again after a run, however it ended: commands
// restored, progress hidden, "Done" (or what a stopped run says), and the
// status panels never read their text (seeds, queries) as markup.
inline void VerifyRunIdle(const QWidget& form, const QString& ended = QStringLiteral("Done")) {
    const auto find = [&form](const char* name) {
        return form.findChild<QWidget*>(QLatin1String(name));
    };
    const auto* status = form.findChild<QLabel*>(QStringLiteral("StatusPanel1"));
    const auto* progress = form.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    QCOMPARE(status->text(), ended);
    QCOMPARE(status->textFormat(), Qt::PlainText);
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("StatusPanel0"))->textFormat(), Qt::PlainText);
    QVERIFY(progress->isHidden());
    QCOMPARE(progress->value(), 0);
    QVERIFY(!find("AbortBtn")->isEnabled());
    for (const char* command : {"GoBtn", "SaveBtn", "CopyBtn", "ClearBtn"})
        QVERIFY2(find(command)->isEnabled(), command);
}
