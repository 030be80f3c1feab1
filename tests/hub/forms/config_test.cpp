/*
 * Drives the database and platform configuration form against a hub kept in its own sandbox
 * folder. Each test first writes the settings and platform rows the way the program stores them
 * (password and token enciphered), then builds a form, clicks its tiles and images, and checks its
 * widgets, the boxes it shows and the hub rows it leaves behind. Saves are checked against a
 * closed loopback port, real MariaDB and PostgreSQL servers, and a local SQLite file. The platform
 * check runs against a simulator that is started once and kept for every test of its fixture.
 */
#include "hub/forms/config.h"

#include "core/library/database/connection.h"
#include "core/library/visual/form_processando.h"
#include "core/library/visual/modal_hook.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/forms/button_database.h"
#include "hub/model/utils.h"
#include "support/gui/widget_check.h"
#include "support/gui_wait.h"
#include "support/hub/hub_sandbox.h"
#include "support/hub/oskelt_simulator.h"
#include "support/servers.h"
#include "support/sqlite_database.h"
#include "support/user_messages.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

QString text(const TJSON& AJSON, const char* AKey)
{
    // Reads one key of a JSON object as plain text, so read-back values compare as strings
    // whatever their JSON type.
    return LibJson::scalarText(AJSON.at(AKey));
}

// A tile shows its colour picture: some pixel is not grey.
bool InColour(const TFrameButtonDatabase* ATile)
{
    // Grey means red, green and blue are equal: (10,10,10) is grey, (200,10,10) is colour. Fully
    // transparent pixels are skipped, so a picture's empty margins never count. An empty image
    // returns false.
    const QImage image = ATile->ShownImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)))
                return true;
        }
    return false;
}

// The tiles that look selected: bold caption and colour picture.
QStringList Highlighted(const TfrmConfig& AForm)
{
    // A tile counts if either sign of selection is on, so a tile left bold but grey, or in colour
    // but not bold, still shows up. Names come back in the order Tiles() gives them.
    QStringList names;
    for (const TFrameButtonDatabase* tile : AForm.Tiles())
        if (tile->lbDatabase->font().bold() || InColour(tile))
            names << tile->lbDatabase->text();
    return names;
}

// A loopback port nothing listens on.
int ClosedPort()
{
    // Listening on the default port lets the system pick a free one. Once the server closes, a
    // connection to that port is refused at once instead of waiting for a timeout.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const int port = server.serverPort();
    server.close();
    return port;
}

// The hub in a folder of its own, its settings row and platform row written as a
// program would store them.
class ConfigForm : public ::testing::Test
{
protected:
    // The body runs after FHub is built, so the structure calls come after the sandbox is in
    // place. The hook is enabled and emptied so modal boxes are recorded or answered instead of
    // blocking the test.
    explicit ConfigForm(const HubSandboxOptions& AOptions = HubSandboxOptions())
        : FHub(AOptions)
    {
        TModelUtils::CreateStructure(nullptr);
        TModelUtils::JSONConfig();
        TOskelt::CreateStru();
        TLibModalHook::SetEnabled(true);
        TLibModalHook::Clear();
    }
    // Queued hook actions and recorded boxes are dropped here so they cannot reach the next test.
    ~ConfigForm() override { TLibModalHook::Clear(); }

    void storeConfig(const QString& AUser, const QString& APassword, const QString& AServer, const QString& ADatabase,
        int APort, int AType, int AInterval = 15, int ALog = 1)
    {
        // The update has no where clause, so it rewrites every row of the table. The password goes
        // through the same cipher the program uses, and os_authent is always written as 0. The
        // defaults give a 15-minute interval with logging on.
        hub().exec(QStringLiteral("update config set username = ?, password = ?, os_authent = 0, server = ?, "
                                  "database = ?, port = ?, type_database = ?, sync_interval = ?, log = ?"),
            { AUser, TModelUtils::CryptConfig(APassword), AServer, ADatabase, APort, AType, AInterval, ALog });
    }
    void storeOskelt(int AEnabled, int AManager, const QString& AErp, const QString& AEmpresa, const QString& AToken,
        const QVariant& ALastSync = QVariant())
    {
        // The token is enciphered as the program stores it. A default QVariant() leaves the last
        // sync unrecorded, which the second test relies on.
        hub().exec(QStringLiteral("update oskelt set enabled = ?, manager = ?, id_erp = ?, id_empresa = ?, token = ?, "
                                  "ultima_sincronizacao = ?"),
            { AEnabled, AManager, AErp, AEmpresa, TOskelt::CryptToken(AToken), ALastSync });
    }
    // Snapshots every row of a table as text, so a before-and-after comparison shows whether a
    // save touched it.
    QStringList rows(const QString& ATable) const { return hub().rows(QStringLiteral("select * from ") + ATable); }
    SqliteDatabase& hub() const
    {
        // The connection is opened only when first needed. This is why it is mutable: a const
        // helper such as rows() can still open it.
        if (!FSecond)
            FSecond = std::make_unique<SqliteDatabase>(FHub.path());
        return *FSecond;
    }

    // Declared before FSecond, so FSecond is destroyed first and the test's connection is closed
    // before the sandbox is torn down.
    HubSandbox FHub;
    mutable std::unique_ptr<SqliteDatabase> FSecond;
};

} // namespace

TEST_F(ConfigForm, OpensWithTheStoredFirebirdSettingsDecipheredAndMasked)
{
    // Type 1 is the engine the form shows as the Firebird tile. The interval 7 and log 0 are not
    // the defaults, so the form is seen to read them rather than use its own.
    storeConfig(QStringLiteral("SYSDBA"), QStringLiteral("mi'nha senha"), QStringLiteral("127.0.0.1"),
        QStringLiteral("/dados/ERP.FDB"), 3051, 1, 7, 0);
    storeOskelt(1, 0, QStringLiteral("erp-9"), QStringLiteral("emp-1"), QStringLiteral("tok'i-123"),
        QStringLiteral("2025-03-07 10:05:09"));

    TfrmConfig form;
    EXPECT_EQ(form.lbTitle->text(), QStringLiteral("Configurações do Tarvo"));
    EXPECT_FALSE(form.isConfirmed());
    EXPECT_EQ(form.PageControl->currentWidget(), form.tabDatabase);
    EXPECT_EQ(form.SelectedTile(), form.FrameButtonFirebird);
    EXPECT_EQ(Highlighted(form), QStringList { QStringLiteral("Firebird") });
    EXPECT_EQ(form.lbDatabase->text(), QStringLiteral("Banco de dados"));
    EXPECT_EQ(form.edtDatabase->text(), QStringLiteral("/dados/ERP.FDB"));
    EXPECT_EQ(form.sePort->value(), 3051);
    EXPECT_EQ(form.edtUserName->text(), QStringLiteral("SYSDBA"));
    // The password and token come back deciphered, quote included, and both are shown masked.
    EXPECT_EQ(form.edtPassword->text(), QStringLiteral("mi'nha senha"));
    EXPECT_EQ(form.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.seSyncInterval->value(), 7);
    EXPECT_FALSE(form.chkLog->isChecked());

    EXPECT_TRUE(form.chkOskeltEnabled->isChecked());
    EXPECT_FALSE(form.chkOskeltManager->isChecked());
    EXPECT_EQ(form.edtIDERP->text(), QStringLiteral("erp-9"));
    EXPECT_EQ(form.edtIDEmpresa->text(), QStringLiteral("emp-1"));
    EXPECT_EQ(form.edtToken->text(), QStringLiteral("tok'i-123"));
    EXPECT_EQ(form.edtToken->echoMode(), QLineEdit::Password);
    // The stored timestamp is shown day first, with slashes, and cannot be edited.
    EXPECT_EQ(form.edtUltimaSincronizacao->text(), QStringLiteral("07/03/2025 10:05:09"));
    EXPECT_TRUE(form.edtUltimaSincronizacao->isReadOnly());
    // The platform check image shows for the default program; the Kelmo form below hides it.
    EXPECT_FALSE(form.Image6->isHidden());
}

TEST_F(ConfigForm, ALastSyncNeverRecordedAndTheIntervalOutsideItsRange)
{
    // An interval of 0 is below the spin box's range, so the form shows the minimum, 1.
    storeConfig(QStringLiteral("SYSDBA"), QString(), QString(), QString(), 3050, 1, 0);
    storeOskelt(0, 1, QString(), QString(), QString());
    TfrmConfig form;
    // With no last sync stored, the field still shows a fixed timestamp instead of staying empty.
    EXPECT_EQ(form.edtUltimaSincronizacao->text(), QStringLiteral("30/12/1899 00:00:00"));
    EXPECT_TRUE(form.chkOskeltManager->isChecked());
    EXPECT_EQ(form.seSyncInterval->value(), 1);
    EXPECT_EQ(form.seSyncInterval->minimum(), 1);
    EXPECT_EQ(form.seSyncInterval->maximum(), 59);
}

TEST_F(ConfigForm, KelmosFormOpensOnThePlatformTabWithoutThePlatformCheck)
{
    // Only the program argument differs from the default form. It changes the first tab and hides
    // the check image, but not the title or the interval's range.
    TfrmConfig form(TConfigProgram::Kelmo);
    EXPECT_EQ(form.PageControl->currentWidget(), form.tabOskelt);
    EXPECT_TRUE(form.Image6->isHidden());
    EXPECT_EQ(form.lbTitle->text(), QStringLiteral("Configurações do Tarvo"));
    EXPECT_EQ(form.seSyncInterval->maximum(), 59);
}

TEST_F(ConfigForm, EachTileSetsItsEngineDefaultsAndFieldsAndIsTheOnlyOneHighlighted)
{
    // The stored port 3055 and user ADMIN differ from every engine default, so any case that kept
    // them would fail its port or user check.
    storeConfig(
        QStringLiteral("ADMIN"), QStringLiteral("guardada"), QString(), QStringLiteral("/dados/ERP.FDB"), 3055, 1);
    TfrmConfig form;
    // The cases run in order, so each click switches away from the engine of the case before it.
    // Firebird comes last, to show that coming back to the stored engine after leaving it does not
    // restore the stored values.
    const struct
    {
        TFrameButtonDatabase* tile;
        TTypeDatabase engine;
        QString label;
        int port;
        QString user;
        bool schema, osAuthent, search;
    } cases[] = {
        { form.FrameButtonMySQL, tdMySQL, "Server", 3306, "root", true, false, false },
        { form.FrameButtonInterbase, tdInterbase, "Banco de dados", 3050, "SYSDBA", false, false, true },
        { form.FrameButtonMariaDB, tdMariaDB, "Server", 3306, "root", true, false, false },
        { form.FrameButtonSQLServer, tdSQLServer, "Server", 3739, "sa", true, true, false },
        { form.FrameButtonPostgreSQL, tdPostgreSQL, "Server", 5432, "postgres", true, false, false },
        // Back on the stored engine: its defaults, not the stored values.
        { form.FrameButtonFirebird, tdFirebird, "Banco de dados", 3050, "SYSDBA", false, false, true },
    };
    // The stored engine's tile clicked again keeps the stored values.
    form.FrameButtonFirebird->PaintBoxClick();
    // Before any other tile is clicked, the stored tile's click keeps the stored user, database
    // and port.
    EXPECT_EQ(form.edtUserName->text(), QStringLiteral("ADMIN"));
    EXPECT_EQ(form.edtDatabase->text(), QStringLiteral("/dados/ERP.FDB"));
    EXPECT_EQ(form.sePort->value(), 3055);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile->lbDatabase->text().toStdString());
        c.tile->PaintBoxClick();
        EXPECT_EQ(form.DatabaseConnection()->TypeDatabase(), c.engine);
        EXPECT_EQ(Highlighted(form), QStringList { c.tile->lbDatabase->text() });
        EXPECT_EQ(form.lbDatabase->text(), c.label);
        EXPECT_EQ(form.sePort->value(), c.port);
        EXPECT_EQ(form.edtUserName->text(), c.user);
        // Inequality with the stored values shows that switching engines clears the stored
        // password and database instead of carrying them over.
        EXPECT_NE(form.edtPassword->text(), QStringLiteral("guardada"));
        EXPECT_NE(form.edtDatabase->text(), QStringLiteral("/dados/ERP.FDB"));
        EXPECT_FALSE(form.pnLogin->isHidden());
        EXPECT_FALSE(form.pnPort->isHidden());
        // Schema, OS authentication and search visibility follow the case's flags. The computer
        // image is shown exactly when the search image is hidden.
        EXPECT_EQ(!form.pnSchema->isHidden(), c.schema);
        EXPECT_EQ(!form.chkOSAuthent->isHidden(), c.osAuthent);
        EXPECT_EQ(!form.imgSearchDatabase->isHidden(), c.search);
        EXPECT_EQ(!form.imgComputer->isHidden(), !c.search);
    }

    // Windows authentication disables the login fields.
    form.FrameButtonSQLServer->PaintBoxClick();
    // Only the SQL Server tile shows this check. Unchecking re-enables the fields, so the toggle
    // works both ways.
    form.chkOSAuthent->setChecked(true);
    EXPECT_FALSE(form.edtUserName->isEnabled());
    EXPECT_FALSE(form.edtPassword->isEnabled());
    form.chkOSAuthent->setChecked(false);
    EXPECT_TRUE(form.edtPassword->isEnabled());
}

TEST_F(ConfigForm, EveryFormKeepsItsOwnSelectionAndOutlivesAnother)
{
    // The first form is heap-held so it can be destroyed while the second lives on.
    auto first = std::make_unique<TfrmConfig>();
    TfrmConfig second;
    first->FrameButtonPostgreSQL->PaintBoxClick();
    // A click in one form leaves the other on its stored Firebird selection.
    EXPECT_EQ(second.SelectedTile(), second.FrameButtonFirebird);
    EXPECT_EQ(first->SelectedTile(), first->FrameButtonPostgreSQL);
    first.reset();
    // Selecting in the form that remains never reaches a tile of the one destroyed.
    second.FrameButtonMySQL->PaintBoxClick();
    second.FrameButtonFirebird->PaintBoxClick();
    EXPECT_EQ(Highlighted(second), QStringList { QStringLiteral("Firebird") });
}

TEST_F(ConfigForm, SavingWithAFailingConnectionStoresNothingAndKeepsTheFormOpen)
{
    storeConfig(
        QStringLiteral("SYSDBA"), QStringLiteral("antes"), QString(), QStringLiteral("/dados/ERP.FDB"), 3050, 1);
    const QStringList config = rows(QStringLiteral("config"));
    const QStringList oskelt = rows(QStringLiteral("oskelt"));
    RecordedMessages messages;

    TfrmConfig form;
    // Shown, so the isVisible check below can tell a closed form from an open one.
    form.show();
    form.FrameButtonPostgreSQL->PaintBoxClick();
    form.edtDatabase->setText(QStringLiteral("127.0.0.1"));
    // For a server engine the database field holds the host, so this points PostgreSQL at a
    // loopback port with nothing listening.
    form.sePort->setValue(ClosedPort());
    form.edtIDEmpresa->setText(QStringLiteral("nova"));
    // Image2Click is the confirm action. It tests the connection first, and on failure shows one
    // box and writes neither table.
    form.Image2Click();

    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown()[0].Caption, QStringLiteral("Teste de conexão"));
    EXPECT_EQ(messages.Shown()[0].Text,
        QStringLiteral("Não foi possível conectar ao banco de dados.\r\nConfira as configurações antes de confirmar."));
    EXPECT_EQ(messages.Shown()[0].Icon, 16);
    EXPECT_FALSE(form.isConfirmed());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(rows(QStringLiteral("config")), config);
    EXPECT_EQ(rows(QStringLiteral("oskelt")), oskelt);

    // The connection test names the engine's reason.
    form.Image4Click();
    ASSERT_EQ(messages.Shown().size(), 2);
    EXPECT_TRUE(
        messages.Shown()[1].Text.startsWith(QStringLiteral("Não foi possível conectar ao banco de dados.\r\n\r\n")));
    // The prefix with its two line breaks is 48 characters, so more than 50 means at least three
    // characters of reason follow.
    EXPECT_GT(messages.Shown()[1].Text.size(), 50);
    EXPECT_EQ(messages.Shown()[1].Icon, 16);
}

// Saves against a real server: both rows updated, config first, in one go; the
// enciphered values and quotes come back as typed; the last sync stays.
class ConfigFormSave : public ConfigForm, public ::testing::WithParamInterface<TTypeDatabase>
{
};

// Parametrised over MariaDB and PostgreSQL. Each run needs the test server and gets a fresh
// database from TestServers, so earlier runs leave nothing behind. The last sync is stored first
// so the save can be seen to keep it.
TEST_P(ConfigFormSave, StoresEverythingAfterASuccessfulTest)
{
    const bool maria = GetParam() == tdMariaDB;
    const ServerInfo server = maria ? TestServers::mariadb() : TestServers::postgres();
    const QString schema = maria ? TestServers::createMariaDbDatabase() : TestServers::createPostgresDatabase();
    storeOskelt(0, 0, QString(), QString(), QString(), QStringLiteral("2025-01-02 03:04:05"));
    // The order of the updates, as the hub file sees them.
    hub().exec(QStringLiteral("create table updates (tabela text)"));
    // Two triggers log each update's table name in order, so the updates table shows which row was
    // written first.
    hub().exec(QStringLiteral(
        "create trigger config_updated after update on config begin insert into updates values ('config'); end"));
    hub().exec(QStringLiteral(
        "create trigger oskelt_updated after update on oskelt begin insert into updates values ('oskelt'); end"));
    RecordedMessages messages;

    TfrmConfig form;
    (maria ? form.FrameButtonMariaDB : form.FrameButtonPostgreSQL)->PaintBoxClick();
    form.edtDatabase->setText(server.host);
    form.sePort->setValue(server.port);
    form.edtSchema->setText(schema);
    form.edtUserName->setText(server.user);
    form.edtPassword->setText(server.password);
    form.seSyncInterval->setValue(59);
    form.chkLog->setChecked(false);
    form.chkOskeltEnabled->setChecked(true);
    form.chkOskeltManager->setChecked(true);
    // Quotes, a space, and a backslash followed by n or u0041 (literal characters, not escapes)
    // test that the values go through the cipher and SQL binding unchanged.
    form.edtIDERP->setText(QStringLiteral("erp'9"));
    form.edtIDEmpresa->setText(QStringLiteral("emp \\n 'x'"));
    form.edtToken->setText(QStringLiteral("Tok'en-ii\\u0041"));

    // The connection is tested first; the box count is then checked to stay at 1 after confirming,
    // so a save after a good test adds no box.
    form.Image4Click();
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown()[0].Text, QStringLiteral("Banco conectado com sucesso!"));
    EXPECT_EQ(messages.Shown()[0].Icon, 64);

    form.Image2Click();
    EXPECT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(form.isConfirmed());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    EXPECT_EQ(hub().rows(QStringLiteral("select tabela from updates")),
        (QStringList { QStringLiteral("config"), QStringLiteral("oskelt") }));
    // The host typed in the database field is stored in the server column, and the schema in the
    // database column. For MariaDB with user root on port 3306 the expected row is
    // root|0|host|schema|3306|type|59|0, where type is the enum's number. The port and type need a
    // second and third arg call because they are ints.
    EXPECT_EQ(hub().rows(QStringLiteral("select username, os_authent, server, database, port, type_database, "
                                        "sync_interval, log from config")),
        QStringList { QStringLiteral("%1|0|%2|%3|%4|%5|59|0")
                          .arg(server.user, server.host, schema)
                          .arg(server.port)
                          .arg(int(GetParam())) });
    // Both JSON readers decipher, so the password and token are compared as typed.
    const TJSON config = TModelUtils::JSONConfig();
    EXPECT_EQ(text(config, "password"), server.password);
    const TJSON oskelt = TOskelt::JSONConfig();
    EXPECT_EQ(text(oskelt, "enabled"), QStringLiteral("1"));
    EXPECT_EQ(text(oskelt, "manager"), QStringLiteral("1"));
    EXPECT_EQ(text(oskelt, "id_erp"), QStringLiteral("erp'9"));
    EXPECT_EQ(text(oskelt, "id_empresa"), QStringLiteral("emp \\n 'x'"));
    EXPECT_EQ(text(oskelt, "token"), QStringLiteral("Tok'en-ii\\u0041"));
    EXPECT_EQ(text(oskelt, "ultima_sincronizacao"), QStringLiteral("2025-01-02 03:04:05"));
}

// The name generator gives readable test names instead of parameter indexes.
INSTANTIATE_TEST_SUITE_P(Engines, ConfigFormSave, ::testing::Values(tdMariaDB, tdPostgreSQL),
    [](const auto& AInfo) { return AInfo.param == tdMariaDB ? std::string("MariaDB") : std::string("PostgreSQL"); });

TEST_F(ConfigForm, AStoredSQLiteEngineOpensAndSavesAsItself)
{
    const QString erp = FHub.filePath(QStringLiteral("erp.db"));
    {
        // The scope closes this handle before the form opens the file.
        SqliteDatabase file(erp);
        file.exec(QStringLiteral("create table kvt_produtos (codigo text)"));
    }
    // Type 2 is an engine with no tile; login and port are empty or zero, as the panels for them
    // stay hidden.
    storeConfig(QString(), QString(), QString(), erp, 0, 2);
    RecordedMessages messages;

    TfrmConfig form;
    // No tile matches the stored engine, so none is selected or highlighted.
    EXPECT_EQ(form.SelectedTile(), nullptr);
    EXPECT_TRUE(Highlighted(form).isEmpty());
    EXPECT_EQ(form.lbDatabase->text(), QStringLiteral("Banco de dados"));
    EXPECT_EQ(form.edtDatabase->text(), erp);
    EXPECT_TRUE(form.pnLogin->isHidden());
    EXPECT_TRUE(form.pnPort->isHidden());
    EXPECT_FALSE(form.imgSearchDatabase->isHidden());

    // A password with an "i" enciphers to a NUL under the configuration key.
    form.edtPassword->setText(QStringLiteral("a'i"));
    // The save shows no box at all and stores the engine and path as they were.
    form.Image2Click();
    EXPECT_TRUE(messages.Shown().isEmpty());
    EXPECT_TRUE(form.isConfirmed());
    EXPECT_EQ(hub().rows(QStringLiteral("select type_database, database from config")),
        QStringList { QStringLiteral("2|") + erp });
    // The password survives the cipher round trip even where the existing comment says a NUL
    // appears.
    EXPECT_EQ(text(TModelUtils::JSONConfig(), "password"), QStringLiteral("a'i"));
}

TEST_F(ConfigForm, OpenConfigShowsTheRegisteredFormModally)
{
    // Register lets OpenConfig find and build the form. Each pushed action runs on the next modal
    // box the hook sees.
    TfrmConfig::Register();
    // Cancelled: nothing stored; the failure label shows when asked for.
    bool failedShown = false;
    TLibModalHook::PushAction([&](QWidget* ABox) {
        auto* form = qobject_cast<TfrmConfig*>(ABox);
        // An ASSERT inside the lambda leaves only the lambda, not the test; failedShown then stays
        // false and the EXPECT below fails.
        ASSERT_NE(form, nullptr);
        failedShown = form->lbFailed->isVisible();
        // Image3Click cancels, so OpenConfig returns false and nothing is saved.
        form->Image3Click();
    });
    // The argument true asks the form to show its failure label, which the action captures while
    // the box is open.
    EXPECT_FALSE(TModelUtils::OpenConfig(true));
    EXPECT_TRUE(failedShown);

    // Saved: the form confirms.
    const QString erp = FHub.filePath(QStringLiteral("erp.db"));
    {
        // Creating the SQLite file and closing it at once gives the save an existing file to use.
        SqliteDatabase file(erp);
    }
    storeConfig(QString(), QString(), QString(), erp, 0, 2);
    TLibModalHook::PushAction([&](QWidget* ABox) {
        auto* form = qobject_cast<TfrmConfig*>(ABox);
        ASSERT_NE(form, nullptr);
        failedShown = form->lbFailed->isVisible();
        form->seSyncInterval->setValue(33);
        form->Image2Click();
    });
    // With false the failure label stays hidden. The action changes the interval and confirms, so
    // the new value is read back from the hub.
    EXPECT_TRUE(TModelUtils::OpenConfig(false));
    EXPECT_FALSE(failedShown);
    EXPECT_EQ(text(TModelUtils::JSONConfig(), "sync_interval"), QStringLiteral("33"));

    // Esc closes it without a save.
    TLibModalHook::PushKey(Qt::Key_Escape);
    EXPECT_FALSE(TModelUtils::OpenConfig(false));
    EXPECT_EQ(TLibModalHook::Shown().size(), 3);
    EXPECT_EQ(TLibModalHook::Shown()[0].Caption, QStringLiteral("Configurações do Tarvo"));
}

TEST_F(ConfigForm, ThePictureOfEachTabShowsItsControlsWhole)
{
    // The interval is left at its default, which is why 15 appears among the expected texts.
    storeConfig(
        QStringLiteral("SYSDBA"), QStringLiteral("senha"), QString(), QStringLiteral("/dados/ERP.FDB"), 3050, 1);
    TfrmConfig form;
    // The failure label is forced on so its text and layout are part of each picture.
    form.lbFailed->show();
    form.show();
    // WaitFor lets the show take effect before texts and geometry are read.
    ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
    const QString folder = QStringLiteral(TARVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const struct
    {
        QWidget* tab;
        const char* picture;
        std::vector<const char*> texts;
        std::vector<QWidget*> controls;
    } tabs[] = {
        { form.tabDatabase, "config_banco.png",
            { "Configurações do Tarvo", "Não foi possível conectar ao banco", "Banco de dados", "Oskelt", "Firebird",
                "Interbase", "MySQL", "MariaDB", "SQL Server", "PostgreSQL", "Porta", "User Name", "Password",
                "/dados/ERP.FDB", "3050", "SYSDBA", "Intervalo entre sincronizações (minutos)", "15",
                "Gerar log de sincronização" },
            { form.Image1, form.Image2, form.Image3, form.Image4, form.imgSearchDatabase, form.edtPassword } },
        { form.tabOskelt, "config_oskelt.png",
            { "Configurações do Tarvo", "Sincronizar", "Selecionar produtos", "ID ERP", "ID Empresa", "Token",
                "Última sincronização" },
            { form.Image1, form.Image2, form.Image3, form.Image6, form.imgOskelt } },
    };
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.picture);
        // Switching tabs before reading texts means only the current tab's visible widgets are
        // checked.
        form.PageControl->setCurrentWidget(t.tab);
        const QStringList texts = WidgetCheck::VisibleTexts(&form);
        for (const char* expected : t.texts)
            EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
                << expected << " in " << texts.join(" | ").toStdString();
        for (QWidget* control : t.controls)
            EXPECT_TRUE(control->isVisibleTo(&form)) << control->objectName().toStdString();
        // The password shows its echo only; no engine the form cannot connect to has a tile.
        EXPECT_FALSE(texts.contains(QStringLiteral("senha")));
        EXPECT_FALSE(texts.contains(QStringLiteral("SQLite")));
        // An empty list means no control is cut off by the form's size. The picture is saved only
        // after the checks for the same tab.
        EXPECT_EQ(WidgetCheck::CutControls(&form), QStringList());
        form.grab().save(folder + QLatin1Char('/') + QLatin1String(t.picture));
    }
}

// The platform check against the simulator: the company, the token and the ERP.
class ConfigFormCheck : public ConfigForm
{
protected:
    // options() is static so it can run in the base-class initialiser, before this object exists.
    ConfigFormCheck()
        : ConfigForm(options())
    {
    }
    static HubSandboxOptions options()
    {
        // Port 0 means the shared simulator has not started yet, so only the first fixture starts
        // it.
        if (simulator().port() == 0)
            simulator().start();
        HubSandboxOptions options;
        options.BaseUrl = simulator().baseUrl();
        options.CompanyId = QString::fromStdString(simulator().config().companyId);
        options.Token = QString::fromStdString(simulator().config().token);
        // The sandbox is given the simulator's company and token and ERP erp-7, matching the first
        // case below.
        options.ErpId = QStringLiteral("erp-7");
        return options;
    }
    static OskeltSimulator& simulator()
    {
        // A function-local static: one simulator for every test of this fixture, built on first
        // use.
        static OskeltSimulator instance;
        return instance;
    }

    // The box's text, or the message the check raised.
    QString check(const QString& AEmpresa, const QString& AToken, const QString& AErp)
    {
        // Each call gets its own recorder and a fresh form, so boxes from one case never count in
        // another.
        RecordedMessages messages;
        TfrmConfig form;
        form.edtIDEmpresa->setText(AEmpresa);
        form.edtToken->setText(AToken);
        form.edtIDERP->setText(AErp);
        try {
            form.Image6Click();
        } catch (const Exception& e) {
            // Raised errors come back as text, so the case table can compare both outcomes as
            // strings.
            return QStringLiteral("raised: ") + e.message();
        }
        if (messages.Shown().size() != 1)
            return QStringLiteral("%1 boxes").arg(messages.Shown().size());
        EXPECT_EQ(messages.Shown()[0].Caption, QStringLiteral("Dados configurados"));
        EXPECT_EQ(messages.Shown()[0].Icon, 0);
        return messages.Shown()[0].Text;
    }
};

TEST_F(ConfigFormCheck, AnswersForEachCompanyTokenAndERP)
{
    // Registers erp-7 with the simulator so the ERP line can be found; erp-0 below is never added.
    simulator().addErp("erp-7");
    const QString company = QString::fromStdString(simulator().config().companyId);
    const QString token = QString::fromStdString(simulator().config().token);
    const struct
    {
        // Each case gives the three fields and the exact text expected, or "raised: " with the
        // error.
        QString empresa, token, erp, expected;
    } cases[] = {
        { company, token, QStringLiteral("erp-7"),
            "Empresa: Farmácia Central\r\nToken..: Correto\r\nERP....: ERP Tarvo" },
        { company, QStringLiteral("bEaReR ") + token, QString(),
            "Empresa: Farmácia Central\r\nToken..: Correto\r\nERP....: Não informado" },
        { company, token + QStringLiteral("x"), QString(),
            "Empresa: Farmácia Central\r\nToken..: Inválido\r\nERP....: Não informado" },
        { company, QStringLiteral("  "), QString(),
            "Empresa: Farmácia Central\r\nToken..: Não informado\r\nERP....: Não informado" },
        { QString(), token, QStringLiteral("erp-7"), "Empresa: Não informada\r\nERP....: ERP Tarvo" },
        { QStringLiteral("outra"), token, QString(),
            "raised: Empresa não cadastrada, confira o ID de empresa informado." },
        { QString(), QString(), QStringLiteral("erp-0"), "raised: ERP não cadastrado, confira o ID de ERP informado." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Per the cases, a bearer prefix in any letter case is accepted and a blank token counts
        // as not given. With no company there is no token line, and unknown company or ERP IDs
        // raise.
        EXPECT_EQ(check(c.empresa, c.token, c.erp), c.expected);
    }

    // Any other refusal shows the answer's status and text.
    simulator().failNext(500);
    const QString failed = check(company, token, QString());
    EXPECT_TRUE(failed.startsWith(QStringLiteral("raised: "))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("500"))) << failed.toStdString();
}
