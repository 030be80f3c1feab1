// The main of the test binaries of layers without windows.
#include "support/test_main.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    return RunTestMain<QCoreApplication>(argc, argv);
}
