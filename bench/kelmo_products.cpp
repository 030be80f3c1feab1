// Kelmo with 20,000 products of a SQLite ERP (the shared generator): the select alone,
// the first activation until both lists are filled and painted, and one keystroke in the
// search box of a list of 20,000. The resident memory of the whole process after the
// load is reported with the fill (counter "rss_mb").
#include "bench_main.h"
#include "core/library/database/connection.h"
#include "core/library/visual/application.h"
#include "hub/model/utils.h"
#include "manager/forms/main.h"
#include "manager/forms/product_list.h"
#include "manager/library/loading.h"
#include "support/gui_wait.h"
#include "support/hub/erp_fixture.h"
#include "support/hub/hub_sandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kProducts = 20000;

double ResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The ERP, made once; each measure gets a hub of its own pointed at it.
class Bench
{
public:
    Bench()
        : FErp(FErpDir.filePath(QStringLiteral("erp.db")))
    {
        FErp.generate(kProducts);
    }
    ErpDatabase& erp() { return FErp; }

private:
    QTemporaryDir FErpDir;
    ErpDatabase FErp;
};
Bench* gBench = nullptr;

class Window
{
public:
    Window()
        : FPrevious(QDir::currentPath())
    {
        QDir::setCurrent(FHub.folder());
        TModelUtils::CreateStructure(nullptr);
        gBench->erp().pointHubAt();
        FForm = std::make_unique<Kelmo::TfrmMain>();
        FForm->resize(1280, 800);
    }
    ~Window()
    {
        FForm.reset();
        TLibLoading::Finalize();
        QDir::setCurrent(FPrevious);
    }
    Kelmo::TfrmMain& form() { return *FForm; }
    void hubExec(const QString& ASQL) { TModelUtils::DatabaseConnectionConfig()->ExecuteSQL(ASQL); }
    // Activation to both lists filled and painted.
    bool Load()
    {
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        if (!WaitFor([this] { return !FForm->LoadingProducts() && !TLibLoading::Running() && !TLibLoading::Showing(); },
                60000))
            return false;
        FForm->ListBoxNoSync()->View()->viewport()->repaint();
        FForm->ListBoxSync()->View()->viewport()->repaint();
        return true;
    }

private:
    QString FPrevious;
    HubSandbox FHub;
    std::unique_ptr<Kelmo::TfrmMain> FForm;
};

void BM_SelectProducts(benchmark::State& state)
{
    TLibDatabaseConnection erp;
    gBench->erp().configure(erp);
    for (auto _ : state) {
        std::optional<TJSON> rows = erp.SelectToJSONArray(Kelmo::TfrmMain::SelectProducts());
        if (!rows || rows->size() != size_t(kProducts))
            state.SkipWithError("the select did not give every product");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_SelectProducts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstActivationToPainted(benchmark::State& state)
{
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        state.ResumeTiming();
        if (!window->Load())
            state.SkipWithError("the load did not end");
        state.PauseTiming();
        if (window->form().ListBoxNoSync()->Count() != kProducts)
            state.SkipWithError("not every product was listed");
        rss = ResidentMegabytes();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_FirstActivationToPainted)->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke in the search box of a list of 20,000, the list painted after it; the
// keystrokes alternate between typing a letter and taking it back.
void BM_SearchKeystroke(benchmark::State& state)
{
    Window window;
    if (!window.Load()) {
        state.SkipWithError("the load did not end");
        return;
    }
    TProductListBox* list = window.form().ListBoxNoSync();
    const QString texts[] = { QStringLiteral("dipi"), QStringLiteral("dip") };
    list->SearchBox()->setText(texts[1]);
    int i = 0;
    for (auto _ : state) {
        list->SearchBox()->setText(texts[i++ % 2]);
        list->View()->viewport()->repaint();
    }
    state.counters["shown"] = list->VisibleCount();
    state.counters["rss_mb"] = ResidentMegabytes();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The first letter, the costliest keystroke: from all 20,000 to those holding it.
void BM_SearchFirstLetter(benchmark::State& state)
{
    Window window;
    if (!window.Load()) {
        state.SkipWithError("the load did not end");
        return;
    }
    TProductListBox* list = window.form().ListBoxNoSync();
    const QString texts[] = { QStringLiteral("a"), QString() };
    int i = 0;
    for (auto _ : state) {
        list->SearchBox()->setText(texts[i++ % 2]);
        list->View()->viewport()->repaint();
    }
}
BENCHMARK(BM_SearchFirstLetter)->Unit(benchmark::kMillisecond);

// ">>" then "<<" with 20,000 products: every product moved and written (three statements
// each, in one transaction of the hub database), and back. Half of them start listed, so
// each move lands in a list that already holds 10,000.
void BM_MoveAllThereAndBack(benchmark::State& state)
{
    Window window;
    window.hubExec(QStringLiteral("with recursive n(i) as (select 0 union all select i + 2 from n where i < 19998) "
                                  "insert into oskelt_products (id_produto_erp) select 'P' || i from n"));
    if (!window.Load()) {
        state.SkipWithError("the load did not end");
        return;
    }
    Kelmo::TfrmMain& form = window.form();
    for (auto _ : state) {
        form.Layout11Click();
        form.ListBoxSync()->View()->viewport()->repaint();
        form.Layout10Click();
        form.ListBoxNoSync()->View()->viewport()->repaint();
    }
    state.counters["products"] = form.ListBoxNoSync()->Count();
}
BENCHMARK(BM_MoveAllThereAndBack)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarks<QApplication>(
        argc, argv, gBench,
        [] {
            TModelUtils::Finalize();
            TLibDatabaseConnection::Shutdown();
        },
        [] { TLibApplication::InstallDesktopHooks(); });
}
