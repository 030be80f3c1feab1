#pragma once

#include "core/runtime/exception.h"

#include <QMetaEnum>
#include <QString>
#include <type_traits>

// Class methods over an enumeration type registered with Q_ENUM / Q_ENUM_NS: ordinal
// conversions, bounds, range test, clamping and the enumerators' declared names.
template<class T>
class TLibEnum
{
public:
    static bool IsEnumeration()
    {
        if constexpr (std::is_enum_v<T>)
            return QtPrivate::IsQEnumHelper<T>::Value;
        else
            return false;
    }

    static int ToOrdinal(T AEnum)
    {
        check(IsEnumeration(), 45);
        int ordinal = 0;
        if constexpr (std::is_enum_v<T>)
            ordinal = static_cast<int>(AEnum);
        check(InRange(ordinal), 49);
        return ordinal;
    }

    static T FromOrdinal(int AIndex)
    {
        check(IsEnumeration(), 64);
        check(InRange(AIndex), 65);
        if constexpr (std::is_enum_v<T>)
            return static_cast<T>(AIndex);
        else
            return T {};
    }

    static int MinValue()
    {
        check(IsEnumeration(), 72);
        return bounds().first;
    }

    static int MaxValue()
    {
        check(IsEnumeration(), 78);
        return bounds().second;
    }

    static bool InRange(int AIndex)
    {
        check(IsEnumeration(), 86);
        const auto b = bounds();
        return AIndex >= b.first && AIndex <= b.second;
    }

    static int EnsureRange(int AIndex)
    {
        check(IsEnumeration(), 95);
        const auto b = bounds();
        return AIndex < b.first ? b.first : (AIndex > b.second ? b.second : AIndex);
    }

    static QString ToStr(T AEnum) requires(!std::is_same_v<T, int>) { return ToStr(ToOrdinal(AEnum)); }

    // Empty for an ordinal the type does not declare.
    static QString ToStr(int AIndex)
    {
        if constexpr (std::is_enum_v<T>) {
            if (IsEnumeration()) {
                const char* key = meta().valueToKey(AIndex);
                return key ? QString::fromLatin1(key) : QString();
            }
        }
        return QString();
    }

    static constexpr const char* SourceFile = "Core\\Library\\Generics\\Lib.Generics.Enum";

private:
    static void check(bool condition, int line)
    {
        if (!condition)
            throw EAssertionFailed(QString::fromLatin1(SourceFile), line);
    }

    static QMetaEnum meta()
    {
        if constexpr (std::is_enum_v<T>) {
            if constexpr (QtPrivate::IsQEnumHelper<T>::Value)
                return QMetaEnum::fromType<T>();
        }
        return QMetaEnum();
    }

    static std::pair<int, int> bounds()
    {
        const QMetaEnum m = meta();
        if (!m.isValid() || m.keyCount() == 0)
            return { 0, -1 };
        int lo = m.value(0);
        int hi = lo;
        for (int i = 1; i < m.keyCount(); ++i) {
            lo = qMin(lo, m.value(i));
            hi = qMax(hi, m.value(i));
        }
        return { lo, hi };
    }
};
