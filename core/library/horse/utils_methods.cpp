#include "core/library/horse/utils_methods.h"

#include "core/runtime/text.h"

namespace {

const TFormatSettings& unitSettings()
{
    static const TFormatSettings settings = [] {
        TFormatSettings fs;
        fs.DateSeparator = u'-';
        fs.TimeSeparator = u':';
        fs.DecimalSeparator = u',';
        fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        fs.ThousandSeparator = QChar();
        fs.LongDateFormat.clear();
        fs.ShortTimeFormat.clear();
        fs.LongTimeFormat.clear();
        fs.TimeAMString.clear();
        fs.TimePMString.clear();
        fs.CurrencyString.clear();
        fs.TwoDigitYearCenturyWindow = 0;
        return fs;
    }();
    return settings;
}

} // namespace

TFormatSettings THorseFormatSettings::FormatSettings()
{
    return unitSettings();
}

TDateTime THorseUtilsDateTime::StrtoDate(const QString& AValue, TDateTime ADefault)
{
    TDateTime value;
    return TryStrToDate(AValue, value, unitSettings()) ? value : ADefault;
}

TDateTime THorseUtilsDateTime::StrtoDateTime(const QString& AValue, TDateTime ADefault)
{
    // Platforms commonly write ISO 8601 with a "T" between the date and the time.
    QString text = Trim(AValue);
    const qsizetype t = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    if (t > 0 && !text.contains(u' '))
        text[t] = u' ';
    TDateTime value;
    return TryStrToDateTime(text, value, unitSettings()) ? value : ADefault;
}

bool THorseUtilsDateTime::ValidateDate(const QString& AValue)
{
    return !StrtoDate(AValue, TDateTime()).isNull();
}

bool THorseUtilsDateTime::ValidateDateTime(const QString& AValue)
{
    return !StrtoDateTime(AValue, TDateTime()).isNull();
}
