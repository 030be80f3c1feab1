#pragma once

#include <QString>
#include <QStringList>

// The running program's version ("build") and its self-update: when a repository
// folder holds a newer copy of the executable, an updater program takes over and
// the application is asked to end.
class TLibSystem
{
public:
    // Reads "Atualizador" (the updater) and "ExecutavelServidor" (the repository's copy
    // of the executable) from the section "ATUALIZACAO" of the INI file, asking for them
    // when missing; an updater named without a folder is looked for beside the
    // executable. Then as below; false when the settings were not given.
    static bool AtualizarSistema(const QString& AINIFile);
    // Starts AAtualizador (no arguments) and asks the application to end when the copy
    // of this executable in APathRepositorio has a newer build. False, silently, when
    // anything prevents the update. Raises EConvertError when a build field is not a
    // number.
    static bool AtualizarSistema(const QString& AAtualizador, const QString& APathRepositorio);
    // The version report of the running executable.
    static QStringList InformacoesDaVersao();
    // The file version of the running executable ("2025.2.2.10"); empty without one.
    static QString Build();
    // The first "."-field of the file version of AFile (the major version).
    static QString Version(const QString& AFile);

    // True when ARepositorio is a newer build than ALocal: the four "."-fields compared
    // as numbers in turn (so 2025.2.2.10 is newer than 2025.2.2.9), a missing one
    // counting as 0. Raises EConvertError for a field that is not a number.
    static bool BuildMaisNovo(const QString& ALocal, const QString& ARepositorio);

private:
    static void RunUpdater(const QString& AAtualizador);
};
