#include "hub/restapireader/parameters.h"

bool TRAReaderParameters::ParameterIncluded(const QString& AParameterName) const
{
    return FList.ParameterByName(AParameterName) != nullptr;
}

TRAReaderParameters& TRAReaderParameters::Clear()
{
    FList.Clear();
    return *this;
}

TRAReaderParameters& TRAReaderParameters::Reset()
{
    return Clear();
}
