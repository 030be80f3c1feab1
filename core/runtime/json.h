#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

// JSON keeps member order (the system relies on "first pair" and appended pairs).
using TJSON = nlohmann::ordered_json;

namespace LibJson {

// Deepest nesting of arrays and objects the parsers accept. Deeper text is not taken as JSON:
// printing it with indentation would take memory quadratic in its depth and recurse once per level.
constexpr int MaxDepth = 256;

// Parses UTF-8 text; throws Exception with the parser's message on bad JSON. Integers from the signed
// 64-bit minimum to the unsigned 64-bit maximum are kept exactly (ids are used by their digits); one
// beyond them is read as a floating-point value.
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

// The text of a scalar as a person reads it: strings unquoted, null empty, integers by their exact digits.
QString scalarText(const TJSON& value);

// The value of an integer that fits in signed 64 bits; nothing for any other value (an unsigned one
// above the signed range would wrap to a negative number).
std::optional<qint64> toInt64(const TJSON& value);

// The text of a value used as an id: a string's text unless it is blank, an integer's exact digits.
// Empty for anything else (null, a Boolean, a fraction, a number beyond the 64-bit integers, which
// cannot be read exactly, an array or an object).
QString idText(const TJSON& value);

} // namespace LibJson
