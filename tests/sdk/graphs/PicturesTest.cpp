// Pictures and the video window on a scripted graph: a snapshot file is the
// 14-byte file header, then the packed picture, its pixel offset counting the
// colour table the header declares (all of a palette at 8 bits or fewer when
// it declares none); no file when it cannot be created or the picture cannot
// be had; a null buffer gives 0; a window moved while hidden stays hidden.
// On the real manager (no video window) the window calls still give 1 and
// pictures fail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/com/MediaFormats.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/graphs/ScriptedGraph.h"

using namespace qn::graphs::test;

namespace {

// A packed bitmap: header, `colours` table entries, `pixelBytes` of pixels.
std::vector<uint8_t> PackedPicture(WORD bits, DWORD clrUsed, uint32_t colours, uint32_t pixelBytes) {
    // The declared colour count and the real table size are separate arguments, so a header can
    // say 0 while a full table follows it, as palette pictures are allowed to do.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 4;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biClrUsed = clrUsed;
    // A table entry takes 4 bytes: 256 colours and 32 bytes of pixels give 40 + 1024 + 32 = 1096
    // bytes.
    std::vector<uint8_t> picture(sizeof header + 4 * colours + pixelBytes);
    std::memcpy(picture.data(), &header, sizeof header);
    // Table and pixels get a running pattern instead of zeros, so bytes that are shifted or left
    // out show up in a comparison.
    for (std::size_t i = sizeof header; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>(i * 7);
    }
    return picture;
}

// Reads the raw bytes without any translation. A file that cannot be opened gives an empty vector,
// which the callers' size check then reports.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copied byte by byte because the fields of the file header lie at offsets such as 2 and 10, which
// are not aligned for a 32-bit read. The caller checks the length first, as there is no range
// check here.
uint32_t Get32(const std::vector<uint8_t>& bytes, std::size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class DXGraphScriptedPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        ASSERT_EQ(graph_.Attach(scripted_.Builder()), 1);
        // Attaching may leave calls of its own in the journal; clearing it lets the tests compare
        // complete call lists.
        scripted_.journal.Clear();
    }
    void TearDown() override {
        graph_.Release();
        // After the release the wrapper must hold no reference to the scripted graph, so each test
        // also checks for leaked interfaces.
        EXPECT_EQ(scripted_.Refs(), 0u);
    }
    std::filesystem::path File(const char* name) const { return std::filesystem::path(folder_.path()) / name; }

    // Members are destroyed in reverse order: the wrapper goes first, then the graph it was
    // attached to, and the folder last.
    qn::test::TempDir folder_{"qn-graphs"};
    ScriptedGraph scripted_;
    CDXGraph graph_;
};

TEST_F(DXGraphScriptedPictures, ASnapshotFileIsTheFileHeaderThenThePictureAtItsPixelOffset) {
    // The expected offset is 14 + 40 + 4 for each colour. With 24 bits that is 54; 8 bits with
    // none declared counts 256 colours and gives 1078; 16 colours, declared or implied by 4 bits,
    // give 118.
    const struct {
        WORD bits;
        DWORD clrUsed;
        uint32_t colours;
        uint32_t offset;
    } kCases[] = {
        {24, 0, 0, 54}, {32, 0, 0, 54}, {8, 0, 256, 1078}, {8, 16, 16, 118}, {4, 0, 16, 118},
    };
    for (const auto& c : kCases) {
        scripted_.script.picture = PackedPicture(c.bits, c.clrUsed, c.colours, 32);
        // Each case saves over the same file. The fourth picture gives 150 bytes after the third
        // gave 1110, so old content that was not cut off would fail the size check.
        const std::filesystem::path file = File("snapshot.bmp");
        ASSERT_EQ(graph_.SaveCurrentImage(file.wstring().c_str()), 1) << c.bits;
        const std::vector<uint8_t> bytes = ReadFile(file);
        const std::size_t size = scripted_.script.picture.size();
        ASSERT_EQ(bytes.size(), size + 14) << c.bits;
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(Get32(bytes, 2), size + 14);
        EXPECT_EQ(Get32(bytes, 6), 0u);  // the two reserved words
        EXPECT_EQ(Get32(bytes, 10), c.offset) << c.bits << " bits, " << c.clrUsed << " colours used";
        EXPECT_TRUE(std::equal(scripted_.script.picture.begin(), scripted_.script.picture.end(), bytes.begin() + 14));
    }
}

TEST_F(DXGraphScriptedPictures, NoFileIsWrittenWhenItCannotBeCreatedOrThereIsNoPicture) {
    // A complete picture, so the first two refusals can only come from the path.
    scripted_.script.picture = PackedPicture(24, 0, 0, 24);
    // A folder that is a file: nobody can create anything in it.
    const std::filesystem::path blocker = File("plain-file");
    std::ofstream(blocker) << "x";
    EXPECT_EQ(graph_.SaveCurrentImage((blocker / "snapshot.bmp").wstring().c_str()), 0);
    EXPECT_EQ(graph_.SaveCurrentImage(nullptr), 0);

    // A picture too short for its own header, and no picture at all.
    scripted_.script.picture.resize(39);
    EXPECT_EQ(graph_.SaveCurrentImage(File("short.bmp").wstring().c_str()), 0);
    scripted_.script.failures["GetCurrentImage"] = E_FAIL;
    EXPECT_EQ(graph_.SaveCurrentImage(File("none.bmp").wstring().c_str()), 0);
    // The one entry left is the blocking file itself: neither of the last two attempts may leave
    // even an empty file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(DXGraphScriptedPictures, TheCurrentImageNeedsABuffer) {
    scripted_.script.picture = PackedPicture(32, 0, 0, 32);
    LONG size = 0;
    EXPECT_EQ(graph_.GetCurrentImage(&size, nullptr), 0);
    // The null buffer is refused before the graph is asked for anything.
    EXPECT_TRUE(scripted_.journal.Calls().empty());
    // The picture has 40 + 32 = 72 bytes, which makes 18 LONGs.
    std::vector<LONG> buffer(scripted_.script.picture.size() / sizeof(LONG));
    EXPECT_EQ(graph_.GetCurrentImage(&size, buffer.data()), 1);
    EXPECT_EQ(size, 72);
    EXPECT_EQ(std::memcmp(buffer.data(), scripted_.script.picture.data(), 72), 0);
    // The size is asked for first and then used for the copy. The caller's size went in as 0, so
    // it is only an output, and the buffer must already be large enough for the picture.
    EXPECT_EQ(scripted_.journal.Calls(), (std::vector<std::string>{"GetCurrentImage null", "GetCurrentImage 72"}));

    double seconds = 0.0;
    EXPECT_EQ(graph_.GetAverageFrameTime(&seconds), 1);
    EXPECT_DOUBLE_EQ(seconds, 0.04);
}

TEST_F(DXGraphScriptedPictures, AWindowMovedWhileHiddenStaysHidden) {
    const struct {
        LONG visible;
        bool queryFails;
        const char* restored;
    } kCases[] = {
        {0, false, "put_Visible 0"},
        {-1, false, "put_Visible -1"},
        {0, true, "put_Visible -1"},  // a visibility it cannot read is taken as shown
    };
    for (const auto& c : kCases) {
        scripted_.script.visible = c.visible;
        // Failures stay scripted until they are removed, so each case starts without those of the
        // case before.
        scripted_.script.failures.clear();
        if (c.queryFails) {
            scripted_.script.failures["get_Visible"] = E_FAIL;
        }
        scripted_.journal.Clear();
        EXPECT_EQ(graph_.MoveVideoWindow(10, 20, 300, 200), 1);
        // The window is hidden for the move, and the value read at the start is put back at the
        // end.
        EXPECT_EQ(scripted_.journal.Calls(),
                  (std::vector<std::string>{"get_Visible", "put_Visible 0", "put_Left 10", "put_Top 20",
                                            "put_Width 300", "put_Height 200", c.restored}));
    }
}

TEST_F(DXGraphScriptedPictures, TheOwnerWindowTakesTheVideoWindowOverItsClientArea) {
    // Only the address of this variable matters: it serves as the window handle, and the journal
    // shows it as a decimal number.
    int window = 0;
    const std::string owner = std::to_string(reinterpret_cast<intptr_t>(&window));
    scripted_.script.failures["put_Owner"] = E_FAIL;  // results are not looked at
    EXPECT_EQ(graph_.SetVideoWindowOwner(&window), 1);
    // The window is hidden before its owner, place and style change, and shown again only as the
    // last step.
    EXPECT_EQ(scripted_.journal.Calls(),
              (std::vector<std::string>{"put_Visible 0", "put_Owner " + owner, "put_Left 0", "put_Top 0", "put_Width 0",
                                        "put_Height 0", "put_WindowStyle 1174405120", "put_MessageDrain " + owner,
                                        "put_Visible -1"}));
    scripted_.journal.Clear();
    EXPECT_EQ(graph_.SetVideoWindowOwner(nullptr), 1);
    // Without an owner the window is left hidden.
    EXPECT_EQ(scripted_.CallsOf("put_Visible").back(), "put_Visible 0");

    EXPECT_EQ(graph_.SetFullScreen(5), 1);
    // Any nonzero argument is passed on as -1, the true value of automation interfaces, while the
    // question below answers with 1.
    EXPECT_EQ(scripted_.CallsOf("put_FullScreenMode"), std::vector<std::string>{"put_FullScreenMode -1"});
    EXPECT_EQ(graph_.IsFullScreen(), 1);
    EXPECT_EQ(graph_.SetFullScreen(0), 1);
    EXPECT_EQ(graph_.IsFullScreen(), 0);
}

TEST_F(DXGraphScriptedPictures, VolumeAndBalanceGoToTheAudioPath) {
    EXPECT_EQ(graph_.SetVolume(-2500), 1);
    EXPECT_EQ(graph_.GetVolume(), -2500);
    EXPECT_EQ(graph_.SetBalance(300), 1);
    EXPECT_EQ(graph_.GetBalance(), 300);
    // The assignment replaces all scripted failures. A failed read gives 0, which a caller cannot
    // tell from a real setting of 0.
    scripted_.script.failures = {{"get_Volume", E_FAIL}, {"get_Balance", E_FAIL}};
    EXPECT_EQ(graph_.GetVolume(), 0);
    EXPECT_EQ(graph_.GetBalance(), 0);
}

TEST(DXGraphManagerPictures, TheWindowCallsGiveOneAndThereIsNoPicture) {
    qn::com::test::TempRegistry registry;
    qn::test::TempDir folder("qn-graphs");
    CDXGraph graph;
    ASSERT_EQ(graph.Create(), 1);
    int window = 0;
    EXPECT_EQ(graph.SetVideoWindowOwner(&window), 1);
    EXPECT_EQ(graph.MoveVideoWindow(0, 0, 720, 576), 1);
    // Unlike the window calls above, full screen reports failure here.
    EXPECT_EQ(graph.SetFullScreen(1), 0);
    LONG size = 0;
    // A real buffer is passed, so the 0 comes from the missing picture and not from the null
    // check.
    LONG buffer[32] = {};
    EXPECT_EQ(graph.GetCurrentImage(&size, buffer), 0);
    const std::filesystem::path file = std::filesystem::path(folder.path()) / "snapshot.bmp";
    EXPECT_EQ(graph.SaveCurrentImage(file.wstring().c_str()), 0);
    // The failed save must not leave an empty file.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(graph.SetEventWindow(&window), 1);
}

}  // namespace
