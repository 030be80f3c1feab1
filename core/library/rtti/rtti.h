#pragma once

#include "core/library/generics/tlist_basic.h"

#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QObject;

// An event: a handler that receives the sender. A property of this type is an event
// property, which the object mapping never writes.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// An attribute of a class or of one of its properties. Qt has no attribute syntax, so
// attributes are declared as class information with the value "TName" or
// "TName(argument, ...)":
//   Q_CLASSINFO("attribute", "TName(...)")            an attribute of the class itself
//   Q_CLASSINFO("attribute:Property", "TName(...)")   an attribute of the property named
//                                                     Property (any letter case)
// Several entries with the same key keep their declared order. A name registered with
// TLibRTTI::RegisterAttribute is created as that class; any other stays a plain
// TCustomAttribute that only carries its name and arguments.
class TCustomAttribute
{
public:
    TCustomAttribute(QString AName, QStringList AArguments);
    virtual ~TCustomAttribute();

    const QString& Name() const { return FName; }
    const QStringList& Arguments() const { return FArguments; }

private:
    QString FName;
    QStringList FArguments;
};

// Attribute objects belong to the process-wide reflection context and live as long as it.
using TAttributes = QList<const TCustomAttribute*>;

// The descriptor of a class; nullptr is nil.
using TRttiType = const QMetaObject*;
// The descriptor of a property; an invalid one (isValid() false) is nil.
using TRttiProperty = QMetaProperty;

struct TRttiParameter
{
    QString Name;
    QMetaType ParamType;
    int Index = -1;

    bool isValid() const { return Index >= 0; }
};

// A method, signal, slot or constructor. Constructors answer to the name "Create".
class TRttiMethod
{
public:
    TRttiMethod() = default;
    explicit TRttiMethod(const QMetaMethod& AMethod)
        : FMethod(AMethod)
    {
    }

    bool isValid() const { return FMethod.isValid(); }
    QString Name() const;
    bool IsConstructor() const { return FMethod.methodType() == QMetaMethod::Constructor; }
    QList<TRttiParameter> GetParameters() const;
    const QMetaMethod& Handle() const { return FMethod; }

private:
    QMetaMethod FMethod;
};

// Qt keeps no reflection data for fields nor for indexed properties. These descriptors
// give the members that deal in them a type; none is ever found.
class TRttiField
{
public:
    QString Name() const { return QString(); }
    bool isValid() const { return false; }
};

class TRttiIndexedProperty
{
public:
    QString Name() const { return QString(); }
    bool isValid() const { return false; }
};

// The subject of a lookup: an object (the type of its class), a class, or a type handle
// (the QMetaType of a QObject pointer or of a gadget).
class TRttiSubject
{
public:
    TRttiSubject(const QObject* AObject);
    TRttiSubject(const QMetaObject* AClass)
        : FType(AClass)
    {
    }
    TRttiSubject(const QMetaObject& AClass)
        : FType(&AClass)
    {
    }
    TRttiSubject(QMetaType ATypeInfo)
        : FType(ATypeInfo.metaObject())
    {
    }

    TRttiType Type() const { return FType; }

private:
    TRttiType FType = nullptr;
};

// Run-time type information over Qt's meta-object system: Q_PROPERTY properties,
// Q_INVOKABLE methods and constructors, signals and slots, and attributes declared as
// class information. Lists hold the type's own members first, then each ancestor's;
// "Declared" lists hold the type's own only. QObject's own members (objectName,
// deleteLater...) are Qt's bookkeeping and are never listed. Names are looked up
// without regard to letter case.
class TLibRTTI
{
public:
    TLibRTTI() = delete;

    static TRttiType GetType(TRttiSubject ASubject) { return ASubject.Type(); }

    static QList<QMetaProperty> GetProperties(TRttiSubject ASubject);
    static QList<QMetaProperty> GetDeclaredProperties(TRttiSubject ASubject);
    static QList<TRttiIndexedProperty> GetIndexedProperties(TRttiSubject ASubject);
    static QList<TRttiIndexedProperty> GetDeclaredIndexedProperties(TRttiSubject ASubject);
    static QList<TRttiField> GetFields(TRttiSubject ASubject);
    static QList<TRttiField> GetDeclaredFields(TRttiSubject ASubject);
    static QList<TRttiMethod> GetMethods(TRttiSubject ASubject);
    static QList<TRttiMethod> GetDeclaredMethods(TRttiSubject ASubject);

    static QMetaProperty GetProperty(TRttiSubject ASubject, const QString& AProperty);
    static TRttiIndexedProperty GetIndexedProperty(TRttiSubject ASubject, const QString& AIndexedProperty);
    static TRttiField GetField(TRttiSubject ASubject, const QString& AField);
    static TRttiMethod GetMethod(TRttiSubject ASubject, const QString& AMethod);

    static bool PropertyExists(TRttiSubject ASubject, const QString& AProperty);
    static bool IndexedPropertyExists(TRttiSubject ASubject, const QString& AIndexedProperty);
    static bool FieldExists(TRttiSubject ASubject, const QString& AField);
    static bool MethodExists(TRttiSubject ASubject, const QString& AMethod);

    static TRttiParameter GetParameter(const TRttiMethod& AMethod, const QString& AParameter);
    static bool ParameterExists(const TRttiMethod& AMethod, const QString& AParameter);

    // The type's own attributes; a property's (empty when the type has no such property).
    static TAttributes GetAttributes(TRttiSubject ASubject);
    static TAttributes GetAttributes(TRttiSubject ASubject, const QString& AProperty);
    static TAttributes GetAttributes(const QMetaProperty& AProperty);
    static bool AttributesExists(TRttiSubject ASubject);
    static bool AttributesExists(TRttiSubject ASubject, const QString& AProperty);
    static bool AttributesExists(const QMetaProperty& AProperty);

    // The member must exist (test it first); a missing one throws. Getter and setter
    // failures pass on. A value of another type is converted to the property's type
    // (an enumeration also from its enumerator's name); one that does not convert
    // throws EConvertError.
    static QVariant GetPropertyTValue(const QObject* AObject, const QString& AProperty);
    static QVariant GetPropertyValue(const QObject* AObject, const QString& AProperty);
    static void SetPropertyValue(QObject* AObject, const QString& AProperty, const QVariant& AValue);
    static void SetPropertyValue(QObject* AObject, const QMetaProperty& AProperty, const QVariant& AValue);

    // Fields and indexed properties: not supported here (ENotSupportedException).
    static QVariant GetFieldTValue(const QObject* AObject, const QString& AField);
    static QVariant GetFieldValue(const QObject* AObject, const QString& AField);
    static void SetFieldValue(QObject* AObject, const QString& AField, const QVariant& AValue);
    static void SetFieldValue(QObject* AObject, const TRttiField& AField, const QVariant& AValue);
    static QVariant GetIndexedPropertyTValue(
        const QObject* AObject, const QString& AIndexedProperty, const QVariantList& AArgs);
    static QVariant GetIndexedPropertyValue(
        const QObject* AObject, const QString& AIndexedProperty, const QVariantList& AArgs);
    static void SetIndexedPropertyValue(
        QObject* AObject, const QString& AIndexedProperty, const QVariantList& AArgs, const QVariant& AValue);
    static void SetIndexedPropertyValue(QObject* AObject, const TRttiIndexedProperty& AIndexedProperty,
        const QVariantList& AArgs, const QVariant& AValue);

    // The result of the method named AMethod run on AObject with AArgs; empty when the
    // class has no such method or the method returns nothing. Among methods of the same
    // name the one taking as many arguments is run. A constructor runs only through
    // CreateObject. The method's own failures pass on.
    static QVariant InvokeMethod(QObject* AObject, const QString& AMethod);
    static QVariant InvokeMethod(QObject* AObject, const QString& AMethod, const QVariantList& AArgs);

    // A new object of AClass, owned by the caller, made by its Q_INVOKABLE constructor
    // that takes AArgs. Qt cannot make an object without running a constructor: a class
    // with no such constructor throws ENotSupportedException. The constructor's own
    // failures pass on.
    static QObject* CreateObject(const QMetaObject* AClass);
    static QObject* CreateObject(const QMetaObject* AClass, const QVariantList& AArgs);

    // The members' names in list order joined by ADelimiter (CR LF when it is empty).
    template<class TDescriptor>
    static QString MembersToStr(
        const QObject* AObject, QList<TDescriptor> (*ALister)(TRttiSubject), const QString& ADelimiter);
    static QString GetPropertiesStr(const QObject* AObject, const QString& ADelimiter);
    static QString GetDeclaredPropertiesStr(const QObject* AObject, const QString& ADelimiter);
    static QString GetIndexedPropertiesStr(const QObject* AObject, const QString& ADelimiter);
    static QString GetDeclaredIndexedPropertiesStr(const QObject* AObject, const QString& ADelimiter);
    static QString GetFieldsStr(const QObject* AObject, const QString& ADelimiter);
    static QString GetDeclaredFieldsStr(const QObject* AObject, const QString& ADelimiter);
    static QString GetMethodsStr(const QObject* AObject, const QString& ADelimiter);
    static QString GetDeclaredMethodsStr(const QObject* AObject, const QString& ADelimiter);

    // Copies ASource's properties deeply into ATarget when both are of exactly the same
    // class: values are written, nested objects are cloned into the target's own, and
    // the items of a list are copied and appended to the target's list. A source whose
    // objects form a cycle is refused (Exception) before anything is copied.
    static void Clone(QObject* ASource, QObject* ATarget);

    // The process's class registry: classes registered by name at start-up.
    static void RegisterClass(const QMetaObject* AClass);
    // nullptr when no class of that name (any letter case) is registered.
    static const QMetaObject* GetClass(const QString& AClassName);

    // Makes attributes named AName objects of the factory's class; the factory receives
    // the declared arguments and may throw for arguments it does not accept.
    static void RegisterAttribute(
        const QString& AName, std::function<TCustomAttribute*(const QStringList& AArguments)> AFactory);

    // Values as the mapping and Clone tell them apart.
    // Holds nothing, a null pointer, or an array without elements.
    static bool IsEmpty(const QVariant& AValue);
    // An object reference: a QObject or list pointer (null included), or nothing at all.
    static bool IsObjectValue(const QVariant& AValue);
    static QObject* AsObject(const QVariant& AValue);
    static IGenericList* AsList(const QVariant& AValue);
    // The type of an event property.
    static bool IsMethodType(QMetaType AType);
};

namespace LibRTTI {
inline QString MemberName(const QMetaProperty& AMember)
{
    return QString::fromLatin1(AMember.name());
}
inline QString MemberName(const TRttiMethod& AMember)
{
    return AMember.Name();
}
inline QString MemberName(const TRttiField& AMember)
{
    return AMember.Name();
}
inline QString MemberName(const TRttiIndexedProperty& AMember)
{
    return AMember.Name();
}
QString LineBreakIfEmpty(const QString& ADelimiter);
} // namespace LibRTTI

template<class TDescriptor>
QString TLibRTTI::MembersToStr(
    const QObject* AObject, QList<TDescriptor> (*ALister)(TRttiSubject), const QString& ADelimiter)
{
    const QString delimiter = LibRTTI::LineBreakIfEmpty(ADelimiter);
    QString result;
    for (const TDescriptor& member : ALister(AObject))
        result += LibRTTI::MemberName(member) + delimiter;
    result.chop(delimiter.size());
    return result;
}
