// A platform that the orchestrator runs like any other, doing what the test tells it:
// its Sync counts itself and calls OnSync, which may record errors, count orders or raise.
#pragma once

#include "hub/controller/integration_basic.h"

#include <QString>
#include <functional>
#include <memory>

class TFakePlatform : public TIntegrationController
{
public:
    TFakePlatform(TLibConnection* AConnectionConfig, TLibConnection* AConnection, const QString& AName, bool AEnabled)
        : TIntegrationController(AConnectionConfig, AConnection)
        , FName(AName)
        , FEnabledAtStart(AEnabled)
    {
        FPlatform = pfOskelt;
    }

    QString Name() const override { return FName; }
    void LoadConfig() override { SetEnabled(FEnabledAtStart); }
    std::shared_ptr<IIntegration> Sync() override
    {
        std::shared_ptr<IIntegration> self = TIntegrationController::Sync();
        ++Runs;
        if (OnSync)
            OnSync(*this);
        return self;
    }
    std::shared_ptr<IIntegration> FinishSync() override
    {
        ++Finishes;
        return TIntegrationController::FinishSync();
    }

    std::function<void(TFakePlatform&)> OnSync;
    int Runs = 0;
    int Finishes = 0;

private:
    QString FName;
    bool FEnabledAtStart;
};
