/*
 * Builds and runs the frameless configuration dialog with two tabs. One tab picks a database
 * engine through a group of tiles and edits its connection fields; the other edits the sync
 * identifiers and token. FormCreate loads the stored settings into the widgets. A tile click
 * configures the TLibDatabaseConnection for that engine and refills the fields through
 * UpdateDatabaseFields, and ReadDatabaseFields copies the fields back before a test or a save.
 * Saving tests the connection first, then writes both settings tables in one transaction, marks
 * the dialog confirmed and accepts it; Execute returns that flag to the caller installed by
 * Register.
 */
#include "hub/forms/config.h"

#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/library/horse/utils_methods.h"
#include "core/library/json/json.h"
#include "core/library/network/network.h"
#include "core/library/visual/file_dialog.h"
#include "core/library/visual/form_processando.h"
#include "core/library/visual/modal_hook.h"
#include "core/runtime/exception.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/runtime/user_message.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/forms/button_database.h"
#include "hub/forms/form_parts.h"
#include "hub/forms/pictures.h"
#include "hub/model/utils.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/response.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kTitleColor = QStringLiteral("#31648C");
const QString kTestCaption = QStringLiteral("Teste de conexão");
// The dialog size is fixed. The sync interval spin box is limited to 1 through 59 minutes, so a
// stored value outside that range is clamped when loaded: 0 becomes 1 and 90 becomes 59.
constexpr int kWidth = 640;
constexpr int kHeight = 483;
constexpr int kMinInterval = 1;
constexpr int kMaxInterval = 59;

// Makes a clickable picture with a pointing cursor and a tooltip, fixed to the picture's size so
// the layouts cannot stretch it.
TLibClickPanel* NewPicture(
    QWidget* AParent, const char* AName, const QString& APicture, const QSize& ASize, const QString& AHint)
{
    auto* picture = new TLibClickPanel(AParent);
    picture->setObjectName(QLatin1String(AName));
    picture->setPixmap(TPictures::Pixmap(APicture, ASize));
    picture->setFixedSize(ASize);
    picture->setCursor(Qt::PointingHandCursor);
    picture->setToolTip(AHint);
    return picture;
}

// A connection's file filter ("Firebird (*.fdb)|*.fdb") as the file dialog takes it.
QString DialogFilter(const QString& AFilter)
{
    // Splits on the bar into name and pattern pairs. "Name (*.a)|*.a;*.b" gives the name "Name"
    // (the trimmed text before its parenthesis) and the patterns "*.a *.b", producing "Name (*.a
    // *.b)". Several pairs are joined with double semicolons, and a trailing part without a
    // pattern is dropped.
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const qsizetype open = name.indexOf(QLatin1Char('('));
        if (open > 0)
            name = name.left(open).trimmed();
        filters << name + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// A missing key reads as an empty string here and as 0 in Integer, so absent settings load as
// blank fields, unchecked boxes and the lowest spin box value.
QString Text(const TJSON& AJSON, const char* AKey)
{
    return TLibJSON::ValueOrDefault<QString>(AJSON, QString::fromLatin1(AKey), QString());
}

int Integer(const TJSON& AJSON, const char* AKey)
{
    return TLibJSON::ValueOrDefault<int>(AJSON, QString::fromLatin1(AKey), 0);
}

} // namespace

TfrmConfig::TfrmConfig(TConfigProgram AProgram, QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::FramelessWindowHint)
    , FProgram(AProgram)
    , FDatabaseConnection(std::make_unique<TLibDatabaseConnection>())
    , FTiles(new TFrameButtonDatabaseGroup(this))
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Configurações"));
    setFixedSize(kWidth, kHeight);
    setFont(TLibForms::DesignFont(QStringLiteral("Segoe UI"), 12, false, QFont::SansSerif));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The window has no frame, so this panel serves as the title bar; the dialog filters its mouse
    // presses and passes left-button presses to TLibForms::Arrastar.
    Panel3 = TFormParts::Panel(this, "Panel3", 41, kTitleColor);
    Panel3->installEventFilter(this);
    auto* title = new QHBoxLayout(Panel3);
    title->setContentsMargins(12, 0, 8, 0);
    lbTitle = TFormParts::Label(QStringLiteral("Configurações do "), Panel3);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setFont(TLibForms::DesignFont(QStringLiteral("Arial"), 20, true, QFont::SansSerif));
    lbTitle->setStyleSheet(QStringLiteral("color: white;"));
    lbFailed = TFormParts::Label(QStringLiteral("Não foi possível conectar ao banco"), Panel3);
    lbFailed->setObjectName(QStringLiteral("lbFailed"));
    QFont bold = font();
    bold.setBold(true);
    lbFailed->setFont(bold);
    lbFailed->setStyleSheet(QStringLiteral("color: #FF8080;"));
    // Stays hidden until Execute shows it for a caller that reports a failed connection.
    lbFailed->hide();
    Image1 = NewPicture(Panel3, "Image1", QStringLiteral("forms/close"), QSize(24, 24), QStringLiteral("Fechar"));
    title->addWidget(lbTitle);
    title->addStretch();
    title->addWidget(lbFailed);
    title->addSpacing(12);
    title->addWidget(Image1);
    layout->addWidget(Panel3);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    BuildDatabaseTab();
    // Both tabs must be built before the connects below, because they create Image4, Image6, the
    // tiles and the other widgets those connects use.
    BuildOskeltTab();

    Panel2 = TFormParts::Panel(this, "Panel2", 52, kTitleColor);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(12, 6, 12, 6);
    bottom->addStretch();
    Image2 = NewPicture(Panel2, "Image2", QStringLiteral("forms/save"), QSize(40, 40), QStringLiteral("Salvar"));
    Image3 = NewPicture(Panel2, "Image3", QStringLiteral("forms/cancel"), QSize(40, 40), QStringLiteral("Cancelar"));
    bottom->addWidget(Image2);
    bottom->addSpacing(12);
    bottom->addWidget(Image3);
    layout->addWidget(Panel2);

    connect(Image1, &TLibClickPanel::clicked, this, [this] { TFormParts::Run([this] { Image1Click(); }); });
    connect(Image3, &TLibClickPanel::clicked, this, [this] { TFormParts::Run([this] { Image3Click(); }); });
    connect(Image2, &TLibClickPanel::clicked, this, [this] { TFormParts::Run([this] { Image2Click(); }); });
    connect(Image4, &TLibClickPanel::clicked, this, [this] { TFormParts::Run([this] { Image4Click(); }); });
    connect(Image6, &TLibClickPanel::clicked, this, [this] { TFormParts::Run([this] { Image6Click(); }); });
    connect(imgComputer, &TLibClickPanel::clicked, this, [this] { TFormParts::Run([this] { imgComputerClick(); }); });
    connect(imgSearchDatabase, &TLibClickPanel::clicked, this,
        [this] { TFormParts::Run([this] { imgSearchDatabaseClick(); }); });
    connect(chkOSAuthent, &QCheckBox::toggled, this, [this] { chkOSAuthentClick(); });
    // Each tile's clicked signal is paired with its own handler through a member-function pointer,
    // so one loop makes all six connections.
    const QList<std::pair<TFrameButtonDatabase*, void (TfrmConfig::*)()>> tiles {
        { FrameButtonFirebird, &TfrmConfig::FrameButtonFirebirdPaintBoxClick },
        { FrameButtonInterbase, &TfrmConfig::FrameButtonInterbasePaintBoxClick },
        { FrameButtonMySQL, &TfrmConfig::FrameButtonMySQLPaintBoxClick },
        { FrameButtonMariaDB, &TfrmConfig::FrameButtonMariaDBPaintBoxClick },
        { FrameButtonSQLServer, &TfrmConfig::FrameButtonSQLServerPaintBoxClick },
        { FrameButtonPostgreSQL, &TfrmConfig::FrameButtonPostgreSQLPaintBoxClick },
    };
    for (const auto& [tile, handler] : tiles)
        connect(tile, &TFrameButtonDatabase::clicked, this,
            [this, handler] { TFormParts::Run([this, handler] { (this->*handler)(); }); });

    // Runs last, after every widget exists and is connected, because it selects a tile and fills
    // the fields from the stored settings.
    FormCreate();
}

TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::BuildDatabaseTab()
{
    tabDatabase = new QWidget(PageControl);
    tabDatabase->setObjectName(QStringLiteral("tabDatabase"));
    PageControl->addTab(tabDatabase, QStringLiteral("Banco de dados"));
    auto* page = new QVBoxLayout(tabDatabase);
    page->setContentsMargins(12, 8, 12, 8);
    page->setSpacing(6);

    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(4);
    // Each tile's tag is the integer of its engine type. FormCreate matches it against the stored
    // engine, and TileClick passes it to the connection's Configure.
    const auto tile
        = [this, tiles](const char* AName, const QString& ACaption, const QString& APicture, TTypeDatabase AType) {
              auto* frame = new TFrameButtonDatabase(
                  FTiles, ACaption, TPictures::Image(APicture, QSize(64, 64)), int(AType), tabDatabase);
              frame->setObjectName(QLatin1String(AName));
              tiles->addWidget(frame);
              return frame;
          };
    FrameButtonFirebird
        = tile("FrameButtonFirebird", QStringLiteral("Firebird"), QStringLiteral("forms/engine_firebird"), tdFirebird);
    FrameButtonInterbase = tile(
        "FrameButtonInterbase", QStringLiteral("Interbase"), QStringLiteral("forms/engine_interbase"), tdInterbase);
    FrameButtonMySQL = tile("FrameButtonMySQL", QStringLiteral("MySQL"), QStringLiteral("forms/engine_mysql"), tdMySQL);
    FrameButtonMariaDB
        = tile("FrameButtonMariaDB", QStringLiteral("MariaDB"), QStringLiteral("forms/engine_mariadb"), tdMariaDB);
    FrameButtonSQLServer = tile(
        "FrameButtonSQLServer", QStringLiteral("SQL Server"), QStringLiteral("forms/engine_sqlserver"), tdSQLServer);
    FrameButtonPostgreSQL = tile(
        "FrameButtonPostgreSQL", QStringLiteral("PostgreSQL"), QStringLiteral("forms/engine_postgresql"), tdPostgreSQL);
    tiles->addStretch();
    page->addLayout(tiles);

    auto* database = new QHBoxLayout();
    lbDatabase = TFormParts::Label(QStringLiteral("Banco de dados"), tabDatabase);
    lbDatabase->setObjectName(QStringLiteral("lbDatabase"));
    lbDatabase->setFixedWidth(110);
    edtDatabase = new QLineEdit(tabDatabase);
    edtDatabase->setObjectName(QStringLiteral("edtDatabase"));
    imgSearchDatabase = NewPicture(tabDatabase, "imgSearchDatabase", QStringLiteral("forms/search"), QSize(24, 24),
        QStringLiteral("Procurar o arquivo do banco de dados"));
    imgComputer = NewPicture(tabDatabase, "imgComputer", QStringLiteral("forms/computer"), QSize(24, 24),
        QStringLiteral("Usar o nome deste computador"));
    database->addWidget(lbDatabase);
    database->addWidget(edtDatabase, 1);
    database->addWidget(imgSearchDatabase);
    database->addWidget(imgComputer);
    page->addLayout(database);

    auto* portSchema = new QHBoxLayout();
    // Port, schema and login each sit in their own panel, so UpdateDatabaseFields can hide a whole
    // group for an engine that lacks it.
    pnPort = new QWidget(tabDatabase);
    pnPort->setObjectName(QStringLiteral("pnPort"));
    auto* port = new QHBoxLayout(pnPort);
    port->setContentsMargins(0, 0, 0, 0);
    auto* lbPort = TFormParts::Label(QStringLiteral("Porta"), pnPort);
    lbPort->setFixedWidth(110);
    sePort = new QSpinBox(pnPort);
    sePort->setObjectName(QStringLiteral("sePort"));
    // Covers the whole TCP port range; UpdateDatabaseFields shows 0 when the stored port is not a
    // number.
    sePort->setRange(0, 65535);
    sePort->setFixedWidth(90);
    port->addWidget(lbPort);
    port->addWidget(sePort);
    port->addStretch();
    pnSchema = new QWidget(tabDatabase);
    pnSchema->setObjectName(QStringLiteral("pnSchema"));
    auto* schema = new QHBoxLayout(pnSchema);
    schema->setContentsMargins(0, 0, 0, 0);
    schema->addWidget(TFormParts::Label(QStringLiteral("Schema"), pnSchema));
    edtSchema = new QLineEdit(pnSchema);
    edtSchema->setObjectName(QStringLiteral("edtSchema"));
    schema->addWidget(edtSchema, 1);
    portSchema->addWidget(pnPort);
    portSchema->addSpacing(16);
    portSchema->addWidget(pnSchema, 1);
    portSchema->addStretch();
    page->addLayout(portSchema);

    pnLogin = new QWidget(tabDatabase);
    pnLogin->setObjectName(QStringLiteral("pnLogin"));
    auto* login = new QGridLayout(pnLogin);
    login->setContentsMargins(0, 0, 0, 0);
    lbUserName = TFormParts::Label(QStringLiteral("User Name"), pnLogin);
    lbUserName->setFixedWidth(110);
    edtUserName = new QLineEdit(pnLogin);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    lbPassword = TFormParts::Label(QStringLiteral("Password"), pnLogin);
    edtPassword = new QLineEdit(pnLogin);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    chkOSAuthent = new QCheckBox(QStringLiteral("Autenticação do Windows"), pnLogin);
    chkOSAuthent->setObjectName(QStringLiteral("chkOSAuthent"));
    login->addWidget(lbUserName, 0, 0);
    login->addWidget(edtUserName, 0, 1);
    login->addWidget(lbPassword, 1, 0);
    login->addWidget(edtPassword, 1, 1);
    login->addWidget(chkOSAuthent, 2, 1);
    page->addWidget(pnLogin);

    auto* sync = new QHBoxLayout();
    sync->addWidget(TFormParts::Label(QStringLiteral("Intervalo entre sincronizações (minutos)"), tabDatabase));
    seSyncInterval = new QSpinBox(tabDatabase);
    seSyncInterval->setObjectName(QStringLiteral("seSyncInterval"));
    seSyncInterval->setRange(kMinInterval, kMaxInterval);
    seSyncInterval->setFixedWidth(70);
    sync->addWidget(seSyncInterval);
    sync->addSpacing(16);
    chkLog = new QCheckBox(QStringLiteral("Gerar log de sincronização"), tabDatabase);
    chkLog->setObjectName(QStringLiteral("chkLog"));
    sync->addWidget(chkLog);
    sync->addStretch();
    Image4 = NewPicture(tabDatabase, "Image4", QStringLiteral("forms/test_connection"), QSize(40, 40), kTestCaption);
    sync->addWidget(Image4);
    page->addStretch();
    page->addLayout(sync);
}

void TfrmConfig::BuildOskeltTab()
{
    tabOskelt = new QWidget(PageControl);
    tabOskelt->setObjectName(QStringLiteral("tabOskelt"));
    PageControl->addTab(tabOskelt, QStringLiteral("Oskelt"));
    auto* page = new QVBoxLayout(tabOskelt);
    page->setContentsMargins(12, 8, 12, 8);
    page->setSpacing(6);

    imgOskelt = new QLabel(tabOskelt);
    imgOskelt->setObjectName(QStringLiteral("imgOskelt"));
    imgOskelt->setPixmap(TPictures::Pixmap(QStringLiteral("forms/banner_oskelt"), QSize(600, 90)));
    page->addWidget(imgOskelt);

    auto* flags = new QHBoxLayout();
    chkOskeltEnabled = new QCheckBox(QStringLiteral("Sincronizar"), tabOskelt);
    chkOskeltEnabled->setObjectName(QStringLiteral("chkOskeltEnabled"));
    chkOskeltManager = new QCheckBox(QStringLiteral("Selecionar produtos"), tabOskelt);
    chkOskeltManager->setObjectName(QStringLiteral("chkOskeltManager"));
    flags->addWidget(chkOskeltEnabled);
    flags->addSpacing(24);
    flags->addWidget(chkOskeltManager);
    flags->addStretch();
    page->addLayout(flags);

    auto* fields = new QGridLayout();
    const auto edit = [this, fields](const char* AName, const QString& ACaption, int ARow) {
        auto* label = TFormParts::Label(ACaption, tabOskelt);
        label->setFixedWidth(140);
        auto* line = new QLineEdit(tabOskelt);
        line->setObjectName(QLatin1String(AName));
        fields->addWidget(label, ARow, 0);
        fields->addWidget(line, ARow, 1);
        return line;
    };
    edtIDERP = edit("edtIDERP", QStringLiteral("ID ERP"), 0);
    edtIDEmpresa = edit("edtIDEmpresa", QStringLiteral("ID Empresa"), 1);
    edtToken = edit("edtToken", QStringLiteral("Token"), 2);
    edtToken->setEchoMode(QLineEdit::Password);
    edtUltimaSincronizacao = edit("edtUltimaSincronizacao", QStringLiteral("Última sincronização"), 3);
    edtUltimaSincronizacao->setReadOnly(true);
    edtUltimaSincronizacao->setText(QStringLiteral("00/00/0000 00:00:00"));
    edtUltimaSincronizacao->setFixedWidth(160);
    page->addLayout(fields);
    page->addStretch();

    auto* check = new QHBoxLayout();
    check->addStretch();
    Image6 = NewPicture(tabOskelt, "Image6", QStringLiteral("forms/check_platform"), QSize(40, 40),
        QStringLiteral("Conferir os dados na Oskelt"));
    check->addWidget(Image6);
    page->addLayout(check);
    // Kelmo has no platform check.
    Image6->setVisible(FProgram == TConfigProgram::Tarvo);
}

void TfrmConfig::FormCreate()
{
    TLibForms::Configurar(this);
    lbTitle->setText(lbTitle->text() + QStringLiteral("Tarvo"));
    FConfirmed = false;

    // The connection is configured from the stored hub settings before any tile is matched, so
    // TypeDatabase below reflects the stored engine.
    const TJSON config = TModelUtils::JSONConfig();
    TModelUtils::ConfigureDatabaseConnection(FDatabaseConnection.get(), config);
    seSyncInterval->setValue(Integer(config, "sync_interval"));
    chkLog->setChecked(Integer(config, "log") != 0);

    // Each tile is updated before it can be selected, so it keeps its colour and grey pictures and
    // shows grey. The tile whose tag equals the stored engine is then selected through TileClick,
    // which also fills the fields.
    for (TFrameButtonDatabase* tile : Tiles()) {
        tile->Update();
        if (tile->Tag() == int(FDatabaseConnection->TypeDatabase()))
            TileClick(tile);
    }
    // An engine without a tile shows its own fields all the same.
    if (!SelectedTile())
        UpdateDatabaseFields();

    const TJSON oskelt = TOskelt::JSONConfig();
    chkOskeltEnabled->setChecked(Integer(oskelt, "enabled") != 0);
    chkOskeltManager->setChecked(Integer(oskelt, "manager") != 0);
    edtIDERP->setText(Text(oskelt, "id_erp"));
    edtIDEmpresa->setText(Text(oskelt, "id_empresa"));
    edtToken->setText(Text(oskelt, "token"));
    // A missing or unreadable last-sync value falls back to TDateTime(0).
    const TDateTime last = THorseUtilsDateTime::StrtoDateTime(Text(oskelt, "ultima_sincronizacao"), TDateTime(0));
    edtUltimaSincronizacao->setText(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:MM:ss"), last));

    // The Kelmo program opens on the sync tab; any other program opens on the database tab.
    PageControl->setCurrentWidget(FProgram == TConfigProgram::Kelmo ? tabOskelt : tabDatabase);
}

QList<TFrameButtonDatabase*> TfrmConfig::Tiles() const
{
    return { FrameButtonFirebird, FrameButtonInterbase, FrameButtonMySQL, FrameButtonMariaDB, FrameButtonSQLServer,
        FrameButtonPostgreSQL };
}

TFrameButtonDatabase* TfrmConfig::SelectedTile() const
{
    return FTiles->Selected();
}

// Shows the dialog modally. The result is true only when the user saved a tested connection; any
// other way of closing leaves FConfirmed at the false set in FormCreate.
bool TfrmConfig::Execute(bool AFailed, TConfigProgram AProgram)
{
    TfrmConfig form(AProgram);
    form.lbFailed->setVisible(AFailed);
    form.exec();
    return form.isConfirmed();
}

void TfrmConfig::Register(TConfigProgram AProgram)
{
    // Installs Execute as the configuration opener in TModelUtils, with the program fixed at
    // registration; the callback's argument decides whether the failure notice is shown.
    TModelUtils::setOpenConfigProc([AProgram](bool AFailed) { return Execute(AFailed, AProgram); });
}

void TfrmConfig::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    // Only the first show is reported, so hiding and showing the dialog again reports nothing. The
    // failure text is passed only when the notice is visible.
    if (FShownOnce)
        return;
    FShownOnce = true;
    TLibModalHook::Showing(this, lbTitle->text(), lbFailed->isVisible() ? lbFailed->text() : QString());
}

bool TfrmConfig::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == Panel3 && AEvent->type() == QEvent::MouseButtonPress)
        Panel3MouseDown(static_cast<QMouseEvent*>(AEvent));
    // The press is not consumed, so Panel3 still gets its normal handling.
    return QDialog::eventFilter(AWatched, AEvent);
}

void TfrmConfig::FormKeyPress(QChar& Key)
{
    TLibForms::EnterToTab(Key, this);
    TLibForms::Esc(Key, this);
}

void TfrmConfig::Panel3MouseDown(QMouseEvent* AEvent)
{
    if (AEvent && AEvent->button() == Qt::LeftButton)
        TLibForms::Arrastar(this);
}

void TfrmConfig::Image1Click()
{
    reject();
}

void TfrmConfig::Image3Click()
{
    reject();
}

// Selecting first keeps the group in step. Configure then sets the connection's engine from the
// tile's tag, and the fields are refilled from the connection, so values typed for the previous
// engine are not kept.
void TfrmConfig::TileClick(TFrameButtonDatabase* ATile)
{
    ATile->Select();
    FDatabaseConnection->Configure(ATile->Tag());
    UpdateDatabaseFields();
}

void TfrmConfig::FrameButtonFirebirdPaintBoxClick()
{
    TileClick(FrameButtonFirebird);
}

void TfrmConfig::FrameButtonInterbasePaintBoxClick()
{
    TileClick(FrameButtonInterbase);
}

void TfrmConfig::FrameButtonMySQLPaintBoxClick()
{
    TileClick(FrameButtonMySQL);
}

void TfrmConfig::FrameButtonMariaDBPaintBoxClick()
{
    TileClick(FrameButtonMariaDB);
}

void TfrmConfig::FrameButtonSQLServerPaintBoxClick()
{
    TileClick(FrameButtonSQLServer);
}

void TfrmConfig::FrameButtonPostgreSQLPaintBoxClick()
{
    TileClick(FrameButtonPostgreSQL);
}

// Server-path engines show the server name in the main field, with the computer-name button, and
// keep the database name in the schema field; file-path engines show the file with the browse
// button. Whether the login, OS authentication, schema and port widgets are visible follows what
// the connection reports for its engine.
void TfrmConfig::UpdateDatabaseFields()
{
    TLibDatabaseConnection* connection = FDatabaseConnection.get();
    const bool server = connection->TypePath() == ptServer;
    pnLogin->setVisible(connection->isLogin());
    chkOSAuthent->setVisible(connection->isOSAuthent());
    pnSchema->setVisible(connection->isSchema());
    pnPort->setVisible(connection->isPort());
    imgSearchDatabase->setVisible(!server);
    imgComputer->setVisible(server);
    lbDatabase->setText(server ? QStringLiteral("Server") : QStringLiteral("Banco de dados"));
    edtDatabase->setText(server ? connection->Server() : connection->Database());
    // A port that is not a number, such as an empty string, shows as 0.
    sePort->setValue(StrToIntDef(connection->Port(), 0));
    edtSchema->setText(connection->Database());
    edtUserName->setText(connection->UserName());
    edtPassword->setText(connection->Password());
    chkOSAuthent->setChecked(connection->OSAuthent());
    // Called directly because setChecked emits toggled only when the state changes, so an
    // unchanged box would otherwise leave the login fields' enabled state stale.
    chkOSAuthentClick();
}

void TfrmConfig::ReadDatabaseFields()
{
    TLibDatabaseConnection* connection = FDatabaseConnection.get();
    // Configure runs first so that TypePath below reflects the selected tile's engine; with no
    // tile selected the connection keeps the engine it has.
    if (TFrameButtonDatabase* tile = SelectedTile())
        connection->Configure(tile->Tag());
    // Mirrors UpdateDatabaseFields. For a server path the main field is the server and the schema
    // field is the database; for a file path the server is cleared and the main field is the
    // database.
    if (connection->TypePath() == ptServer) {
        connection->setServer(edtDatabase->text());
        connection->setDatabase(edtSchema->text());
    } else {
        connection->setServer(QString());
        connection->setDatabase(edtDatabase->text());
    }
    // Stored as text, so 0 becomes "0" rather than empty.
    connection->setPort(QString::number(sePort->value()));
    connection->setUserName(edtUserName->text());
    connection->setPassword(edtPassword->text());
    connection->setOSAuthent(chkOSAuthent->isChecked());
}

void TfrmConfig::chkOSAuthentClick()
{
    // With OS authentication checked, the user name and password are disabled but keep their text,
    // and ReadDatabaseFields still stores that text.
    const bool login = !chkOSAuthent->isChecked();
    lbUserName->setEnabled(login);
    edtUserName->setEnabled(login);
    lbPassword->setEnabled(login);
    edtPassword->setEnabled(login);
}

void TfrmConfig::imgComputerClick()
{
    edtDatabase->setText(TLibNetwork::RetornarNomeComputador());
}

void TfrmConfig::imgSearchDatabaseClick()
{
    // The connection's filter is converted to the dialog's form, and only an existing file can be
    // chosen. The absolute path is stored, and a cancel leaves the field unchanged.
    TLibFileDialog dialog(
        this, QStringLiteral("Banco de dados"), QString(), DialogFilter(FDatabaseConnection->FileFilter()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edtDatabase->setText(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
}

void TfrmConfig::Image4Click()
{
    // The test uses what is typed, not what was stored, so the fields are copied into the
    // connection first.
    ReadDatabaseFields();
    if (FDatabaseConnection->TestConnection(true)) {
        TUserMessages::Show(QStringLiteral("Banco conectado com sucesso!"), kTestCaption, 0, 64);
        return;
    }
    TUserMessages::Show(QStringLiteral("Não foi possível conectar ao banco de dados.") + sLineBreak + sLineBreak
            + FDatabaseConnection->ErrorConnection(),
        kTestCaption, 0, 16);
}

void TfrmConfig::Image2Click()
{
    ReadDatabaseFields();
    // A failed test keeps the dialog open with nothing stored, so only a connection that works can
    // be saved.
    if (!FDatabaseConnection->TestConnection(true)) {
        TUserMessages::Show(QStringLiteral("Não foi possível conectar ao banco de dados.") + sLineBreak
                + QStringLiteral("Confira as configurações antes de confirmar."),
            kTestCaption, 0, 16);
        return;
    }
    StoreSettings();
    // Set before accept so that Execute, reading it after exec returns, sees the save.
    FConfirmed = true;
    accept();
}

void TfrmConfig::StoreSettings()
{
    TLibDatabaseConnection* connection = FDatabaseConnection.get();
    // The settings are written through a connection leased from
    // TModelUtils::DatabaseConnectionConfig, separate from the connection being edited.
    TLibConnectionLease hub(TModelUtils::DatabaseConnectionConfig());
    // Both rows or neither: a failed second update leaves the stored settings as they were.
    hub.StartTransaction();
    TLibDataSet dataSet(nullptr, TDataSetConnection(hub.Connection()));
    // Every value is bound: an enciphered password can hold characters no literal carries.
    dataSet.AddTable(QStringLiteral("config"))
        ->AddValue(QStringLiteral("username"), QStringLiteral(":username"))
        ->AddValue(QStringLiteral("password"), QStringLiteral(":password"))
        ->AddValue(QStringLiteral("os_authent"), QStringLiteral(":os_authent"))
        ->AddValue(QStringLiteral("server"), QStringLiteral(":server"))
        ->AddValue(QStringLiteral("database"), QStringLiteral(":database"))
        ->AddValue(QStringLiteral("port"), QStringLiteral(":port"))
        ->AddValue(QStringLiteral("type_database"), QStringLiteral(":type_database"))
        ->AddValue(QStringLiteral("sync_interval"), QStringLiteral(":sync_interval"))
        ->AddValue(QStringLiteral("log"), QStringLiteral(":log"));
    // Values follow the order of the columns added above. The password is enciphered by
    // CryptConfig, booleans become 0 or 1, the port text becomes an integer (0 when not numeric),
    // and the engine is stored as its integer type.
    dataSet.ExecuteSQL(dataSet.PrepareUpdate(),
        { connection->UserName(), TModelUtils::CryptConfig(connection->Password()),
            int(TModelUtils::BoolToInt(connection->OSAuthent())), connection->Server(), connection->Database(),
            StrToIntDef(connection->Port(), 0), int(connection->TypeDatabase()), seSyncInterval->value(),
            int(TModelUtils::BoolToInt(chkLog->isChecked())) });

    // Reset clears the config columns, so the second update names only the second table's columns.
    dataSet.Reset();
    dataSet.AddTable(QStringLiteral("oskelt"))
        ->AddValue(QStringLiteral("enabled"), QStringLiteral(":enabled"))
        ->AddValue(QStringLiteral("manager"), QStringLiteral(":manager"))
        ->AddValue(QStringLiteral("id_erp"), QStringLiteral(":id_erp"))
        ->AddValue(QStringLiteral("id_empresa"), QStringLiteral(":id_empresa"))
        ->AddValue(QStringLiteral("token"), QStringLiteral(":token"));
    // The token is stored enciphered through TOskelt::CryptToken.
    dataSet.ExecuteSQL(dataSet.PrepareUpdate(),
        { int(TModelUtils::BoolToInt(chkOskeltEnabled->isChecked())),
            int(TModelUtils::BoolToInt(chkOskeltManager->isChecked())), edtIDERP->text(), edtIDEmpresa->text(),
            TOskelt::CryptToken(edtToken->text()) });
    hub.Commit();
}

void TfrmConfig::Image6Click()
{
    // Each filled identifier is looked up through the API; an empty one is reported as not given,
    // and no request is made for it.
    TOskeltAPI api;
    QString company = QStringLiteral("Empresa: ");
    if (!Trim(edtIDEmpresa->text()).isEmpty()) {
        api.GetEmpresa(edtIDEmpresa->text());
        TRAReaderResponse* response = api.Response();
        if (!response->isOK()) {
            // Status 422 throws a dedicated message about the company id, and any other failure
            // throws its status and text. The exception leaves this handler, so no summary is
            // shown.
            if (response->isStatus(422))
                throw Exception(QStringLiteral("Empresa não cadastrada, confira o ID de empresa informado."));
            throw Exception(response->StatusAndText());
        }
        company += response->Value(QStringLiteral("nome")) + sLineBreak + QStringLiteral("Token..: ");
        if (Trim(edtToken->text()).isEmpty()) {
            company += QStringLiteral("Não informado");
        } else {
            // A leading "Bearer " in any letter case is dropped before the comparison: "bearer
            // abc" and "Bearer abc" both compare "abc" with the token the API returns.
            QString token = edtToken->text();
            if (LowerCase(token.left(7)) == QLatin1String("bearer "))
                token = token.mid(7);
            company += token == response->Value(QStringLiteral("token")) ? QStringLiteral("Correto")
                                                                         : QStringLiteral("Inválido");
        }
    } else {
        company += QStringLiteral("Não informada");
    }

    QString erp = QStringLiteral("ERP....: ");
    if (!Trim(edtIDERP->text()).isEmpty()) {
        // The ERP is looked up only after the company check has passed, because a company failure
        // has already thrown.
        api.GetERP(edtIDERP->text());
        TRAReaderResponse* response = api.Response();
        if (!response->isOK()) {
            if (response->isStatus(422))
                throw Exception(QStringLiteral("ERP não cadastrado, confira o ID de ERP informado."));
            throw Exception(response->StatusAndText());
        }
        erp += response->Value(QStringLiteral("nome"));
    } else {
        erp += QStringLiteral("Não informado");
    }
    // Both lines are shown together. Each line holds the looked-up name or "not given", and the
    // token line says whether the token matched.
    TUserMessages::Show(company + sLineBreak + erp, QStringLiteral("Dados configurados"), 0, 0);
}
