// The desktop kit answers what the units without windows ask: their boxes, the file to
// save to, open windows, the clipboard and closing the main window.
#include "core/library/files/utils.h"
#include "core/library/so/windows.h"
#include "core/library/visual/application.h"
#include "core/library/visual/modal_hook.h"
#include "core/runtime/db.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

TEST(DesktopHooks, BoxesOfTheCoreAreTheMessageBox)
{
    QTemporaryDir src;
    QTemporaryDir dst;
    // Clear empties the record of shown boxes, so the count below holds only this test's boxes.
    TLibModalHook::Clear();
    // The source folder is empty, so there is no *.doc to copy, and the error is shown as a box
    // that the hook records.
    TLibFilesUtils::CopiarArquivos(src.path(), dst.path(), true, QStringLiteral("*.doc"), true);
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown().constFirst().Caption, QStringLiteral("Cópia de arquivos."));
    EXPECT_EQ(TLibModalHook::Shown().constFirst().Text,
        QStringLiteral("Erro ao copiar ") + src.path() + QStringLiteral("/*.doc - Arquivo(s) inexistente(s)."));
}

TEST(DesktopHooks, ABlankSaveNameOpensTheFileDialog)
{
    // A created dataset with one integer field is enough to call the save.
    TDataSet dataSet;
    dataSet.FieldDefs().Add(QStringLiteral("Codigo"), ftInteger);
    dataSet.CreateDataSet();
    TLibModalHook::Clear();
    // A name of spaces only counts as no name, so the file dialog is shown instead of saving.
    TLibFilesUtils::SalvarArquivoBinario(&dataSet, QStringLiteral("  "));
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown().constFirst().ClassName, QStringLiteral("TLibFileDialog"));
}

TEST(DesktopHooks, OpenWindowsClipboardAndClosingAWindow)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Janela de Teste"));
    window.show();
    // The window is found by class and title; an empty class matches any class, while another
    // class or title does not match.
    EXPECT_TRUE(TLibFilesUtils::ProgramaAberto(QStringLiteral("QWidget"), QStringLiteral("Janela de Teste")));
    EXPECT_TRUE(TLibFilesUtils::ProgramaAberto(QString(), QStringLiteral("Janela de Teste")));
    EXPECT_FALSE(TLibFilesUtils::ProgramaAberto(QStringLiteral("QDialog"), QStringLiteral("Janela de Teste")));
    EXPECT_FALSE(TLibFilesUtils::ProgramaAberto(QStringLiteral("QWidget"), QStringLiteral("Outra")));

    TLibSOWindows::CopiarTextoParaClipboard(QStringLiteral("texto copiado ção"));
    // The text, with its accented letters, reaches the system clipboard unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("texto copiado ção"));

    // With this window as the main form, KillProcessApplication closes the window.
    TLibApplication::SetMainForm(&window);
    TLibSOWindows::KillProcessApplication(); // it closes, so this process goes on
    EXPECT_FALSE(window.isVisible());
    // Reset so later tests do not find this window as the main form.
    TLibApplication::SetMainForm(nullptr);
}
