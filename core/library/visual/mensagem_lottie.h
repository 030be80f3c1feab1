#pragma once

#include "core/library/skia/skia.h"

// The message box's icon animations, compiled into the program. Each hands its
// animation's JSON to TLibSkia::LoadFromLottieJSON.
class TLibMensagemLottie
{
public:
    static void Error(const TLoadFromStreamProc& ALoadFromStreamProc);
    static void Warning(const TLoadFromStreamProc& ALoadFromStreamProc);
    static void Question(const TLoadFromStreamProc& ALoadFromStreamProc);
    static void Information(const TLoadFromStreamProc& ALoadFromStreamProc);

    // The JSON text of one animation ("error", "warning", "question",
    // "information", "loading"); empty when there is none of that name.
    static QString AnimationJSON(const QString& AName);
};
