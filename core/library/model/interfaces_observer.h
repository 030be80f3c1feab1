#pragma once

#include <QObject>

class TModelBasic;

// What a model tells its observers about a change.
class IModelObserver
{
public:
    virtual ~IModelObserver() = default;
    virtual void Update(TModelBasic* AModel) = 0;
};

#define IModelObserver_iid "{8FE11DC8-3EEA-42CA-BF40-2AC7583D7BDB}"
Q_DECLARE_INTERFACE(IModelObserver, IModelObserver_iid)
