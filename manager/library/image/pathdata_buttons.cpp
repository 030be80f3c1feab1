/*
 * Builds each button icon's SVG path data from string constants in a 24-unit square. Confirm,
 * Cancel, Abort and Help each append their sign to the shared ring. Show and Hide share the eye.
 * kRing ends with a space so a subpath can be appended directly; kEye does not, so Hide adds its
 * own leading space. Holes rely on non-zero filling: a contour drawn opposite to its surrounding
 * one cuts out, and one drawn the same way fills.
 */
#include "manager/library/image/pathdata_buttons.h"

namespace {

// A ring 2 wide around the centre of the square, hole wound the other way.
const QString kRing
    = QStringLiteral("M12 2A10 10 0 1 1 12 22A10 10 0 1 1 12 2Z M12 4A8 8 0 1 0 12 20A8 8 0 1 0 12 4Z ");
// The outline runs clockwise and the iris the other way, which leaves a hole. The pupil runs
// clockwise again, so it fills inside the hole.
const QString kEye = QStringLiteral("M1 12C4 6 8 4.5 12 4.5C16 4.5 20 6 23 12C20 18 16 19.5 12 19.5C8 19.5 4 18 1 12Z "
                                    "M12 7.5A4.5 4.5 0 1 0 12 16.5A4.5 4.5 0 1 0 12 7.5Z "
                                    "M12 9.5A2.5 2.5 0 1 1 12 14.5A2.5 2.5 0 1 1 12 9.5Z");

} // namespace

QString TLibPathDataButtons::Confirm()
{
    // The tick lies in the ring's hole, where the winding count is zero, so it fills whichever way
    // it runs.
    return kRing + QStringLiteral("M10.6 15.6L6.8 11.8L8.2 10.4L10.6 12.8L15.8 7.6L17.2 9Z");
}

QString TLibPathDataButtons::Cancel()
{
    // The X, like the tick, sits in the ring's hole and fills.
    return kRing
        + QStringLiteral("M8.5 7.1L12 10.6L15.5 7.1L16.9 8.5L13.4 12L16.9 15.5L15.5 16.9L12 13.4L8.5 16.9L7.1 "
                         "15.5L10.6 12L7.1 8.5Z");
}

QString TLibPathDataButtons::Copy()
{
    // The back sheet is an L-shaped strip. The front sheet's inner rectangle runs anticlockwise
    // inside its clockwise outer one, so that sheet is drawn as a frame.
    return QStringLiteral("M4 2H15V4H6V17H4Z M8 6H20V22H8Z M10 8V20H18V8Z");
}

QString TLibPathDataButtons::Yes()
{
    return QStringLiteral("M2 10H6V21H2Z M8 10L12 3C13 2 15 2.5 15 4.5L14 9H20C21.2 9 22 10 21.8 11.2L20 19.5C19.7 "
                          "20.6 18.9 21 18 21H8Z");
}

QString TLibPathDataButtons::No()
{
    return QStringLiteral("M2 14H6V3H2Z M8 14L12 21C13 22 15 21.5 15 19.5L14 15H20C21.2 15 22 14 21.8 12.8L20 4.5C19.7 "
                          "3.4 18.9 3 18 3H8Z");
}

QString TLibPathDataButtons::OK()
{
    return QStringLiteral("M1 21H5V9H1Z M7 9L12.5 2C13.5 1 15.6 1.6 15.3 3.6L14.4 8H20.5C22 8 23.2 9.4 22.8 11L21 "
                          "19.6C20.7 20.9 19.7 21.8 18.3 21.8H7Z M9 9.7V19.8H18.3C18.8 19.8 19 19.5 19.1 19.2L20.9 "
                          "10.7C21 10.3 20.8 10 20.4 10H12L13.3 4.2Z");
}

QString TLibPathDataButtons::Abort()
{
    // A single bar from top-left to bottom-right inside the ring's hole.
    return kRing + QStringLiteral("M6.3 7.7L7.7 6.3L17.7 16.3L16.3 17.7Z");
}

QString TLibPathDataButtons::Retry()
{
    return QStringLiteral("M12 4A8 8 0 1 0 19.7 14H17.6A6 6 0 1 1 12 6V9L16 5L12 1Z");
}

QString TLibPathDataButtons::Help()
{
    // This question sign runs clockwise, which fills inside the ring's hole. The message-type
    // Confirmation icon uses the reversed outline.
    return kRing
        + QStringLiteral("M9 9.5C9 7.5 10.5 6 12 6C13.7 6 15 7.3 15 9C15 10.4 14.2 11.1 13.3 11.8C12.7 12.3 12.9 12.6 "
                         "12.9 14H11.1C11.1 12.2 11.3 11.6 12.2 10.9C12.9 10.4 13.2 9.9 13.2 9.2C13.2 8.4 12.6 7.8 12 "
                         "7.8C11.3 7.8 10.8 8.4 10.8 9.5Z M11 15.6H13V17.6H11Z");
}

QString TLibPathDataButtons::Close()
{
    return QStringLiteral("M3 3H13V8H11V5H5V19H11V16H13V21H3Z M9 11H17V8L21.5 12L17 16V13H9Z");
}

QString TLibPathDataButtons::Sync()
{
    return QStringLiteral("M4 12A8 8 0 0 1 18.9 8H21L18 13L14 8H16.5A6 6 0 0 0 6 12Z "
                          "M20 12A8 8 0 0 1 5.1 16H3L6 11L10 16H7.5A6 6 0 0 0 18 12Z");
}

QString TLibPathDataButtons::Share()
{
    return QStringLiteral("M18 2A3 3 0 1 1 18 8A3 3 0 1 1 18 2Z M6 9A3 3 0 1 1 6 15A3 3 0 1 1 6 9Z "
                          "M18 16A3 3 0 1 1 18 22A3 3 0 1 1 18 16Z M5.6 11.31L17.6 4.31L18.4 5.69L6.4 12.69Z "
                          "M6.4 11.31L18.4 18.31L17.6 19.69L5.6 12.69Z");
}

QString TLibPathDataButtons::Save()
{
    // The body is clockwise; the slot and the round hub run anticlockwise, so both are cut out of
    // it.
    return QStringLiteral("M3 3H17L21 7V21H3Z M7 5V9H15V5Z M12 12A3 3 0 1 0 12 18A3 3 0 1 0 12 12Z");
}

QString TLibPathDataButtons::Show()
{
    return kEye;
}

QString TLibPathDataButtons::Hide()
{
    // The bar runs clockwise like the eye's outline. Where they overlap the winding adds to 2, so
    // the bar stays solid across the eye, iris and pupil.
    return kEye + QStringLiteral(" M3.4 2L22 20.6L20.6 22L2 3.4Z");
}
