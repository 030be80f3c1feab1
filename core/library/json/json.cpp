#include "core/library/json/json.h"

#include <QStringList>
#include <cmath>
#include <limits>

const TJSON* TLibJSON::FindValue(const TJSON& AJSON, const QString& APath)
{
    const TJSON* current = &AJSON;
    if (APath.isEmpty())
        return current;
    const QStringList parts = APath.split('.');
    for (const QString& part : parts) {
        QString name = part;
        QList<int> indexes;
        while (name.endsWith(']')) {
            const qsizetype open = name.lastIndexOf('[');
            if (open < 0)
                return nullptr;
            bool ok = false;
            const int index = name.mid(open + 1, name.size() - open - 2).toInt(&ok);
            if (!ok || index < 0)
                return nullptr;
            indexes.prepend(index);
            name = name.left(open);
        }
        if (!name.isEmpty()) {
            if (!current->is_object())
                return nullptr;
            const auto it = current->find(name.toStdString());
            if (it == current->end())
                return nullptr;
            current = &*it;
        }
        for (int index : indexes) {
            if (!current->is_array() || size_t(index) >= current->size())
                return nullptr;
            current = &(*current)[size_t(index)];
        }
    }
    return current;
}

namespace {

// A numeric text written with "." decimals, as platforms send money values.
std::optional<double> numberFromText(const std::string& s)
{
    if (s.empty())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(s).trimmed();
    for (char c : bytes) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    bool ok = false;
    const double d = bytes.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

template<>
std::optional<double> TLibJSON::Read<double>(const TJSON& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return numberFromText(value.get<std::string>());
    return std::nullopt;
}

template<>
std::optional<QString> TLibJSON::Read<QString>(const TJSON& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number() || value.is_boolean())
        return LibJson::toQString(value);
    return std::nullopt;
}

template<>
std::optional<qint64> TLibJSON::Read<qint64>(const TJSON& value)
{
    // An unsigned value beyond the signed range would wrap to a negative one.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return qint64(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

template<>
std::optional<int> TLibJSON::Read<int>(const TJSON& value)
{
    const std::optional<qint64> v = Read<qint64>(value);
    if (!v || *v < INT_MIN || *v > INT_MAX)
        return std::nullopt;
    return int(*v);
}

template<>
std::optional<bool> TLibJSON::Read<bool>(const TJSON& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        if (s == "true")
            return true;
        if (s == "false")
            return false;
    }
    return std::nullopt;
}
