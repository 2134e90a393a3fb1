// Writes one key of a settings file over and over, as a second copy of the
// program closing at the same moment would, and checks after each write
// that what it reads back is one whole version of the file.
//   ini_writer FILE NAME ROUNDS
// Exit status: 0 when every round wrote and read a whole file, 1 when a
// write failed, 2 when a read found a torn file.
#include "platform/base/Failure.h"
#include "platform/files/IniFile.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

// Started by a test that acts as an ordinary user while it is root, the
// program cannot read its own environment, and the leak check cannot look
// into it: the sanitizer's options are built in.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char* argv[]) {
    QCoreApplication::setSetuidAllowed(true);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 64;
    IniFile ini(args[1]);
    const QString name = args[2];
    const int rounds = args[3].toInt();
    // A writer's values: /NAME/ and a run of x whose length is a multiple
    // of 7, so that any mix of two versions shows.
    static const QRegularExpression whole(QStringLiteral("^/[a-z]+/((?:x{7})*)/$"));
    for (int i = 0; i < rounds; ++i) {
        const QString value = u'/' + name + u'/' + QString(i % 40 * 7, u'x') + u'/';
        try {
            ini.WriteStrings(QStringLiteral("SETTINGS"), {{QStringLiteral("WorkingDir"), value}});
        } catch (const Failure& failure) {
            std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
            return 1;
        }
        const QString read =
            ini.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("WorkingDir"), QString());
        const QString other =
            ini.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("Other"), QString());
        if (!whole.match(read).hasMatch() || other != QLatin1String("kept")) {
            std::fprintf(stderr, "torn: %s / %s\n", qPrintable(read), qPrintable(other));
            return 2;
        }
    }
    return 0;
}
