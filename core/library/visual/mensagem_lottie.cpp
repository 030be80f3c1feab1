#include "core/library/visual/mensagem_lottie.h"

#include <QFile>
#include <mutex>

// The animations live in the core library's resources; a static library needs
// them registered by hand.
static void InitAssets()
{
    Q_INIT_RESOURCE(assets);
}

QString TLibMensagemLottie::AnimationJSON(const QString& AName)
{
    static std::once_flag once;
    std::call_once(once, InitAssets);
    QFile file(QStringLiteral(":/assets/lottie/%1.json").arg(AName));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TLibMensagemLottie::Error(const TLoadFromStreamProc& ALoadFromStreamProc)
{
    TLibSkia::LoadFromLottieJSON(ALoadFromStreamProc, AnimationJSON(QStringLiteral("error")));
}

void TLibMensagemLottie::Warning(const TLoadFromStreamProc& ALoadFromStreamProc)
{
    TLibSkia::LoadFromLottieJSON(ALoadFromStreamProc, AnimationJSON(QStringLiteral("warning")));
}

void TLibMensagemLottie::Question(const TLoadFromStreamProc& ALoadFromStreamProc)
{
    TLibSkia::LoadFromLottieJSON(ALoadFromStreamProc, AnimationJSON(QStringLiteral("question")));
}

void TLibMensagemLottie::Information(const TLoadFromStreamProc& ALoadFromStreamProc)
{
    TLibSkia::LoadFromLottieJSON(ALoadFromStreamProc, AnimationJSON(QStringLiteral("information")));
}
