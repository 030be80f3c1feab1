#include "core/library/crypt/crypt.h"

#include "core/library/strings/strings.h"
#include "core/runtime/codepage.h"
#include "core/runtime/exception.h"

#include <QCryptographicHash>
#include <QFile>
#include <array>

namespace {

constexpr std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table {};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> kCrcTable = makeCrcTable();

QString token(int n)
{
    return u'<' + QString::number(n) + u'>';
}

} // namespace

qint64 TLibCrypt::KeyHash(const QString& AText)
{
    quint32 crc = 0xFFFFFFFFu;
    for (QChar c : AText)
        crc = kCrcTable[(crc ^ c.unicode()) & 0xFFu] ^ (crc >> 8);
    return qint64(crc ^ 0xFFFFFFFFu);
}

quint8 TLibCrypt::KeyByte(const QString& Chave)
{
    const quint32 h1 = quint32(KeyHash(Chave) & 0xFFFFFFFF);
    const qint64 h2 = KeyHash(QString::number(h1));
    return quint8((h2 * 21590) & 0xFF);
}

QString TLibCrypt::Cipher(const QString& Texto, quint8 AKey)
{
    QByteArray bytes = Win1252::encode(Texto);
    for (char& b : bytes)
        b = char(quint8(AKey - quint8(b) - 1));
    return Win1252::decode(bytes);
}

QString TLibCrypt::Criptografar(const QString& Texto, const QString& Chave)
{
    if (Texto.isEmpty())
        return QString();
    return Cipher(Texto, KeyByte(Chave));
}

QString TLibCrypt::CriptografarDB(const QString& Texto, const QString& Chave)
{
    QString text = Texto;
    for (int n = 0; n < 32; ++n)
        text = TLibStr::SubstituirTexto(token(n), QString(QChar(char16_t(n))), text);
    QString result = Criptografar(text, Chave);
    for (int n = 0; n < 32; ++n)
        result = TLibStr::SubstituirTexto(QString(QChar(char16_t(n))), token(n), result);
    return result;
}

QString TLibCrypt::MD5(const QString& Texto)
{
    return QString::fromLatin1(QCryptographicHash::hash(Texto.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString TLibCrypt::MD5File(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}
