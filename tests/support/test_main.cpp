// The main of every test binary: an application object (offscreen), then GoogleTest.
#include "core/library/base/locale.h"
#include "core/library/classes/singleton.h"
#include "core/library/database/connection.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    EnsureUtf8Locale();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // As the programs end: singletons first, then every pooled connection, while the
    // application object still exists.
    TSingleton::ReleaseAll();
    TLibDatabaseConnection::Shutdown();
    return result;
}
