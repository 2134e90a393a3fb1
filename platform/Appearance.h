#pragma once

#include <QString>

class QWidget;

// The program's own look, the same on every desktop: the Tahoma and
// MS Sans Serif faces when the system carries metric-compatible ones, the
// icon theme the program was drawn with, and one stylesheet for the ribbon,
// the bottom buttons and the status bar. Safe to call more than once.
void LoadAppearance();

// The stylesheet shared by the main window's bands.
QString RibbonStyleSheet();
