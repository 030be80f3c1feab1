#pragma once

#include <QIODevice>
#include <QString>
#include <functional>

// Loads a stream into whatever asked for it (an animated image, most of the time).
using TLoadFromStreamProc = std::function<void(QIODevice& AStream)>;

class TLibSkia
{
public:
    // Hands the JSON text of a Lottie animation, as a stream positioned at its start,
    // to ALoadFromStreamProc. A failure to load is swallowed: the image stays empty.
    static void LoadFromLottieJSON(const TLoadFromStreamProc& ALoadFromStreamProc, const QString& AJSON);
};
