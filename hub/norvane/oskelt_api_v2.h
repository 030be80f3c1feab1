#pragma once

#include "core/runtime/json.h"
#include "hub/norvane/oskelt_basic.h"
#include "hub/restapireader/interfacedobject.h"

#include <QString>
#include <memory>

// The platform client: one operation per endpoint. No operation raises for a refused
// answer or a transport failure; the outcome is read through Response.
class TOskeltAPI : public TRestAPIReaderInterfacedObject
{
public:
    static inline const QString HomologationURL = QStringLiteral("http://127.0.0.1:9000/");

    TOskeltAPI();

    // The process-wide credentials of every later request.
    static void Configure(const QString& AAuth, const QString& AID_Empresa, const QString& AID_ERP);
    static QString ID_Empresa();
    static QString ID_ERP();

    // What a call answers (as a 503) while the installation settings hold no production
    // base URL ([Oskelt] BaseUrl of "Tarvo.ini", read when the client is created).
    static QString MissingBaseURLMessage();

    TOskeltAPI& PostProduto(TJSON ABody);
    TOskeltAPI& PutProduto(const QString& AID, TJSON ABody);
    TOskeltAPI& PutProdutoValor(const QString& AID, TJSON ABody);
    TOskeltAPI& PostFormaPagto(TJSON ABody);
    TOskeltAPI& GetPedidos();
    TOskeltAPI& GetPedido(const QString& AID);
    TOskeltAPI& PutPedidoSincronizado(const QString& AID);
    TOskeltAPI& PutPedidoCancelado(const QString& AID, const QString& AMotivo);
    TOskeltAPI& PostPromocao(TJSON ABody);
    TOskeltAPI& PutPromocao(const QString& AID, TJSON ABody);
    TOskeltAPI& DeletePromocao(const QString& AID);
    TOskeltAPI& PostPromocaoProduto(const QString& AIDPromocao, const QString& AIDProduto, TJSON ABody);
    TOskeltAPI& DeletePromocaoProduto(const QString& AIDPromocao, const QString& AIDProduto);
    // Asked with the system's API key ([Oskelt] ApiKey); the configured authorisation is restored
    // afterwards, also when the request raises.
    TOskeltAPI& GetEmpresa(const QString& AID);
    TOskeltAPI& GetERP(const QString& AID);

    // An id as it goes into a path: percent-encoded, "." and ".." included, so it stays one
    // segment.
    static QString PathID(const QString& AID);

private:
    TOskeltAPI& Run(TReaderAction AAction, const QString& APath, const TJSON* ABody = nullptr);
    TOskeltAPI& GetWithAPIKey(const QString& APath);
};
