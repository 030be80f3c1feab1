/*
 * Holds the button, message-type and title-colour enumerations of the in-window dialogs,
 * registered with Qt's meta-object system, and TDialogButtons, a 16-bit set of buttons that
 * dialogs build, test and edit. Include and Exclude return the set so calls chain, and ToInt and
 * FromInt move it to and from a plain integer.
 */
#pragma once

#include <QMetaType>
#include <QObject>
#include <initializer_list>

// The enumerations of the in-window dialogs; the ordinals are fixed.
namespace FMXFrameDialogEnum {
Q_NAMESPACE
enum TDialogButton {
    btConfirm,
    btCancel,
    btCopy,
    btYes,
    btNo,
    btOk,
    btAbort,
    btRetry,
    btHelp,
    btClose,
    btSync,
    btSave,
    btShare,
    btShow,
    btHide
};
Q_ENUM_NS(TDialogButton)
enum TDialogTypeMessage { tmCustom, tmError, tmWarning, tmInformation, tmConfirmation };
Q_ENUM_NS(TDialogTypeMessage)
enum TDialogBoxTitleColor { tcBlue, tcRed, tcGreen, tcYellow, tcBlack };
Q_ENUM_NS(TDialogBoxTitleColor)

// A set of buttons in 16 bits, bit n standing for the button of ordinal n: {btOk} is 32.
class TDialogButtons
{
public:
    constexpr TDialogButtons() = default;
    constexpr TDialogButtons(std::initializer_list<TDialogButton> AButtons)
    {
        for (TDialogButton button : AButtons)
            Include(button);
    }
    // Takes the bits as they are, with no check: bit 15, which no button has, can be set and
    // survives ToInt.
    static constexpr TDialogButtons FromInt(quint16 AValue)
    {
        TDialogButtons buttons;
        buttons.FBits = AValue;
        return buttons;
    }
    constexpr quint16 ToInt() const { return FBits; }
    constexpr bool isEmpty() const { return FBits == 0; }
    constexpr bool Contains(TDialogButton AButton) const
    {
        // The range test comes first so the shift never reaches 16 or more; a value outside 0..15
        // is reported absent.
        return int(AButton) >= 0 && int(AButton) <= 15 && (FBits & (1u << int(AButton))) != 0;
    }
    // An ordinal outside the 16 bits changes nothing.
    constexpr TDialogButtons& Include(TDialogButton AButton)
    {
        if (int(AButton) >= 0 && int(AButton) <= 15)
            FBits = quint16(FBits | (1u << int(AButton)));
        return *this;
    }
    constexpr TDialogButtons& Exclude(TDialogButton AButton)
    {
        if (int(AButton) >= 0 && int(AButton) <= 15)
            FBits = quint16(FBits & ~(1u << int(AButton)));
        return *this;
    }
    // Two sets are equal when their bits are, so building {btYes, btNo} in either order gives
    // equal sets.
    constexpr bool operator==(const TDialogButtons&) const = default;

private:
    quint16 FBits = 0;
};
} // namespace FMXFrameDialogEnum

using FMXFrameDialogEnum::TDialogBoxTitleColor;
using FMXFrameDialogEnum::TDialogButton;
using FMXFrameDialogEnum::TDialogButtons;
using FMXFrameDialogEnum::TDialogTypeMessage;
using enum FMXFrameDialogEnum::TDialogButton;
using enum FMXFrameDialogEnum::TDialogTypeMessage;
using enum FMXFrameDialogEnum::TDialogBoxTitleColor;
