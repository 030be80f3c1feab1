// What the benchmark programs share. Their main: the application object, Google Benchmark's own
// arguments, the program's one fixture made before the runs and freed after them, then
// what the program must release while the application object still exists.
#pragma once

#include <QString>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

template<class TApplication, class TFixture>
int RunBenchmarks(int argc, char** argv, TFixture*& AFixture, void (*AEnd)() = nullptr, void (*AStart)() = nullptr)
{
    TApplication app(argc, argv);
    if (AStart)
        AStart();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    AFixture = new TFixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete AFixture;
    AFixture = nullptr;
    if (AEnd)
        AEnd();
    return 0;
}

// The hub file opened straight on the SQLite library, with the hub's own settings (busy
// timeout, synchronous NORMAL): the floor the hub's statements are measured against. Null,
// with the benchmark marked failed, when it does not open.
inline sqlite3* OpenHubFileAlone(const QString& APath, benchmark::State& AState)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(APath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        AState.SkipWithError("the hub file does not open");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    return db;
}
