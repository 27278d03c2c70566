// The recognition of a media file's first bytes: every format of the open
// table, as FFmpeg writes it, is known (an open never refuses a good file),
// and what no builder reads is not: nothing, other data, an MP4 without its
// movie box.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sdk/graphs/MediaStart.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using qn::graphs::MediaStart;
using qn::graphs::RecogniseMediaStart;

// A file that cannot be opened gives an empty vector, not an error, so callers that need the
// content check for that.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the recogniser what it would have of a file on disk: the first bytes, the full size and a
// way to read further in. Bytes beyond the head can be reached only through the callback.
MediaStart Recognise(const std::vector<uint8_t>& file) {
    const size_t head = std::min(file.size(), qn::graphs::kMediaStartBytes);
    return RecogniseMediaStart(std::span(file.data(), head), file.size(),
                               [&file](uint64_t offset, uint8_t* into, size_t size) -> size_t {
                                   // This test must come before the subtraction, which is unsigned
                                   // and would wrap for an offset past the end. Near the end the
                                   // read is short: 20 bytes asked at offset 90 of a 100-byte file
                                   // give 10.
                                   if (offset >= file.size()) return 0;
                                   const size_t n = std::min<size_t>(size, file.size() - offset);
                                   std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
                                   return n;
                               });
}

class EveryFixture : public ::testing::TestWithParam<qn::test::FixtureInfo> {};

// Checks each fixture twice, from its bytes in memory and by its path, since the path check can
// also refuse a file for reasons other than its content.
TEST_P(EveryFixture, IsKnownByItsFirstBytes) {
    const qn::test::FixtureInfo& info = GetParam();
    const std::string path = qn::test::MediaFixturePath(info.id);
    const std::vector<uint8_t> file = ReadAll(path);
    ASSERT_FALSE(file.empty());
    EXPECT_NE(Recognise(file), MediaStart::None) << info.fileName;
    std::string refusal;
    EXPECT_TRUE(qn::graphs::IsReadableMediaFile(path, &refusal)) << refusal;
    if (!info.companion.empty()) {
        // The companion lies in the same folder under its own name and must be recognised by its
        // own first bytes.
        const std::string companion = std::filesystem::path(path).replace_filename(info.companion).string();
        EXPECT_NE(Recognise(ReadAll(companion)), MediaStart::None) << info.companion;
    }
}

// The fixture's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(MediaStart, EveryFixture, ::testing::ValuesIn(qn::test::MediaFixtureCatalogue()),
                         [](const auto& info) { return info.param.name; });

TEST(MediaStart, WhatNoBuilderReadsIsNotKnown) {
    // The seed is fixed and the generator's output is set by the C++ standard, so the noise is the
    // same in every run.
    std::mt19937 random(65);
    std::vector<uint8_t> noise(256 * 1024);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const std::string text = "not a media file\n";
    const std::vector<uint8_t> mp4 = ReadAll(qn::test::MediaFixturePath(qn::test::MediaFixture::Mp4));
    // The whole file must be known first; otherwise the cut copies below could be refused for a
    // fault of the fixture and not for the cut.
    ASSERT_EQ(Recognise(mp4), MediaStart::Mp4);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"nothing", {}},
        {"random bytes", noise},
        {"text", {text.begin(), text.end()}},
        {"an MP4 cut in half", {mp4.begin(), mp4.begin() + static_cast<std::ptrdiff_t>(mp4.size() / 2)}},
        {"an MP4 cut inside its first box", {mp4.begin(), mp4.begin() + 12}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Recognise(r.bytes), MediaStart::None) << r.name;
    }
}

// The rows are a missing file, a folder, an empty file and a name far longer than file systems
// accept. Each must be refused with a reason in words, which is checked only for being there, not
// for its wording.
TEST(MediaStart, APathOfNoReadableRegularFileIsRefusedWithItsReason) {
    qn::test::TempDir dir("qn-media-start");
    std::ofstream(dir.path() + "/empty.mpg").flush();
    const std::string rows[] = {dir.path() + "/missing.mpg", dir.path(), dir.path() + "/empty.mpg",
                                dir.path() + "/" + std::string(5000, 'n') + ".mpg"};
    for (const std::string& path : rows) {
        std::string refusal;
        // The path is cut to 80 characters so that the 5,000-character name does not flood a
        // failure message.
        EXPECT_FALSE(qn::graphs::IsReadableMediaFile(path, &refusal)) << path.substr(0, 80);
        EXPECT_FALSE(refusal.empty()) << path.substr(0, 80);
    }
}

}  // namespace
