// What the demo's two file pages share of their settings, without the
// toolkit: the in and out points as the pages read them from their edits,
// and the entries of the DVD sub-picture and audio lists built from a file's
// stream counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn::demo {

// The packed time code of hours, minutes, seconds and frames as four edits
// hold them: each must hold an unsigned number, hours below 256 and the
// others below 60 (frames 25 to 59 pass as well: the kit judges the frame);
// none when any field fails.
std::optional<uint32_t> ReadTimePoint(const std::array<std::string_view, 4>& fields);

// The entries of a DVD stream list holding `count` streams of its kind, when
// the file has `otherCount` streams of the other kind: "0" to count - 1, or
// the single entry "0" when the file has neither kind.
std::vector<std::string> DvdListEntries(uint32_t count, uint32_t otherCount);

// One DVD stream list's state across the pages' timer ticks: emptied when
// its count changes, built again only then.
class DvdListKeeper {
public:
    // The entries to show when the list must be emptied and built again for
    // these counts; none while it stays as it is.
    std::optional<std::vector<std::string>> Update(uint32_t count, uint32_t otherCount);

private:
    uint32_t count_ = 0;
    bool built_ = false;
};

}  // namespace qn::demo
