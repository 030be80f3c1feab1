#pragma once

#include <QString>

// The system's text cipher: a byte substitution derived from the key, applied to the
// text's Windows-1252 bytes. The same call with the same key enciphers and deciphers,
// and values stored by either program read back in the other.
class TLibCrypt
{
public:
    static QString Criptografar(const QString& Texto, const QString& Chave);
    // For values kept in database columns: control characters of the result are written
    // as "<n>" tokens (and tokens in Texto are turned back before the cipher runs).
    static QString CriptografarDB(const QString& Texto, const QString& Chave);
    // Lower-case hexadecimal digests; MD5 of the text's UTF-8 bytes.
    static QString MD5(const QString& Texto);
    // Throws Exception when the file cannot be opened.
    static QString MD5File(const QString& FileName);

private:
    // Reflected CRC-32 (EDB88320) of one byte per UTF-16 code unit; code units above
    // 255 count with their low byte only.
    static qint64 KeyHash(const QString& AText);
    // The byte every text byte is subtracted from: all the key contributes.
    static quint8 KeyByte(const QString& Chave);
    static QString Cipher(const QString& Texto, quint8 AKey);
};
