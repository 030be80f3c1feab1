// A private in-memory SQLite database for one test.
#pragma once

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <gtest/gtest.h>

class SqliteDatabase
{
public:
    SqliteDatabase()
        : FName(QStringLiteral("dataset_test_%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FDb.setDatabaseName(QStringLiteral(":memory:"));
        EXPECT_TRUE(FDb.open()) << FDb.lastError().text().toStdString();
    }
    ~SqliteDatabase()
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const QSqlDatabase& db() const { return FDb; }
    void exec(const QString& sql) const
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QVariant scalar(const QString& sql) const
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.exec(sql) && q.next()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.value(0);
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
