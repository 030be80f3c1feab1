#pragma once

#include "hub/restapireader/client.h"

#include <QString>

// A reader's own list of request parameters; the request gets copies when it is prepared.
class TRAReaderParameters
{
public:
    TRESTRequestParameterList& List() { return FList; }
    const TRESTRequestParameterList& List() const { return FList; }
    int Count() const { return FList.Count(); }
    // Names compared without regard to case; an empty name is never found.
    bool ParameterIncluded(const QString& AParameterName) const;
    TRAReaderParameters& Clear();
    TRAReaderParameters& Reset();

private:
    TRESTRequestParameterList FList;
};
