/*
 * Returns the decoration path as a fixed string in 512-unit coordinates.
 */
#include "manager/library/image/pathdata.h"

QString TLibPathDataDecoration::Waves()
{
    return QStringLiteral("M0 320C64 256 128 256 192 320S320 384 384 320S480 256 512 288V512H0Z "
                          "M400 64A48 48 0 1 1 400 160A48 48 0 1 1 400 64Z");
}
