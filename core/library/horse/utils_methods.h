#pragma once

#include "core/runtime/datetime.h"
#include "core/runtime/sysutils.h"

#include <QString>

// The settings of the date-times the hub stores as text and the platform sends:
// "yyyy-mm-dd", "-" between the date parts, ":" between the time parts, "," decimal.
// Everything else is empty or zero.
class THorseFormatSettings
{
public:
    static TFormatSettings FormatSettings();
};

// Parses those date-times; a text that does not convert gives the default, never an error.
class THorseUtilsDateTime
{
public:
    static TDateTime StrtoDate(const QString& AValue, TDateTime ADefault);
    // A date, optionally followed by a blank (or an ISO "T") and a time.
    static TDateTime StrtoDateTime(const QString& AValue, TDateTime ADefault);
    static bool ValidateDate(const QString& AValue);
    static bool ValidateDateTime(const QString& AValue);
};
