// Runs the platform "oskelt" once through the orchestrator in a process of its own, for
// the tests of the run lock across processes.
//   sync_probe <folder> <lock wait ms>
// The hub database is <folder>/Tarvo.db (prepared by the test) and the logs go there too.
// The platform prints "started" when its run begins and then waits for a line on its
// standard input (or its end) before it finishes; the probe prints "result 1" or
// "result 0" and exits with 0 or 1.
#include "core/library/classes/singleton.h"
#include "core/library/database/connection.h"
#include "hub/controller/sync.h"
#include "hub/model/utils.h"
#include "support/hub/fake_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: sync_probe <folder> <lock wait ms>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TModelUtils::setDatabaseConfig(QDir(folder).filePath(QStringLiteral("Tarvo.db")));
    TSync::setLogFolder(folder);
    TSync::setPlatformFactories({ [](TLibConnection* AConfig, TLibConnection* AConnection, TControlerSync) {
        auto platform
            = TIntegrationController::New<TFakePlatform>(AConfig, AConnection, QStringLiteral("Oskelt"), true);
        platform->OnSync = [](TFakePlatform&) {
            std::printf("started\n");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        };
        return std::shared_ptr<IIntegration>(platform);
    } });

    bool result = false;
    {
        TSync* sync = TSync::getInstance();
        sync->setLockWaitMs(QString::fromLocal8Bit(argv[2]).toLongLong());
        result = sync->Prepare()->Sync(QStringLiteral("oskelt"));
    }
    std::printf("result %d\n", result ? 1 : 0);
    std::fflush(stdout);
    TSingleton::ReleaseAll();
    TModelUtils::Finalize();
    TLibDatabaseConnection::Shutdown();
    return result ? 0 : 1;
}
