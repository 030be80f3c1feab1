#pragma once

#include "manager/library/image/pathdata_buttons.h"
#include "manager/library/image/pathdata_dialogtype.h"

#include <QString>

// One large decorative path, drawn in a 512-unit square.
class TLibPathDataDecoration
{
public:
    static QString Waves();
};

// The icon catalogues: any frame fetches an icon by name, without image resources.
//     TLibPathData::Button().Confirm()
class TLibPathData
{
public:
    static TLibPathDataButtons Button() { return {}; }
    static TLibPathDataDialogType DialogType() { return {}; }
    static TLibPathDataDecoration Decoration() { return {}; }
};
