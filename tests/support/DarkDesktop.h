#pragma once

// A dark desktop's palette for tests of the drawn look: the program keeps
// its light look whatever palette the desktop hands it.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QPixmapCache>

// The colours of qt6ct's "darker" scheme, as a dark desktop hands them to
// Qt, in the order of QPalette's roles; inactive is active.
inline QPalette DarkDesktopPalette() {
    const char* const active[] = {"#ffffff", "#424245", "#979797",  "#5e5c5b", "#302f2e", "#4a4947",
                                  "#ffffff", "#ffffff", "#ffffff",  "#3d3d3d", "#222020", "#e7e4e0",
                                  "#12608a", "#f9f9f9", "#0986d3",  "#a70b06", "#5c5b5a", "#ffffff",
                                  "#3f3f36", "#ffffff", "#80ffffff"};
    QPalette palette;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const QColor colour = QColor::fromString(QLatin1String(active[role]));
        const bool greyed = role == QPalette::WindowText || role == QPalette::Text ||
                            role == QPalette::ButtonText || role == QPalette::HighlightedText;
        palette.setColor(QPalette::Active, QPalette::ColorRole(role), colour);
        palette.setColor(QPalette::Inactive, QPalette::ColorRole(role), colour);
        palette.setColor(QPalette::Disabled, QPalette::ColorRole(role),
                         greyed ? QColor(0x80, 0x80, 0x80) : colour);
    }
    return palette;
}

// The application takes a dark desktop's palette, and its own back after.
// Icons drawn for a mode (disabled) are drawn afresh: Qt keeps them without
// the palette they were drawn with.
class DarkDesktop {
public:
    DarkDesktop() {
        QApplication::setPalette(DarkDesktopPalette());
        QPixmapCache::clear();
    }
    ~DarkDesktop() {
        QApplication::setPalette(before_);
        QPixmapCache::clear();
    }
    DarkDesktop(const DarkDesktop&) = delete;
    DarkDesktop& operator=(const DarkDesktop&) = delete;

private:
    const QPalette before_ = QApplication::palette();
};
