#include "core/library/strings/strings.h"

#include "core/library/generics/generics.h"
#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/random.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/runtime/whole_file.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTime>
#include <array>

namespace {

const QString kAccentLower = QStringLiteral("áàãâäéêëíïóôõöúüç");
const QString kAccentUpper = QStringLiteral("ÁÀÃÂÄÉÊËÍÏÓÔÕÖÚÜÇ");
const QString kAccented = QStringLiteral("ÁÀÃÂÄÉÊËÍÏÓÔÕÖÚÜÇáàãâäéêëíïóôõöúüç");
const QString kPlain = QStringLiteral("AAAAAEEEIIOOOOUUCaaaaaeeeiioooouuc");

struct THtmlPair
{
    const char16_t* Character;
    const char16_t* Entity;
};

// The order matters: "&" first, so entities inserted later are not escaped again.
constexpr std::array<THtmlPair, 33> kHtmlPairs = { {
    { u"&", u"&amp;" },
    { u"\"", u"&quot;" },
    { u"<", u"&lt;" },
    { u">", u"&gt;" },
    { u" ", u"&nbsp;" },
    { u"Á", u"&Aacute;" },
    { u"É", u"&Eacute;" },
    { u"Í", u"&Iacute;" },
    { u"Ó", u"&Oacute;" },
    { u"Ú", u"&Uacute;" },
    { u"á", u"&aacute;" },
    { u"é", u"&eacute;" },
    { u"í", u"&iacute;" },
    { u"ó", u"&oacute;" },
    { u"ú", u"&uacute;" },
    { u"Â", u"&Acirc;" },
    { u"Ê", u"&Ecirc;" },
    { u"Ô", u"&Ocirc;" },
    { u"â", u"&acirc;" },
    { u"ê", u"&ecirc;" },
    { u"ô", u"&ocirc;" },
    { u"À", u"&Agrave;" },
    { u"à", u"&agrave;" },
    { u"Ü", u"&Uuml;" },
    { u"ü", u"&uuml;" },
    { u"Ç", u"&Ccedil;" },
    { u"ç", u"&ccedil;" },
    { u"Ã", u"&Atilde;" },
    { u"Õ", u"&Otilde;" },
    { u"Ñ", u"&Ntilde;" },
    { u"ã", u"&atilde;" },
    { u"õ", u"&otilde;" },
    { u"ñ", u"&ntilde;" },
} };

const QString kDigits = QStringLiteral("0123456789");
const QString kLowerLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kUpperLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kSpecialChars = QStringLiteral("!?@#$%&*=+-/\\|");

struct TEstado
{
    const char16_t* Sigla;
    const char16_t* Nome;
    const char16_t* Artigo;
};

constexpr std::array<TEstado, 27> kEstados = { {
    { u"AC", u"Acre", u"do" },
    { u"AL", u"Alagoas", u"de" },
    { u"AM", u"Amazonas", u"do" },
    { u"AP", u"Amapá", u"do" },
    { u"BA", u"Bahia", u"da" },
    { u"CE", u"Ceará", u"do" },
    { u"DF", u"Distrito Federal", u"do" },
    { u"ES", u"Espírito Santo", u"do" },
    { u"GO", u"Goiás", u"de" },
    { u"MA", u"Maranhão", u"do" },
    { u"MG", u"Minas Gerais", u"de" },
    { u"MS", u"Mato Grosso do Sul", u"do" },
    { u"MT", u"Mato Grosso", u"do" },
    { u"PA", u"Pará", u"do" },
    { u"PB", u"Paraíba", u"do" },
    { u"PE", u"Pernambuco", u"de" },
    { u"PI", u"Piauí", u"do" },
    { u"PR", u"Paraná", u"do" },
    { u"RJ", u"Rio de Janeiro", u"do" },
    { u"RN", u"Rio Grande do Norte", u"do" },
    { u"RO", u"Rondônia", u"de" },
    { u"RR", u"Roraima", u"de" },
    { u"RS", u"Rio Grande do Sul", u"do" },
    { u"SC", u"Santa Catarina", u"de" },
    { u"SE", u"Sergipe", u"do" },
    { u"SP", u"São Paulo", u"de" },
    { u"TO", u"Tocantins", u"do" },
} };

const QString kLineBreak = QStringLiteral("\r\n");

// Maps each character found in `from` to the character at the same place in `to`.
QString translate(const QString& text, const QString& from, const QString& to)
{
    QString r = text;
    for (QChar& c : r) {
        const qsizetype i = from.indexOf(c);
        if (i >= 0)
            c = to.at(i);
    }
    return r;
}

// The fields of a delimited text: a quote character toggles the inside-quotes state,
// and a separator only ends a field outside quotes. The quotes stay in the fields.
QStringList cutFields(const QString& AValue, const QString& ASeparator, QChar AQuote)
{
    QStringList fields;
    if (AValue.isEmpty())
        return fields;
    const QStringView value(AValue);
    bool quoted = false;
    qsizetype start = 0; // where the field in hand begins
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value.at(i);
        if (c == AQuote) {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && !ASeparator.isEmpty() && value.mid(i).startsWith(ASeparator)) {
            fields << value.mid(start, i - start).toString();
            i += ASeparator.size();
            start = i;
            continue;
        }
        ++i;
    }
    fields << value.mid(start).toString();
    return fields;
}

QString treatField(QString field, bool ATreatNullFields, QChar AQuote, bool ARemoveQuote)
{
    if (ATreatNullFields && field.isEmpty())
        return QStringLiteral("NULL");
    if (ARemoveQuote)
        field.remove(AQuote);
    return field;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isAsciiLetterOrDigit(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

QString splitLinesCrLf(const QString& text)
{
    // Lines end at CR LF, LF or CR; every line, the last included, gets CR LF.
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        while (i < text.size() && text.at(i) != u'\r' && text.at(i) != u'\n')
            ++i;
        out += QStringView(text).mid(start, i - start);
        out += kLineBreak;
        if (i < text.size() && text.at(i) == u'\r')
            ++i;
        if (i < text.size() && text.at(i) == u'\n')
            ++i;
    }
    return out;
}

} // namespace

int TLibStr::BuscarTextoADireita(const QString& Busca, const QString& Texto)
{
    if (Texto.isEmpty())
        return 0;
    for (qsizetype p = Texto.size() - 1; p >= 0; --p) {
        if (QStringView(Texto).mid(p).startsWith(Busca))
            return int(p + 1);
    }
    return 0;
}

int TLibStr::BuscarTextoAEsquerda(const QString& Busca, const QString& Texto)
{
    if (Texto.isEmpty())
        return 0;
    return int(Texto.indexOf(Busca) + 1);
}

QString TLibStr::Concatenate(const QString& AText, const QString& AValue, const QString& ADelimiter, bool AParentheses)
{
    const QString p = AParentheses ? QStringLiteral("(") : QString();
    const QString q = AParentheses ? QStringLiteral(")") : QString();
    if (AText.isEmpty())
        return p + AValue + q;
    return p + AText + q + ADelimiter + p + AValue + q;
}

bool TLibStr::ContemApenasNumeros(const QString& Texto)
{
    if (Texto.isEmpty())
        return false;
    for (QChar c : Texto) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

QString TLibStr::DecodeHTML(const QString& AValue)
{
    QString r = AValue;
    for (const THtmlPair& pair : kHtmlPairs)
        r = SubstituirTexto(QString::fromUtf16(pair.Entity), QString::fromUtf16(pair.Character), r);
    return r;
}

QString TLibStr::DecodeUnicode(const QString& AValue)
{
    QString out;
    out.reserve(AValue.size());
    const qsizetype n = AValue.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AValue.at(i);
        if (c != u'\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break; // a lone backslash at the end is dropped
        const QChar e = AValue.at(i + 1);
        switch (e.unicode()) {
        case 'b':
            out += QChar(0x08);
            break;
        case 'f':
            out += QChar(0x0C);
            break;
        case 'n':
            out += QChar(0x0A);
            break;
        case 'r':
            out += QChar(0x0D);
            break;
        case 't':
            out += QChar(0x09);
            break;
        case 'u': {
            if (n - (i + 2) < 4) {
                out += QStringLiteral("\\u");
                i += 2;
                continue;
            }
            int code = 0;
            bool ok = true;
            for (qsizetype k = i + 2; k < i + 6; ++k) {
                const int h = hexValue(AValue.at(k));
                ok = ok && h >= 0;
                code = code * 16 + qMax(h, 0);
            }
            if (ok)
                out += QChar(char16_t(code));
            else
                out += QStringView(AValue).mid(i, 6);
            i += 6;
            continue;
        }
        default:
            // The quote, "/", "\" and any other character stand for themselves.
            out += e;
            break;
        }
        i += 2;
    }
    return out;
}

QString TLibStr::DecodeURL(const QString& AValue)
{
    QByteArray bytes;
    bytes.reserve(AValue.size());
    const qsizetype n = AValue.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AValue.at(i);
        if (c == u'+') {
            bytes += ' ';
            ++i;
        } else if (c == u'%') {
            if (i + 1 < n && AValue.at(i + 1) == u'%') {
                bytes += '%';
                i += 2;
                continue;
            }
            const int hi = i + 1 < n ? hexValue(AValue.at(i + 1)) : -1;
            const int lo = i + 2 < n ? hexValue(AValue.at(i + 2)) : -1;
            if (hi < 0 || lo < 0)
                throw EConvertError(QStringLiteral("Invalid URL encoded character (%1) at position %2")
                                        .arg(AValue.mid(i, 3))
                                        .arg(i + 1));
            bytes += char(hi * 16 + lo);
            i += 3;
        } else {
            // A surrogate pair is one character.
            const qsizetype len = (c.isHighSurrogate() && i + 1 < n && AValue.at(i + 1).isLowSurrogate()) ? 2 : 1;
            bytes += AValue.mid(i, len).toUtf8();
            i += len;
        }
    }
    return QString::fromUtf8(bytes);
}

QString TLibStr::DeletarCaracter(QChar Ch, const QString& S)
{
    QString r = S;
    r.remove(Ch);
    return r;
}

QString TLibStr::EncodeHTML(const QString& AValue)
{
    QString r = AValue;
    for (const THtmlPair& pair : kHtmlPairs)
        r = SubstituirTexto(QString::fromUtf16(pair.Character), QString::fromUtf16(pair.Entity), r);
    return r;
}

QString TLibStr::EncodeURL(const QString& AValue)
{
    static const QString kKept = QStringLiteral("!$'()*-.@_");
    QString out;
    out.reserve(AValue.size() * 3);
    const qsizetype n = AValue.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AValue.at(i);
        if (isAsciiLetterOrDigit(c.unicode()) || kKept.contains(c)) {
            out += c;
            ++i;
            continue;
        }
        if (c == u' ') {
            out += u'+';
            ++i;
            continue;
        }
        const qsizetype len = (c.isHighSurrogate() && i + 1 < n && AValue.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QByteArray utf8 = AValue.mid(i, len).toUtf8();
        for (char b : utf8)
            out += u'%' + QString::number(quint8(b), 16).toUpper().rightJustified(2, u'0');
        i += len;
    }
    return out;
}

QString TLibStr::Espacos(
    const QString& Texto, int Quantidade, bool EspacosAEsquerda, bool Copy1toQuantidade, bool TrimNoTextoOriginal)
{
    const QString t = TrimNoTextoOriginal ? Trim(Texto) : Texto;
    if (Quantidade < t.size())
        return Copy1toQuantidade ? t.left(qMax(Quantidade, 0)) : QString(qMax(Quantidade, 0), u'*');
    const QString blanks(Quantidade - t.size(), u' ');
    return EspacosAEsquerda ? blanks + t : t + blanks;
}

QString TLibStr::ExtractTextBetweenTags(const QString& AText, const QString& AOpenTag, const QString& ACloseTag)
{
    if (AOpenTag.isEmpty() || ACloseTag.isEmpty())
        return QString();
    const qsizetype open = AText.indexOf(AOpenTag);
    if (open < 0 || !AText.contains(ACloseTag))
        return QString();
    const qsizetype start = open + AOpenTag.size();
    const qsizetype close = AText.indexOf(ACloseTag, start);
    if (close < 0)
        return QString();
    return AText.mid(start, close - start);
}

QString TLibStr::ExtractValue(const QString& AText, const QString& AKey)
{
    QString text = AText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QString::compare(line.left(eq), AKey, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

QString TLibStr::IIF(bool ACondition, const QString& AResultT, const QString& AResultF)
{
    return TLibGenerics<QString>::IIF(ACondition, AResultT, AResultF);
}

QString TLibStr::IIF(const QString& AResultT, const QString& AResultF)
{
    return AResultT.isEmpty() ? AResultF : AResultT;
}

QString TLibStr::LastChar(const QString& AValue)
{
    return AValue.isEmpty() ? QString() : AValue.right(1);
}

QString TLibStr::LetrasAcentuadasParaMaiusculas(const QString& Texto)
{
    return UpperCase(translate(Texto, kAccentLower, kAccentUpper));
}

QString TLibStr::LetrasAcentuadasParaMinusculas(const QString& Texto)
{
    return LowerCase(translate(Texto, kAccentUpper, kAccentLower));
}

QString TLibStr::MascaraEstoque(const QString& AUnidade, quint8 ATamanho, bool ARetornarCasasDecimais)
{
    static const QStringList kThreeDecimals = { "KG", "ML", "M2", "M3", "LT", "KM", "TN", "MI", "GR", " L" };
    const QString unidade = UpperCase(AUnidade);
    if (kThreeDecimals.contains(unidade))
        return ARetornarCasasDecimais ? QStringLiteral("3") : QStringLiteral("#####0.000");
    if (unidade == QLatin1String("MT"))
        return ARetornarCasasDecimais ? QStringLiteral("2") : QStringLiteral("######0.00");
    if (unidade == QLatin1String("DZ"))
        return ARetornarCasasDecimais ? QStringLiteral("1") : QStringLiteral("#######0.0");
    if (ARetornarCasasDecimais)
        return QStringLiteral("0");
    if (Trim(AUnidade).isEmpty())
        return QString();
    const int tamanho = (ATamanho == 0 || ATamanho > 10) ? 10 : ATamanho;
    return QStringLiteral("#########0").right(tamanho);
}

QString TLibStr::EstadosBrasileiros(bool Sigla)
{
    QStringList lines;
    for (const TEstado& estado : kEstados)
        lines << QString::fromUtf16(Sigla ? estado.Sigla : estado.Nome);
    return lines.join(kLineBreak);
}

QString TLibStr::NameObject(const QObject* AObject)
{
    return NameObjectOf(ClassNameOf(AObject));
}

QString TLibStr::NameObjectOf(const QString& AClassName)
{
    const QDateTime now = TClock::instance().now();
    return AClassName + now.toString(QStringLiteral("ddMMyyyyHHmmsszzz")) + QString::number(LibRandom::Random(99999));
}

QString TLibStr::NomeEstado(const QString& Sigla, bool Complemento)
{
    const QString sigla = LetrasAcentuadasParaMaiusculas(Sigla);
    for (const TEstado& estado : kEstados) {
        if (sigla == QStringView(estado.Sigla)) {
            const QString nome = QString::fromUtf16(estado.Nome);
            if (!Complemento)
                return nome;
            return QStringLiteral("Estado ") + QString::fromUtf16(estado.Artigo) + u' ' + nome;
        }
    }
    if (sigla == QLatin1String("EX"))
        return QStringLiteral("Exterior");
    return QStringLiteral("Estado desconhecido");
}

QString TLibStr::Prefix(const QString& AValue, const QString& APrefix)
{
    return AValue.startsWith(APrefix) ? AValue : APrefix + AValue;
}

QString TLibStr::PrimeiraLetraMaiuscula(const QString& ATexto)
{
    QString r = LetrasAcentuadasParaMinusculas(ATexto);
    if (!r.isEmpty())
        r.replace(0, 1, LetrasAcentuadasParaMaiusculas(r.left(1)));
    return r;
}

QString TLibStr::RemoveSpecialChars(const QString& AValue)
{
    QString r;
    r.reserve(AValue.size());
    for (QChar c : AValue) {
        if (!kSpecialChars.contains(c))
            r += c;
    }
    return r;
}

QString TLibStr::OnlyAlphaNumberAndUnderLine(const QString& AValue)
{
    QString r;
    for (QChar c : RetirarAcentuacao(AValue)) {
        if (isAsciiLetterOrDigit(c.unicode()) || c == u'_')
            r += c;
    }
    return r;
}

QString TLibStr::Replicate(const QString& Texto, int Quantidade)
{
    return Quantidade <= 0 ? QString() : Texto.repeated(Quantidade);
}

QString TLibStr::RetirarAcentuacao(const QString& Texto)
{
    return translate(Texto, kAccented, kPlain);
}

QString TLibStr::RetirarMascara(const QString& AValue)
{
    QString r;
    for (QChar c : AValue) {
        if (c.unicode() >= '0' && c.unicode() <= '9')
            r += c;
    }
    return r;
}

void TLibStr::SaveToFile(const QString& AValue, const QString& AFile)
{
    const QString text = AValue.isEmpty() ? QString() : splitLinesCrLf(AValue);
    QString error;
    if (!WriteFileWhole(AFile, text.toUtf8(), error))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(AFile, error));
}

QString TLibStr::TxtToStr(const QString& AFile)
{
    QFile file(AFile);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(AFile, file.errorString()));
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decoder(bytes.mid(2));
    } else {
        text = QString::fromUtf8(bytes);
    }
    return text.isEmpty() ? QString() : splitLinesCrLf(text);
}

QString TLibStr::Space(int Quantidade)
{
    return Replicate(QStringLiteral(" "), Quantidade);
}

QString TLibStr::Split(const QString& AValue, const QString& ASeparator, int AIndex, bool ATreatNullFields,
    QChar AQuote, bool ARemoveQuote)
{
    if (AValue.isEmpty())
        return QString();
    const QStringList fields = cutFields(AValue, ASeparator, AQuote);
    const QString field = (AIndex >= 1 && AIndex <= fields.size()) ? fields.at(AIndex - 1) : QString();
    return treatField(field, ATreatNullFields, AQuote, ARemoveQuote);
}

QStringList TLibStr::Split(
    const QString& AValue, const QString& ASeparator, bool ATreatNullFields, QChar AQuote, bool ARemoveQuote)
{
    QStringList fields = cutFields(AValue, ASeparator, AQuote);
    for (QString& field : fields)
        field = treatField(field, ATreatNullFields, AQuote, ARemoveQuote);
    return fields;
}

QStringList TLibStr::Split(const QString& AValue, int ALength)
{
    QStringList pieces;
    if (ALength < 1)
        return AValue.isEmpty() ? pieces : QStringList { AValue };
    for (qsizetype i = 0; i < AValue.size(); i += ALength)
        pieces << AValue.mid(i, ALength);
    return pieces;
}

QString TLibStr::SplitReverse(const QString& Valor, const QString& Delimitador)
{
    QStringList fields;
    for (int i = 1;; ++i) {
        const QString field = Split(Valor, Delimitador, i, false, u'"', true);
        if (field.isEmpty())
            break;
        fields.prepend(field);
    }
    return fields.join(Delimitador);
}

QString TLibStr::StrToASCII(const QString& Valor)
{
    QString r;
    for (QChar c : Valor)
        r += u'#' + QString::number(c.unicode());
    return r;
}

bool TLibStr::StrInSet(const QString& AValue, const QStringList& ASet, bool ACaseSensitive)
{
    const QString value = ACaseSensitive ? AValue : LetrasAcentuadasParaMaiusculas(AValue);
    for (const QString& element : ASet) {
        if ((ACaseSensitive ? element : LetrasAcentuadasParaMaiusculas(element)) == value)
            return true;
    }
    return false;
}

QString TLibStr::StrRandom(int ALength, const QString& AChars)
{
    QString r;
    if (ALength <= 0 || AChars.isEmpty())
        return r;
    r.reserve(ALength);
    for (int i = 0; i < ALength; ++i)
        r += AChars.at(LibRandom::Random(int(AChars.size())));
    return r;
}

QString TLibStr::StrRandom(int ALength, bool ACaseSensitive, bool ASpecialChars)
{
    QString chars = kDigits + kLowerLetters;
    if (ACaseSensitive)
        chars += kUpperLetters;
    if (ASpecialChars)
        chars += kSpecialChars;
    return StrRandom(ALength, chars);
}

QString TLibStr::StrRandomNumbers(int ALength)
{
    return StrRandom(ALength, kDigits);
}

QString TLibStr::StrRandomAlpha(int ALength, bool ACaseSensitive)
{
    return StrRandom(ALength, ACaseSensitive ? kLowerLetters + kUpperLetters : kLowerLetters);
}

QString TLibStr::StrRandomSpecialChars(int ALength)
{
    return StrRandom(ALength, kSpecialChars);
}

QString TLibStr::ToStr(const QVariant& AValue, const QString& AMask)
{
    if (!AValue.isValid() || AValue.isNull())
        return QString();
    const bool masked = !Trim(AMask).isEmpty();
    const QMetaType type = AValue.metaType();
    switch (type.id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(AValue.toLongLong());
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(AValue.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return masked ? FormatFloat(AMask, AValue.toDouble()) : FloatToStr(AValue.toDouble());
    case QMetaType::Bool:
        return AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QString:
        return AValue.toString();
    case QMetaType::QChar:
        return QString(AValue.toChar());
    case QMetaType::QByteArray:
        return QString::fromUtf8(AValue.toByteArray());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: {
        TDateTime value;
        if (type.id() == QMetaType::QDateTime && AValue.toDateTime().isValid())
            value = TDateTime::fromQDateTime(AValue.toDateTime());
        else if (type.id() == QMetaType::QDate && AValue.toDate().isValid())
            value = TDateTime::fromQDate(AValue.toDate());
        else if (type.id() == QMetaType::QTime && AValue.toTime().isValid())
            value = TDateTime::fromQTime(AValue.toTime());
        else
            throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (String)")
                                    .arg(QString::fromLatin1(type.name())));
        return masked ? FormatDateTime(AMask, value) : DateToStr(value);
    }
    default:
        break;
    }
    if (type == QMetaType::fromType<TDateTime>() || type == QMetaType::fromType<TDate>()) {
        const TDateTime value = *static_cast<const TDateTime*>(AValue.constData());
        return masked ? FormatDateTime(AMask, value) : DateToStr(value);
    }
    return QString();
}

QString TLibStr::VarToStr(const QVariant& AValue, const QString& AMask)
{
    return ToStr(AValue, AMask);
}

bool TLibStr::StrToBool(const QString& Valor, const QString& Verdadeiro, const QString& Falso, bool Default)
{
    if (Trim(Valor).isEmpty())
        return Default;
    if (Valor == Verdadeiro)
        return true;
    if (Valor == Falso)
        return false;
    return Default;
}

QString TLibStr::StrZero(int I, quint8 Casas)
{
    const QString digits = QString::number(I);
    if (digits.size() > Casas)
        return QString(Casas, u'*');
    return QString(Casas - digits.size(), u'0') + digits;
}

QString TLibStr::SubstituirTexto(const QString& Busca, const QString& Substituicao, const QString& Texto)
{
    // An empty search text would match everywhere and never end: nothing to replace.
    if (Busca.isEmpty())
        return Texto;
    QString r;
    r.reserve(Texto.size());
    qsizetype from = 0;
    for (qsizetype at = Texto.indexOf(Busca); at >= 0; at = Texto.indexOf(Busca, from)) {
        r += QStringView(Texto).mid(from, at - from);
        r += Substituicao;
        from = at + Busca.size();
    }
    r += QStringView(Texto).mid(from);
    return r;
}

QString TLibStr::Sufix(const QString& AValue, const QString& ASufix)
{
    return AValue.endsWith(ASufix) ? AValue : AValue + ASufix;
}

QString TLibStr::Zeros(const QString& Texto, int Quantidade, bool AEsquerda)
{
    const QString t = Trim(Texto);
    if (Quantidade <= t.size())
        return t;
    const QString zeros(Quantidade - t.size(), u'0');
    return AEsquerda ? zeros + t : t + zeros;
}

QString TLibStr::Zeros(int Quantidade)
{
    return Replicate(QStringLiteral("0"), Quantidade);
}

// The process's random generator gets a fresh seed when this unit is loaded.
[[maybe_unused]] static const bool gRandomized = [] {
    LibRandom::Randomize();
    return true;
}();
