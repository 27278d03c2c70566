/*
 * Makes temporary folders and removes them with their content; an empty path stands for a failed
 * creation.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace qn::test {

std::string MakeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is dropped instead of thrown from the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace qn::test
