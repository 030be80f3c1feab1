// Loading 20,000 product rows from SQLite into the dataset and hashing every record, as
// the products writer does on each run.
#include "bench_main.h"
#include "core/library/database/dataset.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Both the rows written by Products and the rows BM_LoadAndHashAll expects to walk, so a mismatch
// marks that benchmark failed.
constexpr int kRows = 20000;

const char* const kSelect = "select codigo, nome, valor, descricao, indisponivel, quantidade_caixa, inativo, estoque, "
                            "principio_ativo, valor_promocao, codigo_barras, fabricante from kvt_produtos";

// A SQLite file with kvt_produtos filled once for every benchmark.
class Products
{
public:
    Products()
    {
        // The connection name "bench" is the one main removes once the fixture is gone.
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        // FDir is declared before FDb, so the temporary folder exists before the file is opened in
        // it, and it outlives the connection on destruction.
        FDb.setDatabaseName(FDir.filePath(QStringLiteral("erp.db")));
        FDb.open();
        QSqlQuery q(FDb);
        q.exec(QStringLiteral("create table kvt_produtos (codigo varchar(20), nome varchar(120), valor numeric(15,2), "
                              "descricao varchar(500), indisponivel smallint, quantidade_caixa numeric(15,3), "
                              "inativo smallint, estoque integer, principio_ativo varchar(120), "
                              "valor_promocao numeric(15,2), codigo_barras char(14), fabricante varchar(60))"));
        const QStringList names = { QString::fromUtf8("Dipirona Sódica 500mg"), QString::fromUtf8("Paracetamol Gotas"),
            QString::fromUtf8("Ácido Acetilsalicílico"), QString::fromUtf8("Loção Hidratante Pés e Mãos"),
            QString::fromUtf8("Vitamina C Efervescente Limão") };
        const QStringList actives = { QString::fromUtf8("dipirona monoidratada"), QStringLiteral("paracetamol"),
            QString::fromUtf8("ácido acetilsalicílico"), QString::fromUtf8("ureia, glicerina"),
            QString::fromUtf8("ácido ascórbico") };
        // All 20,000 inserts share one commit; without the transaction each insert would commit on
        // its own and the setup would take far longer.
        FDb.transaction();
        q.prepare(QStringLiteral("insert into kvt_produtos values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            // k cycles over the five names and their matching actives, e.g. row 7 gives k = 2.
            const int k = i % names.size();
            q.addBindValue(QString::number(100000 + i));
            q.addBindValue(names.at(k) + QStringLiteral(" nº ") + QString::number(i));
            // Prices run from 0.99 to 90.98 and repeat every 9,000 rows: row 9001 gives 1 / 100 +
            // 0.99 = 1.00.
            q.addBindValue(double(i % 9000) / 100.0 + 0.99);
            q.addBindValue(QString::fromUtf8("Caixa com %1 unidades. Uso adulto e pediátrico; não usar em caso de "
                                             "alergia.")
                               .arg(i % 60 + 1));
            // Every seventh row, starting with row 0, is unavailable.
            q.addBindValue(i % 7 == 0 ? 1 : 0);
            q.addBindValue(double(i % 12 + 1));
            q.addBindValue(0);
            q.addBindValue(i % 500);
            q.addBindValue(actives.at(k));
            // Every third row gets a promotion price of 90% of its price (row 3: 0.027), the
            // others a null value.
            q.addBindValue(i % 3 == 0 ? QVariant(double(i % 9000) / 100.0 * 0.9) : QVariant());
            // "7891" followed by the row number padded to nine digits: row 42 gives
            // "7891000000042", thirteen characters.
            q.addBindValue(QStringLiteral("7891%1").arg(i, 9, 10, QLatin1Char('0')));
            q.addBindValue(QString::fromUtf8("Laboratório São João"));
            q.exec();
        }
        FDb.commit();
    }
    const QSqlDatabase& db() const { return FDb; }

private:
    QTemporaryDir FDir;
    QSqlDatabase FDb;
};

// Set by RunBenchmarks before any benchmark runs and reset to null after the runs.
Products* gProducts = nullptr;

// A new wrapper with every product row loaded.
std::unique_ptr<TLibDataSet> openProducts()
{
    // Every call reads the table anew, so whatever loop calls it pays for the full load.
    auto ds = std::make_unique<TLibDataSet>(nullptr, gProducts->db());
    ds->DataSetQueryFD()->setSQLText(QString::fromLatin1(kSelect));
    ds->Open();
    return ds;
}

void BM_LoadAndHashAll(benchmark::State& state)
{
    for (auto _ : state) {
        auto ds = openProducts();
        int rows = 0;
        while (!ds->Eof()) {
            benchmark::DoNotOptimize(ds->Hash());
            ++rows;
            ds->Next();
        }
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_LoadAndHashAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadOnly(benchmark::State& state)
{
    // The same load without hashing; subtracting it from BM_LoadAndHashAll leaves the hashing
    // cost.
    for (auto _ : state)
        benchmark::DoNotOptimize(openProducts()->RecordCount());
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The hash of one record, the dataset already in memory.
void BM_HashPerRecord(benchmark::State& state)
{
    // Loaded once, outside the timed loop, so each iteration times only one hash and one move.
    auto ds = openProducts();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ds->Hash());
        ds->Next();
        // Past the last row the cursor returns to the first, so iterations beyond 20,000 keep
        // hashing real records.
        if (ds->Eof())
            ds->First();
    }
}
BENCHMARK(BM_HashPerRecord)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The end callback runs after the fixture is deleted, when no QSqlDatabase holding the "bench"
    // connection is left.
    return RunBenchmarks<QCoreApplication>(
        argc, argv, gProducts, [] { QSqlDatabase::removeDatabase(QStringLiteral("bench")); });
}
