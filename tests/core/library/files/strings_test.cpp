#include "core/library/files/strings.h"

#include <gtest/gtest.h>

TEST(FilesStrings, AcertarPath)
{
    EXPECT_EQ(TLibFilesStrings::AcertarPath("/dados"), "/dados/");
    EXPECT_EQ(TLibFilesStrings::AcertarPath("/dados/"), "/dados/");
    EXPECT_EQ(TLibFilesStrings::AcertarPath("   "), "");
    EXPECT_EQ(TLibFilesStrings::AcertarPath(""), "");
}

TEST(FilesStrings, ExtensionsBelongToTheLastPathElement)
{
    const struct
    {
        const char* op;
        const char* arg1;
        const char* arg2;
        const char* expected;
    } cases[] = {
        { "acertar", "base", "cds", "base.cds" },
        { "acertar", "base", ".cds", "base.cds" },
        { "acertar", "base.dat", "cds", "base.dat" },
        { "acertar", "base", " . ", "base" },
        { "acertar", "/my.dir/base", "cds", "/my.dir/base.cds" },
        { "acertar", "C:\\my.dir\\base", "cds", "C:\\my.dir\\base.cds" },
        { "alterar", "Tarvo.exe", "db", "Tarvo.db" },
        { "alterar", "Tarvo", ".db", "Tarvo.db" },
        { "alterar", "/my.dir/Tarvo", "db", "/my.dir/Tarvo.db" },
        { "alterar", "/opt/Tarvo", "db", "/opt/Tarvo.db" },
        { "retirar", "foto.final.png", "", "foto.final" },
        { "retirar", "foto", "", "foto" },
        { "retirar", "/a.b/foto", "", "/a.b/foto" },
    };
    for (const auto& c : cases) {
        const QString op = c.op;
        QString got;
        if (op == "acertar")
            got = TLibFilesStrings::AcertarExtensao(c.arg1, c.arg2);
        else if (op == "alterar")
            got = TLibFilesStrings::AlterarExtensao(c.arg1, c.arg2);
        else
            got = TLibFilesStrings::RetirarExtensao(c.arg1);
        EXPECT_EQ(got, c.expected) << c.op << " " << c.arg1 << " " << c.arg2;
    }
}
