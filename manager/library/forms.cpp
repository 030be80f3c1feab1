/*
 * Window placement helpers for the manager's forms. Center and Redimensionar work from the primary
 * screen's whole size, without regard to the work area. Maximize finds the monitor that holds the
 * form through TLibDevicesDisplay, then sets the maximised state. Arrastar only forwards to the
 * core library.
 */
#include "manager/library/forms.h"

#include "core/library/forms/forms.h"
#include "manager/library/devices/display.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Kelmo {

namespace {

QSize PrimarySize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the result is an invalid QSize of -1 by -1, and Center then places
    // the form at negative coordinates.
    return screen ? screen->geometry().size() : QSize();
}

} // namespace

// Forwards to the TLibForms in the global namespace, from the core forms header.
void TLibForms::Arrastar(QWidget* AForm)
{
    ::TLibForms::Arrastar(AForm);
}

void TLibForms::Center(QWidget* AForm)
{
    if (!AForm)
        return;
    const QSize screen = PrimarySize();
    // With a 1920x1080 screen and an 801x600 form: x = 960 - 400 = 560 and y = 540 - 300 = 240.
    // The integer halves drop the odd pixel.
    AForm->move(screen.width() / 2 - AForm->width() / 2, screen.height() / 2 - AForm->height() / 2);
}

void TLibForms::Maximize(QWidget* AForm)
{
    if (!AForm)
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* holder = AForm->screen();
    // indexOf gives -1 for a screen that is not in the list; GetDisplay clamps that to 0, the
    // first monitor.
    const int index = holder ? int(screens.indexOf(holder)) : 0;
    TLibDevicesDisplay::SeTDisplay(AForm, TLibDevicesDisplay::GetDisplay(index), true);
    // Minimised, maximised and full-screen are cleared first. The next line then always sets
    // maximised starting from a normal state, after the geometry above.
    AForm->setWindowState(AForm->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    AForm->setWindowState(AForm->windowState() | Qt::WindowMaximized);
}

void TLibForms::Redimensionar(QWidget* AForm, bool AOcultarBarraTarefas)
{
    if (!AForm)
        return;
    // States are cleared so that setGeometry acts on a normal window and is not overridden by a
    // maximised or full-screen state.
    AForm->setWindowState(AForm->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QSize screen = PrimarySize();
    int height = screen.height();
    // On a 1080-high screen this gives 1040.
    if (!AOcultarBarraTarefas)
        height -= 40;
    AForm->setGeometry(0, 0, screen.width(), height);
}

} // namespace Kelmo
