#pragma once

#include "dialogs/AboutFrm.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/QuietMakerSite.h"

#include <QString>
#include <QTest>
#include <QWidget>

// The window among the program's three that the current data row names.
struct ThreeWindows {
    ThreeWindows() { site.serve(); }
    QWidget* named(const QString& name) {
        if (name == "TMainForm") return &form;
        if (name == "TAboutForm") return &about;
        return &notice;
    }
    QuietMakerSite site;
    TMainForm form;
    TAboutForm about{&form};
    TVersionForm notice{&form};
};

// The data rows that name the program's three windows, one "window" each.
inline void ThreeWindowRows() {
    QTest::addColumn<QString>("window");
    QTest::newRow("update notice") << "TVersionForm";
    QTest::newRow("about window") << "TAboutForm";
    QTest::newRow("main window") << "TMainForm";
}
