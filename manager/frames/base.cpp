/*
 * Builds the base frame and names it through the string library's object-naming helper.
 */
#include "manager/frames/base.h"

#include "core/library/strings/strings.h"

TFrameFMXBase::TFrameFMXBase(QWidget* AOwner)
    : QWidget(AOwner)
{
    NameFrame();
}

void TFrameFMXBase::NameFrame()
{
    setObjectName(TLibStr::NameObject(static_cast<const QObject*>(this)));
}
