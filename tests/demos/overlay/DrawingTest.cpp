// What the card window's commands put on the owner's output, end to end:
// the colour bars (the dialog alone publishes the 75 % bars; each button its
// own), clearing, and TGA pictures placed in the overlay buffer (centred,
// cut, only the first of several) and on air with no other command.
#include <QRadioButton>

#include <algorithm>

#include "demos/common/OverlayPublish.h"
#include "demos/overlay/ColorBars.h"
#include "platform/cardsim/CardSim.h"
#include "tests/demos/overlay/OverlayHarness.h"
#include "tests/demos/tga/TgaWriter.h"
#include "tests/support/OverlayOnBlack.h"

namespace qn::demo::overlay::test {
namespace {

constexpr uint64_t kPeriod = 400000;  // 40 ms in 100 ns

class Drawing : public OwnedCardTest {
protected:
    // The drawing on air after card time `from`, within 12 periods of the
    // moment the publish was seen done.
    void ExpectOnAir(const std::vector<uint32_t>& drawing, uint64_t from, const char* what) {
        const uint64_t seen = qn::cardsim::CardTime100ns(0);
        qn::cardsim::PlayoutEntry entry{};
        ASSERT_TRUE(WaitForOnAir(0, qn::test::OverlayOnBlackHash(drawing), from, kOnAirMs, &entry)) << what;
        EXPECT_LE(entry.cardTime100ns, seen + 12 * kPeriod) << what;
    }
    std::string WriteTga(const std::string& name, uint32_t w, uint32_t h, const std::vector<uint32_t>& picture,
                         uint8_t type = 2) {
        qn::demo::tga::test::TgaLayout layout;
        layout.imageType = type;
        const std::vector<uint8_t> bytes = qn::demo::tga::test::EncodeTga(layout, w, h, picture);
        const std::string path = folder_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
};

TEST_F(Drawing, ColourBarsEachButtonItsPatternOnAir) {
    bool checkedBuffer = false;
    uint64_t from = qn::cardsim::CardTime100ns(0);
    modals_.Expect([&](QWidget* dialog) {
        // The dialog alone published the 75 % bars.
        ASSERT_TRUE(PublishedFrames(1));
        EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("id1031"))->isChecked());
        const uint32_t* buffer = ClientBuffer(recorder_, 0);
        ASSERT_NE(buffer, nullptr);
        const std::array<uint32_t, 8>& bars = ColorBarValues(2);
        for (const uint32_t y : {0u, 575u}) {
            for (uint32_t bar = 0; bar < 8; ++bar) {
                for (const uint32_t x : {bar * 90, bar * 90 + 89}) {
                    EXPECT_EQ(buffer[y * 720 + x], bars[bar]) << x << ", " << y;
                }
            }
        }
        checkedBuffer = true;
        ExpectOnAir(ColorBarFrame(2), from, "75 % bars");
        from = qn::cardsim::CardTime100ns(0);
        // Each button its own pattern, and so its own frame on air.
        dialog->findChild<QRadioButton*>(QStringLiteral("id1029"))->click();
        ASSERT_TRUE(PublishedFrames(2));
        ExpectOnAir(ColorBarFrame(0), from, "100 % bars");
        from = qn::cardsim::CardTime100ns(0);
        dialog->findChild<QRadioButton*>(QStringLiteral("id1030"))->click();
        ASSERT_TRUE(PublishedFrames(3));
        ExpectOnAir(ColorBarFrame(1), from, "bars with 25 %");
        Press(1)(dialog);
    });
    Trigger(32774);
    EXPECT_TRUE(checkedBuffer);
    EXPECT_NE(qn::test::OverlayOnBlackHash(ColorBarFrame(0)), qn::test::OverlayOnBlackHash(ColorBarFrame(1)));
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CgSetRectangle(0, "), 3u * 576u);

    // Clearing: the output is black again.
    from = qn::cardsim::CardTime100ns(0);
    Trigger(32777);
    ASSERT_TRUE(WaitFor([&] { return View()->Worker().Finished() >= 4; }, kOnAirMs));
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CgClearScreen(0)"), 1u);
    ExpectOnAir(std::vector<uint32_t>(kOverlayPixels, 0u), from, "black");
}

TEST_F(Drawing, PicturesArePlacedAndGoOnAirAtOnce) {
    // 360 x 288, 24 bits, black background with a square: centred at (180, 144).
    std::vector<uint32_t> small(360 * 288, 0xFF000000u);
    for (uint32_t y = 100; y < 150; ++y)
        for (uint32_t x = 20; x < 300; ++x) small[y * 360 + x] = 0xFF20C040u;
    const std::string smallPath = WriteTga("small.tga", 360, 288, small);
    modals_.Expect(ChooseFiles({QString::fromStdString(smallPath)}));
    const std::size_t before = recorder_.Journal().Calls().size();
    uint64_t from = qn::cardsim::CardTime100ns(0);
    Trigger(57601);
    ASSERT_TRUE(PublishedFrames(1));
    const uint32_t* buffer = ClientBuffer(recorder_, 0);
    ASSERT_NE(buffer, nullptr);
    std::vector<uint32_t> expected(kOverlayPixels, 0u);
    for (uint32_t y = 100; y < 150; ++y)
        for (uint32_t x = 20; x < 300; ++x) expected[(144 + y) * 720 + 180 + x] = 0xFF20C040u;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer)) << "placed at (180, 144), background clear";
    // The picture is on air with no other command: the copy and its update.
    ExpectOnAir(expected, from, "the picture");
    const std::vector<std::string> calls = recorder_.Journal().Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              (std::vector<std::string>{"Quarnel_CgGetBufferAddress(out, 0)", "Quarnel_CgUpdateOneFrame(0)"}));

    // 800 x 600: from (0, 0), cut at the right and bottom. Four chosen (the
    // first of a refused type): only the first that loads is placed.
    std::vector<uint32_t> large(800 * 600);
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 800; ++x) large[y * 800 + x] = 0xFF000000u | (y % 200 + 1) << 8 | (x % 250 + 1);
    std::vector<uint8_t> refused = qn::demo::tga::test::HeaderBytes({});
    refused[2] = 3;
    const std::string refusedPath = folder_ + "/grey.tga";
    FILE* f = std::fopen(refusedPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(refused.data(), 1, refused.size(), f);
    std::fclose(f);
    const std::string largePath = WriteTga("large.tga", 800, 600, large, 10);
    const std::string third = WriteTga("third.tga", 360, 288, std::vector<uint32_t>(360 * 288, 0xFFFFFFFFu));
    const std::string fourth = WriteTga("fourth.tga", 720, 576, std::vector<uint32_t>(720 * 576, 0xFF0000FFu));
    modals_.Expect(ChooseFiles({QString::fromStdString(refusedPath), QString::fromStdString(largePath),
                                QString::fromStdString(third), QString::fromStdString(fourth)}));
    from = qn::cardsim::CardTime100ns(0);
    Trigger(57601);
    ASSERT_TRUE(PublishedFrames(2));
    std::vector<uint32_t> cut(kOverlayPixels);
    for (uint32_t y = 0; y < 576; ++y)
        for (uint32_t x = 0; x < 720; ++x) cut[y * 720 + x] = large[y * 800 + x];
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), buffer)) << "from (0, 0), cut at the right and bottom";
    ExpectOnAir(cut, from, "the large picture");
    EXPECT_EQ(View()->Worker().Published(), 2u) << "one frame for the four files";
    EXPECT_TRUE(modals_.Messages().isEmpty());
}

}  // namespace
}  // namespace qn::demo::overlay::test
