#include "core/library/datetime/datetime.h"

#include "core/library/generics/enum.h"
#include "core/runtime/exception.h"

#include "support/fixed_clock.h"
#include <QDate>
#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d)
{
    return TDateTime::EncodeDate(y, m, d);
}

TDateTime DT(int y, int m, int d, int h, int n, int s)
{
    return TDateTime(D(y, m, d).value() + TDateTime::EncodeTime(h, n, s, 0).value());
}

using ClockScope = FixedClock;

} // namespace

TEST(Holidays, MovableFeastsFromEaster)
{
    const struct
    {
        int year;
        TTipoFeriadoMovel tipo;
        QDate expected;
    } cases[] = {
        { 2025, tfmCarnaval, QDate(2025, 3, 4) },
        { 2025, tfmCarnavalDomingo, QDate(2025, 3, 2) },
        { 2025, tfmQuartaFeiraCinzas, QDate(2025, 3, 5) },
        { 2025, tfmDomingoRamos, QDate(2025, 4, 13) },
        { 2025, tfmSextaFeiraSanta, QDate(2025, 4, 18) },
        { 2025, tfmPascoa, QDate(2025, 4, 20) },
        { 2025, tfmCorpusChristi, QDate(2025, 6, 19) },
        { 2024, tfmPascoa, QDate(2024, 3, 31) },
        { 2019, tfmPascoa, QDate(2019, 4, 21) },
        { 2000, tfmSextaFeiraSanta, QDate(2000, 4, 21) },
        { 1818, tfmPascoa, QDate(1818, 3, 22) },
        { 2038, tfmPascoa, QDate(2038, 4, 25) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibDateTime::FeriadoMovel(quint16(c.year), c.tipo).toQDate(), c.expected) << c.year << "/" << c.tipo;
    EXPECT_EQ(TLibDateTime::FeriadoMovel(2025, static_cast<TTipoFeriadoMovel>(7)).value(), 0.0);
    EXPECT_EQ(TLibDateTime::FeriadoMovel(2025, static_cast<TTipoFeriadoMovel>(-1)).value(), 0.0);

    EXPECT_EQ(TLibDateTime::TipoFeriadoMovelToStr(tfmCarnavalDomingo), "Domingo de Carnaval");
    EXPECT_EQ(TLibDateTime::TipoFeriadoMovelToStr(tfmPascoa), QString::fromUtf8("Páscoa"));
    EXPECT_EQ(TLibEnum<TTipoFeriadoMovel>::ToStr(tfmCorpusChristi), "tfmCorpusChristi");
    EXPECT_EQ(TLibEnum<TTipoFeriadoMovel>::MaxValue(), 6);
}

TEST(Holidays, FeriadoNamesMovableWinning)
{
    const struct
    {
        TDateTime date;
        const char* name;
    } cases[] = {
        { D(2019, 4, 21), "Páscoa" },
        { D(2000, 4, 21), "Sexta-Feira Santa" },
        { D(2025, 4, 21), "Tiradentes" },
        { D(2025, 10, 12), "N.S. Aparecida" },
        { D(2025, 1, 1), "Fraternidade Universal" },
        { D(2025, 11, 15), "Proclamação da República" },
        { D(2025, 3, 4), "Carnaval" },
        { DT(2025, 12, 25, 18, 30, 0), "Natal" },
        { D(2025, 3, 6), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibDateTime::Feriado(c.date), QString::fromUtf8(c.name)) << c.name;
}

TEST(Holidays, FeriadosDoMes)
{
    EXPECT_EQ(TLibDateTime::FeriadosDoMes(D(2024, 3, 10)),
        QString::fromUtf8("24 - Domingo de Ramos\r\n29 - Sexta-Feira Santa\r\n31 - Páscoa\r\n"));
    EXPECT_EQ(TLibDateTime::FeriadosDoMes(D(2025, 10, 1)),
        QString::fromUtf8("12 - Dia das Crianças\r\n12 - N.S. Aparecida\r\n"));
    EXPECT_EQ(TLibDateTime::FeriadosDoMes(D(2019, 4, 1)),
        QString::fromUtf8("14 - Domingo de Ramos\r\n19 - Sexta-Feira Santa\r\n21 - Páscoa\r\n21 - Tiradentes\r\n"));
    EXPECT_EQ(TLibDateTime::FeriadosDoMes(D(2025, 8, 1)), "");
    EXPECT_EQ(TLibDateTime::FeriadosDoMes(D(2025, 11, 30)),
        QString::fromUtf8("02 - Finados\r\n15 - Proclamação da República\r\n"));
}

TEST(Holidays, DiaUtil)
{
    EXPECT_FALSE(TLibDateTime::DiaUtil(D(2025, 3, 8))); // Saturday
    EXPECT_FALSE(TLibDateTime::DiaUtil(D(2025, 3, 9))); // Sunday
    EXPECT_FALSE(TLibDateTime::DiaUtil(D(2025, 12, 25))); // Thursday, Natal
    EXPECT_FALSE(TLibDateTime::DiaUtil(D(2025, 3, 4))); // Tuesday, Carnaval
    EXPECT_TRUE(TLibDateTime::DiaUtil(D(2025, 3, 12))); // Wednesday
    EXPECT_TRUE(TLibDateTime::DiaUtil(D(2025, 3, 7))); // Friday
}

TEST(Calendar, LeapYearsAndLastDays)
{
    EXPECT_FALSE(TLibDateTime::AnoBissexto(1900));
    EXPECT_TRUE(TLibDateTime::AnoBissexto(2000));
    EXPECT_TRUE(TLibDateTime::AnoBissexto(2024));
    EXPECT_FALSE(TLibDateTime::AnoBissexto(2023));

    const struct
    {
        const char* text;
        bool american;
        int days;
    } cases[] = {
        { "02/2024", false, 29 },
        { "02/2023", false, 28 },
        { "02/1900", false, 28 },
        { "01/2023", false, 31 },
        { "12/2023", false, 31 },
        { "04/2023", false, 30 },
        { "2024/2", true, 29 },
        { "2023/02", true, 28 },
        { "2023/11", true, 30 },
        { "2023/7", true, 31 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibDateTime::UltimoDiaDoMes(c.text, c.american), c.days) << c.text;
    EXPECT_THROW(TLibDateTime::UltimoDiaDoMes("02/20x4", false), EConvertError);

    EXPECT_EQ(TLibDateTime::LastDayOfTheMonth(DT(2024, 2, 10, 13, 0, 0)).toQDateTime(),
        QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(TLibDateTime::LastDayOfTheMonth(D(2023, 12, 31)).toQDate(), QDate(2023, 12, 31));

    ClockScope clock(QDateTime(QDate(2023, 2, 14), QTime(9, 0)));
    EXPECT_EQ(TLibDateTime::UltimoDiaDoMes(), 28);
    EXPECT_EQ(TLibDateTime::LastDayOfTheMonth().toQDate(), QDate(2023, 2, 28));
}

TEST(Calendar, PartsAndNames)
{
    quint8 dia = 0, mes = 0;
    int ano = 0;
    TLibDateTime::DesmembrarData(DT(2025, 3, 7, 14, 5, 9), dia, mes, ano);
    EXPECT_EQ(dia, 7);
    EXPECT_EQ(mes, 3);
    EXPECT_EQ(ano, 2025);

    int hora = 0;
    quint8 minuto = 0, segundo = 0;
    TLibDateTime::DesmembrarHora(DT(2025, 3, 7, 23, 5, 9), hora, minuto, segundo);
    EXPECT_EQ(hora, 23);
    EXPECT_EQ(minuto, 5);
    EXPECT_EQ(segundo, 9);

    EXPECT_EQ(TLibDateTime::DiaDaSemana(D(2025, 3, 8), true), QString::fromUtf8("sáb"));
    EXPECT_EQ(TLibDateTime::DiaDaSemana(D(2025, 3, 8), false), QString::fromUtf8("sábado"));
    EXPECT_EQ(TLibDateTime::NomeDoMes(D(2025, 3, 8), true), "mar");
    EXPECT_EQ(TLibDateTime::NomeDoMes(D(2025, 3, 8), false), QString::fromUtf8("março"));
    EXPECT_EQ(TLibDateTime::StrDataNula("dd/mm/yyyy hh:mm"), "30/12/1899 00:00");
}

TEST(Durations, TempoParaSegundos)
{
    EXPECT_EQ(TLibDateTime::TempoParaSegundos("100:30:15"), 361815);
    EXPECT_EQ(TLibDateTime::TempoParaSegundos("00:05:00"), 300);
    EXPECT_EQ(TLibDateTime::TempoParaSegundos(TDateTime::EncodeTime(1, 0, 30, 0)), 3630);
    EXPECT_EQ(TLibDateTime::TempoParaSegundos(DT(2025, 3, 7, 1, 0, 30)), 3630);
    for (const char* bad : { "", "10", "a:00:00", "1:xx:00", "1:00:" })
        EXPECT_THROW(TLibDateTime::TempoParaSegundos(QString(bad)), EConvertError) << bad;
}

TEST(Durations, TempoEntreDatas)
{
    const TDateTime start = DT(2025, 3, 7, 10, 0, 0);
    const auto plus = [&](double seconds) { return TDateTime(start.value() + seconds / 86400.0); };
    EXPECT_EQ(TLibDateTime::TempoEntreDatas(start, plus(90061), false), "1 dia e 01:01:01");
    EXPECT_EQ(TLibDateTime::TempoEntreDatas(plus(90061), start, true), "1 dia\r\n01:01:01");
    EXPECT_EQ(TLibDateTime::TempoEntreDatas(start, plus(59), false), "00:00:59");
    EXPECT_EQ(TLibDateTime::TempoEntreDatas(start, plus(3 * 86400 + 7200), false), "3 dias e 02:00:00");
    EXPECT_EQ(TLibDateTime::TempoEntreDatas(start, start, false), "00:00:00");
}

TEST(Texts, ValidityAndUtcStamps)
{
    EXPECT_TRUE(TLibDateTime::DataValida("07/03/2025"));
    EXPECT_FALSE(TLibDateTime::DataValida("31/02/2025"));
    EXPECT_FALSE(TLibDateTime::DataValida("2025-03-07"));
    EXPECT_TRUE(TLibDateTime::DataHoraValida("07/03/2025 14:05:00"));
    EXPECT_FALSE(TLibDateTime::DataHoraValida("07/03/2025 25:05:00"));
    EXPECT_TRUE(TLibDateTime::HorarioValido("14:05"));
    EXPECT_FALSE(TLibDateTime::HorarioValido("14h05"));

    TFormatSettings iso;
    iso.DateSeparator = '-';
    iso.ShortDateFormat = "yyyy-mm-dd";
    EXPECT_TRUE(TLibDateTime::DataValida("2025-03-07", iso));
    EXPECT_TRUE(TLibDateTime::DataHoraValida("2025-03-07 14:05:00", iso));
    EXPECT_FALSE(TLibDateTime::DataValida("07/03/2025", iso));
    EXPECT_TRUE(TLibDateTime::HorarioValido("14:05:00", iso));

    EXPECT_EQ(TLibDateTime::UTCtoDateBR("2025-03-07T14:05:00.000Z"), "07/03/2025 14:05:00");
    EXPECT_EQ(TLibDateTime::UTCtoDateBR("2025-03"), "/03/2025 ");
}
