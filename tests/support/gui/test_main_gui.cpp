// The main of the test binaries of layers with windows (offscreen unless told otherwise):
// the desktop kit answers the lower layers, as in the programs, and every modal box is
// answered through the test hook.
#include "core/library/visual/application.h"
#include "core/library/visual/modal_hook.h"
#include "support/test_main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return RunTestMain<QApplication>(argc, argv, [] {
        TLibApplication::InstallDesktopHooks();
        TLibModalHook::SetEnabled(true);
    });
}
