#pragma once

#include "core/runtime/datetime.h"
#include "core/runtime/sysutils.h"

#include <QObject>
#include <QString>

namespace LibDateTime {
Q_NAMESPACE

// The movable feasts, by their distance from Easter Sunday.
enum TTipoFeriadoMovel {
    tfmCarnaval,
    tfmCarnavalDomingo,
    tfmQuartaFeiraCinzas,
    tfmDomingoRamos,
    tfmSextaFeiraSanta,
    tfmPascoa,
    tfmCorpusChristi,
};
Q_ENUM_NS(TTipoFeriadoMovel)

} // namespace LibDateTime

using LibDateTime::TTipoFeriadoMovel;
using enum LibDateTime::TTipoFeriadoMovel;

// Dates and times: validity of texts, parts, names, Brazilian national holidays,
// working days and durations. Members without settings use the process's settings.
class TLibDateTime
{
public:
    static bool DataValida(const QString& DataStr);
    static bool DataValida(const QString& DataStr, const TFormatSettings& AFormatSettings);
    static bool DataHoraValida(const QString& DataStr);
    static bool DataHoraValida(const QString& DataStr, const TFormatSettings& AFormatSettings);
    static bool HorarioValido(const QString& StrD);
    static bool HorarioValido(const QString& StrD, const TFormatSettings& AFormatSettings);

    static bool AnoBissexto(int Ano);
    // Days of a month given as month/year text ("02/2024"), or year/month text with
    // APadraoAmericano ("2024/2"). Throws EConvertError for a malformed year.
    static quint8 UltimoDiaDoMes(const QString& AMesAno, bool APadraoAmericano);
    // Days of the current month.
    static quint8 UltimoDiaDoMes();
    static TDateTime LastDayOfTheMonth(TDateTime ADate);
    static TDateTime LastDayOfTheMonth();

    // The holiday's name, empty on an ordinary day; a movable feast wins over a fixed holiday.
    static QString Feriado(TDateTime Data);
    // 0 for a value outside the enumeration.
    static TDateTime FeriadoMovel(quint16 Ano, TTipoFeriadoMovel TipoFeriado);
    static QString TipoFeriadoMovelToStr(TTipoFeriadoMovel TipoFeriado);
    // "dd - name" lines of the month's holidays, sorted, each followed by CR LF.
    static QString FeriadosDoMes(TDateTime Data);

    static void DesmembrarData(TDateTime Data, quint8& Dia, quint8& Mes, int& Ano);
    static void DesmembrarHora(TDateTime Horario, int& Hora, quint8& Minuto, quint8& Segundo);
    static int TempoParaSegundos(TDateTime Tempo);
    // "h:mm:ss" with any number of hour digits. Throws EConvertError for a part that is
    // not a number.
    static int TempoParaSegundos(const QString& Tempo);
    // The zero date-time (30/12/1899 00:00) in the given format.
    static QString StrDataNula(const QString& Mascara);
    static QString DiaDaSemana(TDateTime Data, bool Abreviado);
    static QString NomeDoMes(TDateTime Data, bool Abreviado);
    static bool HorarioDeVerao();
    // Not a weekend day and not a holiday.
    static bool DiaUtil(TDateTime Data);
    // "1 dia e 01:01:01"; the order of the two date-times does not matter.
    static QString TempoEntreDatas(TDateTime DataInicial, TDateTime DataFinal, bool QuebraDeLinha);
    // "2025-03-07T14:05:00..." as "07/03/2025 14:05:00"; the text is not checked.
    static QString UTCtoDateBR(const QString& AValue);
};
