/*
 * Tests running a program through /bin/sh and waiting for its exit code. A program that cannot
 * start gives 0. Arguments can be passed as a list or as one command-line text. On the GUI thread
 * the wait keeps timers running; on another thread it blocks and still returns the code.
 */
#include "manager/library/so/windows.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(KelmoLibSOWindows, TheExitCodeOrZeroWhenTheProgramDoesNotStart)
{
    // A program that cannot start gives 0, the same result as a program that exits with 0.
    EXPECT_EQ(Kelmo::TLibSOWindows::ExecutarEEsperar(QStringLiteral("/nonexistent/Tarvo"), QStringList()), 0u);
    EXPECT_EQ(Kelmo::TLibSOWindows::ExecutarEEsperar(
                  QStringLiteral("/bin/sh"), QStringList { QStringLiteral("-c"), QStringLiteral("exit 3") }),
        3u);
    // One text of arguments is split as a command line: the quotes group.
    EXPECT_EQ(Kelmo::TLibSOWindows::ExecutarEEsperar(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 4\"")), 4u);
}

TEST(KelmoLibSOWindows, OnTheGuiThreadTheWaitServesTheEventLoop)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // The program runs until the timer has ticked a few times (the file appears), or 10 s.
    const QString flag = QStringLiteral("/tmp/kelmo-wait-%1").arg(QCoreApplication::applicationPid());
    // Removes a flag left by an earlier run with the same process id.
    QFile::remove(flag);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // This slot is connected after the counter, so on the fifth tick it creates the file. The
        // script checks for it every 0.05 s, up to 200 times, then exits with 7.
        if (ticks == 5) {
            QFile file(flag);
            file.open(QIODevice::WriteOnly);
        }
    });
    const QString script
        = QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                         "rm -f '%1'; exit 7")
              .arg(flag);
    EXPECT_EQ(
        Kelmo::TLibSOWindows::ExecutarEEsperar(QStringLiteral("/bin/sh"), QStringList { QStringLiteral("-c"), script }),
        7u);
    // The script ends early only if the timer ticked during the wait.
    EXPECT_GE(ticks, 5);
}

TEST(KelmoLibSOWindows, OnAnotherThreadTheWaitBlocks)
{
    std::atomic<quint32> code { 0 };
    std::thread worker([&] {
        code = Kelmo::TLibSOWindows::ExecutarEEsperar(
            QStringLiteral("/bin/sh"), QStringList { QStringLiteral("-c"), QStringLiteral("exit 9") });
    });
    // The thread is joined before the code is read.
    worker.join();
    EXPECT_EQ(code.load(), 9u);
}
