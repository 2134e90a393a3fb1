#pragma once

#include <QPalette>

class QWidget;

// The light palette the windows were drawn with: Qt's own light one, that
// of Fusion on a desktop that gives no palette of its own. Its stylesheets
// and pictures assume it: dark text on light bands, white fields.
QPalette DrawnPalette();

// Keeps window, every widget in it and the pop-ups it opens (drop-down
// menus, the storefront list, context menus), ones made later included, in
// DrawnPalette whatever palette the desktop hands the application, at start
// or while the window is shown. Colours a widget or a stylesheet sets stay,
// and the icons of its buttons grey when disabled as they do under
// DrawnPalette. Dialogs and message boxes opened over window are windows of
// their own and follow the desktop. Call once the window's controls are
// made, before it is first shown.
void KeepDrawnPalette(QWidget& window);
