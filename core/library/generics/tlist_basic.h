#pragma once

#include "core/library/generics/generics.h"
#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <concepts>
#include <type_traits>

// What reflection and the JSON mapping need of a generic list whose item type they do
// not know: its class name, its items, its item class and a way to append.
class IGenericList
{
public:
    virtual ~IGenericList() = default;

    // "TListBasic<TItem>"; "TListBasic" when the item type has no name of its own.
    virtual QString ListClassName() const = 0;
    virtual int Count() const = 0;
    // The item class of a list of objects; nullptr for a list of values.
    virtual const QMetaObject* ItemClass() const = 0;
    // The item as a QObject* in a list of objects, the value itself in a list of values
    // (numbers, Booleans, texts, dates); empty for items that are neither.
    virtual QVariant ItemValue(int AIndex) const = 0;
    // Appends an object (which the list then holds like any item) or a value converted
    // to the item type. Throws EInvalidCast for an object of another class and
    // EConvertError for a value that does not convert.
    virtual void AddValue(const QVariant& AValue) = 0;
};

// Lets a QVariant that holds a pointer to the list class L be read as IGenericList*.
template<class L>
void RegisterGenericList()
{
    static const bool registered
        = QMetaType::registerConverter<L*, IGenericList*>([](L* AList) -> IGenericList* { return AList; });
    Q_UNUSED(registered)
}

// An owning list with one selected position. While FreeItems is on (the default),
// clearing or destroying the list frees its items.
template<class T>
class TListBasic : public QList<T*>, public IGenericList
{
public:
    TListBasic() { RegisterGenericList<TListBasic<T>>(); }
    TListBasic(const TListBasic&) = delete;
    TListBasic& operator=(const TListBasic&) = delete;

    ~TListBasic() override
    {
        if (FFreeItems)
            Clear();
    }

    bool FreeItems() const { return FFreeItems; }
    void setFreeItems(bool value) { FFreeItems = value; }

    int Count() const override { return int(this->size()); }
    int Add(T* item)
    {
        this->append(item);
        return Count() - 1;
    }

    // Frees the items (when owned), skipping empty entries and going on past an item
    // whose destruction fails; then nothing is selected and the list is empty.
    void Clear()
    {
        if (FFreeItems) {
            for (T* item : *this) {
                if (!item)
                    continue;
                try {
                    delete item;
                } catch (...) {
                }
            }
        }
        FIndex = -1;
        this->clear();
    }

    int ItemIndex() const { return FIndex; }

    T* SelectItem(int AIndex)
    {
        FIndex = AIndex < -1 ? -1 : qMin(AIndex, Count() - 1);
        return Selected();
    }

    T* Selected() const
    {
        if (FIndex < 0)
            return nullptr;
        if (FIndex >= Count())
            throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
        return this->at(FIndex);
    }

    QString ClassName() const { return QStringLiteral("TListBasic<") + QualifiedTypeName<T>() + '>'; }

    // The items' JSON, in list order, empty entries left out; the items must be models.
    TJSON ToJSONValue() const requires requires(T* item)
    {
        {
            item->ToJSONValue()
            } -> std::convertible_to<TJSON>;
    }
    {
        TJSON result = TJSON::array();
        for (T* item : *this) {
            if (item)
                result.push_back(item->ToJSONValue());
        }
        return result;
    }
    QString ToJSON() const requires requires(T* item)
    {
        {
            item->ToJSONValue()
            } -> std::convertible_to<TJSON>;
    }
    {
        return LibJson::toQString(ToJSONValue(), 4);
    }

    QString ListClassName() const override
    {
        if constexpr (kObjectItems || kValueItems)
            return ClassName();
        else
            return QStringLiteral("TListBasic");
    }

    const QMetaObject* ItemClass() const override
    {
        if constexpr (kObjectItems)
            return &T::staticMetaObject;
        else
            return nullptr;
    }

    QVariant ItemValue(int AIndex) const override
    {
        T* item = this->at(AIndex);
        if constexpr (kObjectItems)
            return QVariant::fromValue(static_cast<QObject*>(item));
        else if constexpr (kValueItems)
            return item ? QVariant::fromValue(*item) : QVariant();
        else
            return QVariant();
    }

    void AddValue(const QVariant& AValue) override
    {
        if constexpr (kObjectItems) {
            T* item = dynamic_cast<T*>(AValue.value<QObject*>());
            if (!item)
                throw EInvalidCast(QStringLiteral("Invalid class typecast"));
            Add(item);
        } else if constexpr (kValueItems) {
            QVariant value = AValue;
            if (!ConvertVariant(value, QMetaType::fromType<T>()))
                throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                        .arg(QString::fromLatin1(AValue.metaType().name()), ClassNameOf<T>()));
            Add(new T(value.value<T>()));
        } else {
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        }
    }

private:
    static constexpr bool kObjectItems = std::is_base_of_v<QObject, T>;
    // The value types whose names the system knows.
    static constexpr bool kValueItems
        = std::
              is_same_v<T,
                  int> || std::is_same_v<T, qint64> || std::is_same_v<T, qint16> || std::is_same_v<T, quint8> || std::is_same_v<T, quint16> || std::is_same_v<T, quint32> || std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, bool> || std::is_same_v<T, QString> || std::is_same_v<T, TDateTime> || std::is_same_v<T, TDate>;

    int FIndex = -1;
    bool FFreeItems = true;
};
