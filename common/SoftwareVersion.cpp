#include "common/SoftwareVersion.h"

#include "common/header.h"

#include <QStringList>

std::optional<SoftwareVersion> LeadingVersion(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && (text[end].isDigit() || text[end] == u'.') &&
           text[end].unicode() < 128)
        ++end;
    const QString run = text.left(end);
    const QStringList numbers = run.split(u'.');
    if (run.isEmpty() || numbers.size() > 4) return std::nullopt;

    SoftwareVersion version{run, {}};
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString& number = numbers[i];
        if (number.isEmpty() || number.size() > 9) return std::nullopt;
        version.parts[std::size_t(i)] = number.toUInt();
    }
    return version;
}

QString VersionQueryStamp(const QTime& time, const QString& decimalSeparator) {
    return TimeOfDayStamp(time, decimalSeparator).remove(u'.');
}
