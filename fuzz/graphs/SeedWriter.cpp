// Writes the seed inputs of the analyser's fuzz targets, one folder a
// target: fuzz-analyser-seeds DIR gives DIR/<target>/seed-NN.
#include <cstdio>
#include <filesystem>

#include "fuzz/SeedFolder.h"
#include "fuzz/graphs/AnalyserSeeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    using qn::fuzz::AnalyserTarget;
    for (const AnalyserTarget t :
         {AnalyserTarget::Detect, AnalyserTarget::Analyse, AnalyserTarget::Duration, AnalyserTarget::ReadAt}) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / qn::fuzz::AnalyserTargetName(t);
        if (!qn::fuzz::WriteSeedFolder(folder, qn::fuzz::AnalyserSeeds(t))) return 1;
    }
    return 0;
}
