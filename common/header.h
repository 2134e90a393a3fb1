#pragma once

#include "platform/net/HttpClient.h"

#include <QString>
#include <cstdint>

class KeywordList;
class QTime;
class StringList;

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

// The time of day as a fraction of a day, in the general number format, with
// decimalSeparator when that is printable ASCII and a point otherwise.
QString TimeOfDayStamp(const QTime& time, const QString& decimalSeparator);

// Everything up to and including the last '/' of path; empty when none.
QString FolderOf(const QString& path);

// The settings file beside programFile: its name with the part after the last
// dot (or nothing, when the name has none) replaced by ".ini".
QString SettingsFileFor(const QString& programFile);

// Lower-cases A to Z only; every other character stays as it is.
QString AsciiLower(const QString& s);

// FileName with its extension forced to ext: the name part (after the last
// '/') is cut after its first dot, or gets a dot, and ext is appended.
// "my.list.txt" with "csv" gives "my.csv"; "data.old/report" gives
// "data.old/report.csv".
QString ForceExtension(const QString& fileName, const QString& ext);

// One suggestion added to keys, lowered (A to Z) and trimmed, unless that
// leaves it empty or keys already holds it (case ignored).
void AddSuggestion(const QString& suggestion, StringList& keys);

// The suggestions of one old-path completion reply's text added to keys:
// double quotes removed (no other unescaping), the inner bracketed list
// taken (ParseCustom twice), cut at every comma, each piece through
// AddSuggestion.
void SuggestionsFromReply(const QString& text, StringList& keys);

// The lines a key becomes in the list: cut at every line break, each piece
// trimmed and in the form the list stores it; empty pieces are dropped.
QStringList KeywordLines(const QString& key);

// Merges keys into list: each key is cut at every line break and each piece,
// trimmed, is added in the form the list stores, unless the list or an
// earlier piece already holds it (case ignored). Lines already in the list
// never change, except that a blank list is replaced whole. One edit, one
// change event, and none when nothing is new.
void MergeKeywords(KeywordList& list, const StringList& keys);

inline const QString DownloadErrorMessage = QStringLiteral(
    "There was an error connecting to the internet. Please check your connection and try again.");

// The most of a page that MyDownload reads; the transfer stops there.
constexpr qsizetype kDownloadLimit = 64 * 1024;

// MyDownload's limits: 60 s to connect, 60 s without a byte, 60 s in all,
// and kDownloadLimit bytes of the body.
inline constexpr HttpLimits kDownloadLimits = {
    .connectSeconds = 60, .stallSeconds = 60, .totalSeconds = 60, .bodyLimit = kDownloadLimit};

// Fetches curl into s: s is emptied, then filled with the body, read in
// passes of 4097 bytes. Pending events are processed twice a pass and while
// waiting. A zero byte cuts off the rest of its own chunk only; a read that
// fails ends the loop as the body's end does. The body is read as UTF-8
// whatever charset the server names, and a character split between chunks is
// kept whole. The HTTP status is not examined: an error page is a body like
// any other.
//
// The request carries the agent "DivaRez" + tuid, and nothing else of ours:
// no cookies, no extra headers. It goes through the proxy that the
// environment names; redirects are followed, at most 30. At most the limits'
// body limit is read before the transfer stops, and the whole fetch ends
// after its total time, whatever the site sends.
//
// stop is the caller's own flag, never the run's abort, so that the version
// check and a keyword run never stop each other: above 0 it ends the fetch at
// once, also in the middle of a wait, and quietly: s is emptied and nothing
// is shown. When the address cannot be opened or the time runs out, s is
// emptied and the user is told in a warning box (DownloadErrorMessage). True
// when a body was read. ftype names the fetch mode; "NORMAL", into memory, is
// the only one. Tests lower the limits and trust their own certificates
// (caFile); the program keeps the defaults.
bool MyDownload(const QString& ftype, const QString& curl, QString& s, const std::int32_t& stop,
                const HttpLimits& limits = kDownloadLimits, const QString& caFile = {});

// Opens URL in the default browser without waiting; a failure is silent.
void ShowWebpage(const QString& URL);
