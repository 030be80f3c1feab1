// A hub database file in a folder of its own, opened by the settings store, and a
// second connection to it that shares nothing with the store's (as another process's).
#pragma once

#include "core/library/base/datetime.h"
#include "core/library/settings/system_settings.h"
#include "hub/model/utils.h"
#include "support/fixed_clock.h"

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
class SecondProcess
{
public:
    explicit SecondProcess(const QString& APath)
        : FName(QStringLiteral("second_process_%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FDb.setDatabaseName(APath);
        FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        EXPECT_TRUE(FDb.open()) << FDb.lastError().text().toStdString();
    }
    ~SecondProcess()
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    const QSqlDatabase& db() const { return FDb; }

    void exec(const QString& ASQL, const QVariantList& AValues = {}) const
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.prepare(ASQL)) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
        for (const QVariant& v : AValues)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QVariant scalar(const QString& ASQL, const QVariantList& AValues = {}) const
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.prepare(ASQL)) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
        for (const QVariant& v : AValues)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec() && q.next()) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
        return q.value(0);
    }
    // Every row of a select, its columns as text joined by "|".
    QStringList rows(const QString& ASQL, const QVariantList& AValues = {}) const
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.prepare(ASQL)) << ASQL.toStdString();
        for (const QVariant& v : AValues)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
        QStringList out;
        while (q.next()) {
            QStringList columns;
            for (int i = 0; i < q.record().count(); ++i)
                columns << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
            out << columns.join('|');
        }
        return out;
    }

private:
    static QAtomicInt& counter()
    {
        static QAtomicInt c;
        return c;
    }
    QString FName;
    QSqlDatabase FDb;
};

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
