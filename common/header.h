#pragma once

#include <QString>

class QTime;

// The version stamp of the program file at fileName (the running program's
// own file when empty), written into fmt: each %d takes the next of major,
// minor, release and build. Empty when the file carries no stamp or cannot
// be read.
QString GetSoftwareVersion(const QString& fileName, const QString& fmt);

// The text between the first tagStart in s and the tagEnd that closes it,
// nested pairs included; s itself when it holds no tagStart. Tags are
// searched in a copy of s with A-Z lowered.
QString ParseCustom(const QString& s, const QString& tagStart, const QString& tagEnd);

// value (0 <= value < 1e15) in the general number format: 15 significant
// digits, trailing zeros dropped, fixed notation from 0.0001 up, else
// mantissa, "E", sign and exponent ("5E-5").
QString FloatToGeneral(double value, const QString& decimalSeparator);

// The time of day as a fraction of a day, in the general number format.
QString TimeOfDayStamp(const QTime& time, const QString& decimalSeparator);

// Everything up to and including the last '/' of path; empty when none.
QString FolderOf(const QString& path);

// The settings file beside programFile: its name with the part after the last
// dot (or nothing, when the name has none) replaced by ".ini".
QString SettingsFileFor(const QString& programFile);

// Lower-cases A to Z only; every other character stays as it is.
QString AsciiLower(const QString& s);

// Removes every character with a code of 32 or less from both ends.
QString TrimControl(const QString& s);

// FileName with its extension forced to ext: the name part (after the last
// '/') is cut after its first dot, or gets a dot, and ext is appended.
// "my.list.txt" with "csv" gives "my.csv"; "data.old/report" gives
// "data.old/report.csv".
QString ForceExtension(const QString& fileName, const QString& ext);

// Hands URL to the desktop, which opens it in the default web browser. Does
// not wait and reports nothing.
void ShowWebpage(const QString& URL);
