/*
 * Checks the small helpers of common/header.h and StringList without a GUI. Most slots come in
 * pairs: a _data function adds named rows of input and exact expected text, and the slot of the
 * same name fetches one row and compares a single call, so a new case is one more row. The cases
 * cover bracket cutting, number and time-of-day formatting under two C library locales, a program
 * path's folder and settings file, version stamps read from program files, and case handling.
 */
#include "common/header.h"
#include "platform/text/StringList.h"
#include "tests/support/CommaLocale.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <optional>

class HeaderTest : public QObject {
    Q_OBJECT

private slots:
    void parseCustom_data();
    void parseCustom();
    void generalNumberFormat_data();
    void generalNumberFormat();
    void timeOfDayStamp_data();
    void timeOfDayStamp();
    void settingsFileName_data();
    void settingsFileName();
    void softwareVersion_data();
    void softwareVersion();
    void softwareVersionOfRunningProgram();
    void stringListFindsFirstEntryIgnoringCase();
    void asciiLower();
};

void HeaderTest::parseCustom_data() {
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("expected");
    // The rows fix the cut as the text between the first opening tag and the closing tag that
    // brings nesting back to that level, so "[a,[b,c],d]" keeps its inner pair.
    QTest::newRow("nested list") << "[a,[b,c],d]"
                                 << "a,[b,c],d";
    QTest::newRow("inner list") << "a,[b,c],d"
                                << "b,c";
    // With no opening tag the whole text comes back as it is, while an opening tag with no closing
    // tag after it gives empty text.
    QTest::newRow("no opening tag") << "abc,def"
                                    << "abc,def";
    QTest::newRow("empty text") << ""
                                << "";
    QTest::newRow("no closing tag") << "[abc"
                                    << "";
    // Where nesting never returns to the first tag, the cut ends at the last closing tag: in
    // "[a[b]c" the only "]" closes the inner "[", and "a[b" is returned.
    QTest::newRow("outer close missing") << "[a[b]c"
                                         << "a[b";
    QTest::newRow("empty pair") << "x[]y"
                                << "";
    QTest::newRow("one character") << "[a]"
                                   << "a";
    QTest::newRow("case kept") << "pre[Mug Rack,[X]]"
                               << "Mug Rack,[X]";
    QTest::newRow("worked example outer") << "[mug,[mug warmer,Mug Rack,mug warmer,],[],[]]"
                                          << "mug,[mug warmer,Mug Rack,mug warmer,],[],[]";
    // Fed the outer row's result, the call stops at the bracket matching the first "[", so the
    // later "[],[]" groups are left out.
    QTest::newRow("worked example inner") << "mug,[mug warmer,Mug Rack,mug warmer,],[],[]"
                                          << "mug warmer,Mug Rack,mug warmer,";
    // Deep nesting as a hostile reply sends it; these froze the window for
    // seconds while every step searched the rest of the text again.
    const int deep = 200000;
    // Only the outermost pair is removed, so the expected text has one bracket fewer at each end.
    QTest::newRow("deep nesting") << QString(deep, u'[') + "x" + QString(deep, u']')
                                  << QString(deep - 1, u'[') + "x" + QString(deep - 1, u']');
    QTest::newRow("deep, closed once") << QString(deep, u'[') + "]" << QString(deep - 1, u'[');
    QTest::newRow("deep, never closed") << QString(deep, u'[') + "x"
                                        << "";
}

void HeaderTest::parseCustom() {
    QFETCH(QString, s);
    QFETCH(QString, expected);
    QCOMPARE(ParseCustom(s, "[", "]"), expected);
}

// Every row also under a C library locale with a decimal comma, as Qt sets
// it from the environment at start: the digits must not change with it, and
// the separator given is the only one written.
void HeaderTest::generalNumberFormat_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("commaCLocale");
    QTest::addColumn<QString>("expected");
    struct Row {
        const char* name;
        double value;
        const char* separator;
        const char* expected;
    };
    // Values are fractions of a day in milliseconds. The expected text keeps at most 15
    // significant digits, drops trailing zeros and switches to E notation below 0.0001: 5000 /
    // 86400000 is 5.787037037037037e-5, written 5.78703703703704E-5.
    const Row rows[] = {
        {"noon", 0.5, ".", "0.5"},
        {"six pm", 0.75, ".", "0.75"},
        {"noon, comma", 0.5, ",", "0,5"},
        {"six pm, comma", 0.75, ",", "0,75"},
        {"midnight", 0.0, ".", "0"},
        {"5 s after midnight", 5000 / 86400000.0, ".", "5.78703703703704E-5"},
        {"5 s, comma", 5000 / 86400000.0, ",", "5,78703703703704E-5"},
        {"4.32 s", 4320 / 86400000.0, ".", "5E-5"},
        {"boundary", 0.0001, ".", "0.0001"},
        {"15 digits", 1 / 3.0, ".", "0.333333333333333"},
        {"15 digits, comma", 1 / 3.0, ",", "0,333333333333333"},
        {"last ms of day", 86399999 / 86400000.0, ".", "0.999999988425926"},
        {"one ms", 1 / 86400000.0, ".", "1.15740740740741E-8"},
        {"whole number", 12.0, ".", "12"},
        {"mixed number", 12.25, ".", "12.25"},
        {"mixed number, comma", 12.25, ",", "12,25"},
    };
    // Each row is added twice, once under each locale, and the suffix keeps the names unique.
    for (const bool commaCLocale : {false, true})
        for (const Row& row : rows)
            QTest::addRow("%s%s", row.name, commaCLocale ? " (C library in de_DE)" : "")
                << row.value << QString(row.separator) << commaCLocale << QString(row.expected);
}

void HeaderTest::generalNumberFormat() {
    QFETCH(double, value);
    QFETCH(QString, separator);
    QFETCH(bool, commaCLocale);
    QFETCH(QString, expected);
    // The optional holds the comma locale only for those rows and keeps it alive until the slot
    // ends, across the FloatToGeneral call.
    std::optional<CommaCLocale> comma;
    if (commaCLocale) {
        comma.emplace();
        if (!comma->available()) QSKIP(kNoCommaLocale);
    }
    QCOMPARE(FloatToGeneral(value, separator), expected);
}

// The stamp goes on the wire: a separator outside printable ASCII gives way
// to a point.
void HeaderTest::timeOfDayStamp_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // The stamp is the time as a fraction of the day: 12:00 gives 0.5, 18:00 gives 0.75 and
    // 00:00:05 gives 5 / 86400.
    QTest::newRow("point") << QTime(12, 0) << "."
                           << "0.5";
    QTest::newRow("comma") << QTime(18, 0) << ","
                           << "0,75";
    QTest::newRow("point, exponent") << QTime(0, 0, 5) << "."
                                     << "5.78703703703704E-5";
    QTest::newRow("midnight") << QTime(0, 0) << "."
                              << "0";
    QTest::newRow("Arabic separator U+066B") << QTime(12, 0) << "\u066B"
                                             << "0.5";
    QTest::newRow("Arabic separator, exponent") << QTime(0, 0, 5) << "\u066B"
                                                << "5.78703703703704E-5";
    QTest::newRow("no-break space") << QTime(18, 0) << "\u00A0"
                                    << "0.75";
    QTest::newRow("empty") << QTime(18, 0) << ""
                           << "0.75";
}

void HeaderTest::timeOfDayStamp() {
    QFETCH(QTime, time);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QCOMPARE(TimeOfDayStamp(time, separator), expected);
}

void HeaderTest::settingsFileName_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("settings");
    // The folder keeps its trailing slash, and only the text after the last dot of the file name
    // becomes "ini". A name without a dot gains ".ini", and a dot in a folder name is not taken as
    // an extension.
    QTest::newRow("exe") << "/opt/q/app.exe"
                         << "/opt/q/"
                         << "/opt/q/app.ini";
    QTest::newRow("last dot only") << "/x/tools.old/tool.beta.exe"
                                   << "/x/tools.old/"
                                   << "/x/tools.old/tool.beta.ini";
    QTest::newRow("no extension") << "/usr/bin/app"
                                  << "/usr/bin/"
                                  << "/usr/bin/app.ini";
    QTest::newRow("dotted folder, plain name") << "/a.b/app"
                                               << "/a.b/"
                                               << "/a.b/app.ini";
}

void HeaderTest::settingsFileName() {
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, settings);
    QCOMPARE(FolderOf(program), folder);
    QCOMPARE(SettingsFileFor(program), settings);
}

void HeaderTest::softwareVersion_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the built program") << QUILLET_PROGRAM << "%d.%d.%d.%d"
                                       << "2.0.0.0";
    QTest::newRow("stamped 1.12.0.345") << QUILLET_STAMPED_PROGRAM << "%d.%d.%d.%d"
                                        << "1.12.0.345";
    QTest::newRow("other format") << QUILLET_STAMPED_PROGRAM << "v%d.%d (build %d%%)"
                                  << "v1.12 (build 0%)";
    QTest::newRow("program without stamp") << QUILLET_UNSTAMPED_PROGRAM << "%d.%d.%d.%d"
                                           << "";
    QTest::newRow("text file") << QUILLET_FIXTURES "/test-cert.pem"
                               << "%d.%d.%d.%d"
                               << "";
    QTest::newRow("missing file") << "/nonexistent/program"
                                  << "%d.%d.%d.%d"
                                  << "";
}

void HeaderTest::softwareVersion() {
    QFETCH(QString, file);
    QFETCH(QString, fmt);
    QFETCH(QString, expected);
    QCOMPARE(GetSoftwareVersion(file, fmt), expected);
}

// Cut-off and garbled program files must give no stamp rather than read out
// of bounds.
void HeaderTest::softwareVersionOfRunningProgram() {
    QCOMPARE(GetSoftwareVersion(QString(), "%d.%d.%d.%d"), QString()); // tests carry no stamp

    QFile program(QUILLET_STAMPED_PROGRAM);
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    QTemporaryDir dir;
    // Prefixes of the stamped program of 0, 4 and 64 bytes and half its size. Truncate on each
    // open keeps a longer earlier cut from remaining behind.
    for (const qsizetype size : {qsizetype(0), qsizetype(4), qsizetype(64), bytes.size() / 2}) {
        QFile cut(dir.filePath("cut"));
        QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(size));
        cut.close();
        QCOMPARE(GetSoftwareVersion(cut.fileName(), "%d.%d.%d.%d"), QString());
    }
}

// IndexOf ignores case, even for Ö. It returns the first of duplicate entries (1, not 2, for
// "SHOES"), finds the empty entry and does not trim, so "shoes " misses.
void HeaderTest::stringListFindsFirstEntryIgnoringCase() {
    StringList list;
    QCOMPARE(list.IndexOf("a"), -1);
    list.Add("Ölkanne");
    list.Add("Shoes");
    list.Add("shoes"); // duplicates are not refused
    list.Add("");
    QCOMPARE(list.Count(), 4);
    QCOMPARE(list[0], QString("Ölkanne"));
    QCOMPARE(list.IndexOf("ölkanne"), 0);
    QCOMPARE(list.IndexOf("ÖLKANNE"), 0);
    QCOMPARE(list.IndexOf("SHOES"), 1);
    QCOMPARE(list.IndexOf(""), 3);
    QCOMPARE(list.IndexOf("shoes "), -1);
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.IndexOf("shoes"), -1);
    list.Add("x");
    QCOMPARE(list.IndexOf("X"), 0);
}

void HeaderTest::asciiLower() {
    // Only A to Z are lowered: Ö and É keep their case.
    QCOMPARE(AsciiLower("MUG Ölkanne É"), QString("mug Ölkanne É"));
}

QTEST_GUILESS_MAIN(HeaderTest)
#include "tst_header.moc"
