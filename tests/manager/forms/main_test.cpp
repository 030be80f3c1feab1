#include "core/library/visual/form_processando.h"
#include "core/runtime/exception.h"
#include "hub/forms/config.h"
#include "support/manager/kelmo_sandbox.h"

#include <QAbstractButton>
#include <QDragMoveEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

ErpProduct Product(const QString& ACodigo, const QString& ANome, const QString& ABarras = QString(),
    const QString& APrincipio = QStringLiteral("Princípio"))
{
    ErpProduct product;
    product.codigo = ACodigo;
    product.nome = ANome;
    product.codigo_barras = ABarras;
    product.principio_ativo = APrincipio;
    return product;
}

QStringList Codes(std::initializer_list<const char*> ACodes)
{
    QStringList result;
    for (const char* code : ACodes)
        result << QString::fromUtf8(code);
    return result;
}

// The middle of an item's row in its view.
QPoint RowCentre(TProductListBox* AList, TListBoxItem* AItem)
{
    for (int row = 0; row < AList->VisibleCount(); ++row) {
        if (AList->VisibleItem(row) == AItem)
            return AList->View()->visualRect(AList->Proxy()->index(row, 0)).center();
    }
    ADD_FAILURE() << "item not shown";
    return QPoint();
}

void Mouse(QWidget* ATarget, QEvent::Type AType, const QPoint& APosition, Qt::MouseButtons AButtons)
{
    QMouseEvent event(AType, APosition, ATarget->mapToGlobal(APosition), Qt::LeftButton, AButtons, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &event);
}

void Click(TProductListBox* AList, TListBoxItem* AItem)
{
    const QPoint at = RowCentre(AList, AItem);
    QWidget* viewport = AList->View()->viewport();
    Mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

class KelmoWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        k.erp().addProduct(Product(QStringLiteral("B1"), QStringLiteral("Paracetamol 750mg"), QStringLiteral("7891")));
        k.erp().addProduct(Product(QStringLiteral("a2"), QStringLiteral("Amoxicilina 500mg"), QStringLiteral("7892")));
        k.erp().addProduct(
            Product(QStringLiteral("C'3"), QStringLiteral("Ácido Acetilsalicílico"), QString(), QStringLiteral("AAS")));
        k.erp().addProduct(Product(QStringLiteral("D4"), QStringLiteral("Dipirona Sódica"), QStringLiteral("7894")));
    }
    TProductListBox* noSync() { return k.form().ListBoxNoSync(); }
    TProductListBox* sync() { return k.form().ListBoxSync(); }

    KelmoSandbox k;
};

} // namespace

// Listed codes go to "Sincronizar" whatever their letter case; a listed code the ERP
// lacks is not shown and stays listed; each list is sorted by its text (accents aside);
// a NULL barcode loads as empty text; the products are read once.
TEST_F(KelmoWindow, LoadPlacesEveryProductInOneListOnce)
{
    k.form();
    k.hubExec(QStringLiteral("insert into oskelt_products (id_produto_erp) values ('A2'), ('GONE')"));
    ASSERT_TRUE(k.open());
    EXPECT_EQ(KelmoSandbox::codes(noSync()), Codes({ "C'3", "D4", "B1" }));
    EXPECT_EQ(KelmoSandbox::codes(sync()), Codes({ "a2" }));
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), Codes({ "A2", "GONE" }));
    EXPECT_EQ(
        KelmoSandbox::item(noSync(), QStringLiteral("C'3"))->Text(), QStringLiteral("Ácido Acetilsalicílico|C'3||AAS"));
    EXPECT_EQ(k.form().Products(), Codes({ "A2", "GONE" }));
    EXPECT_TRUE(k.exceptions().isEmpty());

    // Another activation (after another window had the focus) reads nothing again.
    k.erp().addProduct(Product(QStringLiteral("E5"), QStringLiteral("Novo")));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(&k.form());
    k.form().FormActivate();
    ASSERT_TRUE(k.WaitLoaded());
    EXPECT_EQ(noSync()->Count() + sync()->Count(), 4);
}

TEST_F(KelmoWindow, WithNothingListedEveryProductIsInNaoSincronizar)
{
    ASSERT_TRUE(k.open());
    EXPECT_EQ(noSync()->Count(), 4);
    EXPECT_EQ(sync()->Count(), 0);
}

// The load ends at the error: the overlay goes, the message is shown once, and the
// products added before it stay.
TEST(KelmoLoad, AnErrorRemovesTheOverlayAndIsShownOnce)
{
    const struct
    {
        const char* Name;
        bool DropTable;
        QString Message;
        int Listed;
    } cases[] = {
        { "no product table", true, QStringLiteral("kvt_produtos"), 0 },
        { "a product without code", false,
            QStringLiteral("O campo \"codigo\" de \"kvt_produtos\" está com valor nulo."), Kelmo::TfrmMain::LoadBatch },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        KelmoSandbox k;
        if (c.DropTable) {
            k.erp().dropTable(QStringLiteral("kvt_produtos"));
        } else {
            k.erp().generate(Kelmo::TfrmMain::LoadBatch);
            k.erp().addProduct(Product(QString(), QStringLiteral("Sem código")));
            k.erp().addProduct(Product(QStringLiteral("Z9"), QStringLiteral("Depois")));
        }
        ASSERT_TRUE(k.open());
        EXPECT_FALSE(TLibLoading::Showing());
        ASSERT_EQ(k.exceptions().size(), 1);
        EXPECT_TRUE(k.exceptions()[0].contains(c.Message)) << k.exceptions()[0].toStdString();
        EXPECT_EQ(k.form().ListBoxNoSync()->Count() + k.form().ListBoxSync()->Count(), c.Listed);
        // The lists were sorted and shown again after the error.
        EXPECT_EQ(k.form().ListBoxNoSync()->VisibleCount(), c.Listed);
    }
}

// There and back by selection and arrow: one row is left, in the table of the final
// list; the quote of the code is data, not SQL.
TEST_F(KelmoWindow, MovingThereAndBackLeavesOneRowInTheFinalTable)
{
    ASSERT_TRUE(k.open());
    Click(noSync(), KelmoSandbox::item(noSync(), QStringLiteral("C'3")));
    EXPECT_EQ(TFrameProduto::Current(noSync()->Name())->Codigo(), QStringLiteral("C'3"));
    k.form().Layout12Click();
    EXPECT_EQ(KelmoSandbox::codes(sync()), Codes({ "C'3" }));
    EXPECT_EQ(TFrameProduto::Current(noSync()->Name()), nullptr);
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), Codes({ "C'3" }));

    Click(sync(), KelmoSandbox::item(sync(), QStringLiteral("C'3")));
    k.form().Layout9Click();
    EXPECT_EQ(KelmoSandbox::codes(noSync()), Codes({ "C'3", "a2", "D4", "B1" }));
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), QStringList());
    EXPECT_EQ(k.table(QStringLiteral("oskelt_inactivate")), Codes({ "C'3" }));
}

// The hub refuses the write: the code stays in its table and the product in its list.
TEST_F(KelmoWindow, AFailedWriteLeavesTableAndListAsTheyWere)
{
    k.form();
    k.hubExec(QStringLiteral("insert into oskelt_inactivate (id_produto_erp) values ('b1')"));
    k.hubExec(QStringLiteral("create trigger refuse before insert on oskelt_products begin select raise(abort, "
                             "'gravação recusada'); end"));
    ASSERT_TRUE(k.open());
    Click(noSync(), KelmoSandbox::item(noSync(), QStringLiteral("B1")));
    try {
        k.form().Layout12Click();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("gravação recusada"))) << e.message().toStdString();
    }
    TListBoxItem* item = KelmoSandbox::item(noSync(), QStringLiteral("B1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TagObject()->Group(), noSync()->Name());
    EXPECT_EQ(sync()->Count(), 0);
    EXPECT_EQ(k.table(QStringLiteral("oskelt_inactivate")), Codes({ "b1" }));
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), QStringList());
}

// A single arrow needs a selection in its own list; one in the other list does not count.
TEST_F(KelmoWindow, ASingleArrowWithoutASelectionThereSaysSo)
{
    k.form();
    k.hubExec(QStringLiteral("insert into oskelt_products (id_produto_erp) values ('D4')"));
    ASSERT_TRUE(k.open());
    Click(sync(), KelmoSandbox::item(sync(), QStringLiteral("D4")));
    TLibModalHook::PushButton(QStringLiteral("OK"));
    k.form().Button(QStringLiteral("Layout12"))->click();
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown()[0].Caption, QStringLiteral("Nenhum produto selecionado"));
    EXPECT_EQ(TLibModalHook::Shown()[0].Text, QStringLiteral("Selecione um produto para sincronizar."));
    EXPECT_EQ(noSync()->Count(), 3);

    k.form().Layout9Click(); // D4 is selected there: it moves
    Click(noSync(), KelmoSandbox::item(noSync(), QStringLiteral("B1")));
    TLibModalHook::PushButton(QStringLiteral("OK"));
    k.form().Layout9Click();
    ASSERT_EQ(TLibModalHook::Shown().size(), 2);
    EXPECT_EQ(TLibModalHook::Shown()[1].Text, QStringLiteral("Selecione um produto para tirar da sincronização."));
    EXPECT_EQ(sync()->Count(), 0);
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), QStringList());
    EXPECT_EQ(k.table(QStringLiteral("oskelt_inactivate")), Codes({ "D4" }));
}

// A row dragged by the mouse: its own list refuses it, the other takes it and the
// choice is written.
TEST_F(KelmoWindow, DragAndDropMovesOnlyToTheOtherList)
{
    ASSERT_TRUE(k.open());
    bool ownAccepted = true;
    bool otherAccepted = false;
    TProductListBox::setDragStarter([&](TProductListBox* AFrom, TFrameProduto*) {
        QMimeData data;
        data.setData(QString::fromLatin1(TProductListBox::MimeType), QByteArray("x"));
        const auto over = [&](TProductListBox* ATarget) {
            QWidget* viewport = ATarget->View()->viewport();
            // As the platform does: an enter that the list accepts makes it the drop's target.
            QDragEnterEvent move(QPoint(20, 20), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            if (move.isAccepted()) {
                QDropEvent drop(QPointF(20, 20), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &drop);
            }
            return move.isAccepted();
        };
        ownAccepted = over(AFrom);
        otherAccepted = over(AFrom == noSync() ? sync() : noSync());
    });
    QWidget* viewport = noSync()->View()->viewport();
    const QPoint at = RowCentre(noSync(), KelmoSandbox::item(noSync(), QStringLiteral("D4")));
    Mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, at + QPoint(0, 3), Qt::LeftButton);
    EXPECT_EQ(sync()->Count(), 0);
    Mouse(viewport, QEvent::MouseMove, at + QPoint(12, 0), Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, at + QPoint(12, 0), Qt::NoButton);
    EXPECT_FALSE(ownAccepted);
    EXPECT_TRUE(otherAccepted);
    EXPECT_EQ(KelmoSandbox::codes(sync()), Codes({ "D4" }));
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), Codes({ "D4" }));
    // A drag that ended is not a click: nothing got selected.
    EXPECT_EQ(TFrameProduto::Current(noSync()->Name()), nullptr);
}

TEST_F(KelmoWindow, DoubleClickTogglesTheProduct)
{
    ASSERT_TRUE(k.open());
    const auto doubleClick = [](TProductListBox* AList, const QString& ACodigo) {
        QWidget* viewport = AList->View()->viewport();
        const QPoint at = RowCentre(AList, KelmoSandbox::item(AList, ACodigo));
        Mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
        Mouse(viewport, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    doubleClick(noSync(), QStringLiteral("B1"));
    EXPECT_EQ(KelmoSandbox::codes(sync()), Codes({ "B1" }));
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), Codes({ "B1" }));
    doubleClick(sync(), QStringLiteral("B1"));
    EXPECT_EQ(sync()->Count(), 0);
    EXPECT_EQ(k.table(QStringLiteral("oskelt_inactivate")), Codes({ "B1" }));
}

// Every product moves and is written, also those the search hides.
TEST_F(KelmoWindow, MoveAllWritesEveryProduct)
{
    ASSERT_TRUE(k.open());
    noSync()->SearchBox()->setText(QStringLiteral("acido"));
    EXPECT_EQ(KelmoSandbox::codes(noSync()), Codes({ "C'3" }));
    k.form().Button(QStringLiteral("Layout11"))->click();
    EXPECT_EQ(noSync()->Count(), 0);
    EXPECT_EQ(sync()->Count(), 4);
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), Codes({ "B1", "C'3", "D4", "a2" }));
    k.form().Layout10Click();
    EXPECT_EQ(sync()->Count(), 0);
    EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), QStringList());
    EXPECT_EQ(k.table(QStringLiteral("oskelt_inactivate")), Codes({ "B1", "C'3", "D4", "a2" }));
    EXPECT_EQ(KelmoSandbox::codes(noSync()), Codes({ "C'3" }));
}

TEST_F(KelmoWindow, SyncWithoutTarvoInTheFolderSaysSo)
{
    ASSERT_TRUE(k.open());
    TLibModalHook::PushButton(QStringLiteral("OK"));
    k.form().Rectangle3Click();
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown()[0].Caption, QStringLiteral("Não foi possível sincronizar"));
    EXPECT_EQ(TLibModalHook::Shown()[0].Text, QStringLiteral("O Tarvo não foi localizado na pasta do Kelmo."));
}

// Tarvo is started by its absolute path with exactly "/sync" and "-oskelt"; the overlay
// stays while it runs and the window's timers go on.
TEST_F(KelmoWindow, SyncStartsTarvoAndWaitsWithTheWindowAlive)
{
    ASSERT_TRUE(k.open());
    const QString args = k.hub().filePath(QStringLiteral("args.txt"));
    const QString go = k.hub().filePath(QStringLiteral("go"));
    {
        QFile tarvo(k.hub().filePath(QStringLiteral("Tarvo")));
        ASSERT_TRUE(tarvo.open(QIODevice::WriteOnly));
        tarvo.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\n"
                                   "i=0; while [ ! -e '%2' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n")
                        .arg(args, go)
                        .toUtf8());
        tarvo.setPermissions(tarvo.permissions() | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(Kelmo::TfrmMain::TarvoPath(), k.hub().filePath(QStringLiteral("Tarvo")));
    int ticks = 0;
    bool coveredWhileRunning = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (QFile::exists(args) && TLibLoading::Showing()
            && TLibLoading::Label()->text() == QStringLiteral("Sincronizando...")) {
            coveredWhileRunning = true;
            QFile(go).open(QIODevice::WriteOnly);
        }
    });
    timer.start(10);
    k.form().Button(QStringLiteral("Rectangle3"))->click();
    EXPECT_TRUE(coveredWhileRunning);
    EXPECT_GE(ticks, 1);
    EXPECT_FALSE(TLibLoading::Showing());
    QFile written(args);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("/sync\n-oskelt\n"));
}

// The ERP cannot be reached: Kelmo's variant of the settings opens on the platform's tab
// without the platform check; cancelled, nothing is loaded and nothing is shown.
TEST_F(KelmoWindow, AFailedConnectionOpensKelmosSettingsForm)
{
    k.form();
    k.hubExec(QStringLiteral("update config set type_database = 1, server = '', database = ?"),
        { k.hub().filePath(QStringLiteral("nao-existe.fdb")) });
    TfrmConfig::Register(TConfigProgram::Kelmo);
    bool platformTab = false;
    bool checkHidden = false;
    TLibModalHook::PushAction([&](QWidget* ABox) {
        auto* config = qobject_cast<TfrmConfig*>(ABox);
        ASSERT_NE(config, nullptr);
        platformTab = config->PageControl->currentWidget() == config->tabOskelt;
        checkHidden = !config->Image6->isVisibleTo(config);
        config->Image3Click();
    });
    ASSERT_TRUE(k.open());
    EXPECT_TRUE(platformTab);
    EXPECT_TRUE(checkHidden);
    EXPECT_TRUE(k.exceptions().isEmpty()) << k.exceptions().join('\n').toStdString();
    EXPECT_EQ(noSync()->Count() + sync()->Count(), 0);
}

TEST_F(KelmoWindow, ScreenshotAndLayout)
{
    k.form();
    k.hubExec(QStringLiteral("insert into oskelt_products (id_produto_erp) values ('B1')"));
    ASSERT_TRUE(k.open());
    k.form().resize(1000, 640);
    ASSERT_TRUE(WaitFor([&] { return k.form().LayoutNoSync()->width() == 1000 / 2 - 39; }))
        << k.form().LayoutNoSync()->width();
    Click(noSync(), KelmoSandbox::item(noSync(), QStringLiteral("D4")));
    const QString folder = QStringLiteral(TARVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(k.form().grab().save(folder + QStringLiteral("/kelmo_main.png")));
    EXPECT_TRUE(k.form().windowTitle().startsWith(QStringLiteral("Oskelt - Manager - ")));
}

// The default engine of the ERPs, embedded: the same load.
TEST(KelmoFirebird, LoadsFromAnEmbeddedFirebirdDatabase)
{
    KelmoSandbox k(ErpEngine::Firebird);
    k.erp().addProduct(Product(QStringLiteral("10"), QStringLiteral("Loratadina 10mg"), QStringLiteral("7895")));
    k.erp().addProduct(Product(QStringLiteral("11"), QStringLiteral("Cetirizina"), QString(), QString()));
    k.erp().addProduct(Product(QStringLiteral("12"), QString(), QStringLiteral("7896")));
    k.form();
    k.hubExec(QStringLiteral("insert into oskelt_products (id_produto_erp) values ('11')"));
    ASSERT_TRUE(k.open());
    EXPECT_TRUE(k.exceptions().isEmpty()) << k.exceptions().join('\n').toStdString();
    // NULL name, barcode and active ingredient read as empty text.
    EXPECT_EQ(KelmoSandbox::codes(k.form().ListBoxNoSync()), Codes({ "10", "12" }));
    EXPECT_EQ(
        KelmoSandbox::item(k.form().ListBoxSync(), QStringLiteral("11"))->Text(), QStringLiteral("Cetirizina|11||"));
}
