#include "hub/norvane/oskelt_basic.h"

#include "core/runtime/text.h"

void TOskeltBasic::ConfigureV1(QString AAuth, const QString& AID_Empresa)
{
    if (LowerCase(AAuth.left(7)) != QLatin1String("bearer "))
        AAuth = QStringLiteral("Bearer ") + AAuth;
    FAuth = AAuth;
    FID_Empresa = AID_Empresa;
}

void TOskeltBasic::ConfigureV2(const QString& AAuth, const QString& AID_Empresa, const QString& AID_ERP)
{
    ConfigureV1(AAuth, AID_Empresa);
    FID_ERP = AID_ERP;
}

QString TOskeltBasic::Resource()
{
    if (!ParameterIncluded(QStringLiteral("Authorization")))
        AddHeaderDoNotEncode(QStringLiteral("Authorization"), FAuth);
    if (!ParameterIncluded(QStringLiteral("x-id-empresa")))
        AddHeaderDoNotEncode(QStringLiteral("x-id-empresa"), FID_Empresa);
    if (!Trim(FID_ERP).isEmpty() && !ParameterIncluded(QStringLiteral("x-id-erp")))
        AddHeaderDoNotEncode(QStringLiteral("x-id-erp"), FID_ERP);
    return TRAReaderBasic::Resource();
}
