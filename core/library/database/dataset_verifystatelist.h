#pragma once

#include "core/library/database/enumerators.h"
#include "core/library/generics/tlist_basic.h"

#include <QObject>
#include <QPointer>

// One user-interface object registered with a dataset's state tracker. The object is
// only referenced, weakly: once it is deleted the item reads as empty.
class TVerifyStateItem
{
public:
    TVerifyStateItem(QObject* AObjectInstance, TStateType AStateType, bool AAccess)
        : FStateType(AStateType)
        , FAccess(AAccess)
        , FObjectInstance(AObjectInstance)
    {
    }

    QObject* ObjectInstance() const { return FObjectInstance.data(); }
    void setObjectInstance(QObject* AValue) { FObjectInstance = AValue; }
    TStateType StateType() const { return FStateType; }
    void setStateType(TStateType AValue) { FStateType = AValue; }
    // false keeps the object disabled whatever the dataset does.
    bool Access() const { return FAccess; }
    void setAccess(bool AValue) { FAccess = AValue; }

private:
    TStateType FStateType;
    bool FAccess;
    QPointer<QObject> FObjectInstance;
};

// The registered objects of a tracker; the items belong to the list.
class TVerifyStateList
{
public:
    TVerifyStateList() = default;
    TVerifyStateList(const TVerifyStateList&) = delete;
    TVerifyStateList& operator=(const TVerifyStateList&) = delete;

    static TVerifyStateList* New() { return new TVerifyStateList(); }

    // Appends an item and returns its index.
    int Add(QObject* AObject, TStateType AStateType, bool AAccess);
    TVerifyStateList* AddObject(QObject* AObject, TStateType AStateType, bool AAccess);
    // Removes (and frees) the item at AIndex; throws EArgumentOutOfRangeException outside the list.
    void Delete(int Index);
    int Count() const { return FItems.Count(); }
    // Throws EArgumentOutOfRangeException for an index outside 0 to Count - 1.
    TVerifyStateItem* GetItems(int Index) const;

private:
    TListBasic<TVerifyStateItem> FItems;
};
