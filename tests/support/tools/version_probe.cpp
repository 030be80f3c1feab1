// A small program built with the project's version block, for the tests of the file
// version reader: it prints the block CMake compiled into it and the build it reads
// of itself.
#include "core/library/files/utils.h"

#include <cstdio>

extern "C" const char tarvo_version_block[];

int main()
{
    std::printf("%s\n", tarvo_version_block);
    std::printf("Build=%s\n", TLibFilesUtils::Build().toUtf8().constData());
    return 0;
}
