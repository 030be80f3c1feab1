/*
 * Reflection over Qt's meta-object system: reads and writes QObject properties by name regardless
 * of case, calls methods and constructors with variant arguments, turns class-info entries into
 * attribute objects and deep-copies object graphs. Every lookup walks a class's lineage from its
 * own metaobject up to, but not including, QObject. Attribute objects, attribute factories, a
 * per-class attribute cache and a class registry live in one lazily created context guarded by a
 * single mutex. Values travel as QVariants and are converted to the target meta type before a
 * write or call, with at most ten arguments per call. Clone first rejects reference cycles, then
 * copies properties recursively into an existing target of exactly the same class.
 */
#include "core/library/rtti/rtti.h"

#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "core/library/strings/strings.h"

#include <QHash>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSequentialIterable>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// Class-info key prefix: a class's own attributes are stored under "attribute", a property's under
// "attribute:<property name>".
const QString kAttributeKey = QStringLiteral("attribute");

// The process-wide reflection context: attribute objects, attribute factories and the
// class registry. Attribute objects are never freed while the process runs.
struct TRttiContext
{
    // One non-recursive lock for all four tables below, so code running while it is held must not
    // call back into functions that take it.
    QMutex Lock;
    // Owns every attribute made by ownAttributes; TAttributes lists hold raw pointers into it,
    // which is why entries are only appended and never erased.
    std::vector<std::unique_ptr<TCustomAttribute>> Store;
    // Cache keyed by "<metaobject address in hex>/<upper-case key>"; an empty result is cached as
    // well.
    QHash<QString, TAttributes> Attributes;
    // Keyed by upper-case attribute name; a match builds the attribute in place of a plain
    // TCustomAttribute.
    QHash<QString, std::function<TCustomAttribute*(const QStringList&)>> Factories;
    // Keyed by upper-case class name; registering a second class with the same name replaces the
    // first.
    QHash<QString, const QMetaObject*> Classes;
};

// A function-local static is built on first use, so registrations made from other files' static
// initializers still find it.
TRttiContext& context()
{
    static TRttiContext instance;
    return instance;
}

// The class and its ancestors, own first, QObject left out.
QList<const QMetaObject*> lineage(TRttiType AType)
{
    // Example: for C derived from B derived from QObject this gives [C, B]; a null type gives an
    // empty list.
    QList<const QMetaObject*> result;
    for (const QMetaObject* mo = AType; mo && mo != &QObject::staticMetaObject; mo = mo->superClass())
        result.append(mo);
    return result;
}

void appendOwnProperties(const QMetaObject* AClass, QList<QMetaProperty>& AList)
{
    // propertyOffset skips inherited properties; lineage supplies those from each ancestor's own
    // metaobject.
    for (int i = AClass->propertyOffset(); i < AClass->propertyCount(); ++i)
        AList.append(AClass->property(i));
}

void appendOwnMethods(const QMetaObject* AClass, QList<TRttiMethod>& AList)
{
    // Constructors come first and sit outside the methodOffset range, so each class's constructors
    // appear in GetMethods ahead of its methods.
    for (int i = 0; i < AClass->constructorCount(); ++i)
        AList.append(TRttiMethod(AClass->constructor(i)));
    for (int i = AClass->methodOffset(); i < AClass->methodCount(); ++i)
        AList.append(TRttiMethod(AClass->method(i)));
}

// "TName(a, b)" as a name and its arguments; quotes around an argument are dropped.
TCustomAttribute* parseAttribute(const QString& AText)
{
    // Example: ` TLen( 5 , "x" ) ` trims to a name of "TLen" and arguments ["5", "x"]; arguments
    // are split at every comma.
    const QString text = Trim(AText);
    const qsizetype open = text.indexOf('(');
    const QString name = Trim(open < 0 ? text : text.left(open));
    QStringList arguments;
    if (open >= 0) {
        QString inner = text.mid(open + 1);
        // The closing parenthesis is optional, so "TName(a" parses like "TName(a)".
        if (inner.endsWith(')'))
            inner.chop(1);
        // "TName()" and "TName( )" give no arguments rather than one empty argument.
        if (!Trim(inner).isEmpty()) {
            for (QString argument : inner.split(',')) {
                argument = Trim(argument);
                // Only a matching pair of quotes at both ends is removed; a lone `"` has size 1
                // and stays as it is.
                if (argument.size() >= 2 && argument.startsWith('"') && argument.endsWith('"'))
                    argument = argument.mid(1, argument.size() - 2);
                arguments.append(argument);
            }
        }
    }
    TRttiContext& ctx = context();
    // Runs while ownAttributes holds ctx.Lock, so a factory must not call anything that takes the
    // lock.
    const auto factory = ctx.Factories.constFind(UpperCase(name));
    if (factory != ctx.Factories.constEnd())
        return (*factory)(arguments);
    // The new object is returned raw; ownAttributes moves it into Store.
    return new TCustomAttribute(name, arguments);
}

// The attributes that AClass itself declares under AKey (compared without regard to case).
TAttributes ownAttributes(const QMetaObject* AClass, const QString& AKey)
{
    // A null class gives an empty list and leaves the cache untouched.
    if (!AClass)
        return {};
    TRttiContext& ctx = context();
    QMutexLocker locker(&ctx.Lock);
    // Keying on the metaobject address keeps two classes with the same name apart; upper-casing
    // AKey matches the case-blind comparison below.
    const QString cacheKey = QString::number(quintptr(AClass), 16) + '/' + UpperCase(AKey);
    const auto cached = ctx.Attributes.constFind(cacheKey);
    if (cached != ctx.Attributes.constEnd())
        return *cached;
    TAttributes result;
    // Starting at classInfoOffset limits the scan to entries the class declares itself; several
    // entries with the same key each give an attribute, in declaration order.
    for (int i = AClass->classInfoOffset(); i < AClass->classInfoCount(); ++i) {
        const QMetaClassInfo info = AClass->classInfo(i);
        if (!SameText(QString::fromUtf8(info.name()), AKey))
            continue;
        ctx.Store.emplace_back(parseAttribute(QString::fromUtf8(info.value())));
        result.append(ctx.Store.back().get());
    }
    ctx.Attributes.insert(cacheKey, result);
    return result;
}

// Being noreturn lets the field and indexed-property accessors end without a return statement.
[[noreturn]] void throwNotSupported(const QString& AWhat)
{
    throw ENotSupportedException(QStringLiteral("%1 não são suportados neste sistema.").arg(AWhat));
}

// Used by the name-based get and set. A null object has no type, so the lookup fails and the
// message names "nil".
QMetaProperty existingProperty(const QObject* AObject, const QString& AProperty)
{
    const QMetaProperty property = TLibRTTI::GetProperty(AObject, AProperty);
    if (!property.isValid())
        throw Exception(QStringLiteral("A classe %1 não tem a propriedade %2.")
                            .arg(AObject ? ClassNameOf(AObject) : QStringLiteral("nil"), AProperty));
    return property;
}

// AValue as an argument of type AType, kept alive in AStorage.
QGenericArgument argumentFor(QMetaType AType, const QVariant& AValue, QVariant& AStorage)
{
    // A QVariant parameter takes the value unconverted, whatever type it holds.
    if (AType == QMetaType::fromType<QVariant>()) {
        AStorage = QVariant::fromValue(AValue);
        // The argument points into AStorage, so the caller's storage has to outlive the call.
        return QGenericArgument("QVariant", AStorage.constData());
    }
    AStorage = AValue;
    // An empty variant becomes a default-constructed value of the parameter type, for example 0
    // for an int.
    if (!AStorage.isValid())
        AStorage = QVariant(AType);
    else if (!ConvertVariant(AStorage, AType))
        throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                .arg(QString::fromLatin1(AValue.metaType().name()), QString::fromLatin1(AType.name())));
    // QMetaMethod::invoke checks this type name against the parameter's type.
    return QGenericArgument(AType.name(), AStorage.constData());
}

// Matches the ten QGenericArgument slots of QMetaMethod::invoke and QMetaObject::newInstance.
constexpr int kMaxArguments = 10;

void checkArgumentCount(const QVariantList& AArgs)
{
    if (AArgs.size() > kMaxArguments)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
}

QVariant invoke(QObject* AObject, const QMetaMethod& AMethod, const QVariantList& AArgs)
{
    checkArgumentCount(AArgs);
    // Slots past the argument count keep a default QGenericArgument, which invoke treats as
    // absent.
    std::array<QVariant, kMaxArguments> storage;
    std::array<QGenericArgument, kMaxArguments> args;
    // The caller picks a method whose parameter count equals AArgs.size(), so every index here is
    // a real parameter.
    for (int i = 0; i < AArgs.size(); ++i)
        args[i] = argumentFor(AMethod.parameterMetaType(i), AArgs.at(i), storage[i]);

    const QMetaType returnType = AMethod.returnMetaType();
    // A void or unknown return type gets no return slot, and the result stays an invalid QVariant.
    const bool returnsValue = returnType.isValid() && returnType.id() != QMetaType::Void;
    // The result is built with the return type up front so that invoke writes straight into its
    // buffer.
    QVariant result = returnsValue ? QVariant(returnType) : QVariant();
    const QGenericReturnArgument ret
        = returnsValue ? QGenericReturnArgument(returnType.name(), result.data()) : QGenericReturnArgument();
    // DirectConnection runs the method on the calling thread, whichever thread owns the object.
    if (!AMethod.invoke(AObject, Qt::DirectConnection, ret, args[0], args[1], args[2], args[3], args[4], args[5],
            args[6], args[7], args[8], args[9]))
        throw Exception(QStringLiteral("Não foi possível executar o método %1 da classe %2.")
                            .arg(QString::fromLatin1(AMethod.name()), ClassNameOf(AObject)));
    // For a method that returns QVariant, the result wraps a QVariant; this hands back the inner
    // value.
    if (returnType == QMetaType::fromType<QVariant>())
        return *static_cast<const QVariant*>(result.constData());
    return result;
}

// A variant that holds a QVariant holds its inner value for every purpose here.
bool isSequence(const QVariant& AValue)
{
    // QString and QByteArray can also be viewed as sequences, so they are excluded here to count
    // as single values.
    const QMetaType type = AValue.metaType();
    return type.id() != QMetaType::QString && type.id() != QMetaType::QByteArray
        && QMetaType::canView(type, QMetaType::fromType<QSequentialIterable>());
}

// A list of variants as a container of type AType (QList<int>...), each element
// converted to the container's value type; false when one does not convert.
bool toContainer(QVariant& AValue, QMetaType AType)
{
    // Only a QVariantList source is converted, and only into a type that can be viewed as an
    // appendable sequence.
    if (AValue.typeId() != QMetaType::QVariantList
        || !QMetaType::canView(AType, QMetaType::fromType<QSequentialIterable>()))
        return false;
    QVariant container(AType);
    QSequentialIterable iterable;
    // The view writes through container.data(), filling the new container in place.
    if (!QMetaType::view(AType, container.data(), QMetaType::fromType<QSequentialIterable>(), &iterable)
        || !iterable.metaContainer().canAddValue())
        return false;
    const QMetaType valueType = iterable.metaContainer().valueMetaType();
    for (QVariant element : AValue.toList()) {
        // A container of QVariant takes each element unconverted. If ConvertVariant rejects any
        // element the function returns false, and AValue is left unchanged because it is assigned
        // only at the end.
        if (valueType != QMetaType::fromType<QVariant>() && !ConvertVariant(element, valueType))
            return false;
        iterable.addValue(element);
    }
    AValue = container;
    return true;
}

void checkAcyclic(const QObject* AObject, QList<const QObject*>& APath, const QString& AAction);

// Follows object-valued properties and the items of object lists; lists whose items have no class
// hold values only and are skipped.
void checkValueAcyclic(const QVariant& AValue, QList<const QObject*>& APath, const QString& AAction)
{
    if (IGenericList* list = TLibRTTI::AsList(AValue)) {
        if (!list->ItemClass())
            return;
        for (int i = 0; i < list->Count(); ++i)
            checkAcyclic(list->ItemValue(i).value<QObject*>(), APath, AAction);
    } else if (const QObject* object = TLibRTTI::AsObject(AValue)) {
        checkAcyclic(object, APath, AAction);
    }
}

void checkAcyclic(const QObject* AObject, QList<const QObject*>& APath, const QString& AAction)
{
    if (!AObject)
        return;
    // APath holds only the objects on the current branch from the root. An object reached twice
    // through separate branches passes; only a return to an ancestor throws, for example when
    // A.Child is B and B.Parent is A.
    if (APath.contains(AObject))
        throw Exception(QStringLiteral("O objeto %1 faz parte de um ciclo de referências e não pode ser %2.")
                            .arg(ClassNameOf(AObject), AAction));
    APath.append(AObject);
    for (const QMetaProperty& property : TLibRTTI::GetProperties(AObject))
        checkValueAcyclic(property.read(AObject), APath, AAction);
    // Popping after the children keeps sibling branches from seeing each other.
    APath.removeLast();
}

void cloneObject(QObject* ASource, QObject* ATarget);

void cloneListItems(IGenericList* ASource, IGenericList* ATarget)
{
    // Only lists whose class name starts with "TList", in any case, are copied. Items are appended
    // to whatever the target list already holds.
    if (!UpperCase(ASource->ListClassName()).startsWith(QLatin1String("TLIST")))
        return;
    for (int i = 0; i < ASource->Count(); ++i) {
        const QVariant item = ASource->ItemValue(i);
        if (!ASource->ItemClass()) {
            // A list of values: the values are copied as they are.
            try {
                ATarget->AddValue(item);
            } catch (const std::exception&) {
            }
            continue;
        }
        // Null items are skipped.
        QObject* source = item.value<QObject*>();
        if (!source)
            continue;
        QObject* copy = nullptr;
        try {
            // The copy takes the item's own runtime class; an item that CreateObject cannot build
            // is skipped.
            copy = TLibRTTI::CreateObject(source->metaObject());
        } catch (const std::exception&) {
            continue;
        }
        // When the deep copy fails, the new object is deleted and the error propagates.
        try {
            cloneObject(source, copy);
        } catch (...) {
            delete copy;
            throw;
        }
        // The copy is deleted only when AddValue throws.
        try {
            ATarget->AddValue(QVariant::fromValue(copy));
        } catch (const std::exception&) {
            delete copy;
        }
    }
}

void cloneObject(QObject* ASource, QObject* ATarget)
{
    // Requires exactly the same metaobject, so a target of a subclass or a base class is silently
    // ignored; this also applies to nested objects.
    if (!ASource || !ATarget || ASource->metaObject() != ATarget->metaObject())
        return;
    for (const QMetaProperty& property : TLibRTTI::GetProperties(ASource)) {
        const QVariant value = property.read(ASource);
        // IsObjectValue is also true for an invalid variant. Such a property then gets null from
        // both AsList and AsObject and is skipped.
        if (TLibRTTI::IsObjectValue(value)) {
            const QVariant target = property.read(ATarget);
            IGenericList* sourceList = TLibRTTI::AsList(value);
            // Lists are merged into the list the target already holds, never replaced; when the
            // target's property holds no list, nothing is copied.
            if (sourceList) {
                if (IGenericList* targetList = TLibRTTI::AsList(target))
                    cloneListItems(sourceList, targetList);
                continue;
            }
            // Nested objects are copied into the target's existing object rather than sharing the
            // pointer; a null on either side leaves the target as it is.
            QObject* sourceObject = TLibRTTI::AsObject(value);
            QObject* targetObject = TLibRTTI::AsObject(target);
            if (sourceObject && targetObject)
                cloneObject(sourceObject, targetObject);
            continue;
        }
        // An event property whose handler tests false is not written, so the target keeps its own
        // handler.
        if (TLibRTTI::IsMethodType(property.metaType()) && !*static_cast<const TNotifyEvent*>(value.constData()))
            continue;
        // Read-only properties are skipped here, whereas SetPropertyValue would throw for them.
        if (property.isWritable())
            TLibRTTI::SetPropertyValue(ATarget, property, value);
    }
}

} // namespace

TCustomAttribute::TCustomAttribute(QString AName, QStringList AArguments)
    : FName(std::move(AName))
    , FArguments(std::move(AArguments))
{
}

TCustomAttribute::~TCustomAttribute() = default;

// Constructors are reported as "Create", so GetMethod(..., "Create") finds one; an invalid handle
// gives an empty name.
QString TRttiMethod::Name() const
{
    if (!FMethod.isValid())
        return QString();
    return IsConstructor() ? QStringLiteral("Create") : QString::fromLatin1(FMethod.name());
}

QList<TRttiParameter> TRttiMethod::GetParameters() const
{
    QList<TRttiParameter> result;
    // names.value(i) gives an empty name when the method has fewer names than parameters.
    const QList<QByteArray> names = FMethod.parameterNames();
    for (int i = 0; i < FMethod.parameterCount(); ++i)
        result.append(TRttiParameter { QString::fromLatin1(names.value(i)), FMethod.parameterMetaType(i), i });
    return result;
}

// A null object gives a null type, for which every lookup below returns empty.
TRttiSubject::TRttiSubject(const QObject* AObject)
    : FType(AObject ? AObject->metaObject() : nullptr)
{
}

QList<QMetaProperty> TLibRTTI::GetProperties(TRttiSubject ASubject)
{
    QList<QMetaProperty> result;
    for (const QMetaObject* mo : lineage(ASubject.Type()))
        appendOwnProperties(mo, result);
    return result;
}

QList<QMetaProperty> TLibRTTI::GetDeclaredProperties(TRttiSubject ASubject)
{
    QList<QMetaProperty> result;
    // The "Declared" variants cover only the exact class and report nothing for QObject itself.
    if (ASubject.Type() && ASubject.Type() != &QObject::staticMetaObject)
        appendOwnProperties(ASubject.Type(), result);
    return result;
}

QList<TRttiIndexedProperty> TLibRTTI::GetIndexedProperties(TRttiSubject)
{
    return {};
}

QList<TRttiIndexedProperty> TLibRTTI::GetDeclaredIndexedProperties(TRttiSubject)
{
    return {};
}

QList<TRttiField> TLibRTTI::GetFields(TRttiSubject)
{
    return {};
}

QList<TRttiField> TLibRTTI::GetDeclaredFields(TRttiSubject)
{
    return {};
}

QList<TRttiMethod> TLibRTTI::GetMethods(TRttiSubject ASubject)
{
    QList<TRttiMethod> result;
    for (const QMetaObject* mo : lineage(ASubject.Type()))
        appendOwnMethods(mo, result);
    return result;
}

QList<TRttiMethod> TLibRTTI::GetDeclaredMethods(TRttiSubject ASubject)
{
    QList<TRttiMethod> result;
    if (ASubject.Type() && ASubject.Type() != &QObject::staticMetaObject)
        appendOwnMethods(ASubject.Type(), result);
    return result;
}

QMetaProperty TLibRTTI::GetProperty(TRttiSubject ASubject, const QString& AProperty)
{
    // The first match in lineage order wins, so a subclass property hides an ancestor's property
    // of the same name, regardless of case.
    for (const QMetaProperty& property : GetProperties(ASubject)) {
        if (SameText(QString::fromLatin1(property.name()), AProperty))
            return property;
    }
    return QMetaProperty();
}

TRttiIndexedProperty TLibRTTI::GetIndexedProperty(TRttiSubject, const QString&)
{
    return TRttiIndexedProperty();
}

TRttiField TLibRTTI::GetField(TRttiSubject, const QString&)
{
    return TRttiField();
}

TRttiMethod TLibRTTI::GetMethod(TRttiSubject ASubject, const QString& AMethod)
{
    // Only the first overload is returned; because constructors come first within each class,
    // "Create" finds the class's first constructor.
    for (const TRttiMethod& method : GetMethods(ASubject)) {
        if (SameText(method.Name(), AMethod))
            return method;
    }
    return TRttiMethod();
}

bool TLibRTTI::PropertyExists(TRttiSubject ASubject, const QString& AProperty)
{
    return GetProperty(ASubject, AProperty).isValid();
}

bool TLibRTTI::IndexedPropertyExists(TRttiSubject ASubject, const QString& AIndexedProperty)
{
    return GetIndexedProperty(ASubject, AIndexedProperty).isValid();
}

bool TLibRTTI::FieldExists(TRttiSubject ASubject, const QString& AField)
{
    return GetField(ASubject, AField).isValid();
}

bool TLibRTTI::MethodExists(TRttiSubject ASubject, const QString& AMethod)
{
    return GetMethod(ASubject, AMethod).isValid();
}

TRttiParameter TLibRTTI::GetParameter(const TRttiMethod& AMethod, const QString& AParameter)
{
    // Compared upper-cased, so case does not matter.
    const QString wanted = UpperCase(AParameter);
    for (const TRttiParameter& parameter : AMethod.GetParameters()) {
        if (UpperCase(parameter.Name) == wanted)
            return parameter;
    }
    return TRttiParameter();
}

bool TLibRTTI::ParameterExists(const TRttiMethod& AMethod, const QString& AParameter)
{
    return GetParameter(AMethod, AParameter).isValid();
}

TAttributes TLibRTTI::GetAttributes(TRttiSubject ASubject)
{
    return ownAttributes(ASubject.Type(), kAttributeKey);
}

TAttributes TLibRTTI::GetAttributes(TRttiSubject ASubject, const QString& AProperty)
{
    // An unknown property name gives an invalid QMetaProperty and so an empty list.
    return GetAttributes(GetProperty(ASubject, AProperty));
}

TAttributes TLibRTTI::GetAttributes(const QMetaProperty& AProperty)
{
    if (!AProperty.isValid())
        return {};
    // Read from the class that declares the property, so an inherited property's attributes come
    // from its ancestor's class-info, under a key such as "attribute:Name".
    return ownAttributes(AProperty.enclosingMetaObject(), kAttributeKey + ':' + QString::fromLatin1(AProperty.name()));
}

bool TLibRTTI::AttributesExists(TRttiSubject ASubject)
{
    return !GetAttributes(ASubject).isEmpty();
}

bool TLibRTTI::AttributesExists(TRttiSubject ASubject, const QString& AProperty)
{
    return !GetAttributes(ASubject, AProperty).isEmpty();
}

bool TLibRTTI::AttributesExists(const QMetaProperty& AProperty)
{
    return !GetAttributes(AProperty).isEmpty();
}

QVariant TLibRTTI::GetPropertyTValue(const QObject* AObject, const QString& AProperty)
{
    // Throws when the property does not exist; the value is returned as read, with no conversion.
    return existingProperty(AObject, AProperty).read(AObject);
}

QVariant TLibRTTI::GetPropertyValue(const QObject* AObject, const QString& AProperty)
{
    return GetPropertyTValue(AObject, AProperty);
}

void TLibRTTI::SetPropertyValue(QObject* AObject, const QString& AProperty, const QVariant& AValue)
{
    SetPropertyValue(AObject, existingProperty(AObject, AProperty), AValue);
}

void TLibRTTI::SetPropertyValue(QObject* AObject, const QMetaProperty& AProperty, const QVariant& AValue)
{
    if (!AObject || !AProperty.isValid())
        throw Exception(QStringLiteral("Propriedade inexistente."));
    const QString name = QString::fromLatin1(AProperty.name());
    if (!AProperty.isWritable())
        throw Exception(
            QStringLiteral("A propriedade %1 da classe %2 é somente leitura.").arg(name, ClassNameOf(AObject)));
    QVariant value = AValue;
    const QMetaType type = AProperty.metaType();
    // Conversion is skipped for an empty value, for a property of type QVariant, and when the
    // types already match.
    if (value.isValid() && type != QMetaType::fromType<QVariant>() && value.metaType() != type) {
        bool converted = false;
        // Example: for an enum property with keys Red and Green, "green" matches Green regardless
        // of case, and its integer value is converted to the enum type; a string matching no key
        // throws.
        if (AProperty.isEnumType() && value.metaType().id() == QMetaType::QString) {
            const QMetaEnum enumerator = AProperty.enumerator();
            for (int k = 0; k < enumerator.keyCount() && !converted; ++k) {
                if (SameText(QString::fromLatin1(enumerator.key(k)), value.toString())) {
                    value = enumerator.value(k);
                    converted = ConvertVariant(value, type);
                }
            }
        } else {
            // A QVariantList is tried first as a typed container, then through the general
            // conversion.
            converted = toContainer(value, type) || ConvertVariant(value, type);
        }
        if (!converted)
            throw EConvertError(
                QStringLiteral("Valor inválido para a propriedade %1: %2").arg(name, TLibStr::ToStr(AValue)));
    }
    if (!AProperty.write(AObject, value))
        throw EConvertError(
            QStringLiteral("Não foi possível gravar a propriedade %1 da classe %2.").arg(name, ClassNameOf(AObject)));
}

QVariant TLibRTTI::GetFieldTValue(const QObject*, const QString&)
{
    // Fields and indexed properties always throw ENotSupportedException.
    throwNotSupported(QStringLiteral("Campos"));
}

QVariant TLibRTTI::GetFieldValue(const QObject*, const QString&)
{
    throwNotSupported(QStringLiteral("Campos"));
}

void TLibRTTI::SetFieldValue(QObject*, const QString&, const QVariant&)
{
    throwNotSupported(QStringLiteral("Campos"));
}

void TLibRTTI::SetFieldValue(QObject*, const TRttiField&, const QVariant&)
{
    throwNotSupported(QStringLiteral("Campos"));
}

QVariant TLibRTTI::GetIndexedPropertyTValue(const QObject*, const QString&, const QVariantList&)
{
    throwNotSupported(QStringLiteral("Propriedades indexadas"));
}

QVariant TLibRTTI::GetIndexedPropertyValue(const QObject*, const QString&, const QVariantList&)
{
    throwNotSupported(QStringLiteral("Propriedades indexadas"));
}

void TLibRTTI::SetIndexedPropertyValue(QObject*, const QString&, const QVariantList&, const QVariant&)
{
    throwNotSupported(QStringLiteral("Propriedades indexadas"));
}

void TLibRTTI::SetIndexedPropertyValue(QObject*, const TRttiIndexedProperty&, const QVariantList&, const QVariant&)
{
    throwNotSupported(QStringLiteral("Propriedades indexadas"));
}

QVariant TLibRTTI::InvokeMethod(QObject* AObject, const QString& AMethod)
{
    return InvokeMethod(AObject, AMethod, QVariantList());
}

QVariant TLibRTTI::InvokeMethod(QObject* AObject, const QString& AMethod, const QVariantList& AArgs)
{
    // Constructors are left out; names match regardless of case across the whole lineage.
    QList<QMetaMethod> candidates;
    for (const TRttiMethod& method : GetMethods(AObject)) {
        if (!method.IsConstructor() && SameText(method.Name(), AMethod))
            candidates.append(method.Handle());
    }
    // An unknown method name returns an invalid QVariant rather than throwing, unlike a wrong
    // argument count.
    if (candidates.isEmpty())
        return QVariant();
    // Overloads are chosen by argument count alone, taking the first in lineage order; the types
    // are converted afterwards, which can throw EConvertError.
    const auto chosen = std::find_if(candidates.cbegin(), candidates.cend(),
        [&](const QMetaMethod& method) { return method.parameterCount() == AArgs.size(); });
    if (chosen == candidates.cend())
        throw EArgumentOutOfRangeException(QStringLiteral("O método %1 da classe %2 não recebe %3 argumento(s).")
                                               .arg(AMethod, ClassNameOf(AObject))
                                               .arg(AArgs.size()));
    return invoke(AObject, *chosen, AArgs);
}

QObject* TLibRTTI::CreateObject(const QMetaObject* AClass)
{
    return CreateObject(AClass, QVariantList());
}

QObject* TLibRTTI::CreateObject(const QMetaObject* AClass, const QVariantList& AArgs)
{
    // A null class throws EInvalidCast.
    if (!AClass)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    checkArgumentCount(AArgs);
    // Constructors with the right argument count are tried in declaration order. A null from
    // newInstance moves on to the next one, but a conversion error from argumentFor propagates at
    // once.
    for (int c = 0; c < AClass->constructorCount(); ++c) {
        const QMetaMethod constructor = AClass->constructor(c);
        if (constructor.parameterCount() != AArgs.size())
            continue;
        std::array<QVariant, kMaxArguments> storage;
        std::array<QGenericArgument, kMaxArguments> args;
        for (int i = 0; i < AArgs.size(); ++i)
            args[i] = argumentFor(constructor.parameterMetaType(i), AArgs.at(i), storage[i]);
        QObject* object = AClass->newInstance(
            args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9]);
        if (object)
            return object;
    }
    // Reached when no constructor takes this many arguments or every candidate returned null. On
    // success the caller owns the object, as cloneListItems' deletes rely on.
    throw ENotSupportedException(QStringLiteral("A classe %1 não tem construtor invocável que receba %2 argumento(s).")
                                     .arg(QString::fromLatin1(AClass->className()))
                                     .arg(AArgs.size()));
}

QString LibRTTI::LineBreakIfEmpty(const QString& ADelimiter)
{
    // An empty delimiter becomes "\r\n".
    return TLibStr::IIF(ADelimiter.isEmpty(), QStringLiteral("\r\n"), ADelimiter);
}

QString TLibRTTI::GetPropertiesStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetProperties, ADelimiter);
}

QString TLibRTTI::GetDeclaredPropertiesStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetDeclaredProperties, ADelimiter);
}

QString TLibRTTI::GetIndexedPropertiesStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetIndexedProperties, ADelimiter);
}

QString TLibRTTI::GetDeclaredIndexedPropertiesStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetDeclaredIndexedProperties, ADelimiter);
}

QString TLibRTTI::GetFieldsStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetFields, ADelimiter);
}

QString TLibRTTI::GetDeclaredFieldsStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetDeclaredFields, ADelimiter);
}

QString TLibRTTI::GetMethodsStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetMethods, ADelimiter);
}

QString TLibRTTI::GetDeclaredMethodsStr(const QObject* AObject, const QString& ADelimiter)
{
    return MembersToStr(AObject, &TLibRTTI::GetDeclaredMethods, ADelimiter);
}

void TLibRTTI::Clone(QObject* ASource, QObject* ATarget)
{
    // The same check as in cloneObject, made here so that a mismatched pair skips the cycle walk.
    if (!ASource || !ATarget || ASource->metaObject() != ATarget->metaObject())
        return;
    QList<const QObject*> path;
    // The whole source graph is checked before anything is copied, so a cyclic source throws and
    // leaves the target unchanged.
    checkAcyclic(ASource, path, QStringLiteral("clonado"));
    cloneObject(ASource, ATarget);
}

void TLibRTTI::RegisterClass(const QMetaObject* AClass)
{
    // A null class is ignored.
    if (!AClass)
        return;
    TRttiContext& ctx = context();
    QMutexLocker locker(&ctx.Lock);
    // The name is upper-cased, so GetClass finds it regardless of case.
    ctx.Classes.insert(UpperCase(QString::fromLatin1(AClass->className())), AClass);
}

const QMetaObject* TLibRTTI::GetClass(const QString& AClassName)
{
    TRttiContext& ctx = context();
    QMutexLocker locker(&ctx.Lock);
    // An unregistered name gives nullptr.
    return ctx.Classes.value(UpperCase(AClassName), nullptr);
}

void TLibRTTI::RegisterAttribute(
    const QString& AName, std::function<TCustomAttribute*(const QStringList& AArguments)> AFactory)
{
    TRttiContext& ctx = context();
    QMutexLocker locker(&ctx.Lock);
    // Registering the same name again replaces its factory. Clearing the cache below makes classes
    // parsed earlier build fresh objects through this factory on their next lookup.
    ctx.Factories.insert(UpperCase(AName), std::move(AFactory));
    // Attributes handed out stay valid; only the lookup forgets them.
    ctx.Attributes.clear();
}

bool TLibRTTI::IsEmpty(const QVariant& AValue)
{
    // An invalid variant counts as empty.
    if (!AValue.isValid())
        return true;
    const QMetaType type = AValue.metaType();
    // A null pointer, raw or to a QObject, counts as empty.
    if (type.flags().testFlag(QMetaType::IsPointer) || type.flags().testFlag(QMetaType::PointerToQObject))
        return *static_cast<void* const*>(AValue.constData()) == nullptr;
    // An empty container counts as empty, but strings and QStringLists never do, and neither does
    // any other value, zero included.
    if (isSequence(AValue) && type.id() != QMetaType::QStringList)
        return AValue.value<QSequentialIterable>().size() == 0;
    return false;
}

bool TLibRTTI::IsObjectValue(const QVariant& AValue)
{
    // An invalid variant counts as an object value, like an unassigned reference.
    if (!AValue.isValid())
        return true;
    const QMetaType type = AValue.metaType();
    // Any type with a registered converter to IGenericList* counts as a list.
    return type.flags().testFlag(QMetaType::PointerToQObject)
        || QMetaType::hasRegisteredConverterFunction(type, QMetaType::fromType<IGenericList*>());
}

QObject* TLibRTTI::AsObject(const QVariant& AValue)
{
    // Only QObject-pointer variants give an object; list types give null here.
    if (!AValue.isValid() || !AValue.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return nullptr;
    return *static_cast<QObject* const*>(AValue.constData());
}

IGenericList* TLibRTTI::AsList(const QVariant& AValue)
{
    if (!AValue.isValid())
        return nullptr;
    const QMetaType target = QMetaType::fromType<IGenericList*>();
    // Only types with a registered converter give a list; the pointer is whatever that converter
    // produces.
    if (!QMetaType::hasRegisteredConverterFunction(AValue.metaType(), target))
        return nullptr;
    IGenericList* list = nullptr;
    QMetaType::convert(AValue.metaType(), AValue.constData(), target, &list);
    return list;
}

bool TLibRTTI::IsMethodType(QMetaType AType)
{
    // Only TNotifyEvent counts as a method type.
    return AType == QMetaType::fromType<TNotifyEvent>();
}
