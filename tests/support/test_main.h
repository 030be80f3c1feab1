// The main of every test binary: the application object of its layer, then GoogleTest.
#pragma once

#include "core/library/classes/singleton.h"
#include "core/library/database/connection.h"
#include "core/runtime/locale.h"

#include <gtest/gtest.h>

// AStart runs once the application object exists.
template<class TApplication>
int RunTestMain(int argc, char** argv, void (*AStart)() = nullptr)
{
    EnsureUtf8Locale();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    if (AStart)
        AStart();
    const int result = RUN_ALL_TESTS();
    // As the programs end: singletons first, then every pooled connection, while the
    // application object still exists.
    TSingleton::ReleaseAll();
    TLibDatabaseConnection::Shutdown();
    return result;
}
