// Prints the key the package file's bytes are XORed with, from the engine's own constant, for the
// scripts that make descrambled package seeds.
#include "WeFileStream.h"

#include <cstdio>

int main()
{
    std::printf("%u\n", static_cast<unsigned>(WeScrambleKey));
    return 0;
}
