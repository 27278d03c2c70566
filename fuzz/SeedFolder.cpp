/*
 * Writes each seed's bytes unchanged to its own file, numbered by position in the vector, and
 * stops at the first error it sees.
 */
#include "fuzz/SeedFolder.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace qn::fuzz {

bool WriteSeedFolder(const std::filesystem::path& folder, const std::vector<Input>& seeds) {
    std::error_code error;
    // With the error code, a failed creation does not throw; a missing folder shows up below when
    // the first file cannot be opened.
    std::filesystem::create_directories(folder, error);
    int n = 0;
    for (const Input& seed : seeds) {
        char name[32];
        // Two digits are a minimum: index 7 gives seed-07, index 100 gives seed-100.
        std::snprintf(name, sizeof name, "seed-%02d", n++);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace qn::fuzz
