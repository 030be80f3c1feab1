#include "hub/restapireader/interfacedobject_headers.h"

void TRAReaderRequestETag::SetIfMatch(const QString& AValue)
{
    FIfMatch = AValue;
    if (!AValue.isEmpty())
        FIfNoneMatch.clear();
}

void TRAReaderRequestETag::SetIfNoneMatch(const QString& AValue)
{
    FIfNoneMatch = AValue;
    if (!AValue.isEmpty())
        FIfMatch.clear();
}

TRestAPIReaderInterfacedObjectHeaders::TRestAPIReaderInterfacedObjectHeaders()
    : FeTag(std::make_unique<TRAReaderRequestETag>())
{
}
