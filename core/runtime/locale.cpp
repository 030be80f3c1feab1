#include "core/runtime/locale.h"

#include <QByteArray>
#include <clocale>
#include <cstdlib>
#include <cstring>

void EnsureUtf8Locale()
{
    const char* current = std::setlocale(LC_CTYPE, "");
    const bool plain = !current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0;
    if (!plain)
        return;
    // The setting must reach child processes and libraries that read it later as well.
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        qputenv("LC_CTYPE", "C.UTF-8");
        if (qEnvironmentVariableIsSet("LC_ALL") && !qEnvironmentVariableIsEmpty("LC_ALL"))
            qputenv("LC_ALL", "C.UTF-8");
    }
}
