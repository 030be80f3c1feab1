#include "core/library/crypt/crypt.h"

#include "core/runtime/codepage.h"
#include "core/runtime/exception.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The two keys the programs' stored secrets are enciphered with (the database
// password and the platform token).
static const QString kConfigKey = QStringLiteral("MORVALTINE");
static const QString kTokenKey = QStringLiteral("QUARTZLEDGERWINDOWPLAN");

namespace {

QString bytesText(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return Win1252::decode(b);
}

QString allBytes()
{
    QByteArray b;
    for (int v = 0; v < 256; ++v)
        b.append(char(v));
    return Win1252::decode(b);
}

} // namespace

TEST(Crypt, EveryCharacterOfTheKeyDecidesTheSubstitution)
{
    // Byte 0 enciphers to K - 1, where K is the low byte of 21590 times the CRC-32 of the decimal text of the
    // key's CRC-32 (one byte per code unit, its low byte). The values were computed apart from the program.
    const struct
    {
        QString key;
        int k;
    } cases[] = {
        { kConfigKey, 106 }, // CRC-32 3565983017, then 0xB720B19F
        { kTokenKey, 36 }, // CRC-32 143078916, then 0x47F6DD36
        { "123456789", 94 }, // the standard check value 0xCBF43926 (3421780262), then 0xC44EF78D
        { "", 22 }, // CRC-32 0, then 0xF4DBDF21
        { "x", 100 }, { "A", 78 },
        { QString(QChar(0x0141)), 78 }, // a code unit above 255 counts with its low byte, as "A"
    };
    for (const auto& c : cases) {
        const QString once = TLibCrypt::Criptografar(bytesText({ 0 }), c.key);
        EXPECT_EQ(once, bytesText({ (c.k + 255) % 256 })) << c.key.toStdString();
    }
}

TEST(Crypt, KnownPairsComputedByHand)
{
    // Each byte b becomes (K - b - 1) mod 256.
    // K = 106: "i" (105) -> 0, "#" (35) -> 70 "F", "B" (66) -> 39 "'", "a" (97) -> 8.
    EXPECT_EQ(TLibCrypt::Criptografar("i#B", kConfigKey), bytesText({ 0, 70, 39 }));
    EXPECT_EQ(TLibCrypt::Criptografar("a", kConfigKey), bytesText({ 8 }));
    // K = 36: "A" (65) -> 226 "â", "1" (49) -> 242 "ò", "#" (35) -> 0, "$" (36) -> 255 "ÿ".
    EXPECT_EQ(TLibCrypt::Criptografar("A1#$", kTokenKey), QString::fromUtf8("âò") + QChar(0) + QString::fromUtf8("ÿ"));
    // Characters outside the code page: "€" is byte 128 -> (36 - 128 - 1) mod 256 = 163 "£".
    EXPECT_EQ(TLibCrypt::Criptografar(QString::fromUtf8("€"), kTokenKey), QString::fromUtf8("£"));
}

TEST(Crypt, ItsOwnInverseForEveryByteAndKey)
{
    const QString every = allBytes();
    for (const QString& key : { kConfigKey, kTokenKey, QString("x"), QString("") }) {
        const QString once = TLibCrypt::Criptografar(every, key);
        EXPECT_EQ(once.size(), 256);
        EXPECT_EQ(TLibCrypt::Criptografar(once, key), every) << key.toStdString();
        // A substitution: all 256 outputs differ.
        EXPECT_EQ(QSet<QChar>(once.begin(), once.end()).size(), 256);
    }
    const QString secret = QString::fromUtf8("Sênha#Bi€");
    EXPECT_NE(TLibCrypt::Criptografar(TLibCrypt::Criptografar(secret, kConfigKey), kTokenKey), secret);
    EXPECT_EQ(TLibCrypt::Criptografar("", kConfigKey), "");
    // A character outside the code page cannot come back.
    EXPECT_EQ(TLibCrypt::Criptografar(TLibCrypt::Criptografar(QString::fromUtf8("ā"), kConfigKey), kConfigKey), "?");
}

TEST(Crypt, DatabaseVariantWritesControlCharactersAsTokens)
{
    // Under the configuration key "i" enciphers to code 0 and "`" (96) to code 9.
    const QString stored = TLibCrypt::CriptografarDB("i`x", kConfigKey);
    EXPECT_EQ(stored, "<0><9>" + TLibCrypt::Criptografar("x", kConfigKey));
    EXPECT_EQ(TLibCrypt::CriptografarDB(stored, kConfigKey), "i`x");

    const QString every = allBytes();
    const QString db = TLibCrypt::CriptografarDB(every, kTokenKey);
    for (QChar c : db)
        EXPECT_GE(c.unicode(), 32);
    // Code 10 in the result is written as "<10>".
    EXPECT_EQ(TLibCrypt::CriptografarDB(bytesText({ 36 - 10 - 1 }), kTokenKey), "<10>");
    // Deciphering turns tokens back, and the control characters of the plain text become tokens.
    const QString plain = TLibCrypt::CriptografarDB(db, kTokenKey);
    EXPECT_EQ(plain.left(8), "<0><1><2");
    EXPECT_FALSE(std::any_of(plain.begin(), plain.end(), [](QChar c) { return c.unicode() < 32; }));
}

TEST(Crypt, PasswordRoundTripsThroughSqliteWithABoundParameter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Tarvo.db");
    const QString password = QString::fromUtf8("Bi#senha'ção");
    const QString tokenValue = QString::fromUtf8("abc#123Bi");

    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "crypt_write");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table config (password text, token text)"));
        ASSERT_TRUE(q.prepare("insert into config (password, token) values (:password, :token)"));
        const QString enciphered = TLibCrypt::Criptografar(password, kConfigKey);
        ASSERT_TRUE(enciphered.contains(QChar(0))); // the "i" became a NUL
        q.bindValue(":password", enciphered);
        q.bindValue(":token", TLibCrypt::Criptografar(tokenValue, kTokenKey));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("crypt_write");

    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "crypt_read");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select password, token from config"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(TLibCrypt::Criptografar(q.value(0).toString(), kConfigKey), password);
        EXPECT_EQ(TLibCrypt::Criptografar(q.value(1).toString(), kTokenKey), tokenValue);
        db.close();
    }
    QSqlDatabase::removeDatabase("crypt_read");
}

TEST(Crypt, Md5OfTextAndFile)
{
    EXPECT_EQ(TLibCrypt::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(TLibCrypt::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The text's UTF-8 bytes (C3 A9).
    EXPECT_EQ(TLibCrypt::MD5(QString::fromUtf8("é")), "66ddcd97cfdeabb2f6fb8a999b4bc76f");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("x.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(TLibCrypt::MD5File(f.fileName()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_THROW(TLibCrypt::MD5File(dir.filePath("missing")), Exception);
}
