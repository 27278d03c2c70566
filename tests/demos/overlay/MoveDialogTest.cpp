// The caption and moving-graphics dialogs over an owner process on the
// simulated card: the caption on air inside its rows and columns (read back
// from the card's memory and saved as a PNG), the speed bar, a moving
// picture on air shifted by the step frame after frame, and a quick close
// with the owner gone.
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "demos/common/OverlayPublish.h"
#include "demos/common/PicturePlacement.h"
#include "demos/common/tga/TgaReader.h"
#include "demos/overlay/MoveDialogs.h"
#include "demos/overlay/caption/CaptionText.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "tests/demos/overlay/OverlayHarness.h"
#include "tests/demos/tga/TgaWriter.h"
#include "tests/support/OverlayOnBlack.h"

namespace qn::demo::overlay::test {
namespace {

using qn::cardsim::FpgaRing;

constexpr uint64_t kPeriod = 400000;  // 40 ms in 100 ns

// Each test here starts with the owner running and the card window open. Its checks run inside
// handlers queued on `modals_` before `Trigger` opens the dialog, because the dialog blocks until
// a handler closes it.
class MoveDialogs : public OwnedCardTest {
protected:
    // The played-out frame (YUYV) whose hash is `hash`: the newest slot of
    // the ring read back from card memory, until it holds that frame.
    bool ReadOnAir(uint64_t hash, std::vector<uint8_t>& frame) {
        const uint32_t bytes = qn::cardsim::RingFrameBytes(FpgaRing::VideoPlayback);
        frame.resize(bytes);
        // Only the newest log entry is tried, since older slots get overwritten as the ring goes
        // round. The bytes read are hashed again because the slot may be refilled between the look
        // at the log and the read; such a mixed frame fails the comparison and the next poll tries
        // again. On a timeout the result is false and `frame` holds whatever was read last.
        return WaitFor(
            [&] {
                const auto log = qn::cardsim::GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
                if (log.empty() || log.back().hash != hash) return false;
                const uint32_t address = qn::cardsim::RingSlotAddress(FpgaRing::VideoPlayback, 0, log.back().slot);
                return qn::cardsim::ReadCardMemory(0, address, frame.data(), bytes) &&
                       qn::cardsim::HashCardFrame(frame.data(), bytes) == hash;
            },
            kOnAirMs);
    }
};

// BT.601 studio range to RGB, for the PNG a person looks at.
QImage ToImage(const std::vector<uint8_t>& yuyv) {
    QImage image(kOverlayWidth, kOverlayHeight, QImage::Format_RGB32);
    // Luma outside 16 to 235 or strong chroma takes the sums past 0 to 255, and `qRgb` keeps just
    // the low eight bits, so an unclamped 260 would turn into 4.
    const auto clamp = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };
    for (uint32_t y = 0; y < kOverlayHeight; ++y) {
        for (uint32_t x = 0; x < kOverlayWidth; ++x) {
            // Two neighbouring pixels share four bytes, Y0 U Y1 V, so x is rounded down to even to
            // find the group. For x = 5, y = 0 the group starts at byte 8: luma is at 10, U at 9
            // and V at 11.
            const std::size_t pair = (std::size_t{y} * kOverlayWidth + (x & ~1u)) * 2;
            const double l = 1.164 * (yuyv[pair + (x & 1u) * 2] - 16);
            const double u = yuyv[pair + 1] - 128.0;
            const double v = yuyv[pair + 3] - 128.0;
            image.setPixel(static_cast<int>(x), static_cast<int>(y),
                           qRgb(clamp(l + 1.596 * v), clamp(l - 0.392 * u - 0.813 * v), clamp(l + 2.017 * u)));
        }
    }
    return image;
}

TEST_F(MoveDialogs, TheCaptionGoesOnAirInsideItsRowsAndColumnsAndTwoPressesPublishOneFrameTwice) {
    const std::vector<uint32_t> caption = caption::RenderCaptionFrame();
    const uint64_t hash = qn::test::OverlayOnBlackHash(caption);
    bool checked = false;
    modals_.Expect([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Character Display"));
        // Taken before the click, so that the log entry found below can only be one played after
        // it.
        const uint64_t from = qn::cardsim::CardTime100ns(0);
        dialog->findChild<QAbstractButton*>(QStringLiteral("id1100"))->click();
        ASSERT_TRUE(PublishedFrames(1));
        const uint64_t seen = qn::cardsim::CardTime100ns(0);
        qn::cardsim::PlayoutEntry entry{};
        ASSERT_TRUE(WaitForOnAir(0, hash, from, kOnAirMs, &entry));
        // Twelve periods are 480 ms of card time, counted from when the test saw the publish and
        // not from the click.
        EXPECT_LE(entry.cardTime100ns, seen + 12 * kPeriod);

        std::vector<uint8_t> frame;
        ASSERT_TRUE(ReadOnAir(hash, frame));
        ASSERT_EQ(frame.size(), std::size_t{kOverlayWidth} * kOverlayHeight * 2);
        // The top-left pixel lies outside the caption's box, so its luma serves as the black level
        // for the whole frame.
        const uint8_t black = frame[0];
        uint32_t lit = 0;
        for (uint32_t y = 0; y < kOverlayHeight; ++y) {
            for (uint32_t x = 0; x < kOverlayWidth; ++x) {
                const uint8_t luma = frame[(std::size_t{y} * kOverlayWidth + x) * 2];
                if (luma <= black) continue;
                ++lit;
                // The box is 122 rows by 300 columns, with 210 free columns on either side (210 +
                // 300 + 210 = 720). One lit pixel outside it ends the handler.
                ASSERT_TRUE(y >= 200 && y <= 321 && x >= 210 && x <= 509) << "lit at " << x << "," << y;
            }
        }
        // A frame without any caption would pass the box check above, so a minimum of lit pixels
        // is asked for as well.
        EXPECT_GT(lit, 1000u);
        QDir().mkpath(QString::fromUtf8(QN_SCREENSHOT_DIR));
        EXPECT_TRUE(
            ToImage(frame).save(QString::fromUtf8(QN_SCREENSHOT_DIR) + QStringLiteral("/overlay-caption-on-air.png")));

        // The second press gives the same picture and thus the same hash, so the play-out log
        // could not tell it from the first. The publish count and the client's buffer are checked
        // instead.
        dialog->findChild<QAbstractButton*>(QStringLiteral("id1100"))->click();
        ASSERT_TRUE(PublishedFrames(2));
        const uint32_t* buffer = ClientBuffer(recorder_, 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(std::equal(caption.begin(), caption.end(), buffer)) << "the same frame again";
        checked = true;
        Press(2)(dialog);  // 取消 only closes
    });
    Trigger(32787);
    // A failed ASSERT inside the handler leaves only the lambda, and the test goes on from here.
    // The flag shows that the handler ran to its end.
    EXPECT_TRUE(checked);
    // 2 x 576 = 1152 calls, as many for each press as the frame has rows: the second press draws
    // the caption anew.
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CgSetRectangle(0, "), 2u * 576u);
    EXPECT_EQ(View()->Worker().Published(), 2u);
}

TEST_F(MoveDialogs, TheSpeedBarStepsByOneAndFourClampsLabelsAndKeepsItsStepWhenDragged) {
    bool checked = false;
    modals_.Expect([&](QWidget* dialog) {
        auto* move = qobject_cast<CPictureAreaMove*>(dialog);
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Video Area Move"));
        EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("id1041"))->isChecked());
        EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("id1102"))->isChecked());
        for (const char* id : {"id1039", "id1040", "id1038", "id1037", "id1103", "id1042", "id1"}) {
            EXPECT_NE(dialog->findChild<QAbstractButton*>(QString::fromLatin1(id)), nullptr) << id;
        }
        auto* bar = dialog->findChild<QScrollBar*>(QStringLiteral("id1043"));
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("id1044"));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(label, nullptr);
        // Each row gives the step expected after its action, counting on from the row before, so
        // the order matters. A single step is 1, a page step is 4, and the result is held to 1 to
        // 20: 18 + 4 gives 20, and 3 - 4 gives 1. The first row does nothing and so checks the
        // starting step; the jumps to minimum and maximum must leave the step alone.
        const struct {
            QAbstractSlider::SliderAction action;
            uint32_t step;
        } presses[] = {{QAbstractSlider::SliderNoAction, 1},     {QAbstractSlider::SliderSingleStepAdd, 2},
                       {QAbstractSlider::SliderPageStepAdd, 6},  {QAbstractSlider::SliderPageStepAdd, 10},
                       {QAbstractSlider::SliderPageStepAdd, 14}, {QAbstractSlider::SliderPageStepAdd, 18},
                       {QAbstractSlider::SliderPageStepAdd, 20}, {QAbstractSlider::SliderSingleStepAdd, 20},
                       {QAbstractSlider::SliderPageStepSub, 16}, {QAbstractSlider::SliderSingleStepSub, 15},
                       {QAbstractSlider::SliderToMinimum, 15},   {QAbstractSlider::SliderPageStepSub, 11},
                       {QAbstractSlider::SliderPageStepSub, 7},  {QAbstractSlider::SliderPageStepSub, 3},
                       {QAbstractSlider::SliderPageStepSub, 1},  {QAbstractSlider::SliderSingleStepSub, 1},
                       {QAbstractSlider::SliderToMaximum, 1}};
        for (const auto& p : presses) {
            bar->triggerAction(p.action);
            EXPECT_EQ(move->Mover().Step(), p.step) << "action " << p.action;
            // The bar must be set back to the step after each action, also after those that the
            // dialog ignores, such as the jump to the maximum at step 1.
            EXPECT_EQ(bar->value(), static_cast<int>(p.step));
            EXPECT_EQ(label->text(), QString::asprintf("Speed Sel  %d  ", static_cast<int>(p.step)));
        }
        // Dragging the thumb leaves the step, the bar and the label as they were.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // The table ends at step 1, so one page step gives 5, away from both limits, where a drag
        // in either direction would show.
        ASSERT_EQ(move->Mover().Step(), 5u);
        // Qt emits `sliderMoved` only while the slider is down, so the positions set between these
        // two calls count as a drag by hand.
        bar->setSliderDown(true);
        for (const int position : {9, 14, 20}) bar->setSliderPosition(position);
        bar->setSliderDown(false);
        EXPECT_EQ(move->Mover().Step(), 5u);
        EXPECT_EQ(bar->value(), 5);
        EXPECT_EQ(label->text(), QStringLiteral("Speed Sel  5  "));
        dialog->findChild<QRadioButton*>(QStringLiteral("id1103"))->click();
        EXPECT_EQ(move->Mover().Object(), MoveObject::Text);
        dialog->findChild<QRadioButton*>(QStringLiteral("id1037"))->click();
        EXPECT_EQ(move->Mover().Direction(), MoveDirection::Left);
        checked = true;
        Press(1)(dialog);
    });
    Trigger(32776);
    EXPECT_TRUE(checked);
    // The close: its whole-frame step (the move to the left was under way or
    // had not started) ends with an update.
    const std::vector<std::string> calls = recorder_.Journal().Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Quarnel_CgUpdateOneFrame(0)");
}

// Pixel (x, y) of the moving picture: opaque, its grey a mix of the row and the column.
std::vector<uint32_t> Pattern() {
    std::vector<uint32_t> picture(kOverlayPixels);
    for (uint32_t y = 0; y < kOverlayHeight; ++y) {
        for (uint32_t x = 0; x < kOverlayWidth; ++x) {
            // The grey runs from 20 to 239 and so is never black. `x / 90` is an integer division
            // giving eight vertical bands. At x = 200, y = 10 it is (50 + 2 * 29) % 220 + 20 =
            // 128, and the multiplication copies it to all three colours: 0xFF808080.
            const uint32_t g = (y * 5 + x / 90 * 29) % 220 + 20;
            picture[std::size_t{y} * kOverlayWidth + x] = 0xFF000000u | g * 0x010101u;
        }
    }
    return picture;
}

// Frame k of moving up by `step` from v = 0: even rows at v = (2k - 1) step, odd rows at 2k step.
std::vector<uint32_t> MovedUp(const std::vector<uint32_t>& picture, uint32_t k, uint32_t step) {
    std::vector<uint32_t> frame(kOverlayPixels);
    for (uint32_t y = 0; y < kOverlayHeight; ++y) {
        // The two fields of a frame are one step apart. With k = 1 and step 20, even rows are
        // shifted by 20 and odd rows by 40, so row 0 shows picture row 20 and row 1 shows row 41;
        // k = 2 gives 60 and 80. k must be at least 1, as 2 * k - 1 is unsigned and would wrap at
        // 0.
        const uint32_t v = (y % 2 == 0 ? 2 * k - 1 : 2 * k) * step;
        // The picture wraps round: at k = 1 and step 20, row 575 shows row (40 + 575) % 576 = 39.
        const uint32_t source = (v + y) % kOverlayHeight;
        std::copy_n(picture.begin() + std::size_t{source} * kOverlayWidth, kOverlayWidth,
                    frame.begin() + std::size_t{y} * kOverlayWidth);
    }
    return frame;
}

TEST_F(MoveDialogs, AMovingPictureIsShiftedByTheStepFromOnePlayedFrameToTheNext) {
    const std::vector<uint32_t> picture = Pattern();
    constexpr uint32_t kStep = 20;
    constexpr uint32_t kFrames = 60;
    std::vector<uint64_t> hashes;
    // Entry i holds frame i + 1. The picture moves 40 rows a frame, which modulo 576 comes round
    // again after 72 frames, so 60 entries stand for 60 different shifts and a hash names one
    // place in the move.
    for (uint32_t k = 1; k <= kFrames; ++k) hashes.push_back(qn::test::OverlayOnBlackHash(MovedUp(picture, k, kStep)));
    bool checked = false;
    modals_.Expect([&](QWidget* dialog) {
        auto* move = qobject_cast<CPictureAreaMove*>(dialog);
        ASSERT_NE(move, nullptr);
        uint64_t from = qn::cardsim::CardTime100ns(0);
        move->Mover().ShowPicture(picture, kOverlayWidth, kOverlayHeight);
        qn::cardsim::PlayoutEntry entry{};
        ASSERT_TRUE(WaitForOnAir(0, qn::test::OverlayOnBlackHash(picture), from, kOnAirMs, &entry));
        from = qn::cardsim::CardTime100ns(0);
        // Page steps to 20: 5, 9, 13, 17, then 21 held to 20.
        auto* speed = dialog->findChild<QScrollBar*>(QStringLiteral("id1043"));
        // The speed is set before a direction is chosen. Frames moved at a smaller step would
        // leave the positions after them off the multiples of 20 that the hashes are made for.
        for (int press = 0; press < 5; ++press) speed->triggerAction(QAbstractSlider::SliderPageStepAdd);
        ASSERT_EQ(move->Mover().Step(), kStep);
        dialog->findChild<QRadioButton*>(QStringLiteral("id1039"))->click();
        // Three frames of the move one after another on air: k, k + 1, k + 2.
        std::vector<int> seen;
        const bool found = WaitFor(
            [&] {
                // `OnAirSince` returns everything from `from` on at each poll, so the list is
                // built anew. It lives outside the lambda because the order check after the wait
                // reads what the last poll left.
                seen.clear();
                for (const uint64_t h : OnAirSince(0, from)) {
                    const auto at = std::find(hashes.begin(), hashes.end(), h);
                    // Hashes that are not in the table, such as the still picture before the move,
                    // are skipped.
                    if (at == hashes.end()) continue;
                    const int k = static_cast<int>(at - hashes.begin());
                    // A frame played several times in a row counts once, or the repeats would
                    // break up a run of consecutive frames.
                    if (seen.empty() || seen.back() != k) seen.push_back(k);
                }
                // Any three neighbours will do, so a dropped frame elsewhere is allowed: 4, 6, 7,
                // 8 passes at i = 1. Writing the bound as `i + 2 < size` keeps it from wrapping
                // when fewer than three frames were seen.
                for (std::size_t i = 0; i + 2 < seen.size(); ++i) {
                    if (seen[i + 1] == seen[i] + 1 && seen[i + 2] == seen[i] + 2) return true;
                }
                return false;
            },
            kOnAirMs);
        EXPECT_TRUE(found) << "frames of the move seen: " << seen.size();
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "in order";
        checked = true;
        Press(1)(dialog);
    });
    Trigger(32776);
    EXPECT_TRUE(checked);
}

// Open File with the text selected and stopped: a picture taller than the
// frame fills the picture frame (its top 576 rows, centred across) and goes
// on air; the stopped worker sends nothing over it.
TEST_F(MoveDialogs, OpenFileFillsAndPublishesThePictureFrameWhateverObjectIsSelected) {
    const uint32_t width = 600, height = 700;
    std::vector<uint32_t> picture(std::size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            picture[std::size_t{y} * width + x] = 0xFF000000u | ((y % 200 + 40) << 8) | (x % 250);
    }
    const std::vector<uint8_t> bytes = qn::demo::tga::test::EncodeTga({}, width, height, picture);
    const std::string path = folder_ + "/tall.tga";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // What the dialog should put on air: the file as the reader gives it, placed.
    qn::demo::tga::Bitmap loaded;
    ASSERT_EQ(qn::demo::tga::TgaReader().Load(path, loaded), qn::demo::tga::kTgaLoaded);
    std::vector<uint32_t> expected(kOverlayPixels);
    PlaceCentred(loaded.Pixels(), loaded.Width(), loaded.Height(), expected.data(), kOverlayWidth, kOverlayHeight);
    EXPECT_EQ(expected[0], 0u);  // 600 wide: columns 60 to 659
    EXPECT_NE(expected[60], 0u);

    // Both are set and read in different handlers, so they live outside them: the first handler
    // sets `from` and the nested one waits with it.
    uint64_t from = 0;
    bool checked = false;
    modals_.Expect([&](QWidget* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("id1103"))->click();
        // The two handlers are queued in the order in which they are needed: first the file
        // dialog, then this dialog once more.
        modals_.Expect(ChooseFiles({QString::fromStdString(path)}));
        // Back in the dialog once the file dialog closed.
        modals_.Expect([&](QWidget* again) {
            qn::cardsim::PlayoutEntry entry{};
            EXPECT_TRUE(WaitForOnAir(0, qn::test::OverlayOnBlackHash(expected), from, kOnAirMs, &entry));
            const uint32_t* buffer = ClientBuffer(recorder_, 0);
            ASSERT_NE(buffer, nullptr);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer));
            checked = true;
            Press(1)(again);
        });
        from = qn::cardsim::CardTime100ns(0);
        auto* open = dialog->findChild<QAbstractButton*>(QStringLiteral("id1042"));
        // The click is posted so that this handler returns first; made here, it would run the file
        // dialog inside the handler. With `open` as the context, the call is dropped if the button
        // is destroyed before.
        QTimer::singleShot(0, open, [open] { open->click(); });
    });
    Trigger(32776);
    EXPECT_TRUE(checked);
}

TEST_F(MoveDialogs, WithTheOwnerKilledTheDialogClosesWithinOneAndAHalfSeconds) {
    // Stays at -1 unless the handler gets as far as timing the close, which the check after
    // `Trigger` relies on.
    qint64 took = -1;
    modals_.Expect([&](QWidget* dialog) {
        auto* move = qobject_cast<CPictureAreaMove*>(dialog);
        ASSERT_NE(move, nullptr);
        dialog->findChild<QRadioButton*>(QStringLiteral("id1103"))->click();
        dialog->findChild<QRadioButton*>(QStringLiteral("id1039"))->click();
        const uint64_t steps = move->Mover().Steps();
        // Three more steps show that the worker is really moving the text before its owner goes.
        ASSERT_TRUE(WaitFor([&] { return move->Mover().Steps() >= steps + 3; }, kOnAirMs));
        owner_->Kill();
        // Let the worker's next update start waiting for the answer that will not come.
        const uint64_t after = move->Mover().Steps();
        // The result is left unused on purpose: whether another step is counted or the 3000 ms run
        // out, the close is timed next.
        WaitFor([&] { return move->Mover().Steps() > after; }, 3000);
        QElapsedTimer clock;
        clock.start();
        // The click runs the button's slots before it returns, so the clock takes in whatever the
        // dialog waits for while closing.
        Press(1)(dialog);
        took = clock.elapsed();
    });
    Trigger(32776);
    ASSERT_GE(took, 0);
    EXPECT_LT(took, 1500) << "the close waited for the owner";
}

}  // namespace
}  // namespace qn::demo::overlay::test
