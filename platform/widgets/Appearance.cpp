#include "platform/widgets/Appearance.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>

namespace {

// The windows were drawn in Windows faces. Debian's wine fonts carry a
// Tahoma that is metric-compatible and scalable; their "MS Sans Serif" is a
// bitmap face of three pixel sizes without bold, unreadable at any other
// size or weight, so it is not loaded and Tahoma stands in for it. Their
// Tahoma Bold is not loaded either: its strokes are as thin as the
// regular face's, only set wider, so bold text would not look bold; Qt
// emboldens the regular face instead. Where the wine fonts are missing,
// the faces the package depends on stand in.
void LoadWindowsFaces() {
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(tahoma)) QFontDatabase::addApplicationFont(tahoma);
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               QStringList{QStringLiteral("Tahoma")} + sans);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono"),
                                                               QStringLiteral("DejaVu Sans Mono")});
}

// Icons are looked up by name in one theme, so that the program does not
// take on whatever theme the desktop happens to use.
void UseIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    const QString system = QStringLiteral("/usr/share/icons");
    if (!paths.contains(system)) paths.prepend(system);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

} // namespace

void LoadAppearance() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    LoadWindowsFaces();
    UseIconTheme();
}

QString RibbonStyleSheet() {
    QFile file(QStringLiteral(":/quillet.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
