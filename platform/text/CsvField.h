#pragma once

#include <QString>

// One line of text as one field of a comma-separated file (RFC 4180). A line
// holding a comma, a semicolon or a double quote is put in double quotes with
// each of its double quotes doubled; any other line, an empty one too, stays
// as it is. The semicolon counts because spreadsheets set up for German,
// French or Italian split cells there. Nothing else is changed: a line that
// begins with "=", "+", "-" or "@" gets no prefix, so a spreadsheet may take
// it for a formula.
QString CsvField(const QString& line);
