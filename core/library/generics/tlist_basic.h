#pragma once

#include "core/library/generics/generics.h"
#include "core/runtime/exception.h"

#include <QList>

// An owning list with one selected position. While FreeItems is on (the default),
// clearing or destroying the list frees its items.
template<class T>
class TListBasic : public QList<T*>
{
public:
    TListBasic() = default;
    TListBasic(const TListBasic&) = delete;
    TListBasic& operator=(const TListBasic&) = delete;

    virtual ~TListBasic()
    {
        if (FFreeItems)
            Clear();
    }

    bool FreeItems() const { return FFreeItems; }
    void setFreeItems(bool value) { FFreeItems = value; }

    int Count() const { return int(this->size()); }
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

private:
    int FIndex = -1;
    bool FFreeItems = true;
};
