/*
 * Writes the ERP's payment methods (kvt_formas_pagto) to the platform through the shared writer
 * base. ConfigureDict names the entity and its dictionary columns, ConfigureDataSet selects
 * codigo, nome and pedir_troco, FillJSON builds each method's body from the current row, and Send
 * decides for each row whether it is posted. A row's ERP id is its codigo, and when a post is
 * answered OK the answer's id becomes the row's platform id.
 */
#include "hub/controller/oskelt_formaspagto.h"

#include "core/library/database/dataset.h"
#include "core/runtime/custom_connection.h"
#include "hub/controller/integration_basic.h"
#include "hub/controller/sync.h"
#include "hub/model/dict.h"
#include "hub/model/utils.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/response.h"

// The count itself is discarded; only whether the query runs without raising decides the answer.
bool TControllerFormasPagto::isSync(IIntegration& AIntegration)
{
    try {
        TLibDataSetUtils::Count(
            AIntegration.Connection(), QStringLiteral("kvt_formas_pagto"), QStringLiteral("codigo is null"));
        return true;
    } catch (...) {
        return false;
    }
}

void TControllerFormasPagto::ConfigureDict(TDict& ADict)
{
    TControllerWriter::ConfigureDict(ADict);
    ADict.entity = QStringLiteral("formas_pagto");
    ADict.entity_db = QStringLiteral("kvt_formas_pagto");
    ADict.id_platform_name = QStringLiteral("id_forma_pagto");
}

void TControllerFormasPagto::ConfigureDataSet(IIntegration& AIntegration, TLibDataSet& ADataSet, bool& APrepare)
{
    (void)AIntegration;
    (void)APrepare;
    ADataSet.AddField(QStringLiteral("codigo"))
        ->AddField(QStringLiteral("nome"))
        ->AddField(QStringLiteral("pedir_troco"))
        ->AddTable(QStringLiteral("kvt_formas_pagto"));
}

void TControllerFormasPagto::FillJSON(TDict& ADict)
{
    TLibDataSet* row = ADict.DataSet();
    // The integer pedir_troco column becomes a JSON boolean in the body.
    const bool pedirTroco = TModelUtils::IntToBool(row->FieldByName(QStringLiteral("pedir_troco")), ADict.entity_db);
    TJSON& body = *ADict.JSON();
    body["codigo"] = row->FieldByName(QStringLiteral("codigo"))->AsString().toStdString();
    body["nome"] = row->FieldByName(QStringLiteral("nome"))->AsString().toStdString();
    body["pedir_troco"] = pedirTroco;
}

void TControllerFormasPagto::Send(IIntegration& AIntegration, TDict& ADict)
{
    // The ERP id is taken from codigo before NeedsSync is asked, so the decision is made for this
    // row's record.
    ADict.id_erp = ADict.DataSet()->FieldByName(QStringLiteral("codigo"))->AsString();
    if (!NeedsSync(AIntegration, ADict))
        return;
    // A method is posted when no platform id is known for it, or in a run started by a person;
    // otherwise its body is dropped and no response is analysed, so an already known method is
    // never re-sent.
    if (ADict.id_platform.isEmpty() || TSync::getInstance()->ManualSync()) {
        ADict.API()->PostFormaPagto(TakeJSON(ADict));
        if (ADict.API()->Response()->isOK())
            ADict.id_platform = AnswerID(ADict);
        return;
    }
    ADict.setJSON(nullptr);
    ADict.set_analyse_response(false);
}
