/*
 * Reads and writes the system's order-keeping JSON type and converts it to and from Qt variants.
 * Text is parsed through the library's event-driven parser into a builder that counts nesting and
 * refuses any level past MaxDepth. The public parse turns both a parser error and a too-deep
 * refusal into Exception, while tryParse turns either into a discarded value. The remaining
 * functions read scalars so that integers keep their exact digits.
 */
#include "core/runtime/json.h"

#include "core/runtime/exception.h"
#include "core/runtime/text.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace LibJson {

namespace {

// The library's own document builder with a bound on nesting; the parser itself keeps its
// state on the heap, so refusing a level here is all a deep text needs.
class BoundedBuilder
{
public:
    using number_integer_t = TJSON::number_integer_t;
    using number_unsigned_t = TJSON::number_unsigned_t;
    using number_float_t = TJSON::number_float_t;
    using string_t = TJSON::string_t;
    using binary_t = TJSON::binary_t;

    // With allowExceptions the wrapped builder throws the parser's exception from parse_error;
    // without it, it only records the error for errored().
    BoundedBuilder(TJSON& result, bool allowExceptions)
        : m_builder(result, allowExceptions)
    {
    }

    bool tooDeep() const { return m_tooDeep; }
    bool errored() const { return m_builder.is_errored(); }

    bool null() { return m_builder.null(); }
    bool boolean(bool value) { return m_builder.boolean(value); }
    bool number_integer(number_integer_t value) { return m_builder.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return m_builder.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return m_builder.number_float(value, text); }
    bool string(string_t& value) { return m_builder.string(value); }
    bool binary(binary_t& value) { return m_builder.binary(value); }
    // enter() runs first, so a refused level never reaches the builder; returning false makes
    // sax_parse stop at once.
    bool start_object(std::size_t size) { return enter() && m_builder.start_object(size); }
    bool key(string_t& value) { return m_builder.key(value); }
    bool end_object()
    {
        // Only levels that enter() accepted can close, since parsing stops at the first refusal,
        // so the depth never drops below zero.
        --m_depth;
        return m_builder.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_builder.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_builder.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error)
    {
        return m_builder.parse_error(position, token, error);
    }

private:
    bool enter()
    {
        // With MaxDepth 256, text with 256 nested arrays parses; the 257th start_array lifts the
        // depth to 257 and is refused.
        if (++m_depth <= MaxDepth)
            return true;
        m_tooDeep = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<TJSON> m_builder;
    int m_depth = 0;
    bool m_tooDeep = false;
};

// Discarded when the text is not JSON or nests too deep; throws the parser's exception on bad
// JSON when allowExceptions is set.
TJSON boundedParse(const QByteArray& utf8, bool allowExceptions, bool* tooDeep = nullptr)
{
    TJSON result;
    BoundedBuilder builder(result, allowExceptions);
    // sax_parse reports false when the builder refuses a level or, without exceptions, when the
    // text is bad.
    const bool done = TJSON::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &builder);
    if (tooDeep)
        *tooDeep = builder.tooDeep();
    // errored() is checked as well, because a builder that records an error may not stop the
    // parser by itself.
    if (!done || builder.errored() || builder.tooDeep())
        return TJSON(TJSON::value_t::discarded);
    return result;
}

} // namespace

TJSON parse(const QByteArray& utf8)
{
    try {
        bool tooDeep = false;
        TJSON result = boundedParse(utf8, true, &tooDeep);
        // The depth check comes after a normal return, because a refused level is not a parser
        // error and raises nothing.
        if (tooDeep)
            throw Exception(QStringLiteral("JSON com mais de %1 níveis de aninhamento").arg(MaxDepth));
        return result;
    } catch (const TJSON::exception& e) {
        // The parser's exceptions leave here as the system's Exception, carrying the parser's
        // message.
        throw Exception(QString::fromUtf8(e.what()));
    }
}

TJSON parse(const QString& text)
{
    return parse(text.toUtf8());
}

TJSON tryParse(const QString& text)
{
    // Bad text and too-deep text both come back as a discarded value, with no reason given.
    return boundedParse(text.toUtf8(), false);
}

QByteArray toUtf8(const TJSON& value, int indent)
{
    // The replace handler writes invalid UTF-8 inside strings as U+FFFD instead of throwing, and
    // the false argument leaves non-ASCII unescaped.
    const std::string s = value.dump(indent, ' ', false, TJSON::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString toQString(const TJSON& value, int indent)
{
    return QString::fromUtf8(toUtf8(value, indent));
}

TJSON fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values stay unsigned, so 18446744073709551615 keeps its digits instead of
        // wrapping.
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantList:
    // toList yields string variants for a QStringList, and each of them falls to the default
    // branch.
    case QMetaType::QStringList: {
        TJSON arr = TJSON::array();
        for (const QVariant& v : value.toList())
            arr.push_back(fromVariant(v));
        return arr;
    }
    case QMetaType::QVariantMap: {
        TJSON obj = TJSON::object();
        const QVariantMap m = value.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            obj[str(it.key())] = fromVariant(it.value());
        return obj;
    }
    default:
        // Strings, dates and any other type become JSON strings through QVariant::toString.
        return str(value.toString());
    }
}

QVariant toVariant(const TJSON& value)
{
    switch (value.type()) {
    case TJSON::value_t::null:
    case TJSON::value_t::discarded:
        // A discarded value reads back as an invalid variant, the same as null.
        return QVariant();
    case TJSON::value_t::boolean:
        return value.get<bool>();
    case TJSON::value_t::number_integer:
        return qint64(value.get<std::int64_t>());
    case TJSON::value_t::number_unsigned:
        return quint64(value.get<std::uint64_t>());
    case TJSON::value_t::number_float:
        return value.get<double>();
    case TJSON::value_t::string:
        return qstr(value.get<std::string>());
    case TJSON::value_t::array: {
        QVariantList l;
        for (const auto& v : value)
            l.append(toVariant(v));
        return l;
    }
    case TJSON::value_t::object: {
        QVariantMap m;
        for (auto it = value.begin(); it != value.end(); ++it)
            m.insert(qstr(it.key()), toVariant(it.value()));
        return m;
    }
    case TJSON::value_t::binary:
        // Binary data has no variant form here and reads as an invalid variant.
        return QVariant();
    }
    return QVariant();
}

QString scalarText(const TJSON& value)
{
    if (value.is_null() || value.is_discarded())
        return QString();
    if (value.is_string())
        return qstr(value.get<std::string>());
    // Numbers, Booleans, arrays and objects are printed as compact JSON, so 12345678901234567890
    // gives exactly those digits.
    return toQString(value);
}

std::optional<qint64> toInt64(const TJSON& value)
{
    // The unsigned case comes first because the library also counts unsigned values as integers:
    // 9223372036854775808 gives nothing here rather than a negative value through get<qint64>.
    if (value.is_number_unsigned())
        return value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max())
            ? std::optional<qint64>(qint64(value.get<quint64>()))
            : std::nullopt;
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

QString idText(const TJSON& value)
{
    if (value.is_string()) {
        const QString text = qstr(value.get<std::string>());
        // A blank string gives an empty id, but a non-blank one is returned untrimmed.
        return Trim(text).isEmpty() ? QString() : text;
    }
    // This test is also true for unsigned integers, so both kinds print their digits, while
    // fractions fall through to empty.
    if (value.is_number_integer())
        return toQString(value);
    return QString();
}

} // namespace LibJson
