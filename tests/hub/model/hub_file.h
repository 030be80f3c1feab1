// A hub database file in a folder of its own, opened by the settings store, and a
// second connection to it that shares nothing with the store's (as another process's).
#pragma once

#include "core/library/settings/system_settings.h"
#include "core/runtime/datetime.h"
#include "hub/model/utils.h"
#include "support/fixed_clock.h"
#include "support/hub/hub_sandbox.h"
#include "support/sqlite_database.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Reads and writes the hub file over its own SQLite connection, as a second program would.
using SecondProcess = SqliteDatabase;

// The settings store pointed at "Tarvo.db" in a new folder; everything it made is
// released at the end.
using HubFile = HubSandbox;
