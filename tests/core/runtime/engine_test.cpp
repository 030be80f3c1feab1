#include "core/runtime/db.h"
#include "core/runtime/engine.h"

#include <gtest/gtest.h>

TEST(EngineTraits, OneRowPerDriverAndANeutralRowForTheUnknown)
{
    struct Case
    {
        const char* id;
        const char* qt;
        const char* noRow;
        bool needsGenerator;
    };
    for (const Case& c : { Case { "FB", "QIBASE", "ROWS 0", true }, Case { "IB", "QIBASE", "ROWS 0", true },
             Case { "MySQL", "QMYSQL", "1 = 0", false }, Case { "PG", "QPSQL", "1 = 0", false },
             Case { "MSSQL", "QODBC", "1 = 0", false }, Case { "SQLite", "QSQLITE", "1 = 0", false } }) {
        const TDriverTraits& t = TEngineTraits::ForDriverID(QString::fromLatin1(c.id));
        EXPECT_STREQ(t.QtDriver, c.qt) << c.id;
        EXPECT_STREQ(t.NoRowClause, c.noRow) << c.id;
        EXPECT_EQ(t.LastAutoGenNeedsGenerator, c.needsGenerator) << c.id;
        EXPECT_STREQ(TEngineTraits::ForQtDriver(QString::fromLatin1(c.qt)).NoRowClause, c.noRow) << c.qt;
    }
    EXPECT_STREQ(TEngineTraits::ForDriverID(QStringLiteral("fb")).NoRowClause, "1 = 0") << "ids are exact";
    EXPECT_STREQ(TEngineTraits::ForDriverID(QString()).LastAutoGenSQL, "");
}

TEST(EngineTraits, PlainIdentifiersOnly)
{
    for (const char* name : { "GEN_PEDIDOS", "_x", "a$1", "id_produto_erp" })
        EXPECT_TRUE(IsPlainIdentifier(QString::fromLatin1(name))) << name;
    const QString tooLong(64, QLatin1Char('a'));
    for (const QString& name : { QString(), QStringLiteral("1abc"), QStringLiteral("a b"), QStringLiteral("a;drop"),
             QStringLiteral("x\"y"), QStringLiteral("x'--"), QStringLiteral("ação"), QStringLiteral("a.b"), tooLong })
        EXPECT_FALSE(IsPlainIdentifier(name)) << name.toStdString();
    EXPECT_TRUE(IsPlainIdentifier(tooLong.left(63)));

    try {
        CheckPlainIdentifier(QStringLiteral("x); delete from t; --"), QStringLiteral("campo"));
        FAIL() << "accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Nome de campo inválido: \"x); delete from t; --\"")))
            << e.message().toStdString();
    }
}
