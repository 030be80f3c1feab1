#pragma once

#include <QString>

// What the database engines differ in below the system's units, keyed by the driver id a
// connection definition carries ("FB", "IB", "MySQL", "PG", "MSSQL", "SQLite"). The
// connection factory's table of engine kinds points at these rows.
struct TDriverTraits
{
    const char* DriverID;
    const char* QtDriver;
    // How the last value the session generated is read; for the Firebird family a
    // generator must be named (its statement takes the name as %1).
    const char* LastAutoGenSQL;
    bool LastAutoGenNeedsGenerator;
    // The engine answers 0 when the session generated nothing.
    bool ZeroMeansNoAutoGen;
    // A where-clause that matches no row, in the engine's own words.
    const char* NoRowClause;
    // The cheapest statement that proves a resting connection still reaches its server
    // (empty where there is no server to lose).
    const char* AliveCheckSQL;
};

class TEngineTraits
{
public:
    TEngineTraits() = delete;

    // Unknown ids get a row that reads no generated value and uses "1 = 0".
    static const TDriverTraits& ForDriverID(const QString& ADriverID);
    static const TDriverTraits& ForQtDriver(const QString& AQtDriver);
};

// Names the system writes into SQL as they stand (generators, tables, fields taken from
// data) must be plain identifiers: a letter or "_", then letters, digits, "_" or "$", 63
// characters at most. Nothing else can then change the statement they go into.
bool IsPlainIdentifier(const QString& AName);
// Raises EDatabaseError naming what the name is for ("generator", "campo", ...).
void CheckPlainIdentifier(const QString& AName, const QString& AWhat);
