/*
 * Tests TLibApplication's handling of exceptions in event handlers, its main-form pointer and the
 * installing of Qt's own translations. Exception handling and dialog texts are checked by running
 * a separate probe program and comparing the lines it prints; the other checks run in this
 * process. Translations are installed and removed around the checks, so later tests see Qt's
 * default English texts.
 */
#include "core/library/visual/application.h"
#include "core/library/visual/file_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QStringList RunProbe(const QStringList& arguments)
{
    // TARVO_BINARY_DIR is the build folder, where the probe tool must already be built.
    const QString probe = QStringLiteral(TARVO_BINARY_DIR "/tests/application_probe");
    EXPECT_TRUE(QFileInfo::exists(probe)) << "build the application_probe tool first";
    QProcess process;
    process.start(probe, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().constData();
    EXPECT_EQ(process.exitCode(), 0);
    // Output is split on newlines with empty parts dropped, so a trailing newline adds no empty
    // entry.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(TLibApplicationTest, ExceptionsOfHandlersAreShownInTheMessageBoxAndTheProgramGoesOn)
{
    // Without a logger each handler's exception becomes a box line with its caption and text, and
    // "alive" afterwards shows the program kept running.
    const QStringList lines = RunProbe({});
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("BOX|Sonda|falha no botão|1"), QStringLiteral("BOX|Sonda|falha no timer|1"),
            QStringLiteral("alive") }));
}

TEST(TLibApplicationTest, WithALoggerExceptionsGoToTheLogOnly)
{
    // With the "log" argument, the class and message of each exception go to the log, and no box
    // line appears.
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
    // Deleting the form makes MainForm give null, so the pointer is not left dangling.
    EXPECT_EQ(TLibApplication::MainForm(), nullptr);
}

// Qt's own dialogs speak Portuguese in both programs; without the translation file they
// stay in English and nothing fails.
TEST(TLibApplicationTest, QtsOwnDialogsSpeakPortuguese)
{
    EXPECT_EQ(RunProbe({ QStringLiteral("texts") }), QStringList { QStringLiteral("TEXT|Cancelar|Salvar") });

    QTemporaryDir empty;
    // An empty folder holds no translation file, so installing fails and Qt's texts stay English.
    EXPECT_FALSE(TLibApplication::InstallQtTranslations(empty.path()));
    EXPECT_EQ(
        QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    ASSERT_TRUE(TLibApplication::InstallQtTranslations());
    EXPECT_EQ(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(),
        QStringLiteral("Cancelar"));
    // The configuration form's file picker.
    TLibFileDialog picker(nullptr, QStringLiteral("Banco de dados"), QString(), QStringLiteral("*.fdb"));
    QStringList labels;
    for (const QLabel* label : picker.findChildren<QLabel*>())
        labels << label->text();
    // Translations are removed before the checks, so the English check below, and later tests, see
    // Qt's default texts.
    TLibApplication::RemoveQtTranslations();
    EXPECT_TRUE(labels.contains(QStringLiteral("Procurar em:"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}
