/*
 * Turns edit texts into a packed time point and stream counts into list entries, with a keeper
 * that tells a page when its list needs building again.
 */
#include "demos/common/FilePoints.h"

#include "demos/common/DemoText.h"

namespace qn::demo {

std::optional<uint32_t> ReadTimePoint(const std::array<std::string_view, 4>& fields) {
    // Each limit is at most 256, so an accepted value fits its eight bits and cannot spill into
    // the field above it.
    constexpr int32_t kLimits[4] = {256, 60, 60, 60};
    uint32_t packed = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::optional<int32_t> value = ScanDecimal(fields[i]);
        // A negative number read as unsigned is far above every limit.
        if (!value || *value < 0 || *value >= kLimits[i]) return std::nullopt;
        // Fields "1", "2", "3" and "4" give 0x01020304: hours go in first and end up in the top
        // byte.
        packed = packed << 8 | static_cast<uint32_t>(*value);
    }
    return packed;
}

// Counts of 3 and 0 give "0", "1", "2"; counts of 0 and 2 give an empty list, since the file does
// have streams, only not of this kind.
std::vector<std::string> DvdListEntries(uint32_t count, uint32_t otherCount) {
    if (count == 0 && otherCount == 0) return {"0"};
    std::vector<std::string> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) entries.push_back(std::to_string(i));
    return entries;
}

// `built_` starts false, so the first call returns entries even when `count` equals the initial 0.
// An engaged result holding no entries means the list is to be emptied; nullopt means it is to be
// left alone.
std::optional<std::vector<std::string>> DvdListKeeper::Update(uint32_t count, uint32_t otherCount) {
    if (count != count_) {
        count_ = count;
        built_ = false;
    }
    if (built_) return std::nullopt;
    built_ = true;
    return DvdListEntries(count, otherCount);
}

}  // namespace qn::demo
