// A SQLite database over a Qt connection of its own: private in memory for one test,
// or a file opened beside the code under test, as a second program would.
#pragma once

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

class SqliteDatabase
{
public:
    explicit SqliteDatabase(const QString& APath = QStringLiteral(":memory:"))
        : FName(QStringLiteral("test_sqlite_%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FDb.setDatabaseName(APath);
        FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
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

    void exec(const QString& ASQL, const QVariantList& AValues = {}) const
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(run(q, ASQL, AValues)) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QVariant scalar(const QString& ASQL, const QVariantList& AValues = {}) const
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(run(q, ASQL, AValues) && q.next())
            << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
        return q.value(0);
    }
    // Every row of a select, its columns as text joined by "|".
    QStringList rows(const QString& ASQL, const QVariantList& AValues = {}) const
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(run(q, ASQL, AValues)) << ASQL.toStdString() << ": " << q.lastError().text().toStdString();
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
    static bool run(QSqlQuery& AQuery, const QString& ASQL, const QVariantList& AValues)
    {
        if (AValues.isEmpty())
            return AQuery.exec(ASQL);
        if (!AQuery.prepare(ASQL))
            return false;
        for (const QVariant& v : AValues)
            AQuery.addBindValue(v);
        return AQuery.exec();
    }
    static QAtomicInt& counter()
    {
        static QAtomicInt c;
        return c;
    }
    QString FName;
    QSqlDatabase FDb;
};
