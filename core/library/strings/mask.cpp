#include "core/library/strings/mask.h"

#include "core/library/strings/strings.h"
#include "core/runtime/sysutils.h"

QString TLibStrMask::RetirarMascara(const QString& AValue)
{
    return TLibStr::RetirarMascara(AValue);
}

QString TLibStrMask::CEP(const QString& AValue)
{
    const QString d = RetirarMascara(AValue);
    if (d.size() < 5 || d.size() > 8)
        return QString();
    return TLibStr::Zeros(d.left(5) + u'-' + d.mid(5), 9, false);
}

QString TLibStrMask::CNPJ_CPF(const QString& AValue)
{
    const QString d = RetirarMascara(AValue);
    if (d.size() == 11)
        return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
    if (d.size() == 14)
        return d.mid(0, 2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-' + d.mid(12, 2);
    return d;
}

QString TLibStrMask::Telefone(const QString& AValue)
{
    QString d = RetirarMascara(AValue);
    if (d.isEmpty())
        return QString();
    // Through an integer, so leading zeros (a long-distance prefix) are dropped.
    d = QString::number(StrToInt64(d));
    switch (d.size()) {
    case 8:
        return QStringLiteral("(00)") + d.mid(0, 4) + u'-' + d.mid(4, 4);
    case 9:
        return QStringLiteral("(00)") + d;
    case 10:
        return u'(' + d.mid(0, 2) + u')' + d.mid(2, 4) + u'-' + d.mid(6, 4);
    case 11:
        return u'(' + d.mid(0, 2) + u')' + d.mid(2);
    case 13:
        return u'+' + d.mid(0, 2) + u'(' + d.mid(2, 2) + u')' + d.mid(4);
    default:
        return QString();
    }
}
