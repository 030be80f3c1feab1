#pragma once

#include <QString>

// Brazilian document and contact numbers: formatting for display and back to digits.
// Each formatter reads only the digits of its argument, so earlier formatting is ignored.
class TLibStrMask
{
public:
    static QString RetirarMascara(const QString& AValue);
    // 99999-999, zero-filled on the right; empty for fewer than 5 or more than 8 digits.
    static QString CEP(const QString& AValue);
    // 999.999.999-99 for 11 digits, 99.999.999/9999-99 for 14, else the bare digits.
    static QString CNPJ_CPF(const QString& AValue);
    // Area code in parentheses (and country code for 13 digits); empty when the count
    // of digits fits no form. Throws EConvertError beyond the 64-bit integer range.
    static QString Telefone(const QString& AValue);
};
