#include "platform/IniFile.h"

#include "platform/Failure.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

struct Line {
    QString text;
    QString ending; // "\r\n", "\n" or "" for a last line without one
};

struct Document {
    QList<Line> lines;
    bool bom = false;
    QString eol = QStringLiteral("\n");
};

bool Load(const QString& path, Document& doc) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.bom = true;
        bytes.remove(0, 3);
    }
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QLatin1String("\r\n"))) doc.eol = QStringLiteral("\r\n");
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype nl = text.indexOf(u'\n', start);
        if (nl < 0) {
            doc.lines.append({text.mid(start), QString()});
            break;
        }
        const bool crlf = nl > start && text[nl - 1] == u'\r';
        const qsizetype end = crlf ? nl - 1 : nl;
        doc.lines.append({text.mid(start, end - start), crlf ? "\r\n" : "\n"});
        start = nl + 1;
    }
    return true;
}

// The section named by a line like "[name]", or a null string.
QString SectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'[')) return {};
    const qsizetype close = t.indexOf(u']');
    return close < 0 ? QString() : t.mid(1, close - 1).trimmed();
}

bool IsKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    const QString t = line.trimmed();
    if (t.startsWith(u';') || t.startsWith(u'#')) return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0 || t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
    if (value) *value = t.mid(eq + 1).trimmed();
    return true;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines [begin, end) of the first section named `section`; begin is -1 when
// there is none. begin is the header line.
std::pair<qsizetype, qsizetype> FindSection(const Document& doc, const QString& section) {
    qsizetype begin = -1;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const QString name = SectionName(doc.lines[i].text);
        if (name.isNull()) continue;
        if (begin >= 0) return {begin, i};
        if (SameName(name, section)) begin = i;
    }
    return {begin, doc.lines.size()};
}

QString Unquote(const QString& v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    Document doc;
    if (!Load(path_, doc)) return defaultValue;
    const auto [begin, end] = FindSection(doc, section);
    if (begin < 0) return defaultValue;
    for (qsizetype i = begin + 1; i < end; ++i) {
        QString value;
        if (IsKeyLine(doc.lines[i].text, key, &value)) return Unquote(value).left(kMaxValueLength);
    }
    return defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const auto fail = [this] { throw Failure(QStringLiteral("Unable to write to %1").arg(path_)); };
    if (value.contains(u'\n') || value.contains(u'\r')) fail();

    Document doc;
    if (QFile::exists(path_) && !Load(path_, doc)) fail();
    const QString keyLine = key + u'=' + value;
    const auto [begin, end] = FindSection(doc, section);
    // A last line without an ending gets one before anything follows it.
    const auto terminateLast = [&doc] {
        if (!doc.lines.isEmpty() && doc.lines.back().ending.isEmpty())
            doc.lines.back().ending = doc.eol;
    };
    if (begin < 0) {
        terminateLast();
        doc.lines.append({u'[' + section + u']', doc.eol});
        doc.lines.append({keyLine, doc.eol});
    } else {
        qsizetype found = -1;
        qsizetype lastContent = begin;
        for (qsizetype i = begin + 1; i < end; ++i) {
            if (IsKeyLine(doc.lines[i].text, key)) {
                found = i;
                break;
            }
            if (!doc.lines[i].text.trimmed().isEmpty()) lastContent = i;
        }
        if (found >= 0) {
            const QString& old = doc.lines[found].text;
            doc.lines[found].text = old.left(old.indexOf(u'=') + 1) + value;
        } else {
            if (lastContent == doc.lines.size() - 1) terminateLast();
            doc.lines.insert(lastContent + 1, {keyLine, doc.eol});
        }
    }

    QString text;
    for (const Line& line : doc.lines)
        text += line.text + line.ending;
    QSaveFile out(path_);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) fail();
    if (doc.bom) out.write("\xEF\xBB\xBF");
    out.write(text.toUtf8());
    if (!out.commit()) fail();
}
