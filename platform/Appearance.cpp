#include "platform/Appearance.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>

namespace {

// Debian's wine fonts carry faces metric-compatible with the ones the
// windows were drawn in; without them Qt falls back to the sans-serif face.
void LoadWindowsFaces() {
    const QDir folder(QStringLiteral("/usr/share/wine/fonts"));
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"}) {
        const QString path = folder.filePath(QString::fromLatin1(file));
        if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
    }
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
