#pragma once

#include "core/runtime/json.h"

#include <QString>
#include <optional>

class TLibJSON
{
public:
    // The value at APath below AJSON read as T, or ADefault when the path is missing or
    // the value does not read as T. Paths are member names separated by "." with
    // optional array indexes ("pedido.produtos[0].codigo").
    template<class T>
    static T ValueOrDefault(const TJSON& AJSON, const QString& APath, const T& ADefault)
    {
        const TJSON* value = FindValue(AJSON, APath);
        if (!value)
            return ADefault;
        std::optional<T> read = Read<T>(*value);
        return read ? *read : ADefault;
    }

    // nullptr when nothing is at the path.
    static const TJSON* FindValue(const TJSON& AJSON, const QString& APath);

    template<class T>
    static std::optional<T> Read(const TJSON& value);
};

template<>
std::optional<double> TLibJSON::Read<double>(const TJSON& value);
template<>
std::optional<QString> TLibJSON::Read<QString>(const TJSON& value);
template<>
std::optional<int> TLibJSON::Read<int>(const TJSON& value);
template<>
std::optional<qint64> TLibJSON::Read<qint64>(const TJSON& value);
template<>
std::optional<bool> TLibJSON::Read<bool>(const TJSON& value);
