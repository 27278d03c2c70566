// Writes the seed inputs of the media-start recognition's fuzz target:
// fuzz-media-start-seeds DIR gives DIR/seed-NN.
#include <cstdio>

#include "fuzz/SeedFolder.h"
#include "fuzz/graphs/MediaStartSeeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    return qn::fuzz::WriteSeedFolder(argv[1], qn::fuzz::MediaStartSeeds()) ? 0 : 1;
}
