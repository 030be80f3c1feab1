#pragma once

#include <QList>
#include <QPoint>
#include <Qt>
#include <memory>

class QWidget;

// Small behaviours of one control or window.
class TLibComp
{
public:
    explicit TLibComp(QWidget* AControl);
    static std::unique_ptr<TLibComp> New(QWidget* AControl);

    // Starts moving the control's window with the mouse, as a drag by its title bar
    // (the window manager takes over the move).
    TLibComp& Arrastar();
    // Ctrl + arrow moves the control 10 pixels that way and consumes the key (Key
    // becomes 0); any other key or modifier changes nothing.
    TLibComp& Movimentar(int& Key, Qt::KeyboardModifiers Shift);
    // Gives the window the shape of the polygon made by APontos without its last point.
    static void Recortar(const QList<QPoint>& APontos, QWidget* AHandle);

    QWidget* Control() const { return FControl; }

private:
    QWidget* FControl;
};

// The keyboard nudge shared by TLibComp and TLibForms: true when the key moved AWidget.
bool LibNudgeWidget(QWidget* AWidget, int& Key, Qt::KeyboardModifiers Shift);
