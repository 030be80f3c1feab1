#pragma once

#include "core/runtime/classname.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <type_traits>

// The system's toolbox for text. Positions are 1-based; upper and lower case change
// the ASCII letters and, where a member says so, the Portuguese accented letters of
// its own tables only.
class TLibStr
{
public:
    static int BuscarTextoADireita(const QString& Busca, const QString& Texto);
    static int BuscarTextoAEsquerda(const QString& Busca, const QString& Texto);
    static QString Concatenate(
        const QString& AText, const QString& AValue, const QString& ADelimiter, bool AParentheses = false);
    static bool ContemApenasNumeros(const QString& Texto);
    static QString DecodeHTML(const QString& AValue);
    // JSON-style escapes (\n, \uXXXX, ...) turned into characters.
    static QString DecodeUnicode(const QString& AValue);
    // Throws EConvertError on a "%" that is not followed by two hexadecimal digits.
    static QString DecodeURL(const QString& AValue);
    static QString DeletarCaracter(QChar Ch, const QString& S);
    static QString EncodeHTML(const QString& AValue);
    static QString EncodeURL(const QString& AValue);
    static QString Espacos(
        const QString& Texto, int Quantidade, bool EspacosAEsquerda, bool Copy1toQuantidade, bool TrimNoTextoOriginal);
    static QString ExtractTextBetweenTags(const QString& AText, const QString& AOpenTag, const QString& ACloseTag);
    static QString ExtractValue(const QString& AText, const QString& AKey);
    static QString IIF(bool ACondition, const QString& AResultT, const QString& AResultF);
    static QString IIF(const QString& AResultT, const QString& AResultF);
    static QString LastChar(const QString& AValue);
    static QString LetrasAcentuadasParaMaiusculas(const QString& Texto);
    static QString LetrasAcentuadasParaMinusculas(const QString& Texto);
    static QString MascaraEstoque(const QString& AUnidade, quint8 ATamanho, bool ARetornarCasasDecimais);
    static QString EstadosBrasileiros(bool Sigla);

    // Class name, local date and time down to the millisecond, and a random number:
    // "TLibDatabaseConnection07032025140509042731".
    static QString NameObject(const QObject* AObject);
    template<class T>
    static QString NameObject(const T* AObject)
    {
        if constexpr (std::is_base_of_v<QObject, T>)
            return NameObjectOf(ClassNameOf(static_cast<const QObject*>(AObject)));
        else
            return NameObjectOf(ClassNameOf<T>());
    }

    static QString NomeEstado(const QString& Sigla, bool Complemento);
    static QString Prefix(const QString& AValue, const QString& APrefix);
    static QString PrimeiraLetraMaiuscula(const QString& ATexto);
    static QString RemoveSpecialChars(const QString& AValue);
    static QString OnlyAlphaNumberAndUnderLine(const QString& AValue);
    static QString Replicate(const QString& Texto, int Quantidade);
    static QString RetirarAcentuacao(const QString& Texto);
    static QString RetirarMascara(const QString& AValue);

    // Writes the text as CR LF lines in the system's code page (UTF-8 here), replacing
    // the file. StrToTxt goes through the class it is called through: a class that
    // derives through TLibStrOf<itself> and declares its own SaveToFile gets it from its
    // own StrToTxt (StrToTxt<Derived> names the class explicitly).
    static void SaveToFile(const QString& AValue, const QString& AFile);
    template<class TClass = TLibStr>
    static void StrToTxt(const QString& AFile, const QString& AStr)
    {
        TClass::SaveToFile(AStr, AFile);
    }
    // The file's lines, each followed by CR LF; a leading BOM selects the encoding.
    // Empty when the file does not exist.
    static QString TxtToStr(const QString& AFile);

    static QString Space(int Quantidade);

    // One field (counted from 1) of a delimited text; quote characters protect separators.
    // Pass the quote as a QChar (QChar('\'')): a plain char literal makes the two
    // separator forms ambiguous.
    static QString Split(const QString& AValue, const QString& ASeparator, int AIndex, bool ATreatNullFields = false,
        QChar AQuote = u'"', bool ARemoveQuote = true);
    static QStringList Split(const QString& AValue, const QString& ASeparator, bool ATreatNullFields = false,
        QChar AQuote = u'"', bool ARemoveQuote = true);
    static QStringList Split(const QString& AValue, int ALength);
    static QString SplitReverse(const QString& Valor, const QString& Delimitador);

    static QString StrToASCII(const QString& Valor);
    static bool StrInSet(const QString& AValue, const QStringList& ASet, bool ACaseSensitive);

    static QString StrRandom(int ALength, const QString& AChars);
    static QString StrRandom(int ALength, bool ACaseSensitive, bool ASpecialChars);
    static QString StrRandomNumbers(int ALength);
    static QString StrRandomAlpha(int ALength, bool ACaseSensitive);
    static QString StrRandomSpecialChars(int ALength);

    // Throws EConvertError for a date-time value that does not exist.
    static QString ToStr(const QVariant& AValue, const QString& AMask = QString());
    static QString VarToStr(const QVariant& AValue, const QString& AMask = QString());

    static bool StrToBool(const QString& Valor, const QString& Verdadeiro, const QString& Falso, bool Default);
    static QString StrZero(int I, quint8 Casas);
    // Replaces every occurrence, left to right; the inserted text is never searched again.
    static QString SubstituirTexto(const QString& Busca, const QString& Substituicao, const QString& Texto);
    static QString Sufix(const QString& AValue, const QString& ASufix);
    static QString Zeros(const QString& Texto, int Quantidade, bool AEsquerda);
    static QString Zeros(int Quantidade);

private:
    static QString NameObjectOf(const QString& AClassName);
};

// The base of a class that redefines what TLibStr's class operations dispatch to
// (SaveToFile): class TMyStr : public TLibStrOf<TMyStr>. Its StrToTxt then writes
// through TMyStr::SaveToFile, as a virtual class method would.
template<class TSelf>
class TLibStrOf : public TLibStr
{
public:
    static void StrToTxt(const QString& AFile, const QString& AStr) { TSelf::SaveToFile(AStr, AFile); }
};
