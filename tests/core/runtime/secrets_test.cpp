#include "core/runtime/secrets.h"

#include "core/runtime/text.h"

#include <gtest/gtest.h>

namespace {

// A short configured password, and a token long enough to be masked wherever it stands.
class Secrets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSecrets::Add(QStringLiteral("2025"));
        TSecrets::Add(QStringLiteral("tk9Xa7Qm2Lp4"));
    }
    void TearDown() override { TSecrets::Clear(); }
};

} // namespace

TEST_F(Secrets, ValuesAreMaskedWholeAndEverythingElseStays)
{
    const struct
    {
        const char* Text;
        const char* Masked;
    } cases[] = {
        // Values: each runs to its own delimiter, whatever it holds.
        { "Password=abc QZ02pw;Server=erp", "Password=********;Server=erp" },
        { "Password = abc QZ02pw  \r\nlinha 2", "Password = ********  \r\nlinha 2" },
        { "PWD={ab}}QZ05pw};UID=sa", "PWD={********};UID=sa" },
        { "PWD={ab;QZ05pw", "PWD={********" },
        { "Password='ab'';QZ12pw';Server=erp", "Password='********';Server=erp" },
        { R"({"password": "ab\"QZ09pw", "id": 7})", R"({"password": "********", "id": 7})" },
        { R"({"senha": 1234, "id": 7})", R"({"senha": ********, "id": 7})" },
        { R"(erro: "{\"access_token\": \"ab QZ10pw\", \"id\": 7}")",
            R"(erro: "{\"access_token\": \"********\", \"id\": 7}")" },
        { "a=1&clientSecret=QZ13pw&b=2", "a=1&clientSecret=********&b=2" },
        { "Authorization: Basic dXN1YXJpbzpzZW5oYQ== (HTTP Basic)", "Authorization: Basic ******** (HTTP Basic)" },
        { "curl -H 'bearer QZ14pw.x-y' url", "curl -H 'bearer ********' url" },
        { "amqp://user:ab/QZ03pw@host/x redis://:p@QZ04pw@h", "amqp://user:********@host/x redis://:********@h" },
        // The token wherever it stands, the short password only as a value.
        { "xtk9Xa7Qm2Lp4y, 2025, Password=2025", "x********y, 2025, Password=********" },
        // No value of a secret's key: nothing changes.
        { "Token inválido em 02/01/2025 10:00:00", nullptr },
        { "https://api.oskelt.com:8443/v2/pedidos?id=7&email=a@b.com", nullptr },
        { "Password=;Server=erp; tokens: 3; TokenKey=x; senha\r\n", nullptr },
        { "redis://:@127.0.0.1:6379 http://127.0.0.1:9000/", nullptr },
        // A value masked before, in a message built around it, keeps the message.
        { "O parâmetro \"-x Password=********\" não foi implementado", nullptr },
        { "********", nullptr },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        const QString masked = c.Masked ? QString::fromUtf8(c.Masked) : text;
        EXPECT_EQ(TSecrets::Mask(text), masked) << c.Text;
        // Masking a masked text changes nothing.
        EXPECT_EQ(TSecrets::Mask(masked), masked) << c.Text;
    }
}

TEST_F(Secrets, AQuoteIsMaskedBeforeItIsCut)
{
    // The token across the 200th character: no piece of it stays before the cut.
    const QString answer
        = QString(196, QLatin1Char('x')) + QStringLiteral("tk9Xa7Qm2Lp4") + QString(50, QLatin1Char('y'));
    EXPECT_EQ(
        QuotedStart(answer.toUtf8()), QString(196, QLatin1Char('x')) + QStringLiteral("****… (258 bytes ao todo)"));
}

namespace {

QStringList gShown;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& AText)
{
    gShown << AText;
}

} // namespace

TEST_F(Secrets, QtMessagesReachTheTerminalMasked)
{
    const QtMessageHandler before = qInstallMessageHandler(recordMessage);
    TSecrets::MaskQtMessages(true);
    qWarning("Redis: AUTH falhou para redis://:tk9Xa7Qm2Lp4@127.0.0.1:6390 em 10/05/2025");
    TSecrets::MaskQtMessages(false);
    qWarning("depois: tk9Xa7Qm2Lp4");
    qInstallMessageHandler(before);
    EXPECT_EQ(gShown,
        QStringList({ QStringLiteral("Redis: AUTH falhou para redis://:********@127.0.0.1:6390 em 10/05/2025"),
            QStringLiteral("depois: tk9Xa7Qm2Lp4") }))
        << "masked while on, handed to the handler it found, and that one back when off";
}
