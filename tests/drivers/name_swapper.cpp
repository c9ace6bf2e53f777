// Swaps two names in one atomic step (renameat2 with RENAME_EXCHANGE), over
// and over, for the given number of seconds: a user who owns a folder and
// races a program that writes a file in it.
//
//   name_swapper A B SECONDS
#include <fcntl.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[3]));
    long swaps = 0;
    if (std::atof(argv[3]) == 0)
        return renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0 ? 0 : 1;
    while (std::chrono::steady_clock::now() < end)
        if (renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0) ++swaps;
    return swaps > 0 ? 0 : 1;
}
