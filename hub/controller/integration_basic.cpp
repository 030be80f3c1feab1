/*
 * Keeps the bookkeeping shared by the hub's integrations: the window of each synchronisation and
 * the "dict" table that maps a record's ERP id to its platform id and the hash last sent.
 * Initialize creates the structure, loads the settings and opens a run; StartSync reads the stored
 * last-sync time and steps it back five minutes, and FinishSync saves the run's own start time, so
 * the next run reads again whatever changed while this one worked. Every dict row is keyed by
 * platform, lower-cased entity and lower-cased ERP id. Errors of a run build up in FErrors until
 * the next StartSync clears them.
 */
#include "hub/controller/integration_basic.h"

#include "core/library/database/dataset.h"
#include "core/library/horse/utils_methods.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "core/runtime/query.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "hub/model/dict.h"

#include <QDateTime>

namespace {

const QString kStoredDateTime = QStringLiteral("yyyy-mm-dd hh:MM:ss");
// Seconds subtracted from every last-sync time, so records changed just before or during a run are
// read once more by the next run.
constexpr int kLastSyncMargin = 300;

// Stepped back on the wall clock, as the stored times are local times without a zone.
TDateTime IncSecond(TDateTime AValue, int ASeconds)
{
    // Taking the date and time as UTC keeps addSecs from applying a daylight-saving jump; for
    // example, 00:06:00 minus 300 seconds is 00:01:00 on the same day.
    const QDateTime wall(AValue.toQDate(), AValue.toQTime(), Qt::UTC);
    return TDateTime::fromQDateTime(wall.addSecs(ASeconds));
}

QString CurrentTime()
{
    return FormatDateTimeNow(kStoredDateTime);
}

// The dictionary's keys are compared lower-cased, with the full case mapping.
QString Lower(const QString& AValue)
{
    return AValue.toLower();
}

bool Blank(const QString& AValue)
{
    return Trim(AValue).isEmpty();
}

bool HasControlCharacter(const QString& AValue)
{
    for (const QChar c : AValue)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A column of a dictionary row as text (null, or no row, as empty text).
QString Text(const std::optional<QVariantList>& ARow, int AColumn = 0)
{
    // A missing row, a column past the row's end and a null value all give empty text, so callers
    // can test the result with Blank alone.
    if (!ARow || AColumn >= ARow->size() || ARow->at(AColumn).isNull())
        return QString();
    return ARow->at(AColumn).toString();
}

} // namespace

TIntegrationController::TIntegrationController(TLibConnection* AConnectionConfig, TLibConnection* AConnection)
    : FConnectionConfig(AConnectionConfig)
    , FConnection(AConnection)
{
    FErrors.clear();
    FEnabled = false;
    FPlatform = pfUnknow;
    // With FTableParams empty, HasSettingsTable is false, so StartSync and SaveLastSync neither
    // read nor write a last-sync time until a table name is set.
    FTableParams.clear();
    FFieldLastSync = QStringLiteral("ultima_sincronizacao");
    FTimeLastSync = 0;
    FStartLastSync = 0;
}

TIntegrationController::~TIntegrationController() = default;

void TIntegrationController::Initialize()
{
    CreateStructure();
    LoadConfig();
    StartSync();
}

TJSON TIntegrationController::JSONConfig()
{
    // This body always throws, so any call that reaches it fails.
    throw Exception(QStringLiteral("Abstract Error"));
}

bool TIntegrationController::HasSettingsTable() const
{
    return !Blank(FFieldLastSync) && !Blank(FTableParams);
}

void TIntegrationController::StartSync()
{
    FErrors.clear();
    FOrders = 0;
    // The start is taken before the stored time is read; FinishSync and SaveLastSync later use it
    // as the new last-sync time.
    FStartSync = TDateTime::Now();
    if (!HasSettingsTable())
        return;
    const QString value = Text(SelectFirstRow(FConnectionConfig->Database(),
        QStringLiteral("Select ") + FFieldLastSync + QStringLiteral(" From ") + FTableParams, {}));
    TDateTime last;
    // Text that does not parse becomes TDateTime(0), and an empty column becomes the fixed
    // fallback moment, which the margin then moves back to 00:01:00.
    if (!Blank(value))
        last = THorseUtilsDateTime::StrtoDateTime(value, TDateTime(0));
    else
        last = StrToDateTime(QStringLiteral("01/01/2000 00:06:00"));
    FLastSync = IncSecond(last, -kLastSyncMargin);
}

std::shared_ptr<IIntegration> TIntegrationController::Sync()
{
    // shared_from_this requires that a shared_ptr already owns this object; it is taken before
    // StartSync, so a failure there changes no state.
    std::shared_ptr<IIntegration> self = shared_from_this();
    StartSync();
    return self;
}

std::shared_ptr<IIntegration> TIntegrationController::FinishSync()
{
    std::shared_ptr<IIntegration> self = shared_from_this();
    FStartLastSync = FStartSync;
    // The duration of the run is kept as the difference of two TDateTime values, not as a count of
    // seconds.
    FTimeLastSync = TDateTime(TDateTime::Now().value() - FStartLastSync.value());
    // Based on the run's start rather than the present moment, so changes made while the run
    // worked fall inside the next window.
    FLastSync = IncSecond(FStartSync, -kLastSyncMargin);
    SaveLastSync();
    return self;
}

void TIntegrationController::SaveLastSync()
{
    if (!HasSettingsTable())
        return;
    // The settings table holds one row.
    ExecuteStatement(FConnectionConfig->Database(),
        QStringLiteral("Update ") + FTableParams + QStringLiteral(" Set ") + FFieldLastSync + QStringLiteral(" = ?"),
        { FormatDateTime(kStoredDateTime, FStartSync) });
}

QString TIntegrationController::Errors() const
{
    QString text;
    // Each line ends with CRLF, the last one included; an empty list gives empty text.
    for (const QString& line : FErrors)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TIntegrationController::AddError(const QString& AError)
{
    // Entries after the first are set off by a blank line, a line of 50 dashes and another blank
    // line.
    if (!FErrors.isEmpty()) {
        FErrors << QString() << QString(50, QLatin1Char('-')) << QString();
    }
    FErrors << AError;
}

QString TIntegrationController::SelectDictField(const QString& AColumn, const QString& AEntity, const QString& AIDERP)
{
    // The column name is joined into the SQL text, while the keys are passed as parameters and
    // lower-cased to match how the writers store them.
    return Text(SelectFirstRow(FConnectionConfig->Database(),
        QStringLiteral("Select ") + AColumn
            + QStringLiteral(" From dict Where platform = ? and entity = ? and id_erp = ?"),
        { PlatformID(), Lower(AEntity), Lower(AIDERP) }));
}

QString TIntegrationController::GetIDPlatform(const QString& AEntity, const QString& AIDERP)
{
    return SelectDictField(QStringLiteral("id_platform"), AEntity, AIDERP);
}

QString TIntegrationController::GetHash(const QString& AEntity, const QString& AIDERP)
{
    return SelectDictField(QStringLiteral("hash"), AEntity, AIDERP);
}

QString TIntegrationController::GetHash(const TDict& ADict)
{
    return GetHash(ADict.entity, ADict.id_erp);
}

bool TIntegrationController::FindDict(
    const QString& AEntity, const QString& AIDERP, QString& AHash, QString& AIDPlatform)
{
    // The platform id and the hash of one row, read together: the writers ask this for
    // every record of every run.
    const std::optional<QVariantList> row = SelectFirstRow(FConnectionConfig->Database(),
        QStringLiteral("Select id_platform, hash From dict Where platform = ? and entity = ? and id_erp = ?"),
        { PlatformID(), Lower(AEntity), Lower(AIDERP) });
    AIDPlatform = Text(row, 0);
    AHash = Text(row, 1);
    // A row stored by InsertRefusedDict has a null platform id, so this returns false for it, but
    // AHash still receives the stored hash.
    return !Blank(AIDPlatform);
}

QString TIntegrationController::GetIDERP(const QString& AEntity, const QString& AIDPlatform)
{
    return Text(SelectFirstRow(FConnectionConfig->Database(),
        QStringLiteral("Select id_erp From dict Where platform = ? and entity = ? and id_platform = ?"),
        { PlatformID(), Lower(AEntity), AIDPlatform }));
}

QString TIntegrationController::RecordHash(const TDict& ADict)
{
    if (!ADict.DataSet())
        throw Exception(
            QStringLiteral("O registro de \"") + ADict.entity + QStringLiteral("\" não tem dados para o hash."));
    return ADict.DataSet()->Hash();
}

QString TIntegrationController::QuotedIDPlatform(const QString& AValue)
{
    const qsizetype shown = qMin<qsizetype>(AValue.size(), IDPlatformMaxLength);
    QString text;
    for (qsizetype i = 0; i < shown; ++i) {
        const QChar c = AValue.at(i);
        if (c.category() == QChar::Other_Control)
            text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return QStringLiteral("\"") + text + (shown < AValue.size() ? QStringLiteral("...\"") : QStringLiteral("\""));
}

QString TIntegrationController::IDPlatformError(const QString& AIDPlatform)
{
    // The lower-cased length is checked too, because the value is stored lower-cased, and full
    // case mapping can turn one character into two.
    if (AIDPlatform.size() > IDPlatformMaxLength || Lower(AIDPlatform).size() > IDPlatformMaxLength)
        return QStringLiteral("o id da plataforma tem ") + QString::number(AIDPlatform.size())
            + QStringLiteral(" caracteres, mais que os ") + QString::number(IDPlatformMaxLength)
            + QStringLiteral(" aceitos: ") + QuotedIDPlatform(AIDPlatform);
    if (HasControlCharacter(AIDPlatform))
        return QStringLiteral("o id da plataforma contém caracteres de controle: ") + QuotedIDPlatform(AIDPlatform);
    return QString();
}

void TIntegrationController::CheckIDPlatform(const TDict& ADict)
{
    const QString error = IDPlatformError(ADict.id_platform);
    if (!error.isEmpty())
        throw Exception(QStringLiteral("O") + error.mid(1));
}

void TIntegrationController::InsertDict(TDict& ADict)
{
    // A record that lacks any of the three keys is skipped without an error.
    if (Blank(ADict.entity) || Blank(ADict.id_erp) || Blank(ADict.id_platform))
        return;
    // The check comes before the statement, so an id that is too long or holds a control character
    // never reaches the table.
    CheckIDPlatform(ADict);
    // Sent with success: the row holds the id the platform gave and the hash sent, also
    // when another writer stored the record in between.
    ExecuteStatement(FConnectionConfig->Database(),
        QStringLiteral("Insert into dict (platform, entity, id_erp, id_platform, hash, ultima_sincronizacao) values "
                       "(?, ?, ?, ?, ?, ?) On conflict (platform, entity, id_erp) Do update Set id_platform = "
                       "excluded.id_platform, hash = excluded.hash, ultima_sincronizacao = "
                       "excluded.ultima_sincronizacao"),
        { PlatformID(), Lower(ADict.entity), Lower(ADict.id_erp), Lower(ADict.id_platform), RecordHash(ADict),
            CurrentTime() });
}

void TIntegrationController::InsertRefusedDict(TDict& ADict)
{
    if (Blank(ADict.entity) || Blank(ADict.id_erp))
        return;
    // No platform id: the row is never taken for a record the hub can address, and the
    // hash keeps an unchanged record from being created on the platform again.
    ExecuteStatement(FConnectionConfig->Database(),
        QStringLiteral("Insert into dict (platform, entity, id_erp, id_platform, hash, ultima_sincronizacao) values "
                       "(?, ?, ?, null, ?, ?) On conflict (platform, entity, id_erp) Do update Set id_platform = "
                       "null, hash = excluded.hash, ultima_sincronizacao = excluded.ultima_sincronizacao"),
        { PlatformID(), Lower(ADict.entity), Lower(ADict.id_erp), RecordHash(ADict), CurrentTime() });
}

void TIntegrationController::UpdateDict(TDict& ADict)
{
    // The hash is computed first, so a record with no dataset throws even on the branch that only
    // updates.
    const QString hash = RecordHash(ADict);
    if (Blank(ADict.entity) || Blank(ADict.id_erp) || Blank(ADict.id_platform)) {
        // Without a platform id, only a row that already exists gets the new hash; no row is
        // created.
        ExecuteStatement(FConnectionConfig->Database(),
            QStringLiteral("Update dict Set hash = ?, ultima_sincronizacao = ? Where platform = ? and entity = ? and "
                           "id_erp = ?"),
            { hash, CurrentTime(), PlatformID(), Lower(ADict.entity), Lower(ADict.id_erp) });
        return;
    }
    // The row's platform id stays (a blank one takes the id the record was sent to); a
    // row another writer dropped meanwhile comes back with that id.
    ExecuteStatement(FConnectionConfig->Database(),
        QStringLiteral("Insert into dict (platform, entity, id_erp, id_platform, hash, ultima_sincronizacao) values "
                       "(?, ?, ?, ?, ?, ?) On conflict (platform, entity, id_erp) Do update Set hash = excluded.hash, "
                       "ultima_sincronizacao = excluded.ultima_sincronizacao, id_platform = case when "
                       "trim(coalesce(dict.id_platform, '')) = '' then excluded.id_platform else dict.id_platform "
                       "end"),
        { PlatformID(), Lower(ADict.entity), Lower(ADict.id_erp), Lower(ADict.id_platform), hash, CurrentTime() });
}

void TIntegrationController::ClearHash(const QString& AEntity, const QString& AIDERP)
{
    // After this, GetHash and FindDict return empty text for the hash, while the row and its
    // platform id stay.
    ExecuteStatement(FConnectionConfig->Database(),
        QStringLiteral("Update dict Set hash = null, ultima_sincronizacao = ? Where platform = ? and entity = ? and "
                       "id_erp = ?"),
        { CurrentTime(), PlatformID(), Lower(AEntity), Lower(AIDERP) });
}

void TIntegrationController::DeleteDict(TDict& ADict)
{
    if (Blank(ADict.entity) || Blank(ADict.id_erp) || Blank(ADict.id_platform))
        return;
    ExecuteStatement(FConnectionConfig->Database(),
        QStringLiteral("delete from dict where entity = ? and id_erp = ? and id_platform = ? and platform = ?"),
        { ADict.entity, Lower(ADict.id_erp), ADict.id_platform, PlatformID() });
    // With its platform id cleared, the same TDict given to InsertDict or DeleteDict again is
    // skipped.
    ADict.id_platform.clear();
}
