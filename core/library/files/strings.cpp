#include "core/library/files/strings.h"

#include "core/runtime/text.h"

qsizetype TLibFilesStrings::ExtensionDot(const QString& Arquivo)
{
    const qsizetype dot = Arquivo.lastIndexOf('.');
    const qsizetype sep = qMax(Arquivo.lastIndexOf('/'), Arquivo.lastIndexOf('\\'));
    return dot > sep ? dot : -1;
}

QString TLibFilesStrings::AcertarExtensao(const QString& Arquivo, const QString& ExtensaoDefault)
{
    QString ext = ExtensaoDefault;
    ext.remove('.');
    if (Trim(ext).isEmpty() || ExtensionDot(Arquivo) >= 0)
        return Arquivo;
    return Arquivo + '.' + ext;
}

QString TLibFilesStrings::AlterarExtensao(const QString& Arquivo, const QString& ExtensaoNova)
{
    const QString ext = ExtensaoNova.contains('.') ? ExtensaoNova : '.' + ExtensaoNova;
    return RetirarExtensao(Arquivo) + ext;
}

QString TLibFilesStrings::RetirarExtensao(const QString& Arquivo)
{
    const qsizetype dot = ExtensionDot(Arquivo);
    return dot < 0 ? Arquivo : Arquivo.left(dot);
}

QString TLibFilesStrings::AcertarPath(const QString& Path)
{
    if (Trim(Path).isEmpty())
        return QString();
    return Path.endsWith('/') ? Path : Path + '/';
}
