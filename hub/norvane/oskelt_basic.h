#pragma once

#include "hub/restapireader/basic.h"

#include <QString>

// The platform's request reader: it keeps the platform credentials for the whole
// process and adds them as headers to every request it executes.
class TOskeltBasic : public TRAReaderBasic
{
public:
    // AAuth gets "Bearer " in front unless it already starts with it (any case).
    static void ConfigureV1(QString AAuth, const QString& AID_Empresa);
    static void ConfigureV2(const QString& AAuth, const QString& AID_Empresa, const QString& AID_ERP);

    static QString Auth() { return FAuth; }
    static QString ID_Empresa() { return FID_Empresa; }
    static QString ID_ERP() { return FID_ERP; }

    // Adds Authorization, x-id-empresa and (when set) x-id-erp where absent, then
    // applies the environment's base URL.
    QString Resource() override;

private:
    static inline QString FAuth;
    static inline QString FID_Empresa;
    static inline QString FID_ERP;
};
