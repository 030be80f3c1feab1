#include "core/library/classes/singleton.h"

#include "core/runtime/exception.h"

#include <vector>

namespace {

struct Registered
{
    void* key;
    std::function<void()> release;
};

std::vector<Registered>& registry()
{
    static std::vector<Registered> r;
    return r;
}

} // namespace

TSingleton::TSingleton(const QString& className)
{
    throw Exception(QStringLiteral("Não é possível instanciar essa classe através do método Create.\r\n\r\nUtilize ")
        + className + QStringLiteral(".getInstance para acessar os métodos dessa classe."));
}

TSingleton::~TSingleton() = default;

void TSingleton::registerInstance(void* key, std::function<void()> release)
{
    registry().push_back({ key, std::move(release) });
}

void TSingleton::unregisterInstance(void* key)
{
    auto& r = registry();
    for (auto it = r.begin(); it != r.end(); ++it) {
        if (it->key == key) {
            r.erase(it);
            return;
        }
    }
}

void TSingleton::ReleaseAll()
{
    while (!registry().empty()) {
        auto release = registry().back().release;
        release(); // unregisters itself
    }
}
