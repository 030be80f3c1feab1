#pragma once

#include "core/library/database/dataset_verifystatelist.h"

#include <QPointer>
#include <memory>

class TDataSet;

// Keeps, for one dataset, the user-interface objects whose "Enabled" property follows
// the dataset's state, and sets them on request (VerifyStateDataSet). It does not
// watch the dataset: the owner asks after each change of state.
class TLibDataSetState
{
public:
    explicit TLibDataSetState(TDataSet* ADataSet);
    ~TLibDataSetState();
    TLibDataSetState(const TLibDataSetState&) = delete;
    TLibDataSetState& operator=(const TLibDataSetState&) = delete;

    static TLibDataSetState* New(TDataSet* ADataSet) { return new TLibDataSetState(ADataSet); }

    TLibDataSetState* AddObject(QObject* AObject, TStateType AStateType, bool AAccess);
    TLibDataSetState* VerifyStateDataSet();

    TVerifyStateList* VerifyStateList() const { return FVerifyStateList.get(); }

private:
    QPointer<TDataSet> FDataSet;
    std::unique_ptr<TVerifyStateList> FVerifyStateList;
};
