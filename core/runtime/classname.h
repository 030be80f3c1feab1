#pragma once

#include <QObject>
#include <QString>
#include <type_traits>

// The class name the system reads as text (error messages, connection-definition
// names, generic type arguments). QObject and Q_GADGET classes report their meta
// object's name; other classes declare theirs with LIB_CLASS_NAME.
template<class T>
struct TClassName
{
    static QString value()
    {
        if constexpr (requires { T::staticMetaObject.className(); })
            return QString::fromLatin1(T::staticMetaObject.className());
        else if constexpr (requires { T::ClassName(); })
            return T::ClassName();
        else
            static_assert(sizeof(T) == 0, "declare the class name with LIB_CLASS_NAME");
    }
};

#define LIB_CLASS_NAME(Type, Name)                                                                                     \
    template<>                                                                                                         \
    struct TClassName<Type>                                                                                            \
    {                                                                                                                  \
        static QString value() { return QStringLiteral(Name); }                                                        \
    };

LIB_CLASS_NAME(int, "Integer")
LIB_CLASS_NAME(double, "Double")
LIB_CLASS_NAME(QString, "string")
LIB_CLASS_NAME(QObject, "TObject")
LIB_CLASS_NAME(bool, "Boolean")
LIB_CLASS_NAME(qint64, "Int64")
LIB_CLASS_NAME(float, "Single")
LIB_CLASS_NAME(qint16, "SmallInt")
LIB_CLASS_NAME(quint8, "Byte")
LIB_CLASS_NAME(quint16, "Word")
LIB_CLASS_NAME(quint32, "Cardinal")

template<class T>
QString ClassNameOf()
{
    return TClassName<std::remove_cv_t<std::remove_pointer_t<T>>>::value();
}

// The class name of an object, from its dynamic type where it has a meta object.
inline QString ClassNameOf(const QObject* object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}
