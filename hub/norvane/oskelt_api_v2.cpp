#include "hub/norvane/oskelt_api_v2.h"

#include "core/library/settings/system_settings.h"
#include "core/runtime/text.h"

#include <QUrl>

TOskeltAPI::TOskeltAPI()
{
    HomologationBaseURL(HomologationURL);
    ProductionBaseURL(TSystemSettings::BaseUrl());
}

void TOskeltAPI::Configure(const QString& AAuth, const QString& AID_Empresa, const QString& AID_ERP)
{
    TOskeltBasic::ConfigureV2(AAuth, AID_Empresa, AID_ERP);
}

QString TOskeltAPI::ID_Empresa()
{
    return TOskeltBasic::ID_Empresa();
}

QString TOskeltAPI::ID_ERP()
{
    return TOskeltBasic::ID_ERP();
}

QString TOskeltAPI::MissingBaseURLMessage()
{
    return QStringLiteral("A URL da API Oskelt não está configurada: informe a chave \"BaseUrl\" da seção [Oskelt] "
                          "do arquivo \"%1\".")
        .arg(TSystemSettings::FilePath());
}

QString TOskeltAPI::PathID(const QString& AID)
{
    // "." and ".." alone are dot segments, which a URL parser removes with the segment before.
    if (AID == QLatin1String(".") || AID == QLatin1String(".."))
        return QString(AID).replace(QLatin1Char('.'), QLatin1String("%2E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(AID));
}

TOskeltAPI& TOskeltAPI::Run(TReaderAction AAction, const QString& APath, const TJSON* ABody)
{
    auto owned = std::make_unique<TOskeltBasic>();
    owned->setResourceBaseValue(APath);
    if (ABody)
        owned->setBody(*ABody);
    TOskeltBasic* reader = owned.release();
    if (isProduction() && Trim(ProductionBaseURL()).isEmpty()) {
        // Nothing is sent without a host; the answer says which setting is missing.
        CreateReader(reader, true);
        TJSON error = TJSON::object();
        error["error"] = LibJson::str(MissingBaseURLMessage());
        reader->Response().Update(503, QStringLiteral("SERVICE UNAVAILABLE"), std::move(error));
        return *this;
    }
    ExecuteReader(AAction, reader, true);
    return *this;
}

TOskeltAPI& TOskeltAPI::PostProduto(TJSON ABody)
{
    return Run(&TRAReaderBasic::POST, QStringLiteral("v2/produto"), &ABody);
}

TOskeltAPI& TOskeltAPI::PutProduto(const QString& AID, TJSON ABody)
{
    return Run(&TRAReaderBasic::PUT, QStringLiteral("v2/produto/") + PathID(AID), &ABody);
}

TOskeltAPI& TOskeltAPI::PutProdutoValor(const QString& AID, TJSON ABody)
{
    return Run(&TRAReaderBasic::PUT, QStringLiteral("v2/produto/") + PathID(AID) + QStringLiteral("/valor"), &ABody);
}

TOskeltAPI& TOskeltAPI::PostFormaPagto(TJSON ABody)
{
    return Run(&TRAReaderBasic::POST, QStringLiteral("v2/formapagto"), &ABody);
}

TOskeltAPI& TOskeltAPI::GetPedidos()
{
    return Run(&TRAReaderBasic::GET, QStringLiteral("v2/pedido"));
}

TOskeltAPI& TOskeltAPI::GetPedido(const QString& AID)
{
    return Run(&TRAReaderBasic::GET, QStringLiteral("v2/pedido/") + PathID(AID));
}

TOskeltAPI& TOskeltAPI::PutPedidoSincronizado(const QString& AID)
{
    return Run(&TRAReaderBasic::PUT, QStringLiteral("v2/pedido/") + PathID(AID) + QStringLiteral("/sincronizado"));
}

TOskeltAPI& TOskeltAPI::PutPedidoCancelado(const QString& AID, const QString& AMotivo)
{
    TJSON body = TJSON::object();
    body["motivo"] = LibJson::str(AMotivo);
    return Run(&TRAReaderBasic::PUT, QStringLiteral("v2/pedido/") + PathID(AID) + QStringLiteral("/cancelado"), &body);
}

TOskeltAPI& TOskeltAPI::PostPromocao(TJSON ABody)
{
    return Run(&TRAReaderBasic::POST, QStringLiteral("v2/promocao"), &ABody);
}

TOskeltAPI& TOskeltAPI::PutPromocao(const QString& AID, TJSON ABody)
{
    return Run(&TRAReaderBasic::PUT, QStringLiteral("v2/promocao/") + PathID(AID), &ABody);
}

TOskeltAPI& TOskeltAPI::DeletePromocao(const QString& AID)
{
    return Run(&TRAReaderBasic::DELETE, QStringLiteral("v2/promocao/") + PathID(AID));
}

TOskeltAPI& TOskeltAPI::PostPromocaoProduto(const QString& AIDPromocao, const QString& AIDProduto, TJSON ABody)
{
    return Run(&TRAReaderBasic::POST,
        QStringLiteral("v2/promocao/") + PathID(AIDPromocao) + QStringLiteral("/produto/") + PathID(AIDProduto),
        &ABody);
}

TOskeltAPI& TOskeltAPI::DeletePromocaoProduto(const QString& AIDPromocao, const QString& AIDProduto)
{
    return Run(&TRAReaderBasic::DELETE,
        QStringLiteral("v2/promocao/") + PathID(AIDPromocao) + QStringLiteral("/produto/") + PathID(AIDProduto));
}

TOskeltAPI& TOskeltAPI::GetWithAPIKey(const QString& APath)
{
    const QString saved = TOskeltBasic::Auth();
    struct TRestore
    {
        QString Saved;
        ~TRestore() { TOskeltBasic::ConfigureV2(Saved, TOskeltBasic::ID_Empresa(), TOskeltBasic::ID_ERP()); }
    } restore { saved };
    TOskeltBasic::ConfigureV2(TSystemSettings::ApiKey(), TOskeltBasic::ID_Empresa(), TOskeltBasic::ID_ERP());
    return Run(&TRAReaderBasic::GET, APath);
}

TOskeltAPI& TOskeltAPI::GetEmpresa(const QString& AID)
{
    return GetWithAPIKey(QStringLiteral("v1/empresa/") + PathID(AID));
}

TOskeltAPI& TOskeltAPI::GetERP(const QString& AID)
{
    return GetWithAPIKey(QStringLiteral("v1/erp/") + PathID(AID));
}
