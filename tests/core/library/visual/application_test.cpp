#include "core/library/visual/application.h"

#include <QFileInfo>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QStringList RunProbe(const QStringList& arguments)
{
    const QString probe = QStringLiteral(TARVO_BINARY_DIR "/tests/application_probe");
    EXPECT_TRUE(QFileInfo::exists(probe)) << "build the application_probe tool first";
    QProcess process;
    process.start(probe, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().constData();
    EXPECT_EQ(process.exitCode(), 0);
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(TLibApplicationTest, ExceptionsOfHandlersAreShownInTheMessageBoxAndTheProgramGoesOn)
{
    const QStringList lines = RunProbe({});
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("BOX|Sonda|falha no botão|1"), QStringLiteral("BOX|Sonda|falha no timer|1"),
            QStringLiteral("alive") }));
}

TEST(TLibApplicationTest, WithALoggerExceptionsGoToTheLogOnly)
{
    const QStringList lines = RunProbe({ QStringLiteral("log") });
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("LOG|Exception|falha no botão"),
            QStringLiteral("LOG|std::runtime_error|falha no timer"), QStringLiteral("alive") }));
}

TEST(TLibApplicationTest, MainFormIsHeldWeakly)
{
    auto* form = new QWidget;
    TLibApplication::SetMainForm(form);
    EXPECT_EQ(TLibApplication::MainForm(), form);
    delete form;
    EXPECT_EQ(TLibApplication::MainForm(), nullptr);
}
