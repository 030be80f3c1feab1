#include "core/library/datetime/datetime.h"

#include "core/library/strings/strings.h"
#include "core/runtime/exception.h"
#include "core/runtime/text.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct TFeriadoFixo
{
    int Dia;
    int Mes;
    const char16_t* Nome;
};

constexpr std::array<TFeriadoFixo, 8> kFeriadosFixos = { {
    { 1, 1, u"Fraternidade Universal" },
    { 21, 4, u"Tiradentes" },
    { 1, 5, u"Dia do Trabalho" },
    { 7, 9, u"Independência do Brasil" },
    { 12, 10, u"N.S. Aparecida" },
    { 2, 11, u"Finados" },
    { 15, 11, u"Proclamação da República" },
    { 25, 12, u"Natal" },
} };

struct TFeriadoMovelInfo
{
    int Dias; // distance from Easter Sunday
    const char16_t* Nome;
};

constexpr std::array<TFeriadoMovelInfo, 7> kFeriadosMoveis = { {
    { -47, u"Carnaval" },
    { -49, u"Domingo de Carnaval" },
    { -46, u"Quarta-feira de Cinzas" },
    { -7, u"Domingo de Ramos" },
    { -2, u"Sexta-Feira Santa" },
    { 0, u"Páscoa" },
    { 60, u"Corpus Christi" },
} };

const QString kLineBreak = QStringLiteral("\r\n");

bool validTipo(TTipoFeriadoMovel tipo)
{
    return int(tipo) >= int(tfmCarnaval) && int(tipo) <= int(tfmCorpusChristi);
}

// Anonymous Gregorian computus (Meeus/Jones/Butcher).
QDate easterSunday(int Y)
{
    const int a = Y % 19;
    const int b = Y / 100;
    const int c = Y % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return QDate(Y, n / 31, n % 31 + 1);
}

QString dayText(TDateTime value)
{
    return FormatDateTime(QStringLiteral("dd/mm/yyyy"), value);
}

} // namespace

bool TLibDateTime::DataValida(const QString& DataStr)
{
    return DataValida(DataStr, FormatSettings());
}

bool TLibDateTime::DataValida(const QString& DataStr, const TFormatSettings& AFormatSettings)
{
    TDateTime value;
    return TryStrToDate(DataStr, value, AFormatSettings);
}

bool TLibDateTime::DataHoraValida(const QString& DataStr)
{
    return DataHoraValida(DataStr, FormatSettings());
}

bool TLibDateTime::DataHoraValida(const QString& DataStr, const TFormatSettings& AFormatSettings)
{
    TDateTime value;
    return TryStrToDateTime(DataStr, value, AFormatSettings);
}

bool TLibDateTime::HorarioValido(const QString& StrD)
{
    return HorarioValido(StrD, FormatSettings());
}

bool TLibDateTime::HorarioValido(const QString& StrD, const TFormatSettings& AFormatSettings)
{
    TDateTime value;
    return TryStrToTime(StrD, value, AFormatSettings);
}

bool TLibDateTime::AnoBissexto(int Ano)
{
    return Ano % 4 == 0 && (Ano % 100 != 0 || Ano % 400 == 0);
}

quint8 TLibDateTime::UltimoDiaDoMes(const QString& AMesAno, bool APadraoAmericano)
{
    const QString mes = APadraoAmericano ? TLibStr::Zeros(Copy(AMesAno, 6, 2), 2, true) : Copy(AMesAno, 1, 2);
    const int ano = StrToInt(APadraoAmericano ? Copy(AMesAno, 1, 4) : Copy(AMesAno, 4, 4));
    if (QStringLiteral("01 03 05 07 08 10 12").split(u' ').contains(mes))
        return 31;
    if (mes != QLatin1String("02"))
        return 30;
    return AnoBissexto(ano) ? 29 : 28;
}

quint8 TLibDateTime::UltimoDiaDoMes()
{
    return quint8(TDateTime::Date().toQDate().daysInMonth());
}

TDateTime TLibDateTime::LastDayOfTheMonth(TDateTime ADate)
{
    const QDate d = ADate.toQDate();
    return TDateTime::fromQDate(QDate(d.year(), d.month(), d.daysInMonth()));
}

TDateTime TLibDateTime::LastDayOfTheMonth()
{
    return LastDayOfTheMonth(TDateTime::Date());
}

QString TLibDateTime::Feriado(TDateTime Data)
{
    QString result;
    const QDate d = Data.toQDate();
    for (const TFeriadoFixo& f : kFeriadosFixos) {
        if (f.Dia == d.day() && f.Mes == d.month())
            result = QString::fromUtf16(f.Nome);
    }
    const QString day = dayText(Data);
    for (int t = tfmCarnaval; t <= tfmCorpusChristi; ++t) {
        const auto tipo = static_cast<TTipoFeriadoMovel>(t);
        if (day == dayText(FeriadoMovel(quint16(d.year()), tipo)))
            result = TipoFeriadoMovelToStr(tipo);
    }
    return result;
}

TDateTime TLibDateTime::FeriadoMovel(quint16 Ano, TTipoFeriadoMovel TipoFeriado)
{
    if (!validTipo(TipoFeriado))
        return TDateTime();
    return TDateTime::fromQDate(easterSunday(Ano).addDays(kFeriadosMoveis[TipoFeriado].Dias));
}

QString TLibDateTime::TipoFeriadoMovelToStr(TTipoFeriadoMovel TipoFeriado)
{
    return validTipo(TipoFeriado) ? QString::fromUtf16(kFeriadosMoveis[TipoFeriado].Nome) : QString();
}

QString TLibDateTime::FeriadosDoMes(TDateTime Data)
{
    const QDate d = Data.toQDate();
    QStringList lines;
    for (const TFeriadoFixo& f : kFeriadosFixos) {
        if (f.Mes == d.month())
            lines << TLibStr::StrZero(f.Dia, 2) + QStringLiteral(" - ") + QString::fromUtf16(f.Nome);
    }
    if (d.month() == 10)
        lines << QStringLiteral("12 - Dia das Crianças");
    for (int t = tfmCarnaval; t <= tfmCorpusChristi; ++t) {
        const auto tipo = static_cast<TTipoFeriadoMovel>(t);
        const QDate feast = FeriadoMovel(quint16(d.year()), tipo).toQDate();
        if (feast.month() == d.month())
            lines << TLibStr::StrZero(feast.day(), 2) + QStringLiteral(" - ") + TipoFeriadoMovelToStr(tipo);
    }
    // Sorted as a person reads them: without regard to case or accents.
    std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        return CompareText(TLibStr::RetirarAcentuacao(a), TLibStr::RetirarAcentuacao(b)) < 0;
    });
    QString result;
    for (const QString& line : lines)
        result += line + kLineBreak;
    return result;
}

void TLibDateTime::DesmembrarData(TDateTime Data, quint8& Dia, quint8& Mes, int& Ano)
{
    int month = 0;
    int day = 0;
    Data.DecodeDate(Ano, month, day);
    Dia = quint8(day);
    Mes = quint8(month);
}

void TLibDateTime::DesmembrarHora(TDateTime Horario, int& Hora, quint8& Minuto, quint8& Segundo)
{
    int min = 0;
    int sec = 0;
    int msec = 0;
    Horario.DecodeTime(Hora, min, sec, msec);
    Minuto = quint8(min);
    Segundo = quint8(sec);
}

int TLibDateTime::TempoParaSegundos(TDateTime Tempo)
{
    int hora = 0;
    quint8 minuto = 0;
    quint8 segundo = 0;
    DesmembrarHora(Tempo, hora, minuto, segundo);
    return hora * 3600 + minuto * 60 + segundo;
}

int TLibDateTime::TempoParaSegundos(const QString& Tempo)
{
    const int colon = Pos(QStringLiteral(":"), Tempo);
    const int horas = StrToInt(Copy(Tempo, 1, colon - 1));
    const QString resto = Copy(Tempo, colon + 1, int(Tempo.size()));
    const int minutos = StrToInt(Copy(resto, 1, 2));
    const int segundos = StrToInt(Copy(resto, 4, 2));
    return horas * 3600 + minutos * 60 + segundos;
}

QString TLibDateTime::StrDataNula(const QString& Mascara)
{
    return FormatDateTime(Mascara, TDateTime());
}

QString TLibDateTime::DiaDaSemana(TDateTime Data, bool Abreviado)
{
    return FormatDateTime(Abreviado ? QStringLiteral("ddd") : QStringLiteral("dddd"), Data);
}

QString TLibDateTime::NomeDoMes(TDateTime Data, bool Abreviado)
{
    return FormatDateTime(Abreviado ? QStringLiteral("mmm") : QStringLiteral("mmmm"), Data);
}

bool TLibDateTime::HorarioDeVerao()
{
    return TClock::instance().now().isDaylightTime();
}

bool TLibDateTime::DiaUtil(TDateTime Data)
{
    const QString dia = DiaDaSemana(Data, true);
    if (UpperCase(dia) == QLatin1String("SAB") || UpperCase(dia) == QLatin1String("DOM")
        || TLibStr::LetrasAcentuadasParaMaiusculas(dia) == QStringLiteral("SÁB"))
        return false;
    return Trim(Feriado(Data)).isEmpty();
}

QString TLibDateTime::TempoEntreDatas(TDateTime DataInicial, TDateTime DataFinal, bool QuebraDeLinha)
{
    const qint64 ms = std::llround(std::fabs(DataFinal.value() - DataInicial.value()) * 86400000.0);
    const qint64 segundos = ms / 1000;
    const qint64 minutos = segundos / 60;
    const qint64 horas = minutos / 60;
    const qint64 dias = horas / 24;
    const QString separador = QuebraDeLinha ? kLineBreak : QStringLiteral(" e ");
    QString result;
    if (dias == 1)
        result = QStringLiteral("1 dia") + separador;
    else if (dias > 1)
        result = QString::number(dias) + QStringLiteral(" dias") + separador;
    return result + TLibStr::StrZero(int(horas % 24), 2) + u':' + TLibStr::StrZero(int(minutos % 60), 2) + u':'
        + TLibStr::StrZero(int(segundos % 60), 2);
}

QString TLibDateTime::UTCtoDateBR(const QString& AValue)
{
    return Copy(AValue, 9, 2) + u'/' + Copy(AValue, 6, 2) + u'/' + Copy(AValue, 1, 4) + u' ' + Copy(AValue, 12, 8);
}
