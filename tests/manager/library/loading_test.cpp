/*
 * Tests the loading overlay. It covers a window while a task runs on another thread, and the event
 * loop keeps being served. Exceptions from the task, from the callback and from Synchronize are
 * reported or passed on. It holds back mouse and keyboard input, and it follows resizes and colour
 * changes. The fixture shows a window with a button and sends each logged message into shown.
 * TearDown finalizes the overlay and puts back the default colours and logger, so no state carries
 * over to the next test.
 */
#include "manager/library/loading.h"

#include "core/library/visual/application.h"
#include "core/runtime/exception.h"
#include "support/gui_wait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class LoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.resize(400, 300);
        button = new QPushButton(QStringLiteral("Botão"), &form);
        button->setGeometry(150, 120, 100, 30);
        form.show();
        QApplication::setActiveWindow(&form);
        // Reports go into shown and the class name is dropped, so tests compare only the messages.
        TLibApplication::SetExceptionLogger([this](const QString&, const QString& AMessage) { shown << AMessage; });
    }
    void TearDown() override
    {
        TLibLoading::Finalize();
        TLibLoading::setColorDefault();
        TLibApplication::SetExceptionLogger(nullptr);
    }

    QWidget form;
    QPushButton* button = nullptr;
    QStringList shown;
};

} // namespace

// The overlay covers the window while the task runs, the window's timers go on, and the
// call returns only once the overlay has gone.
TEST_F(LoadingTest, WaitKeepsTheInterfaceAliveAndReturnsAfterTheOverlayGoes)
{
    // The task thread reads ticks while the GUI thread increments it, so it is atomic.
    std::atomic<int> ticks { 0 };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // Ticks can reach 5 only if the wait keeps serving the GUI thread's events.
    timer.start(5);
    bool coveredDuringTask = false;
    bool ranOnGuiThread = false;
    TLibLoading::ShowThreadingAndWait(
        &form,
        [&] {
            // Runs until the window's timer has ticked a few times, with a bound.
            for (int i = 0; i < 2000 && ticks < 5; ++i)
                QThread::msleep(5);
            // The checks run through Synchronize, so the widgets are read on the GUI thread while
            // the overlay is still up.
            TLibLoading::Synchronize([&] {
                ranOnGuiThread = QThread::currentThread() == qApp->thread();
                coveredDuringTask = TLibLoading::Showing() && TLibLoading::Rectangle()->geometry() == form.rect()
                    && TLibLoading::Label()->text() == QStringLiteral("Aguarde o fim");
            });
        },
        QStringLiteral("Aguarde o fim"));
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(ranOnGuiThread);
    EXPECT_TRUE(coveredDuringTask);
    EXPECT_FALSE(TLibLoading::Showing());
    // No arc widget is left in the form once the call returns.
    EXPECT_EQ(form.findChildren<TLoadingArc*>().size(), 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(LoadingTest, ATasksExceptionIsShownOnceUnlessTheCallbackKeepsItBack)
{
    std::exception_ptr received;
    TLibLoading::ShowThreadingAndWait(
        &form, [] { throw Exception(QStringLiteral("falhou a carga")); }, QStringLiteral("Carregando..."),
        [&](std::exception_ptr AException, bool&) { received = AException; });
    // The callback receives the exception; since it leaves ARaise alone, the message is still
    // logged once.
    EXPECT_TRUE(received);
    EXPECT_FALSE(TLibLoading::Showing());
    EXPECT_EQ(shown, QStringList { QStringLiteral("falhou a carga") });

    shown.clear();
    TLibLoading::ShowThreadingAndWait(
        &form, [] { throw Exception(QStringLiteral("silenciosa")); }, QString(),
        [](std::exception_ptr, bool& ARaise) { ARaise = false; });
    // Setting ARaise to false keeps the exception from being reported.
    EXPECT_TRUE(shown.isEmpty());

    // An exception of a callback does not leave the wait hanging.
    TLibLoading::ShowThreadingAndWait(
        &form, [] {}, QString(), [](std::exception_ptr, bool&) { throw Exception(QStringLiteral("no callback")); });
    // The callback's own exception is logged, and the wait still returns.
    EXPECT_EQ(shown, QStringList { QStringLiteral("no callback") });
}

TEST_F(LoadingTest, SynchronizeRaisesTheGuiThreadsExceptionInTheTask)
{
    QString caught;
    TLibLoading::ShowThreadingAndWait(
        &form,
        [&] {
            try {
                // The exception thrown on the GUI thread comes back out of Synchronize in the
                // task, where it can be caught.
                TLibLoading::Synchronize([] { throw Exception(QStringLiteral("na interface")); });
            } catch (const Exception& e) {
                caught = e.message();
            }
        },
        QString());
    EXPECT_EQ(caught, QStringLiteral("na interface"));
}

// Nothing under the overlay takes a click or a key: the rectangle takes the mouse and
// the focused button does not answer Space.
TEST_F(LoadingTest, TheOverlayKeepsMouseAndKeyboardFromTheWindow)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->setFocus();
    // Given nullptr, the overlay goes on the active window, which SetUp made the form.
    TLibLoading::Show(nullptr, QStringLiteral("Ocupado"));
    ASSERT_TRUE(TLibLoading::Showing());
    EXPECT_EQ(TLibLoading::Rectangle()->parentWidget(), &form);
    // The rectangle lies over the button's centre, so it takes the mouse there.
    EXPECT_EQ(form.childAt(button->geometry().center()), TLibLoading::Rectangle());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    // Space sent to the focused button does not click it while the overlay shows.
    EXPECT_EQ(clicks, 0);

    // A resized window stays covered.
    form.resize(500, 420);
    // The resize reaches the overlay through events, so WaitFor serves the loop until its size
    // matches.
    EXPECT_TRUE(WaitFor([&] { return TLibLoading::Rectangle()->size() == QSize(500, 420); }));

    TLibLoading::ChangeText(QStringLiteral("Quase"));
    EXPECT_EQ(TLibLoading::Label()->text(), QStringLiteral("Quase"));
    TLibLoading::Hide();
    EXPECT_FALSE(TLibLoading::Showing());
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    // After Hide, the same events click once, so the overlay was what held them back.
    EXPECT_EQ(clicks, 1);
    // Called with no overlay shown; the test only needs this call to return.
    TLibLoading::ChangeText(QStringLiteral("sem overlay"));
}

TEST_F(LoadingTest, ANewBackgroundColourRecoloursTheShownOverlay)
{
    TLibLoading::Show(&form, QString());
    // Full opacity makes the grabbed pixel the plain background colour.
    TLibLoading::Rectangle()->setProperty("Opacity", 1.0);
    TLibLoading::setBackgroundColor(0xFF00FF00);
    const QImage picture = form.grab().toImage();
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(0, 255, 0));
    EXPECT_EQ(TLibLoading::BackgroundColor(), 0xFF00FF00u);
    TLibLoading::setColorDefault();
    // Resetting the colours also puts the font colour back to its default.
    EXPECT_EQ(TLibLoading::FontColor(), TLibLoading::DefaultFontColor);
    TLibLoading::Hide();
}

TEST_F(LoadingTest, NoProcedureStartsNothing)
{
    // With no procedure, nothing is started: ShowThreading gives nullptr and the wait shows
    // nothing.
    EXPECT_EQ(TLibLoading::ShowThreading(&form, nullptr, QString()), nullptr);
    TLibLoading::ShowThreadingAndWait(&form, nullptr, QString());
    EXPECT_FALSE(TLibLoading::Showing());
}
