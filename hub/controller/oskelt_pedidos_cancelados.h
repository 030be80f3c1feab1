#pragma once

#include "hub/controller/oskelt_writer.h"

// The cancelled-order writer: every order of kvt_pedidos_cancelados is reported to the
// platform once, and again when its reason changes.
class TControllerPedidosCancelados : public TControllerWriter
{
public:
    static int Sync(IIntegration& AIntegration)
    {
        return TControllerWriter::Sync<TControllerPedidosCancelados>(AIntegration);
    }

protected:
    void ConfigureDict(TDict& ADict) override;
    void ConfigureDataSet(IIntegration& AIntegration, TLibDataSet& ADataSet, bool& APrepare) override;
    // Nothing: the client builds the body.
    void FillJSON(TDict& ADict) override;
    void Send(IIntegration& AIntegration, TDict& ADict) override;
};
