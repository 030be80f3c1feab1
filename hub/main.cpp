// Tarvo: the hub. Everything a start does is in TTarvoProgram.
#include "hub/windows/program.h"

int main(int argc, char** argv)
{
    return TTarvoProgram::Main(argc, argv);
}
