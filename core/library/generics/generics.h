#pragma once

#include "core/runtime/classname.h"

#include <QObject>
#include <QString>
#include <type_traits>

// The conditional choice; both values are evaluated by the caller.
template<class T>
class TLibGenerics
{
public:
    static T IIF(bool ACondition, const T& AResultT, const T& AResultF) { return ACondition ? AResultT : AResultF; }
};

// Reads the type argument out of the class name of a generic class
// ("TListBasic<System.TObject>").
class TLibGenericsUtils
{
    // An object of a class the name of which is read from the class itself: not a text
    // (a literal names the class as it stands) and not a QObject (its meta object names it).
    template<class T>
    static constexpr bool IsTypedObject
        = !std::is_convertible_v<const T&, QString> && !std::is_convertible_v<const T&, const QObject*>;

public:
    static QString GenericName(const QString& AClassName, bool ADeleteNameSpace);
    static QString GenericName(const QObject* AObject, bool ADeleteNameSpace);
    template<class T>
    requires IsTypedObject<T>
    static QString GenericName(const T& AObject, bool ADeleteNameSpace)
    {
        return GenericName(ClassNameOfObject(AObject), ADeleteNameSpace);
    }

    static bool isGenericObject(const QString& AClassName);
    static bool isGenericObject(const QObject* AObject);
    template<class T>
    requires IsTypedObject<T>
    static bool isGenericObject(const T& AObject) { return isGenericObject(ClassNameOfObject(AObject)); }

private:
    template<class T>
    static QString ClassNameOfObject(const T& AObject)
    {
        if constexpr (requires { AObject.ClassName(); })
            return AObject.ClassName();
        else
            return ClassNameOf<T>();
    }
};

// The qualified name a type argument shows in a generic class name; a C++ namespace
// reads like a unit name ("Model.TItem"), so that removing it leaves the class name.
template<class T>
QString QualifiedTypeName()
{
    const QString name = ClassNameOf<T>().replace(QLatin1String("::"), QLatin1String("."));
    if (name == QLatin1String("Integer") || name == QLatin1String("Double") || name == QLatin1String("string")
        || name == QLatin1String("TObject"))
        return QStringLiteral("System.") + name;
    return name;
}
