#include "core/library/components/components.h"

#include <QGuiApplication>
#include <QPolygon>
#include <QRegion>
#include <QWidget>
#include <QWindow>

TLibComp::TLibComp(QWidget* AControl)
    : FControl(AControl)
{
}

std::unique_ptr<TLibComp> TLibComp::New(QWidget* AControl)
{
    return std::make_unique<TLibComp>(AControl);
}

TLibComp& TLibComp::Arrastar()
{
    if (!FControl)
        return *this;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWindow* window = FControl->window()->windowHandle())
        window->startSystemMove();
    return *this;
}

bool LibNudgeWidget(QWidget* AWidget, int& Key, Qt::KeyboardModifiers Shift)
{
    // Exactly Ctrl: no Shift, no Alt, no mouse button (the keypad flag is not a modifier).
    if (!AWidget || (Shift & ~Qt::KeypadModifier) != Qt::ControlModifier
        || QGuiApplication::mouseButtons() != Qt::NoButton)
        return false;
    QPoint position = AWidget->pos();
    switch (Key) {
    case Qt::Key_Left:
        position.rx() -= 10;
        break;
    case Qt::Key_Right:
        position.rx() += 10;
        break;
    case Qt::Key_Up:
        position.ry() -= 10;
        break;
    case Qt::Key_Down:
        position.ry() += 10;
        break;
    default:
        return false;
    }
    AWidget->move(position);
    Key = 0;
    return true;
}

TLibComp& TLibComp::Movimentar(int& Key, Qt::KeyboardModifiers Shift)
{
    LibNudgeWidget(FControl, Key, Shift);
    return *this;
}

void TLibComp::Recortar(const QList<QPoint>& APontos, QWidget* AHandle)
{
    if (!AHandle)
        return;
    QPolygon polygon(APontos.mid(0, std::max<qsizetype>(0, APontos.size() - 1)));
    AHandle->setMask(QRegion(polygon, Qt::OddEvenFill));
    AHandle->update();
}
