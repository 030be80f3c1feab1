#pragma once

#include "core/runtime/json.h"

#include <QString>

class IIntegration;

// The order import: the platform's pending orders into the ERP's kvt_pedidos (one row
// per order) and kvt_pedidos_produtos (one row per item), each order then flagged as
// synchronised on the platform. An order found in kvt_pedidos is only flagged again.
//
// One order and its items are written in one ERP transaction, committed before the flag
// is sent: an order is either in the ERP whole or not at all, and one that failed is
// imported at the next run. Every value reaches the database bound.
class TControllerPedidos
{
public:
    TControllerPedidos() = delete;

    // Whether the ERP database has the order table (it can be counted).
    static bool isSync(IIntegration& AIntegration);
    // Imports the pending orders. The number of orders whose download was refused, or 1
    // when the list was refused or an error stopped the import; the reasons are in the
    // integration's Errors.
    static int Sync(IIntegration& AIntegration);

private:
    static void InsertPedido(IIntegration& AIntegration, const TJSON& AOrder, const QString& AID);
    static void InsertPedidoProdutos(IIntegration& AIntegration, const TJSON& AOrder, const QString& AID);
};
