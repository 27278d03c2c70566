// The captured-stream and audio settings of the engine: the delay time, the
// frames of lead, the captured DVE windows, the keying and matting blocks, the
// base volumes kept on the card and the audio playback mode.
#include <gtest/gtest.h>

#include <string>

#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("capset", 1);

namespace {

using qn::test::EngineTestBoard;
using qn::test::TestEngine;

// Opens the engine's inherited settings to the tests. Everything here reads stored state except
// SetCaptureSize, which writes the captured frame size directly so that a test can change it
// without a real signal.
class SettingsEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    // Ends the threads while this class's overrides still exist.
    ~SettingsEngine() override { Close(1, 1); }
    // The two delays are read under m_csState, while the volumes and playback settings further
    // down are read through load() and take no lock.
    uint32_t VideoDelay() {
        qn::os::ScopedLock lock(m_csState);
        return m_nVideoDelayFrames;
    }
    uint32_t AudioDelay() {
        qn::os::ScopedLock lock(m_csState);
        return m_nAudioDelayFrames;
    }
    QnRect DveDest() const { return m_rcCapturedDveDest; }
    QnRect DveSource() const { return m_rcCapturedDveSource; }
    void SetCaptureSize(FrameSize size) { m_sizeCaptureSource = size; }
    uint32_t MediaBase() const { return m_nMediaBaseAudioVolume.load(); }
    uint32_t CapturedBase() const { return m_nCapturedBaseAudioVolume.load(); }
    uint32_t PlaybackMode() const { return m_nAudioPlaybackMode.load(); }
    uint32_t PlaybackSource() const { return m_nAudioPlaybackSource.load(); }
    // Returned by reference, so a test sees the engine's own block and can compare its text
    // pointers before and after a call.
    const VideoMattingParams& Matting() const { return m_MattingParams; }
    const float* Keying() const { return m_KeyingParams; }
};

bool Same(const QnRect& a, const QnRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest builds a new fixture for each test, so settings changed in one test do not reach the
// next. Within a test the state carries over, and the row tables rely on that.
class CapturedStreamSettings : public ::testing::Test {
protected:
    qn::test::FakeMediaGraphFactory graphs;  // outlives the engine
    // Declared before the engine, which is given its address. Members are destroyed in reverse
    // order, so the engine goes first, then the board, then the graphs.
    EngineTestBoard board;
    SettingsEngine engine{&board, 2};
};

TEST_F(CapturedStreamSettings, DelayTimesUpToThirtySecondsOfTwentyFiveFrames) {
    struct Row {
        uint32_t seconds;
        uint32_t frames;
        uint32_t result;
        uint32_t total;  // the delay afterwards
    };
    // The rows run in order on one engine, and a refused row must leave the total of the row
    // before. The total is seconds * 25 + frames: 30 s gives 750, and 2 s 5 frames gives 55. 30 s
    // 1 frame would be 751 and is refused. 25 frames are refused even with 0 seconds, because the
    // frames part must stay below one second.
    const Row rows[] = {{30, 0, 1, 750}, {0, 24, 1, 24}, {30, 1, 0, 24}, {0, 25, 0, 24},
                        {31, 0, 0, 24},  {2, 5, 1, 55},  {0, 0, 1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.seconds) + "s " + std::to_string(row.frames));
        EXPECT_EQ(engine.CapturedStreamSetDelayTime(row.seconds, row.frames), row.result);
        EXPECT_EQ(engine.VideoDelay(), row.total);
        EXPECT_EQ(engine.AudioDelay(), row.total);
    }
}

TEST_F(CapturedStreamSettings, BufferNumbersFromZeroToEight) {
    // 0xFFFFFFFF would pass a signed comparison with 8 as -1, so it checks that the limit is
    // unsigned. 3 comes last and is the value the getters must report below.
    for (const uint32_t n : {0u, 8u, 9u, 0xFFFFFFFFu, 3u}) {
        SCOPED_TRACE(n);
        const uint32_t want = n <= 8 ? 1 : 0;
        EXPECT_EQ(engine.CapturedStreamSetVideoBufferNumber(n), want);
        EXPECT_EQ(engine.CapturedStreamSetAudioBufferNumber(n), want);
    }
    // 99 is outside the accepted range, so a getter that returned 1 without writing its output
    // would be noticed.
    uint32_t video = 99;
    uint32_t audio = 99;
    EXPECT_EQ(engine.CapturedStreamGetVideoBufferNumber(&video), 1u);
    EXPECT_EQ(engine.CapturedStreamGetAudioBufferNumber(&audio), 1u);
    EXPECT_EQ(video, 3u) << "refused numbers changed nothing";
    EXPECT_EQ(audio, 3u);
    EXPECT_EQ(engine.CapturedStreamGetVideoBufferNumber(nullptr), 0u);
}

TEST_F(CapturedStreamSettings, DveWindowsMustLieInTheCapturedFrame) {
    struct Row {
        uint32_t x, y, w, h;
        uint32_t result;
        QnRect dest;  // what the destination window is afterwards
    };
    const QnRect whole{0, 0, 720, 576};
    // Rows build on each other: a refused one keeps the last accepted window. Width and height
    // become right and bottom edges, so 100 + 620 = 720 just fits and 101 + 620 = 721 does not. In
    // 32 bits 1 + 0xFFFFFFFF wraps to 0, which a plain sum check would accept.
    const Row rows[] = {
        {0, 0, 0, 0, 1, {0, 0, 0, 0}},
        {720, 0, 0, 0, 0, {0, 0, 0, 0}},  // x must lie inside the frame
        {0, 576, 0, 0, 0, {0, 0, 0, 0}},
        {100, 50, 620, 526, 1, {100, 50, 720, 576}},
        {101, 50, 620, 526, 0, {100, 50, 720, 576}},
        {0, 0, 721, 10, 0, {100, 50, 720, 576}},
        {1, 0, 0xFFFFFFFF, 10, 0, {100, 50, 720, 576}},  // no wrap past the edge
        {0, 0, 720, 576, 1, whole},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y) + " " + std::to_string(row.w) + "x" +
                     std::to_string(row.h));
        EXPECT_EQ(engine.CapturedStreamSetDveDestWindow(row.x, row.y, row.w, row.h), row.result);
        EXPECT_TRUE(Same(engine.DveDest(), row.dest));
        // Only the result is compared for the source, because four zeros store a different
        // rectangle there than in the destination.
        EXPECT_EQ(engine.CapturedStreamSetDveSourceWindow(row.x, row.y, row.w, row.h), row.result);
    }
    // Four zeros select the whole captured frame as the source, whatever its size.
    EXPECT_EQ(engine.CapturedStreamSetDveSourceWindow(0, 0, 0, 0), 1u);
    EXPECT_TRUE(Same(engine.DveSource(), whole));
    // The whole-frame source is worked out when the setter is called, so the call is repeated
    // after the size changes.
    engine.SetCaptureSize(FrameSize{1920, 1080});
    EXPECT_EQ(engine.CapturedStreamSetDveSourceWindow(0, 0, 0, 0), 1u);
    EXPECT_TRUE(Same(engine.DveSource(), QnRect{0, 0, 1920, 1080}));
    // x = 720 was refused for the smaller frame. Here 720 + 1200 = 1920 ends exactly on the right
    // edge.
    EXPECT_EQ(engine.CapturedStreamSetDveDestWindow(720, 0, 1200, 1080), 1u) << "inside an HD picture";
}

TEST_F(CapturedStreamSettings, KeyingAndMattingBlocksAreCopiedAndANullBlockChangesNothing) {
    float keying[14];
    for (int i = 0; i < 14; ++i) keying[i] = 0.5f * i;
    EXPECT_EQ(engine.CapturedStreamSetVideoKeyingParam(keying), 1u);
    // The last of the 14 elements shows that the full block was copied. 13 * 0.5 is exact in a
    // float, so plain equality is enough.
    EXPECT_EQ(engine.Keying()[13], 6.5f);
    EXPECT_EQ(engine.CapturedStreamSetVideoKeyingParam(nullptr), 0u);
    EXPECT_EQ(engine.Keying()[13], 6.5f);

    // The block is 22 words: 0 to 15 fill values, 16 and 17 stand where the texts are, and 18 to
    // 21 fill tail. Each word holds 100 plus its index, so tail[0] must be 118.
    uint32_t matting[22];
    for (uint32_t i = 0; i < 22; ++i) matting[i] = 100 + i;
    const wchar_t* const text = engine.Matting().texts[0];
    EXPECT_EQ(engine.CapturedStreamSetVideoMattingParam(matting), 1u);
    EXPECT_EQ(engine.Matting().values[0], 100);
    EXPECT_EQ(engine.Matting().values[15], 115);
    EXPECT_EQ(engine.Matting().tail[0], 118) << "the two text slots are skipped";
    EXPECT_EQ(engine.Matting().tail[3], 121);
    EXPECT_EQ(engine.Matting().texts[0], text) << "the engine's own texts stay";
    EXPECT_EQ(engine.CapturedStreamSetVideoMattingParam(nullptr), 0u);
}

TEST_F(CapturedStreamSettings, BaseVolumesStartFromTheCardsBytesAndAreKeptThere) {
    // Set before Open, which is where the engine takes its starting volumes from the card.
    board.mediaBaseVolume = 100;
    board.capturedBaseVolume = 200;
    engine.SetOpenMode(1);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    EXPECT_EQ(engine.MediaBase(), 100u) << "what the getter reports is what the mixer uses";
    EXPECT_EQ(engine.CapturedBase(), 200u);

    // 300 does not fit in a byte and must be limited to 255. Plain truncation would leave 300 -
    // 256 = 44.
    EXPECT_EQ(engine.MediaSetBaseAudioVolumn(300), 1u);
    EXPECT_EQ(engine.CapturedStreamSetBaseAudioVolumn(64), 1u);
    EXPECT_EQ(board.mediaBaseVolume, 255u) << "the card keeps a byte";
    EXPECT_EQ(engine.CapturedBase(), 64u);
    uint32_t media = 0;
    uint32_t captured = 0;
    EXPECT_EQ(engine.MediaGetBaseAudioVolumn(&media), 1u);
    EXPECT_EQ(engine.CapturedStreamGetBaseAudioVolumn(&captured), 1u);
    EXPECT_EQ(media, 255u);
    EXPECT_EQ(captured, 64u);
    // The engine is closed so that the next Open loads the volumes again.
    ASSERT_EQ(engine.Close(1, 1), 1u);

    // A board that cannot read its bytes: full volume.
    board.baseVolumesReadable = 0;
    ASSERT_EQ(engine.Open(1, 1), 1u);
    EXPECT_EQ(engine.MediaBase(), 255u);
    // The captured volume was 64 before the close, so 255 here shows that the old value is not
    // carried over.
    EXPECT_EQ(engine.CapturedBase(), 255u);
    // The getter reports failure even though the engine itself has a usable volume.
    EXPECT_EQ(engine.MediaGetBaseAudioVolumn(&media), 0u);
}

TEST_F(CapturedStreamSettings, AudioPlaybackModeAndSource) {
    struct Row {
        uint32_t mode;
        uint32_t source;
        uint32_t result;
        uint32_t modeAfter;
        uint32_t sourceAfter;
    };
    // Each row starts from the state the previous one left. Mode 3 and source 3 are out of range,
    // and a refusal changes neither value. {1, 7} is accepted because the source is ignored
    // outside mode 2, so it stays 2. After {2, 0} sets it to 0, the last two rows pass 1 and it
    // remains 0.
    const Row rows[] = {
        {2, 2, 1, 2, 2}, {3, 1, 0, 2, 2}, {2, 3, 0, 2, 2}, {1, 7, 1, 1, 2},  // modes 0 and 1 keep the source
        {2, 0, 1, 2, 0}, {0, 1, 1, 0, 0}, {1, 1, 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.mode) + "/" + std::to_string(row.source));
        EXPECT_EQ(engine.SetAudioPlayBackMode(row.mode, row.source), row.result);
        EXPECT_EQ(engine.PlaybackMode(), row.modeAfter);
        EXPECT_EQ(engine.PlaybackSource(), row.sourceAfter);
    }
}

}  // namespace
