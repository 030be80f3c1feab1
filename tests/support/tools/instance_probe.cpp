// Asks the single-instance guard in a process of its own, for the tests of
// TLibSOWindows::FirstInstance across processes.
//   instance_probe <key> [hold]
// Prints "first" or "second". With "hold" it then keeps the guard until its
// standard input closes (or it is killed).
#include "core/library/so/windows.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: instance_probe <key> [hold]\n");
        return 2;
    }
    const bool first = TLibSOWindows::FirstInstance(QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", first ? "first" : "second");
    std::fflush(stdout);
    if (argc > 2 && std::string(argv[2]) == "hold") {
        std::string line;
        while (std::getline(std::cin, line)) { }
    }
    return 0;
}
