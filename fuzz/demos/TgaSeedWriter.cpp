// Writes the seed inputs of the TGA reader's fuzz target: fuzz-tga-seeds DIR
// gives DIR/seed-NN.
#include <cstdio>

#include "fuzz/SeedFolder.h"
#include "fuzz/demos/TgaSeeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    return qn::fuzz::WriteSeedFolder(argv[1], qn::fuzz::TgaSeeds()) ? 0 : 1;
}
