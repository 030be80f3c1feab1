#include "core/library/visual/form_processando.h"
#include "core/runtime/exception.h"
#include "hub/forms/config.h"
#include "support/manager/dialog_rescue.h"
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

// The double arrows take a list from its last index down to the first, so the codes are
// written in that order (rows of a SQLite table keep the order of their inserts).
TEST_F(KelmoWindow, MoveAllWritesTheCodesFromTheLastIndexDown)
{
    ASSERT_TRUE(k.open());
    SqliteDatabase hub(k.hub().path());
    const QString inserted = QStringLiteral(" order by rowid");
    // Load order B1, a2, C'3, D4; the list's order Ácido (C'3), Amoxicilina (a2),
    // Dipirona (D4), Paracetamol (B1).
    k.form().Layout11Click();
    EXPECT_EQ(hub.rows(QStringLiteral("select id_produto_erp from oskelt_products") + inserted),
        Codes({ "B1", "D4", "a2", "C'3" }));
    k.form().Layout10Click();
    EXPECT_EQ(hub.rows(QStringLiteral("select id_produto_erp from oskelt_inactivate") + inserted),
        Codes({ "B1", "D4", "a2", "C'3" }));
}

// The hub refuses one code of a move of every product: nothing is written (the rows of
// the codes before it are taken back too), and every product stands again in its list.
TEST(KelmoMoveAll, AFailedWriteLeavesEveryProductInItsListAndNothingWritten)
{
    const struct
    {
        const char* Name;
        const char* RefusingTable;
        void (Kelmo::TfrmMain::*Click)();
        bool FromNoSync;
    } cases[] = {
        { "to Sincronizar", "oskelt_products", &Kelmo::TfrmMain::Layout11Click, true },
        { "to Não sincronizar", "oskelt_inactivate", &Kelmo::TfrmMain::Layout10Click, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        KelmoSandbox k;
        for (const char* code : { "P1", "P2", "P3", "P4" })
            k.erp().addProduct(Product(QString::fromLatin1(code), QStringLiteral("Produto ") + QLatin1String(code)));
        k.form();
        // P1 in one table, the rest in the other: where they already stand.
        if (c.FromNoSync) {
            k.hubExec(QStringLiteral("insert into oskelt_inactivate (id_produto_erp) values ('P1')"));
        } else {
            k.hubExec(QStringLiteral("insert into oskelt_products (id_produto_erp) values ('P1'), ('P2'), ('P3'), "
                                     "('P4')"));
        }
        const QStringList products = k.table(QStringLiteral("oskelt_products"));
        const QStringList inactivate = k.table(QStringLiteral("oskelt_inactivate"));
        // P2 is written third of four (from the last index down): two codes pass before it.
        k.hubExec(QStringLiteral("create trigger refuse before insert on %1 when new.id_produto_erp = 'P2' begin "
                                 "select raise(abort, 'gravação recusada'); end")
                      .arg(QLatin1String(c.RefusingTable)));
        ASSERT_TRUE(k.open());
        TProductListBox* source = c.FromNoSync ? k.form().ListBoxNoSync() : k.form().ListBoxSync();
        TProductListBox* target = c.FromNoSync ? k.form().ListBoxSync() : k.form().ListBoxNoSync();
        try {
            (k.form().*c.Click)();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("gravação recusada"))) << e.message().toStdString();
        }
        EXPECT_EQ(KelmoSandbox::codes(source), Codes({ "P1", "P2", "P3", "P4" }));
        EXPECT_EQ(target->Count(), 0);
        for (TListBoxItem* item : source->Items())
            EXPECT_EQ(item->TagObject()->Group(), source->Name());
        EXPECT_EQ(k.table(QStringLiteral("oskelt_products")), products);
        EXPECT_EQ(k.table(QStringLiteral("oskelt_inactivate")), inactivate);
    }
}

// The search box finds a product by any of its four values, whatever the accents and
// the letter case of the text and of the search.
TEST(KelmoSearch, FindsByNameCodeBarcodeAndActiveIngredient)
{
    KelmoSandbox k;
    k.erp().addProduct(Product(QStringLiteral("X10"), QStringLiteral("Dorflex"), QStringLiteral("7896422500011"),
        QStringLiteral("Dipirona Monoidratada, Orfenadrina")));
    k.erp().addProduct(Product(QStringLiteral("x20"), QStringLiteral("Buscopan"), QStringLiteral("7896422500028"),
        QStringLiteral("Butilbrometo de Escopolamina")));
    k.erp().addProduct(Product(
        QStringLiteral("AÇ3"), QStringLiteral("Neosaldina"), QString(), QStringLiteral("Isometepteno, Cafeína")));
    k.erp().addProduct(Product(QStringLiteral("44"), QStringLiteral("Água Oxigenada"), QStringLiteral("7890000000044"),
        QStringLiteral("Peróxido de Hidrogênio")));
    ASSERT_TRUE(k.open());
    TProductListBox* list = k.form().ListBoxNoSync();
    const struct
    {
        const char* Search;
        QStringList Found;
    } cases[] = {
        { "x10", Codes({ "X10" }) }, // code, other case
        { "X2", Codes({ "x20" }) },
        { "ac3", Codes({ "AÇ3" }) }, // code with an accent
        { "500028", Codes({ "x20" }) }, // part of a barcode
        { "7896422500", Codes({ "x20", "X10" }) },
        { "CAFEINA", Codes({ "AÇ3" }) }, // active ingredient
        { "escopolamina", Codes({ "x20" }) },
        { "orfenadrína", Codes({ "X10" }) }, // the accent in the search only
        { "PERÓXIDO", Codes({ "44" }) },
        { "agua", Codes({ "44" }) }, // name
        { "hidrogenio", Codes({ "44" }) },
        { "amoxicilina", QStringList() },
        { "", Codes({ "44", "x20", "X10", "AÇ3" }) },
    };
    for (const auto& c : cases) {
        list->SearchBox()->setText(QString::fromUtf8(c.Search));
        EXPECT_EQ(KelmoSandbox::codes(list), c.Found) << c.Search;
    }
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
    ASSERT_TRUE(WaitFor([&] { return noSync()->width() == sync()->width(); }))
        << noSync()->width() << " " << sync()->width();
    Click(noSync(), KelmoSandbox::item(noSync(), QStringLiteral("D4")));
    const QString folder = QStringLiteral(TARVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(k.form().grab().save(folder + QStringLiteral("/kelmo_main.png")));
    EXPECT_TRUE(k.form().windowTitle().startsWith(QStringLiteral("Oskelt - Manager - ")));
}

// Both lists have the same width whatever the window's size: at the design size, at
// larger ones and maximised (the default).
TEST_F(KelmoWindow, BothListsHaveTheSameWidth)
{
    ASSERT_TRUE(k.open());
    const auto sameWidth = [&] {
        const int left = noSync()->width();
        const int right = sync()->width();
        return left > 100 && qAbs(left - right) <= 1;
    };
    for (const QSize size : { QSize(640, 480), QSize(1001, 700), QSize(777, 500) }) {
        k.form().showNormal();
        k.form().resize(size);
        EXPECT_TRUE(WaitFor([&] { return k.form().size() == size && sameWidth(); }))
            << size.width() << ": " << noSync()->width() << " and " << sync()->width();
    }
    k.form().showMaximized();
    EXPECT_TRUE(WaitFor(sameWidth)) << noSync()->width() << " and " << sync()->width();
    // The arrows stand between the two lists.
    EXPECT_EQ(k.form().LayoutButtons()->mapTo(&k.form(), QPoint(0, 0)).x(),
        noSync()->mapTo(&k.form(), QPoint(noSync()->width(), 0)).x());
}

// Closing the window while a message waits over it: the message ends with its cancel
// answer and the application's loop ends, as Kelmo's does.
TEST_F(KelmoWindow, ClosingTheWindowDuringAMessageEndsTheProgram)
{
    ASSERT_TRUE(k.open());
    const DialogRescue rescue(10000, [] { QApplication::exit(2); });
    TLibModalHook::PushAction([&](QWidget*) { k.form().close(); });
    // The right arrow with nothing selected: the error message.
    QTimer::singleShot(0, &k.form(), [&] { k.form().Button(QStringLiteral("Layout12"))->click(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(rescue.used());
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown()[0].Caption, QStringLiteral("Nenhum produto selecionado"));
    EXPECT_EQ(TFrameDialogBasic::CurrentDialog(), nullptr);
    EXPECT_FALSE(k.form().isVisible());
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
