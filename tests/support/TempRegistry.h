// A registry of the test's own: QN_COM_REGISTRY names a file in a fresh
// temporary folder while the fixture lives.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"

namespace qn::com::test {

// Points QN_COM_REGISTRY at a file in a fresh temporary folder for the life of
// the fixture (child processes inherit it).
class TempRegistry {
public:
    TempRegistry() : folder_("qn-com"), path_(folder_.path() + "/registry") {
        ::setenv("QN_COM_REGISTRY", path_.c_str(), 1);
    }
    ~TempRegistry() { ::unsetenv("QN_COM_REGISTRY"); }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_.path(); }

    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& contents) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << contents;
    }

private:
    qn::test::TempDir folder_;  // removed with the registry at the end
    std::string path_;
};

}  // namespace qn::com::test
