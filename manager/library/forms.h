#pragma once

class QWidget;

namespace Kelmo {

// Moving, centring, maximising and sizing the manager's windows.
class TLibForms
{
public:
    // Starts a window move with the mouse, until the button is released.
    static void Arrastar(QWidget* AForm);
    // Centres the window on the primary screen (integer halves of the sizes).
    static void Center(QWidget* AForm);
    // Puts the window on the work area of the monitor that holds it, then maximises it.
    static void Maximize(QWidget* AForm);
    // The whole primary screen, from the top-left corner; unless AOcultarBarraTarefas,
    // 40 lower, leaving room for the task bar.
    static void Redimensionar(QWidget* AForm, bool AOcultarBarraTarefas);
};

} // namespace Kelmo
