#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>

// JSON keeps member order (the system relies on "first pair" and appended pairs).
using TJSON = nlohmann::ordered_json;

namespace LibJson {

// Deepest nesting of arrays and objects the parsers accept. Deeper text is not taken as JSON:
// printing it with indentation would take memory quadratic in its depth and recurse once per level.
constexpr int MaxDepth = 256;

// Parses UTF-8 text; throws Exception with the parser's message on bad JSON. An integer beyond the
// signed 64-bit range is read as a floating-point value, so no reader can wrap it to a negative one.
TJSON parse(const QString& text);
TJSON parse(const QByteArray& utf8);
// The same, returning a discarded value (is_discarded()) instead of throwing.
TJSON tryParse(const QString& text);

// indent < 0: compact; otherwise pretty-printed with that many blanks. Non-ASCII is
// written as itself.
QString toQString(const TJSON& value, int indent = -1);
QByteArray toUtf8(const TJSON& value, int indent = -1);

inline std::string str(const QString& s)
{
    return s.toStdString();
}
inline QString qstr(const std::string& s)
{
    return QString::fromStdString(s);
}

TJSON fromVariant(const QVariant& value);
QVariant toVariant(const TJSON& value);

// The text of a scalar as a person reads it: strings unquoted, null empty.
QString scalarText(const TJSON& value);

} // namespace LibJson
