// An MPEG stream analyser over a file in memory, for the analyser's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/ProgramStreamWriter.h"

namespace qn::test {

// The file first: it outlives the analyser that reads it.
struct MemoryAnalyser {
    MemoryFile file;
    CMpegStreamAnalyser analyser{file};

    MemoryAnalyser() = default;
    explicit MemoryAnalyser(Bytes bytes) : file(std::move(bytes)) {}

    // Opens the analyser (AnalyseFile opens by itself).
    CMpegStreamAnalyser& Opened() {
        EXPECT_EQ(analyser.OpenFile(), 1u);
        return analyser;
    }
};

// The reads of the log that asked for exactly `asked` bytes, by position.
inline std::vector<uint64_t> ReadsOf(const MemoryFile& file, size_t asked) {
    std::vector<uint64_t> positions;
    for (const MemoryFile::ReadRecord& r : file.Reads()) {
        if (r.asked == asked) {
            positions.push_back(r.position);
        }
    }
    return positions;
}

}  // namespace qn::test
