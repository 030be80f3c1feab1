#pragma once

#include "hub/controller/oskelt_writer.h"

// The payment-method writer: kvt_formas_pagto to the platform. A new method is posted; a
// changed one only in a run started by a person (there is no update of a method).
class TControllerFormasPagto : public TControllerWriter
{
public:
    static int Sync(IIntegration& AIntegration)
    {
        return TControllerWriter::Sync<TControllerFormasPagto>(AIntegration);
    }
    // Whether the ERP database has the payment-method table (it can be counted).
    static bool isSync(IIntegration& AIntegration);

protected:
    void ConfigureDict(TDict& ADict) override;
    void ConfigureDataSet(IIntegration& AIntegration, TLibDataSet& ADataSet, bool& APrepare) override;
    void FillJSON(TDict& ADict) override;
    void Send(IIntegration& AIntegration, TDict& ADict) override;
};
