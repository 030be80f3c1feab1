/*
 * Tests TLibProcessando, static calls that show and remove one shared processing overlay
 * (TFrmProcessandoVCL), sized and centred to its message, optionally disabling the active form and
 * adding a cancel panel. The same class can save the overlay before a modal box and restore it
 * afterwards onto whichever form is then active. It also runs work on a worker thread behind the
 * overlay, handing any exception to a termination callback and reporting it in a box unless the
 * callback declines. Each test starts with a cleared modal hook and ends by removing the overlay
 * with the form re-enabled.
 */
#include "core/library/skia/animated_image.h"
#include "core/library/visual/form_processando.h"
#include "core/library/visual/modal_hook.h"
#include "core/library/visual/processando.h"
#include "core/runtime/exception.h"
#include "support/gui_wait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// A form the user is working in.
std::unique_ptr<QWidget> ActiveForm(const QString& name)
{
    // Shows and activates a plain window and waits until Qt reports it active, since the overlay
    // disables whichever window is active when it appears; the caller owns the result, so a test
    // can destroy it mid-run.
    auto form = std::make_unique<QWidget>();
    form->setObjectName(name);
    form->resize(200, 100);
    form->show();
    form->activateWindow();
    QWidget* raw = form.get();
    WaitFor([raw] { return QApplication::activeWindow() == raw; });
    return form;
}

class TLibProcessandoTest : public ::testing::Test
{
protected:
    void SetUp() override { TLibModalHook::Clear(); }
    void TearDown() override
    {
        // The third argument set re-enables any form a test left disabled.
        TLibProcessando::Processando(false, QString(), true);
        TLibModalHook::Clear();
    }
};

} // namespace

TEST_F(TLibProcessandoTest, ShowsTheMessageOrAguardeCentredAndSizedToIt)
{
    TLibProcessando::Processando(true);
    TFrmProcessandoVCL* overlay = TLibProcessando::Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->LbTexto->text(), QStringLiteral("Aguarde..."));
    EXPECT_EQ(overlay->width(), 350); // a short message keeps the minimum width
    EXPECT_FALSE(overlay->pnCancelar->isVisible());
    EXPECT_FALSE(overlay->SkAnimatedImage->IsEmpty());
    const int plainHeight = overlay->height();
    // The expected height adds fixed amounts to the label's own height, so it follows the font in
    // use.
    EXPECT_EQ(plainHeight, 30 + 115 + overlay->LbTexto->height() + 80);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Centred on the primary screen with integer halves: on a 1920-wide screen x = (1920 - 350) /
    // 2 = 785.
    EXPECT_EQ(overlay->pos(), QPoint((screen.width() - 350) / 2, (screen.height() - plainHeight) / 2));

    // Showing again reuses the overlay: a long message widens it, Cancelar adds its height.
    const QString longText(60, QLatin1Char('x'));
    TLibProcessando::Processando(true, longText, false, true);
    EXPECT_EQ(TLibProcessando::Overlay(), overlay);
    EXPECT_GT(overlay->LbTexto->width(), 320);
    // The label starts at 15 and the form is 30 wider than it, leaving 15 on each side.
    EXPECT_EQ(overlay->width(), overlay->LbTexto->width() + 30);
    EXPECT_EQ(overlay->LbTexto->x(), 15);
    EXPECT_TRUE(overlay->pnCancelar->isVisible());
    EXPECT_EQ(overlay->height(), plainHeight + 41);
    EXPECT_EQ(overlay->pnCancelar->geometry().bottom(), overlay->height() - 47 + 40);
    // A picture for a person to look at.
    const QString folder = QStringLiteral(TARVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    overlay->SkAnimatedImage->SetFrame(10);
    EXPECT_TRUE(overlay->grab().save(folder + QStringLiteral("/processando.png")));

    // Removal leaves no overlay object behind, not just a hidden one.
    TLibProcessando::Processando(false);
    EXPECT_FALSE(TLibProcessando::Showing());
    EXPECT_EQ(TLibProcessando::Overlay(), nullptr);
}

TEST_F(TLibProcessandoTest, DisablesTheActiveFormAndEnablesItOnRemoval)
{
    auto form = ActiveForm(QStringLiteral("Principal"));
    TLibProcessando::Processando(true, QStringLiteral("Gravando"), true);
    // With the third argument set, the form that was active is disabled and remembered.
    EXPECT_EQ(TLibProcessando::DisabledForm(), form.get());
    EXPECT_FALSE(form->isEnabled());

    // Removing without ADesabilitarForm leaves it disabled and remembered.
    TLibProcessando::Processando(false, QString(), false);
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(TLibProcessando::DisabledForm(), form.get());
    // Only a removal with the third argument set re-enables the remembered form and forgets it.
    TLibProcessando::Processando(false, QString(), true);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(TLibProcessando::DisabledForm(), nullptr);

    // A form destroyed meanwhile is passed over.
    auto doomed = ActiveForm(QStringLiteral("Temporario"));
    TLibProcessando::Processando(true, QString(), true);
    EXPECT_EQ(TLibProcessando::DisabledForm(), doomed.get());
    doomed.reset();
    // The remembered form was destroyed; removal with re-enabling must not touch it or throw.
    EXPECT_NO_THROW(TLibProcessando::Processando(false, QString(), true, false, true));
    EXPECT_FALSE(TLibProcessando::Showing());
}

TEST_F(TLibProcessandoTest, SaveAndRestoreAroundAModalBox)
{
    // Nothing shown: saving and restoring shows nothing.
    TLibProcessando::GravarProcessamento();
    TLibProcessando::RestaurarUltimoProcessamento();
    EXPECT_FALSE(TLibProcessando::Showing());
    EXPECT_EQ(TLibProcessando::Overlay(), nullptr);

    auto first = ActiveForm(QStringLiteral("Primeiro"));
    TLibProcessando::Processando(true, QStringLiteral("Importando"), true, true);
    ASSERT_FALSE(first->isEnabled());
    // Saving takes the overlay down and gives the form back, so a modal box can be used in
    // between.
    TLibProcessando::GravarProcessamento();
    EXPECT_TRUE(TLibProcessando::Saved());
    EXPECT_FALSE(TLibProcessando::Showing());
    EXPECT_TRUE(first->isEnabled());

    // Another form became active meanwhile: that one is disabled on restore.
    auto second = ActiveForm(QStringLiteral("Segundo"));
    // Restore brings back the saved text and cancel panel but disables the form active now, here
    // the second one, and clears Saved.
    TLibProcessando::RestaurarUltimoProcessamento();
    ASSERT_TRUE(TLibProcessando::Showing());
    EXPECT_FALSE(TLibProcessando::Saved());
    EXPECT_EQ(TLibProcessando::Overlay()->LbTexto->text(), QStringLiteral("Importando"));
    EXPECT_TRUE(TLibProcessando::Overlay()->pnCancelar->isVisible());
    EXPECT_FALSE(second->isEnabled());
    EXPECT_TRUE(first->isEnabled());
}

TEST_F(TLibProcessandoTest, CancelByClickOrEscOnlyWhileCancelarIsShown)
{
    TLibProcessando::Processando(true, QStringLiteral("Longo"), false, false);
    TFrmProcessandoVCL* overlay = TLibProcessando::Overlay();
    // Without the cancel panel, Escape is ignored.
    TLibModalHook::PressKey(overlay, Qt::Key_Escape);
    EXPECT_FALSE(TLibProcessando::ProcessingCancelled());

    TLibProcessando::Processando(true, QStringLiteral("Longo"), false, true);
    // With the panel shown, Escape on the focus button sets the flag.
    TLibModalHook::PressKey(overlay->BtnFoco, Qt::Key_Escape);
    EXPECT_TRUE(TLibProcessando::ProcessingCancelled());
    EXPECT_TRUE(overlay->isVisible()); // the work decides when to stop

    TLibProcessando::Processando(true, QStringLiteral("Longo"), false, true); // showing clears the flag
    EXPECT_FALSE(TLibProcessando::ProcessingCancelled());
    const QPointF at(20, 20);
    // A press and release inside the panel make a click; the global position comes from
    // mapToGlobal of the same local point.
    QMouseEvent press(QEvent::MouseButtonPress, at, overlay->pnCancelar->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay->pnCancelar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, overlay->pnCancelar->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overlay->pnCancelar, &release);
    EXPECT_TRUE(TLibProcessando::ProcessingCancelled());
}

TEST_F(TLibProcessandoTest, BackgroundRunOnAWorkerThreadBehindTheOverlay)
{
    auto form = ActiveForm(QStringLiteral("Janela"));
    // The worker reads release and writes onWorker, so both are atomic; release holds the work in
    // its loop until the test has seen the overlay mid-run.
    std::atomic<bool> release { false };
    std::atomic<bool> onWorker { false };
    bool terminated = false;
    // Starts true so the check below proves the callback ran with a null exception pointer.
    bool hadException = true;
    TLibProcessando::ShowThreading(
        form.get(),
        [&] {
            onWorker = QThread::currentThread() != qApp->thread();
            // Called from the worker; the test waits until the overlay label shows it, so the
            // change reaches the GUI.
            TLibProcessando::AlterarMensagem(QStringLiteral("Etapa 2 de 3"));
            while (!release)
                QThread::msleep(1);
        },
        QStringLiteral("Etapa 1 de 3"),
        [&](std::exception_ptr failure, bool&) {
            terminated = true;
            hadException = static_cast<bool>(failure);
            EXPECT_FALSE(TLibProcessando::Showing()); // the overlay is gone first
        });
    // Right after the call the overlay is up and the form passed in is disabled while the work
    // runs.
    EXPECT_TRUE(TLibProcessando::Showing());
    EXPECT_FALSE(form->isEnabled());
    ASSERT_TRUE(WaitFor([] { return TLibProcessando::Overlay()->LbTexto->text() == QStringLiteral("Etapa 2 de 3"); }));
    release = true;
    ASSERT_TRUE(WaitFor([&] { return terminated; }));
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(hadException);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(TLibProcessando::Showing());
    // After pending events run, no box has appeared, as the work ended without an error.
    QCoreApplication::processEvents();
    EXPECT_TRUE(TLibModalHook::Shown().isEmpty());
}

TEST_F(TLibProcessandoTest, ErrorOfTheWorkIsReportedAfterTheOverlayUnlessTheHandlerKeepsIt)
{
    QString received;
    bool overlayWhenReported = true;
    // The action notes whether the overlay is still up when the error box appears; OK then closes
    // that box.
    TLibModalHook::PushAction([&overlayWhenReported](QWidget*) { overlayWhenReported = TLibProcessando::Showing(); });
    TLibModalHook::PushButton(QStringLiteral("OK"));
    // Allocated and not kept: with a procedure given, the object is not left to the caller, unlike
    // the last case.
    new TLibProcessando([] { throw EConvertError(QStringLiteral("falha")); }, QStringLiteral("Trabalhando"),
        [&received](std::exception_ptr failure, bool&) {
            try {
                // Rethrown to read the message; EConvertError is caught through the Exception
                // base.
                std::rethrow_exception(failure);
            } catch (const Exception& e) {
                received = e.message();
            }
        });
    ASSERT_TRUE(TLibModalHook::WaitShown(1));
    EXPECT_EQ(received, QStringLiteral("falha"));
    EXPECT_EQ(TLibModalHook::Shown()[0].Text, QStringLiteral("falha"));
    WaitFor([] { return TLibModalHook::Pending() == 0; });
    EXPECT_FALSE(overlayWhenReported);

    // A handler that clears the flag keeps the error to itself.
    TLibModalHook::Clear();
    bool handled = false;
    new TLibProcessando([] { throw Exception(QStringLiteral("silenciosa")); }, QString(),
        [&handled](std::exception_ptr, bool& raise) {
            // Clearing the flag stops the error box, so no box appears within the bound below.
            raise = false;
            handled = true;
        });
    ASSERT_TRUE(WaitFor([&] { return handled; }));
    EXPECT_FALSE(TLibModalHook::WaitShown(1, 200));

    // No procedure: nothing happens, and the object is the caller's.
    auto idle = std::make_unique<TLibProcessando>(nullptr, QStringLiteral("nada"));
    EXPECT_FALSE(TLibProcessando::Showing());
}
