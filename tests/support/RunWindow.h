#pragma once

// What tests of whole runs read off the main window and the old path's fake
// server, and how they set a run up.
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QUrl>

// The query an old-path request carried, decoded.
inline QString QueryOf(const RecordedRequest& request) {
    const QByteArray target = request.target;
    return QUrl::fromPercentEncoding(target.mid(target.indexOf("&q=") + 3));
}

// The queries the server saw, from the request at index from on.
inline QStringList QueriesOf(const FakeServer& server, qsizetype from = 0) {
    QStringList out;
    for (const RecordedRequest& r : server.requests().mid(from))
        out << QueryOf(r);
    return out;
}

inline QStringList KeywordsOf(const TMainForm& form) {
    QStringList out;
    for (qsizetype i = 0; i < form.DataMemo->list().Count(); ++i)
        out << form.DataMemo->list().Line(i);
    return out;
}

inline QProgressBar* ProgressOf(const TMainForm& form) {
    return form.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
}

inline QString StatusOf(const TMainForm& form) {
    return form.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
}

// Types the seed and sets the volume, as for Start.
inline void SetUpRun(TMainForm& form, const QString& seed, int volume) {
    form.findChild<QLineEdit*>(QStringLiteral("InputEdit"))->setText(seed);
    form.findChild<QSlider*>(QStringLiteral("TrackBar"))->setValue(volume);
}
