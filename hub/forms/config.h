#pragma once

#include "core/library/forms/forms.h"

#include <QDialog>
#include <QList>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QSpinBox;
class QTabWidget;
class QWidget;
class TFrameButtonDatabase;
class TFrameButtonDatabaseGroup;
class TLibClickPanel;
class TLibDatabaseConnection;

// The program the configuration form is shown by: Kelmo's opens on the platform tab and
// has no platform check.
enum class TConfigProgram { Tarvo, Kelmo };

// The settings form of both programs: the ERP database (engine tiles, server or file,
// port, schema, login), the sync interval and the run-log switch, and the Oskelt
// settings. It shows the stored values, tests the connection, and stores everything,
// in the hub database's config and oskelt rows, only after a successful test.
//
// It is opened through TModelUtils::OpenConfig once Register has installed it. A stored
// engine without a tile (SQLite) opens with no tile selected and its own fields, and is
// tested and saved as that engine.
class TfrmConfig : public QDialog, public IKeyPreviewForm
{
    Q_OBJECT
public:
    explicit TfrmConfig(TConfigProgram AProgram = TConfigProgram::Tarvo, QWidget* AParent = nullptr);
    ~TfrmConfig() override;

    // Shows the form modally, with its "could not connect" label when AFailed; true after
    // a save. What TModelUtils::OpenConfig runs once registered.
    static bool Execute(bool AFailed, TConfigProgram AProgram = TConfigProgram::Tarvo);
    // Installs Execute for AProgram as the settings store's configuration form.
    static void Register(TConfigProgram AProgram = TConfigProgram::Tarvo);

    bool isConfirmed() const { return FConfirmed; }
    TConfigProgram Program() const { return FProgram; }
    // The connection being edited (used for the tests of the form, never for a run).
    TLibDatabaseConnection* DatabaseConnection() const { return FDatabaseConnection.get(); }
    // The engine tiles, in their order on the form, and the one selected (or none).
    QList<TFrameButtonDatabase*> Tiles() const;
    TFrameButtonDatabase* SelectedTile() const;

    // Title bar, with the failure label and the close picture.
    QWidget* Panel3;
    QLabel* lbTitle;
    QLabel* lbFailed;
    TLibClickPanel* Image1;
    QTabWidget* PageControl;
    // "Banco de dados".
    QWidget* tabDatabase;
    TFrameButtonDatabase* FrameButtonFirebird;
    TFrameButtonDatabase* FrameButtonInterbase;
    TFrameButtonDatabase* FrameButtonMySQL;
    TFrameButtonDatabase* FrameButtonMariaDB;
    TFrameButtonDatabase* FrameButtonSQLServer;
    TFrameButtonDatabase* FrameButtonPostgreSQL;
    QLabel* lbDatabase;
    QLineEdit* edtDatabase;
    TLibClickPanel* imgSearchDatabase;
    TLibClickPanel* imgComputer;
    QWidget* pnPort;
    QSpinBox* sePort;
    QWidget* pnSchema;
    QLineEdit* edtSchema;
    QWidget* pnLogin;
    QLabel* lbUserName;
    QLineEdit* edtUserName;
    QLabel* lbPassword;
    QLineEdit* edtPassword;
    QCheckBox* chkOSAuthent;
    QSpinBox* seSyncInterval;
    QCheckBox* chkLog;
    TLibClickPanel* Image4;
    // "Oskelt".
    QWidget* tabOskelt;
    QLabel* imgOskelt;
    QCheckBox* chkOskeltEnabled;
    QCheckBox* chkOskeltManager;
    QLineEdit* edtIDERP;
    QLineEdit* edtIDEmpresa;
    QLineEdit* edtToken;
    QLineEdit* edtUltimaSincronizacao;
    TLibClickPanel* Image6;
    // Bottom panel: save and cancel.
    QWidget* Panel2;
    TLibClickPanel* Image2;
    TLibClickPanel* Image3;

    // The handlers; each may raise (a click shows the exception's message as the
    // application shows any other).
    void FormKeyPress(QChar& Key) override;
    void Panel3MouseDown(QMouseEvent* AEvent);
    void Image1Click();
    void Image3Click();
    // Save: test the connection, then store everything and close.
    void Image2Click();
    // Connection test.
    void Image4Click();
    // Platform check: the company, the token and the ERP as the platform knows them.
    void Image6Click();
    void imgComputerClick();
    void imgSearchDatabaseClick();
    void chkOSAuthentClick();
    void FrameButtonFirebirdPaintBoxClick();
    void FrameButtonInterbasePaintBoxClick();
    void FrameButtonMySQLPaintBoxClick();
    void FrameButtonMariaDBPaintBoxClick();
    void FrameButtonSQLServerPaintBoxClick();
    void FrameButtonPostgreSQLPaintBoxClick();

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FormCreate();
    void BuildDatabaseTab();
    void BuildOskeltTab();
    void TileClick(TFrameButtonDatabase* ATile);
    // Connection to form.
    void UpdateDatabaseFields();
    // Form to connection.
    void ReadDatabaseFields();
    // Both updates of the save, in one transaction of the hub database.
    void StoreSettings();

    TConfigProgram FProgram;
    std::unique_ptr<TLibDatabaseConnection> FDatabaseConnection;
    bool FConfirmed = false;
    bool FShownOnce = false;
    TFrameButtonDatabaseGroup* FTiles;
};
