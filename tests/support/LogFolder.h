// How often a text appears in the files under a folder: the logs that the
// library and the simulated card of a test's namespace wrote there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qn::test {

// Every regular file below `folder`, or those of `extension` (".log") only.
inline uint32_t CountInFiles(const std::string& folder, const std::string& text, const std::string& extension = {}) {
    uint32_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (!extension.empty() && entry.path().extension() != extension) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        const std::string s = contents.str();
        for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    }
    return n;
}

}  // namespace qn::test
