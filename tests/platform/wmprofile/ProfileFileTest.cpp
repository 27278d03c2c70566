// The profile-file writer: UTF-16 little-endian text, two bytes a character
// with the terminator, at the path it is given.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/wmprofile/ProfileFile.h"
#include "tests/platform/wmprofile/RecordingProfileFixture.h"

namespace qn::wm::test {
namespace {

// Writes text with WriteProfileFile into a temporary folder and reads the raw bytes back, to check
// the encoding, the replacement of an existing file and the error codes. Each test gets a folder
// of its own, made in SetUp and deleted with its contents in TearDown. Path only composes a name
// inside it, and Bytes gives an empty vector for a file it cannot open.
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qn-prx-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
        // is the real folder name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code the removal reports failure there and does not throw out of TearDown.
        std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path Path(const char* name) const { return folder_ / name; }

    static std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

TEST_F(ProfileFileTest, TwoBytesACharacterWithTheTerminator) {
    const auto path = Path("Card_2.prx");
    std::ofstream(path) << std::string(64, 'x');  // an older, longer file is replaced
    ASSERT_EQ(WriteProfileFile(path.wstring().c_str(), L"a\u20AC\U0001F600", 4), S_OK);
    // The 4 characters, terminator included, become 10 bytes. U+20AC is stored low byte first as
    // AC 20, and U+1F600 needs the surrogate pair D83D DE00, so it takes four bytes.
    const std::vector<uint8_t> expected{0x61, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00};
    EXPECT_EQ(Bytes(path), expected);
}

TEST_F(ProfileFileTest, HoldsTheSavedProfile) {
    auto manager = NewManager();
    auto profile = BuildRecordingProfile(manager.Get());
    DWORD length = 0;
    // The first call only asks for the length, which already counts the terminator. The second
    // fills the buffer.
    ASSERT_EQ(manager->SaveProfile(profile.Get(), nullptr, &length), S_OK);
    std::vector<wchar_t> text(length + 1);
    ASSERT_EQ(manager->SaveProfile(profile.Get(), text.data(), &length), S_OK);
    const auto path = Path("Card_0.prx");
    ASSERT_EQ(WriteProfileFile(path.wstring().c_str(), text.data(), length), S_OK);

    const std::vector<uint8_t> bytes = Bytes(path);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(length) * 2);
    std::wstring read;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first: 0x3C 0x00 gives '<'.
        read += static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
    }
    EXPECT_EQ(read, std::wstring(text.data(), length));
}

TEST_F(ProfileFileTest, PathsThatCannotBeWritten) {
    const auto missing = Path("missing/Card_0.prx");
    EXPECT_EQ(WriteProfileFile(missing.wstring().c_str(), L"x", 2), E_FAIL);
    // The writer does not create missing folders.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    EXPECT_EQ(WriteProfileFile(folder_.wstring().c_str(), L"x", 2), E_FAIL);  // a folder
    EXPECT_EQ(WriteProfileFile(L"", L"x", 2), E_FAIL);
    // A null pointer gives E_POINTER, whereas an empty path is a path that cannot be opened and
    // gives E_FAIL.
    EXPECT_EQ(WriteProfileFile(nullptr, L"x", 2), E_POINTER);
    EXPECT_EQ(WriteProfileFile(Path("a.prx").wstring().c_str(), nullptr, 2), E_POINTER);
}

}  // namespace
}  // namespace qn::wm::test
