#pragma once

#include <QString>

class QWidget;

// The program's own look, the same on every desktop: scalable faces for the
// Windows faces the windows were drawn in (Tahoma where the system carries
// a metric-compatible one, for MS Sans Serif too), the icon theme the
// program was drawn with, and one stylesheet for the ribbon, the bottom
// buttons and the status bar (its colours: DrawnPalette.h). Safe to call
// more than once.
void LoadAppearance();

// The stylesheet shared by the main window's bands.
QString RibbonStyleSheet();
