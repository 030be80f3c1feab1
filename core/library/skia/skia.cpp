#include "core/library/skia/skia.h"

#include <QBuffer>

void TLibSkia::LoadFromLottieJSON(const TLoadFromStreamProc& ALoadFromStreamProc, const QString& AJSON)
{
    if (!ALoadFromStreamProc)
        return;
    QByteArray data = AJSON.toUtf8();
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    try {
        ALoadFromStreamProc(stream);
    } catch (...) {
        // an animation that does not load leaves the image empty
    }
}
