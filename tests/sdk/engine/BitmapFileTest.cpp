// Bitmap files: the exact bytes of a small picture, and a file under the same
// name replaced only by a complete new one (a failed write keeps the old file
// and leaves no temporary beside it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/engine/BitmapFile.h"
#include "tests/support/TempDir.h"

namespace {

using qn::engine::WriteBitmapFile;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BitmapFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }
    qn::test::TempDir temp_{"bitmap"};
    std::filesystem::path folder_{temp_.path()};
};

TEST_F(BitmapFolder, ASmallPictureIsTheHeaderFollowedByItsPixels) {
    const uint32_t pixels[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80808080, 0x00000000, 0xFFFFFFFF};
    const std::filesystem::path file = folder_ / "small.bmp";
    std::string error;
    ASSERT_TRUE(WriteBitmapFile(file.string(), pixels, 3, 2, &error)) << error;
    const std::vector<uint8_t> expectedHeader = {'B',  'M',  78,   0,    0, 0,  // file size 54 + 3 x 2 x 4
                                                 0,    0,    0,    0,           // reserved
                                                 54,   0,    0,    0,           // pixels at 54
                                                 40,   0,    0,    0,           // information header
                                                 3,    0,    0,    0,           // width
                                                 0xFE, 0xFF, 0xFF, 0xFF,        // height -2: rows top-down
                                                 1,    0,    32,   0,           // one plane, 32 bits a pixel
                                                 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
                                                 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54), expectedHeader);
    EXPECT_EQ(std::memcmp(bytes.data() + 54, pixels, sizeof pixels), 0) << "B, G, R, A as passed";
}

TEST_F(BitmapFolder, AnExistingFileIsReplacedOnlyByACompleteOne) {
    const std::filesystem::path file = folder_ / "still.bmp";
    const uint32_t first[1] = {0x11111111};
    const uint32_t second[4] = {0x22222222, 0x22222222, 0x22222222, 0x22222222};
    ASSERT_TRUE(WriteBitmapFile(file.string(), first, 1, 1, nullptr));
    ASSERT_TRUE(WriteBitmapFile(file.string(), second, 2, 2, nullptr));
    EXPECT_EQ(ReadFile(file).size(), 70u);

    std::string error;
    EXPECT_FALSE(WriteBitmapFile(file.string(), second, 0, 2, &error)) << "an empty picture";
    EXPECT_FALSE(WriteBitmapFile(file.string(), second, 0x8000, 0x8000, &error)) << "more than 32 bits of file";
    EXPECT_FALSE(error.empty());
    // A folder in the way: the new file cannot take the name.
    const std::filesystem::path taken = folder_ / "taken";
    std::filesystem::create_directory(taken);
    EXPECT_FALSE(WriteBitmapFile(taken.string(), second, 2, 2, &error));
    EXPECT_EQ(ReadFile(file).size(), 70u) << "the last complete file stays";
    EXPECT_EQ(Entries(), 2u) << "no temporary file left behind";
}

}  // namespace
