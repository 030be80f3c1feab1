#pragma once

#include <QObject>

// The enumerations the REST readers share. They live in a Qt namespace so that
// TLibEnum can read their enumerator names (the ETag cache key uses the method's).
namespace RestAPIReaderTypes {
Q_NAMESPACE

enum TRAReaderMethodType { mtPOST, mtPUT, mtGET, mtDELETE, mtPATCH };
Q_ENUM_NS(TRAReaderMethodType)

enum TRAReaderEnvironmentType { etHomologation, etProduction };
Q_ENUM_NS(TRAReaderEnvironmentType)

} // namespace RestAPIReaderTypes

using RestAPIReaderTypes::etHomologation;
using RestAPIReaderTypes::etProduction;
using RestAPIReaderTypes::mtDELETE;
using RestAPIReaderTypes::mtGET;
using RestAPIReaderTypes::mtPATCH;
using RestAPIReaderTypes::mtPOST;
using RestAPIReaderTypes::mtPUT;
using RestAPIReaderTypes::TRAReaderEnvironmentType;
using RestAPIReaderTypes::TRAReaderMethodType;

struct TRAPagination
{
    qint32 Limit = 0;
    qint32 Page = 0;
};
