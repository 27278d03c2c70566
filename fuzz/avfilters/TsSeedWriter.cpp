// Writes the seed inputs of the transport-stream demultiplexer's fuzz target:
// fuzz-ts-seeds DIR gives DIR/seed-NN.
#include <cstdio>

#include "fuzz/SeedFolder.h"
#include "fuzz/avfilters/TsSeeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    return qn::fuzz::WriteSeedFolder(argv[1], qn::fuzz::TsSeeds()) ? 0 : 1;
}
