#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <Qt>

class QKeyEvent;

// A form that sees the key presses of its controls before they do ("key preview").
// TLibForms::Configurar (or EnableKeyPreview) turns it on for a form that derives
// from this interface. A handler consumes a key by setting it to 0.
class IKeyPreviewForm
{
public:
    virtual ~IKeyPreviewForm() = default;
    // A key went down (Qt::Key code).
    virtual void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift)
    {
        Q_UNUSED(Key);
        Q_UNUSED(Shift);
    }
    // A character was typed (13 for Enter, 27 for Escape, 9 for Tab, 8 for Backspace).
    virtual void FormKeyPress(QChar& Key) { Q_UNUSED(Key); }
};

// What a hint window is shown with.
struct THintInfo
{
    QColor HintColor;
};

// Common behaviour of the programs' forms.
class TLibForms
{
public:
    // Key preview on, centred on the screen, normal window state, every tab widget
    // of the form on its first page.
    static void Configurar(QWidget* Form);
    static void EnableKeyPreview(QWidget* Form);
    // Centres the window on the screen it is on (the primary screen when none).
    static void CenterOnScreen(QWidget* Form);

    // Enter (13): consumed, and the focus moves to the next control of the form
    // (posted: it happens when the event loop next runs).
    static void EnterToTab(QChar& Key, QWidget* HandleDoForm);
    // Escape (27): consumed, and the form is closed.
    static void Esc(QChar& Key, QWidget* Form);
    // Starts moving the form with the mouse (see TLibComp::Arrastar).
    static void Arrastar(QWidget* AForm);
    // Asks the window to close (posted).
    static void Fechar(QWidget* HandleForm);

    // The first open top-level form of class AClass or a descendant.
    static bool Instanciado(const QMetaObject& AClass, QWidget*& Form);
    template<class T>
    static bool Instanciado(T*& Form)
    {
        QWidget* found = nullptr;
        if (!Instanciado(T::staticMetaObject, found))
            return false;
        Form = static_cast<T*>(found);
        return true;
    }

    // Ctrl + arrow moves the form 10 pixels that way (see TLibComp::Movimentar).
    static void Movimentar(int& Key, Qt::KeyboardModifiers Shift, QWidget* Formulario);
    // The size of the screen, tool window, centred.
    static void Redimensionar(QWidget* Form);
    // Scales a form designed for a screen of ComprimentoProporcao x AlturaProporcao
    // to the current screen, then maximises it. Both proportions must be positive.
    static void RedimensionarProporcionalmente(QWidget* Form, int ComprimentoProporcao, int AlturaProporcao);
    // Hint windows in bold on a light green.
    static void ConfigurarHint(QString& HintStr, bool& CanShow, THintInfo& HintInfo);

    // A font as the forms were designed with: a family (with the kind of font to
    // fall back on where that family is missing), a size in pixels, bold or not.
    static QFont DesignFont(const QString& AFamily, int APixels, bool ABold, QFont::StyleHint AHint);

    // The character a key event types, with the control characters of Enter,
    // Escape, Tab and Backspace; QChar(0) for none.
    static QChar KeyChar(const QKeyEvent* AEvent);
};
