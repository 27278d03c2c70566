// The file pages' in and out point check and their DVD list rule.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "demos/common/FilePoints.h"

namespace {

using qn::demo::DvdListKeeper;
using qn::demo::ReadTimePoint;
using Entries = std::vector<std::string>;

TEST(FilePoints, TimePointsAreCheckedFieldByField) {
    struct Case {
        std::array<std::string_view, 4> fields;
        std::optional<uint32_t> packed;
    };
    const Case cases[] = {
        {{"00", "00", "01", "00"}, 0x100},
        {{"255", "59", "59", "59"}, 0xFF3B3B3B},
        {{" 7", "+8", "9s", "10"}, 0x0708090A},  // read as the edits' numbers are
        {{"0", "0", "0", "59"}, 59},             // the frame is the kit's to judge
        {{"256", "0", "0", "0"}, std::nullopt},
        {{"0", "60", "0", "0"}, std::nullopt},
        {{"0", "0", "60", "0"}, std::nullopt},
        {{"0", "0", "0", "60"}, std::nullopt},
        {{"-1", "0", "0", "0"}, std::nullopt},
        {{"0", "", "0", "0"}, std::nullopt},
        {{"0", "0", "x", "0"}, std::nullopt},
        {{"99999999999", "0", "0", "0"}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadTimePoint(c.fields), c.packed)
            << c.fields[0] << ":" << c.fields[1] << ":" << c.fields[2] << ":" << c.fields[3];
    }
}

TEST(FilePoints, EachDvdListIsBuiltFromItsOwnCountOnlyWhenItChanges) {
    DvdListKeeper subPictures, audio;
    struct Step {
        uint32_t subPictures, audio;
        std::optional<Entries> subPictureList, audioList;  // none: left as it is
    };
    const Step steps[] = {
        {2, 0, Entries{"0", "1"}, Entries{}},
        {2, 0, std::nullopt, std::nullopt},
        // The audio count did not change: its list stays empty.
        {0, 0, Entries{"0"}, std::nullopt},
        {1, 3, Entries{"0"}, Entries{"0", "1", "2"}},
        {1, 3, std::nullopt, std::nullopt},
        {0, 0, Entries{"0"}, Entries{"0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.subPictures) + ", " + std::to_string(s.audio));
        EXPECT_EQ(subPictures.Update(s.subPictures, s.audio), s.subPictureList);
        EXPECT_EQ(audio.Update(s.audio, s.subPictures), s.audioList);
    }
}

}  // namespace
