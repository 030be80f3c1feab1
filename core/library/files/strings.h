#pragma once

#include <QString>

// Small operations on file names and folder paths; they work on the text alone.
// An extension is what follows the last "." of the last path element, so a dot in
// a folder name ("/dados/my.dir/base") is never taken for one.
class TLibFilesStrings
{
public:
    static QString AcertarExtensao(const QString& Arquivo, const QString& ExtensaoDefault);
    static QString AlterarExtensao(const QString& Arquivo, const QString& ExtensaoNova);
    static QString RetirarExtensao(const QString& Arquivo);
    // Makes a folder path end with "/"; a blank path gives the empty text.
    static QString AcertarPath(const QString& Path);

    // Position of the extension's dot in Arquivo, -1 when it has none.
    static qsizetype ExtensionDot(const QString& Arquivo);
};
