/*
 * Wraps a line in double quotes only when it holds a comma, semicolon or quote, doubling each
 * quote: say "hi" becomes "say ""hi""".
 */
#include "platform/text/CsvField.h"

namespace {

bool NeedsQuotes(const QString& line) {
    for (const QChar c : line)
        if (c == u',' || c == u';' || c == u'"') return true;
    return false;
}

} // namespace

QString CsvField(const QString& line) {
    if (!NeedsQuotes(line)) return line;
    QString field;
    field.reserve(line.size() + 2);
    field += u'"';
    for (const QChar c : line) {
        if (c == u'"') field += u'"';
        field += c;
    }
    field += u'"';
    return field;
}
