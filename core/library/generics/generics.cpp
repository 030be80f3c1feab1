#include "core/library/generics/generics.h"

#include "core/runtime/text.h"

QString TLibGenericsUtils::GenericName(const QString& AClassName, bool ADeleteNameSpace)
{
    const qsizetype lt = AClassName.indexOf('<');
    if (lt < 0)
        return QString();
    QString result = AClassName.mid(lt + 1);
    result.chop(1);
    if (ADeleteNameSpace) {
        const qsizetype dot = result.lastIndexOf('.');
        if (dot >= 0)
            result = result.mid(dot + 1);
    }
    return result;
}

QString TLibGenericsUtils::GenericName(const QObject* AObject, bool ADeleteNameSpace)
{
    return GenericName(ClassNameOf(AObject), ADeleteNameSpace);
}

bool TLibGenericsUtils::isGenericObject(const QString& AClassName)
{
    const QString name = GenericName(AClassName, true);
    return !name.isEmpty() && UpCase(name.at(0)) == QChar('T');
}

bool TLibGenericsUtils::isGenericObject(const QObject* AObject)
{
    return isGenericObject(ClassNameOf(AObject));
}
