#include "core/library/system/system.h"

#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/library/files/strings.h"
#include "core/library/files/utils.h"
#include "core/library/service/inifile_config.h"
#include "core/library/strings/strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString RunningExecutable()
{
    return QCoreApplication::applicationFilePath();
}

// The folder part of a path, with its trailing "/"; empty for a bare name.
QString FolderOf(const QString& APath)
{
    const qsizetype slash = APath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : APath.left(slash + 1);
}

QString FileNameOf(const QString& APath)
{
    return APath.mid(APath.lastIndexOf(QLatin1Char('/')) + 1);
}

bool SameFile(const QString& A, const QString& B)
{
    if (QDir::cleanPath(A) == QDir::cleanPath(B))
        return true;
    const QString a = QFileInfo(A).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(B).canonicalFilePath();
}

qint64 BuildField(const QStringList& AFields, int AIndex)
{
    const QString field = AIndex < AFields.size() ? Trim(AFields[AIndex]) : QString();
    return field.isEmpty() ? 0 : StrToInt64(field);
}

} // namespace

bool TLibSystem::BuildMaisNovo(const QString& ALocal, const QString& ARepositorio)
{
    const QStringList local = TLibStr::Split(Trim(ALocal), QStringLiteral("."), false, QChar(u'"'), true);
    const QStringList repository = TLibStr::Split(Trim(ARepositorio), QStringLiteral("."), false, QChar(u'"'), true);
    for (int i = 0; i < 4; ++i) {
        const qint64 mine = BuildField(local, i);
        const qint64 theirs = BuildField(repository, i);
        if (theirs != mine)
            return theirs > mine;
    }
    return false;
}

bool TLibSystem::AtualizarSistema(const QString& AAtualizador, const QString& APathRepositorio)
{
    if (FileNameOf(AAtualizador).isEmpty() || Trim(APathRepositorio).isEmpty())
        return false;
    const QString executable = RunningExecutable();
    const QString copy = TLibFilesStrings::AcertarPath(APathRepositorio) + FileNameOf(executable);
    if (SameFile(copy, executable))
        return false;
    if (!QFileInfo::exists(AAtualizador) || !QFileInfo::exists(copy))
        return false;
    const QString local = Build();
    const QString repository = TLibFilesUtils::Build(copy);
    if (local == repository || !BuildMaisNovo(local, repository))
        return false;
    RunUpdater(AAtualizador);
    return true;
}

bool TLibSystem::AtualizarSistema(const QString& AINIFile)
{
    QString atualizador;
    QString executavelServidor;
    {
        TINIFileConfig config(AINIFile);
        const QString section = QStringLiteral("ATUALIZACAO");
        config.AddKeyString(atualizador, section, QStringLiteral("Atualizador"), QString(), QString(), true)
            .AddKeyString(
                executavelServidor, section, QStringLiteral("ExecutavelServidor"), QString(), QString(), true);
        if (!config.Execute())
            return false;
    }
    const QString repository = FolderOf(executavelServidor);
    if (FolderOf(atualizador).isEmpty())
        atualizador = TLibFilesStrings::AcertarPath(QCoreApplication::applicationDirPath()) + atualizador;
    return AtualizarSistema(atualizador, repository);
}

void TLibSystem::RunUpdater(const QString& AAtualizador)
{
    QCoreApplication::quit();
    // The application has a moment to close its windows before the updater replaces it.
    TClock::instance().sleep(1000);
    QCoreApplication::processEvents();
    TLibFilesUtils::ExecutarPrograma(AAtualizador, QString(), 4, false);
    QCoreApplication::quit();
}

QStringList TLibSystem::InformacoesDaVersao()
{
    return TLibFilesUtils::InformacoesDoArquivo(RunningExecutable());
}

QString TLibSystem::Build()
{
    // The running program's version cannot change while it runs: the file is read once
    // (every exception-log entry names it).
    static const QString build = TLibFilesUtils::Build(RunningExecutable());
    return build;
}

QString TLibSystem::Version(const QString& AFile)
{
    return TLibStr::Split(TLibFilesUtils::Build(AFile), QStringLiteral("."), 1, false, QChar(u'"'), true);
}
