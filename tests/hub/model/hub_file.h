// A hub database file in a folder of its own, opened by the settings store, and a
// second connection to it that shares nothing with the store's (as another process's).
#pragma once

#include "core/library/settings/system_settings.h"
#include "core/runtime/datetime.h"
#include "hub/model/utils.h"
#include "support/fixed_clock.h"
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
class HubFile
{
public:
    HubFile()
    {
        TModelUtils::Finalize();
        TModelUtils::setOpenConfigProc(nullptr);
        TModelUtils::setDatabaseConfig(FDir.filePath(QStringLiteral("Tarvo.db")));
    }
    ~HubFile()
    {
        TModelUtils::Finalize();
        TModelUtils::setOpenConfigProc(nullptr);
        TModelUtils::setDatabaseConfig(QString());
        TSystemSettings::SetFolder(QString());
        // A cancelled configuration asks the application to end once its loop runs.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }
    HubFile(const HubFile&) = delete;
    HubFile& operator=(const HubFile&) = delete;

    QString path() const { return FDir.filePath(QStringLiteral("Tarvo.db")); }
    QString filePath(const QString& AName) const { return FDir.filePath(AName); }

private:
    QTemporaryDir FDir;
};
