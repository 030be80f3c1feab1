#include "core/library/database/dataset_verifystatelist.h"

#include "core/runtime/exception.h"

namespace {

void checkIndex(int AIndex, int ACount)
{
    if (AIndex < 0 || AIndex >= ACount)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
}

} // namespace

int TVerifyStateList::Add(QObject* AObject, TStateType AStateType, bool AAccess)
{
    return FItems.Add(new TVerifyStateItem(AObject, AStateType, AAccess));
}

TVerifyStateList* TVerifyStateList::AddObject(QObject* AObject, TStateType AStateType, bool AAccess)
{
    Add(AObject, AStateType, AAccess);
    return this;
}

void TVerifyStateList::Delete(int Index)
{
    checkIndex(Index, Count());
    delete FItems.takeAt(Index);
}

TVerifyStateItem* TVerifyStateList::GetItems(int Index) const
{
    checkIndex(Index, Count());
    return FItems.at(Index);
}
