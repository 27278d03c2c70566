// Writes the seed inputs of the analyser's fuzz targets, one folder a
// target: fuzz-analyser-seeds DIR gives DIR/<target>/seed-NN.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
        std::filesystem::create_directories(folder);
        int n = 0;
        for (const qn::fuzz::Input& seed : qn::fuzz::AnalyserSeeds(t)) {
            char name[32];
            std::snprintf(name, sizeof name, "seed-%02d", n++);
            std::ofstream out(folder / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
