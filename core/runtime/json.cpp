#include "core/runtime/json.h"

#include "core/runtime/exception.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

namespace LibJson {

TJSON parse(const QByteArray& utf8)
{
    try {
        return TJSON::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const TJSON::exception& e) {
        throw Exception(QString::fromUtf8(e.what()));
    }
}

TJSON parse(const QString& text)
{
    return parse(text.toUtf8());
}

TJSON tryParse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return TJSON::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
}

QByteArray toUtf8(const TJSON& value, int indent)
{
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
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantList:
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
        return str(value.toString());
    }
}

QVariant toVariant(const TJSON& value)
{
    switch (value.type()) {
    case TJSON::value_t::null:
    case TJSON::value_t::discarded:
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
    return toQString(value);
}

} // namespace LibJson
