// The lines a log writer wrote from a point on: a test takes the tail of the
// library's log (or of a writer of its own) before the calls it checks and
// counts what they logged.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "sdk/base/LogWriter.h"

namespace qn::test {

class LogTail {
public:
    explicit LogTail(const CLogWriter& writer = GetLogWriter()) : path_(writer.GetPath()), start_(Size(path_)) {}
    std::string Text() const {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    uint32_t Count(const std::string& needle) const {
        const std::string text = Text();
        uint32_t n = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
    bool Has(const std::string& needle) const { return Count(needle) != 0; }

private:
    static std::size_t Size(const std::string& path) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::size_t>(in.tellg()) : 0;
    }
    std::string path_;
    std::size_t start_;
};

}  // namespace qn::test
