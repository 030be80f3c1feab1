/*
 * Builds the message-type icons. Error, Information and Confirmation append their sign to the same
 * clockwise disc; Warning uses a clockwise triangle. Each sign is wound anticlockwise, so under
 * non-zero filling it becomes a hole in the solid shape.
 */
#include "manager/library/image/pathdata_dialogtype.h"

namespace {

// Ends in a space so the sign's subpaths can be appended directly.
const QString kDisc = QStringLiteral("M12 1A11 11 0 1 1 12 23A11 11 0 1 1 12 1Z ");

} // namespace

QString TLibPathDataDialogType::Error()
{
    return kDisc
        + QStringLiteral("M6.12 7.8L10.32 12L6.12 16.2L7.8 17.88L12 13.68L16.2 17.88L17.88 16.2L13.68 12L17.88 "
                         "7.8L16.2 6.12L12 10.32L7.8 6.12Z");
}

QString TLibPathDataDialogType::Warning()
{
    return QStringLiteral("M12 2L23 21H1Z M11 8V15H13V8Z M11 17V19H13V17Z");
}

QString TLibPathDataDialogType::Information()
{
    return kDisc + QStringLiteral("M11 5.5V8H13V5.5Z M10 10V11.5H11V16.5H10V18H14V16.5H13V10Z");
}

QString TLibPathDataDialogType::Confirmation()
{
    // The question sign is the reverse of the one in the Help button; there it must fill inside a
    // ring's hole, here it must cut through the disc.
    return kDisc
        + QStringLiteral("M9 9.5L10.8 9.5C10.8 8.4 11.3 7.8 12 7.8C12.6 7.8 13.2 8.4 13.2 9.2C13.2 9.9 12.9 10.4 12.2 "
                         "10.9C11.3 11.6 11.1 12.2 11.1 14L12.9 14C12.9 12.6 12.7 12.3 13.3 11.8C14.2 11.1 15 10.4 15 "
                         "9C15 7.3 13.7 6 12 6C10.5 6 9 7.5 9 9.5Z M11 15.6V17.6H13V15.6Z");
}
