#pragma once

#include "core/library/forms/forms.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class TLibAnimatedImage;

// A panel that reacts to a click (the overlay's "Cancelar").
class TLibClickPanel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The busy overlay: a borderless window with a title, a looping animation, a
// message line and an optional "Cancelar" panel.
class TFrmProcessandoVCL : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmProcessandoVCL(QWidget* parent = nullptr);

    QFrame* Shape1;
    QLabel* LbTexto;
    QLabel* pnTitle;
    TLibAnimatedImage* SkAnimatedImage;
    TLibClickPanel* pnCancelar;
    QPushButton* BtnFoco;

    // Sizes the window to its content (message width, Cancelar panel).
    void Update();
    void FormCreate();
    void FormKeyPress(QChar& Key);
    void pnCancelarClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceAnchored();
};
