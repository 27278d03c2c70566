// Temporary folders of tests.
#pragma once

#include <string>

namespace qn::test {

// Makes a fresh folder "<prefix>-XXXXXX" in the system's temporary folder and
// returns its path; empty when none could be made.
std::string MakeTempFolder(const std::string& prefix);

// A fresh temporary folder, removed with its content at the end of the scope.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qn-test") : path_(MakeTempFolder(prefix)) {}
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qn::test
