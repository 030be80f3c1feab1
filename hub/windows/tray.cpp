/*
 * Implements the tray seam on a QSystemTrayIcon that is a child of this object. Each setter
 * forwards to it, and hint, title and balloon text have CR LF turned into LF on the way. Both a
 * double click and a single click (Trigger) come out as doubleClicked.
 */
#include "hub/windows/tray.h"

#include <QSystemTrayIcon>

namespace {

// Tray hints and balloons show LF line breaks as written; CR would print as a box.
QString Lines(const QString& AText)
{
    // Only CR LF pairs are replaced, so "A\r\nB" becomes "A\nB"; a CR standing alone is left as it
    // is.
    return QString(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

TSystemTrayIcon::TSystemTrayIcon(QObject* AParent)
    : TTrayIcon(AParent)
    , FIcon(new QSystemTrayIcon(this))
{
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
        // Where the host sends no double click, a click opens the window too.
        if (AReason == QSystemTrayIcon::DoubleClick || AReason == QSystemTrayIcon::Trigger)
            emit doubleClicked();
    });
}

TSystemTrayIcon::~TSystemTrayIcon() = default;

bool TSystemTrayIcon::Available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TSystemTrayIcon::setIcon(const QIcon& AIcon)
{
    FIcon->setIcon(AIcon);
}

void TSystemTrayIcon::setToolTip(const QString& AHint)
{
    FIcon->setToolTip(Lines(AHint));
}

void TSystemTrayIcon::setContextMenu(QMenu* AMenu)
{
    FIcon->setContextMenu(AMenu);
}

void TSystemTrayIcon::setVisible(bool AVisible)
{
    FIcon->setVisible(AVisible);
}

void TSystemTrayIcon::showMessage(const QString& ATitle, const QString& AText, TBalloonFlags AFlags, int ATimeoutMs)
{
    // Each flag maps to one Qt icon, for example bfWarning to Warning; bfNone keeps NoIcon.
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    switch (AFlags) {
    case bfInfo:
        icon = QSystemTrayIcon::Information;
        break;
    case bfWarning:
        icon = QSystemTrayIcon::Warning;
        break;
    case bfError:
        icon = QSystemTrayIcon::Critical;
        break;
    case bfNone:
        break;
    }
    FIcon->showMessage(Lines(ATitle), Lines(AText), icon, ATimeoutMs);
}
