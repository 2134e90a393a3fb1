#include "common/header.h"

#include "common/ProgramState.h"
#include "platform/base/Failure.h"
#include "platform/files/ElfVersionNote.h"
#include "platform/net/NetworkFailure.h"
#include "platform/net/Utf8ChunkDecoder.h"
#include "platform/text/KeywordList.h"
#include "platform/text/StringList.h"
#include "platform/text/WhiteSpace.h"
#include "platform/widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QSet>
#include <QTime>
#include <QUrl>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Fills each %d (or %u) of fmt with the next number; %% gives one %.
QString FillNumbers(const QString& fmt, const std::array<quint16, 4>& numbers) {
    QString out;
    std::size_t next = 0;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (c == u'%' && i + 1 < fmt.size()) {
            const QChar conversion = fmt[i + 1];
            if (conversion == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((conversion == u'd' || conversion == u'u') && next < numbers.size()) {
                out += QString::number(numbers[next++]);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString GetSoftwareVersion(const QString& fileName, const QString& fmt) {
    const QString path = fileName.isEmpty() ? QCoreApplication::applicationFilePath() : fileName;
    const auto stamp = ReadVersionNote(path);
    return stamp ? FillNumbers(fmt, *stamp) : QString();
}

QString ParseCustom(const QString& s, const QString& tagStart, const QString& tagEnd) {
    // Offsets into one lowered copy stand for the repeated cutting of the
    // front of both copies: same result, without copying the text each pass.
    const QString work = AsciiLower(s);
    const qsizetype first = work.indexOf(tagStart);
    if (first < 0 || tagStart.isEmpty()) return s;

    const qsizetype base = first + 1; // just after the tag's first character
    qsizetype pos = base;
    int depth = 1;
    // The next place of each tag at or after pos. Each place is searched for
    // again only once pos has passed it, so the whole text is scanned about
    // once per tag however deep the nesting; searching afresh at every step
    // would take quadratic time on a long run of brackets.
    const auto nextAt = [&](const QString& tag, qsizetype& at) {
        if (at >= 0 && at < pos) at = work.indexOf(tag, pos);
    };
    qsizetype openAt = work.indexOf(tagStart, pos);
    qsizetype closeAt = tagEnd.isEmpty() ? -1 : work.indexOf(tagEnd, pos);
    while (depth > 0) {
        nextAt(tagStart, openAt);
        nextAt(tagEnd, closeAt);
        // Without a closing tag nothing more is taken, whatever the depth.
        if (closeAt < 0) break;
        const bool opens = openAt >= 0 && openAt < closeAt;
        depth += opens ? 1 : -1;
        pos = (opens ? openAt : closeAt) + 1;
    }
    const qsizetype consumed = pos - base;
    return consumed <= 1 ? QString() : s.mid(base, consumed - 1);
}

QString FloatToGeneral(double value, const QString& decimalSeparator) {
    if (value == 0) return QStringLiteral("0");
    const bool negative = value < 0;
    // to_chars writes the C locale's form whatever locale the program runs
    // in: snprintf would follow the user's locale, which Qt sets from the
    // environment at start, and put a decimal comma among the digits.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf - 1, negative ? -value : value,
                                       std::chars_format::scientific, 14);
    *written.ptr = '\0';
    // buf: d.dddddddddddddde[+-]xx
    QString digits;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p != '.') digits += QLatin1Char(*p);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString out = negative ? QStringLiteral("-") : QString();
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            out += u'0' + decimalSeparator + QString(-exponent - 1, u'0') + digits;
        } else {
            const qsizetype intDigits = exponent + 1;
            if (digits.size() <= intDigits) {
                out += digits + QString(intDigits - digits.size(), u'0');
            } else {
                out += digits.left(intDigits) + decimalSeparator + digits.mid(intDigits);
            }
        }
        return out;
    }
    out += digits.left(1);
    if (digits.size() > 1) out += decimalSeparator + digits.mid(1);
    out += u'E';
    if (exponent < 0) out += u'-';
    out += QString::number(std::abs(exponent));
    return out;
}

QString TimeOfDayStamp(const QTime& time, const QString& decimalSeparator) {
    // The stamp travels in a request line and a header, which carry ASCII
    // alone: the Arabic separator U+066B would reach the server as bytes a
    // strict one refuses, and the version check would then say nothing.
    const bool ascii =
        !decimalSeparator.isEmpty() && std::all_of(decimalSeparator.begin(), decimalSeparator.end(),
                                                   [](QChar c) { return c > u' ' && c < u'\x7f'; });
    return FloatToGeneral(time.msecsSinceStartOfDay() / 86400000.0,
                          ascii ? decimalSeparator : QStringLiteral("."));
}

QString FolderOf(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString SettingsFileFor(const QString& programFile) {
    const QString folder = FolderOf(programFile);
    QString name = programFile.mid(folder.size());
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    return folder + name + QStringLiteral(".ini");
}

QString AsciiLower(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return out;
}

QString ForceExtension(const QString& fileName, const QString& ext) {
    const QString folder = FolderOf(fileName);
    QString name = fileName.mid(folder.size());
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot + 1);
    else
        name += u'.';
    return folder + name + ext;
}

void AddSuggestion(const QString& suggestion, StringList& keys) {
    const QString keyword = TrimWhiteSpace(AsciiLower(suggestion));
    if (!keyword.isEmpty() && keys.IndexOf(keyword) < 0) keys.Add(keyword);
}

void SuggestionsFromReply(const QString& text, StringList& keys) {
    QString inner = text;
    inner.remove(u'"');
    inner = ParseCustom(inner, QStringLiteral("["), QStringLiteral("]"));
    inner = ParseCustom(inner, QStringLiteral("["), QStringLiteral("]"));
    for (const QString& piece : inner.split(u','))
        AddSuggestion(piece, keys);
}

QStringList KeywordLines(const QString& key) {
    QStringList lines;
    for (const QString& piece : KeywordList::SplitLines(key)) {
        QString keyword = KeywordList::StoredForm(TrimWhiteSpace(piece));
        if (!keyword.isEmpty()) lines << std::move(keyword);
    }
    return lines;
}

// The new keywords of a batch reach the editor in one edit and one change
// event: the lines and the total come out as if added one by one, and
// nothing runs in between. A keyword holding a line break would never match
// its own lines again, so it is cut at each break and each piece, trimmed as
// a keyword is, stands on its own; a piece is looked up in the form the list
// stores it. So no reply changes or repeats a line that the list holds.
void MergeKeywords(KeywordList& list, const StringList& keys) {
    const bool replaceBlank = list.IsBlank();
    QStringList fresh;
    QSet<QString> freshFolded;
    for (qsizetype i = 0; i < keys.Count(); ++i) {
        for (const QString& keyword : KeywordLines(keys[i])) {
            if (list.IndexOf(keyword) >= 0) continue;
            const QString folded = keyword.toCaseFolded();
            if (freshFolded.contains(folded)) continue;
            fresh << keyword;
            freshFolded.insert(folded);
        }
    }
    if (fresh.isEmpty()) return;
    if (replaceBlank)
        list.SetText(fresh.join(u'\n'));
    else
        list.AddLines(fresh);
}

namespace {

constexpr qsizetype kPassBytes = 4097;

void ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

// A pass's bytes: everything before the buffer's first zero byte.
QByteArrayView UpToFirstZero(const std::array<char, kPassBytes>& buffer) {
    return QByteArrayView(buffer.data(),
                          std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
}

// What the page fetch does otherwise than the suggestion requests.
HttpPolicy DownloadPolicy(const HttpLimits& limits, const QString& caFile,
                          const std::int32_t& stop) {
    HttpPolicy policy;
    // Host, User-Agent and Accept, in the order libcurl itself writes them.
    policy.headers = {"User-Agent: DivaRez" + MainFrm::tuid.toUtf8(), "Accept: */*"};
    policy.decodeCompressed = false;
    policy.cookies = false;
    policy.learnHttps = false;
    policy.proxy = HttpPolicy::Proxy::FromEnvironment;
    policy.maxRedirects = 30;
    policy.limits = limits;
    policy.cutAtBodyLimit = true;
    policy.caFile = caFile;
    policy.wait = [&stop] {
        ProcessPendingEvents();
        return stop <= 0;
    };
    return policy;
}

// The passes of an opened fetch, until the body ends or stop is above 0. A
// read that fails ends them as the body's end does; only the total time
// running out fails the fetch.
void ReadPasses(HttpClient& client, QString& s, const std::int32_t& stop) {
    Utf8ChunkDecoder decoder;
    std::array<char, kPassBytes> buffer{};
    for (;;) {
        if (stop > 0) break;
        ProcessPendingEvents();
        // A chunk is appended one pass after it was read, behind the stop
        // test.
        s += decoder.decode(UpToFirstZero(buffer));
        buffer.fill('\0');
        qsizetype bytesRead = 0;
        try {
            bytesRead = client.Read(buffer.data(), kPassBytes);
        } catch (const NetworkFailure& failure) {
            if (failure.kind() == NetworkFailure::Kind::TimeLimit) throw;
        }
        ProcessPendingEvents();
        if (bytesRead == 0) break;
    }
    s += decoder.finish();
}

} // namespace

bool MyDownload(const QString& ftype, const QString& curl, QString& s, const std::int32_t& stop,
                const HttpLimits& limits, const QString& caFile) {
    Q_UNUSED(ftype); // "NORMAL", into memory, is the only mode there is
    s.clear();
    HttpClient client(DownloadPolicy(limits, caFile, stop));
    bool fetched = false;
    try {
        // Any status is read as the answer; a redirect loop is no answer.
        if (client.Open(curl).outcome != HttpReply::Outcome::TooManyRedirects) {
            ReadPasses(client, s, stop);
            fetched = true;
        }
    } catch (const Failure&) {
        // Not opened, or out of time: the warning below says so.
    }
    if (stop > 0) {
        s.clear(); // stopped: whatever came is no answer, and nothing is shown
        return false;
    }
    if (fetched) return true;
    s.clear();
    Dialogs::MessageBox(MainFrm::MainForm, Dialogs::Kind::Warning, QStringLiteral("Warning"),
                        DownloadErrorMessage);
    return false;
}

void ShowWebpage(const QString& URL) {
    // The address goes to the browser as written; openUrl does not wait.
    QDesktopServices::openUrl(QUrl(URL));
}
