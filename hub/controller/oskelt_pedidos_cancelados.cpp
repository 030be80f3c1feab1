/*
 * Reports each row of kvt_pedidos_cancelados to the platform by calling PutPedidoCancelado with
 * the order id and its reason, with no JSON body. NeedsSync skips rows whose dataset hash equals
 * the dictionary's. The order id is both the ERP and the platform id: a first report that answers
 * OK copies id_erp into id_platform for Run to record, and a repeat goes through CheckPutResponse.
 */
#include "hub/controller/oskelt_pedidos_cancelados.h"

#include "core/library/database/dataset.h"
#include "core/runtime/custom_connection.h"
#include "hub/controller/integration_basic.h"
#include "hub/model/dict.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/response.h"

void TControllerPedidosCancelados::ConfigureDict(TDict& ADict)
{
    TControllerWriter::ConfigureDict(ADict);
    ADict.entity = QStringLiteral("pedidos_cancelados");
    ADict.entity_db = QStringLiteral("kvt_pedidos_cancelados");
    ADict.id_platform_name = QStringLiteral("id_pedido");
}

void TControllerPedidosCancelados::ConfigureDataSet(IIntegration& AIntegration, TLibDataSet& ADataSet, bool& APrepare)
{
    (void)AIntegration;
    (void)APrepare;
    ADataSet.AddField(QStringLiteral("id_pedido"))
        ->AddField(QStringLiteral("motivo"))
        ->AddTable(QStringLiteral("kvt_pedidos_cancelados"));
}

void TControllerPedidosCancelados::FillJSON(TDict& ADict)
{
    (void)ADict;
}

void TControllerPedidosCancelados::Send(IIntegration& AIntegration, TDict& ADict)
{
    TLibDataSet* row = ADict.DataSet();
    // Set before NeedsSync, whose dictionary lookup goes by entity and id_erp and fills
    // id_platform.
    ADict.id_erp = row->FieldByName(QStringLiteral("id_pedido"))->AsString();
    if (!NeedsSync(AIntegration, ADict))
        return;
    // The put takes the id and reason as arguments, so the empty body is dropped.
    ADict.setJSON(nullptr);
    // Non-empty only when NeedsSync's lookup found a dictionary row for this order.
    const bool reported = !ADict.id_platform.isEmpty();
    ADict.API()->PutPedidoCancelado(ADict.id_erp, row->FieldByName(QStringLiteral("motivo"))->AsString());
    // Reported before with another reason: the row takes the new hash and keeps its id.
    if (reported) {
        CheckPutResponse(AIntegration, ADict);
        return;
    }
    // The dictionary holds the order id on both sides.
    if (ADict.API()->Response()->isOK())
        ADict.id_platform = ADict.id_erp;
}
