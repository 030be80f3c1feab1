/*
 * Exercises TLibModalHook, which answers modal boxes from a queue of scripted entries. Tests push
 * button presses by caption or object name, typed text and keys; a box that calls
 * TLibModalHook::Showing from its show event consumes them. Each such box is logged in Shown with
 * its class name, caption, text, whether it was answered and any error. Pending counts the entries
 * not yet used, and Clear empties both queue and log, so each fixture calls it before and after
 * every test.
 */
#include "core/library/visual/file_dialog.h"
#include "core/library/visual/modal_hook.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Any modal box of the programs: it tells the hook when it is shown.
class TSampleDialog : public QDialog
{
public:
    // The button ends the box with 7 only when the edit holds text, so a press that comes before
    // any typing leaves the box open and lets a test show that later entries still reach the same
    // showing.
    TSampleDialog()
    {
        auto* layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        layout->addWidget(Edit);
        auto* save = new QPushButton(QStringLiteral("&Gravar"), this);
        save->setObjectName(QStringLiteral("BtnGravar"));
        layout->addWidget(save);
        connect(save, &QPushButton::clicked, this, [this] {
            if (!Edit->text().isEmpty())
                done(7);
        });
        setWindowTitle(QStringLiteral("Amostra"));
    }
    QLineEdit* Edit;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Reports after the base class has shown the box; the caption and the fixed body text are
        // what the record later holds.
        TLibModalHook::Showing(this, windowTitle(), QStringLiteral("corpo"));
    }
};

class TLibModalHookTest : public ::testing::Test
{
protected:
    void SetUp() override { TLibModalHook::Clear(); }
    void TearDown() override { TLibModalHook::Clear(); }
};

} // namespace

TEST_F(TLibModalHookTest, TypesTextAndPressesButtonsByCaptionOrName)
{
    ASSERT_TRUE(TLibModalHook::Active()); // installed by the test main
    TSampleDialog dialog;
    TLibModalHook::PushButton(QStringLiteral("gravar")); // empty entry: the dialog stays open
    TModalAnswer answer;
    answer.Text = QStringLiteral("Olá, mundo");
    answer.Button = QStringLiteral("BtnGravar");
    TLibModalHook::Push(answer);
    // Both entries are used by this one showing: the first press finds the edit empty, and the
    // second types and presses by object name, giving 7.
    EXPECT_EQ(dialog.exec(), 7);
    EXPECT_EQ(dialog.Edit->text(), QStringLiteral("Olá, mundo"));
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    const TModalRecord record = TLibModalHook::Shown()[0];
    EXPECT_EQ(record.ClassName, QStringLiteral("QDialog")); // the sample has no meta object of its own
    EXPECT_EQ(record.Caption, QStringLiteral("Amostra"));
    EXPECT_EQ(record.Text, QStringLiteral("corpo"));
    EXPECT_TRUE(record.Answered);
    EXPECT_EQ(TLibModalHook::Pending(), 0);
}

TEST_F(TLibModalHookTest, ABoxWithNoAnswerLeftIsClosedAndRecorded)
{
    TSampleDialog dialog;
    // With no entry queued the hook still closes the box, exec gives 0, and the record says it was
    // not answered.
    EXPECT_EQ(dialog.exec(), 0);
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_FALSE(TLibModalHook::Shown()[0].Answered);

    // A button that is not there is recorded; the box still ends.
    TLibModalHook::PushButton(QStringLiteral("Inexistente"));
    TSampleDialog second;
    EXPECT_EQ(second.exec(), 0);
    ASSERT_EQ(TLibModalHook::Shown().size(), 2);
    EXPECT_TRUE(TLibModalHook::Shown()[1].Error.contains(QStringLiteral("Inexistente")));
}

TEST_F(TLibModalHookTest, FileDialogIsAnsweredByTypingTheName)
{
    QTemporaryDir dir;
    TLibFileDialog dialog(nullptr, QStringLiteral("Salvar"), dir.path());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The typed name is taken relative to the dialog's folder, and Return accepts it as the save
    // target.
    TLibModalHook::PushText(QStringLiteral("saida.bmp"), Qt::Key_Return);
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList { dir.filePath(QStringLiteral("saida.bmp")) });

    TLibFileDialog cancelled(nullptr, QStringLiteral("Abrir"), dir.path());
    TLibModalHook::PushKey(Qt::Key_Escape);
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
}

TEST_F(TLibModalHookTest, WaitShownIsBounded)
{
    EXPECT_FALSE(TLibModalHook::WaitShown(1, 50));
}

TEST_F(TLibModalHookTest, OnlyAnInstalledHookAnswersBoxesWhateverThePlatform)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // Results are captured into locals and checked only after the dialog is hidden and the hook
    // re-enabled, so later tests run with the hook on.
    TLibModalHook::SetEnabled(false);
    const bool active = TLibModalHook::Active();
    TSampleDialog dialog;
    TLibModalHook::PushButton(QStringLiteral("Gravar"));
    dialog.show();
    // Lets the show event reach the dialog; a disabled hook must leave it open, unrecorded and
    // with the queued press still pending.
    QCoreApplication::processEvents();
    const bool untouched = TLibModalHook::Shown().isEmpty() && dialog.isVisible() && TLibModalHook::Pending() == 1;
    dialog.hide();
    TLibModalHook::SetEnabled(true);
    EXPECT_FALSE(active) << "a program run on the offscreen platform would answer every box by itself";
    EXPECT_TRUE(untouched);
}
