#include "core/runtime/user_message.h"

#include <gtest/gtest.h>

TEST(UserMessages, InstalledPresenterAnswersAndNothingInstalledTakesTheDefault)
{
    EXPECT_FALSE(TUserMessages::hasShowProc());
    EXPECT_EQ(TUserMessages::Show(QStringLiteral("texto"), QStringLiteral("título"), 4, 32, 7), 7);

    TUserMessage seen;
    TUserMessages::setShowProc([&](const TUserMessage& AMessage) {
        seen = AMessage;
        return 6;
    });
    EXPECT_EQ(TUserMessages::Show(QStringLiteral("Apagar?"), QStringLiteral("Confirmação"), 4, 32, 7), 6);
    EXPECT_EQ(seen.Text, QStringLiteral("Apagar?"));
    EXPECT_EQ(seen.Caption, QStringLiteral("Confirmação"));
    EXPECT_EQ(seen.Buttons, 4);
    EXPECT_EQ(seen.Icon, 32);
    EXPECT_EQ(seen.DefaultButton, 7);
    TUserMessages::setShowProc(nullptr);
    EXPECT_FALSE(TUserMessages::hasShowProc());
}
