#include "tests/demos/playout/FilesOnAir.h"

#include <QLabel>

#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/LiveFpga.h"
#include "tests/support/FrameCode.h"

namespace qn::demo::playout::test {

using qn::cardsim::FpgaRing;

qn::test::MuxRecipe ProgramStream(bool numbered, uint8_t y, uint8_t u, uint8_t v, int width, int height) {
    qn::test::MuxRecipe m;
    m.muxer = "vob";
    m.seconds = kFixtureFrames / 25.0;
    m.hasVideo = true;
    m.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    m.video.width = width;
    m.video.height = height;
    m.video.bitRate = 6000000;
    m.video.numbered = numbered;
    m.video.fillY = y;
    m.video.fillU = u;
    m.video.fillV = v;
    qn::test::AudioRecipe a;
    a.codec = AV_CODEC_ID_MP2;
    a.bitRate = 224000;
    m.audio.push_back(a);
    return m;
}

void OnAirFrames::Sample() {
    const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(0, FpgaRing::VideoPlayback, 0);
    const uint32_t bytes = qn::cardsim::RingFrameBytes(FpgaRing::VideoPlayback);
    frame_.resize(bytes);
    for (uint32_t i = 0; i < c.count; ++i) {
        const uint32_t slot = (c.readIndex + i) % qn::cardsim::detail::kRingSlotCount;
        if (!qn::cardsim::ReadCardMemory(0, qn::cardsim::RingSlotAddress(FpgaRing::VideoPlayback, 0, slot),
                                         frame_.data(), bytes)) {
            continue;
        }
        const uint64_t hash = qn::cardsim::HashCardFrame(frame_.data(), bytes);
        numbers_.emplace(hash, qn::test::ReadFrameNumber(frame_.data(), kOnAirWidth * 2, 2, kOnAirWidth, kOnAirHeight));
    }
}

std::vector<int> OnAirFrames::Played() const {
    std::vector<int> out;
    for (const qn::cardsim::PlayoutEntry& e : qn::cardsim::GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
        const auto it = numbers_.find(e.hash);
        out.push_back(it == numbers_.end() ? -1 : it->second);
    }
    return out;
}

std::vector<uint8_t> OnAirFrames::Newest() {
    const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(0, FpgaRing::VideoPlayback, 0);
    if (c.count == 0) return {};
    const uint32_t bytes = qn::cardsim::RingFrameBytes(FpgaRing::VideoPlayback);
    std::vector<uint8_t> frame(bytes);
    const uint32_t slot = (c.readIndex + c.count - 1) % qn::cardsim::detail::kRingSlotCount;
    if (!qn::cardsim::ReadCardMemory(0, qn::cardsim::RingSlotAddress(FpgaRing::VideoPlayback, 0, slot), frame.data(),
                                     bytes)) {
        return {};
    }
    return frame;
}

int WholeRuns(const std::vector<int>& played, int last) {
    int runs = 0, next = 0;
    for (int n : played) {
        if (n == next) {
            if (++next > last) {
                ++runs;
                next = 0;
            }
        } else if (n == 0) {
            next = 1;
        } else if (n != next - 1) {
            next = 0;  // a gap or a jump breaks the run (a repeated frame does not)
        }
    }
    return runs;
}

void FilePlay::SetUp() {
    PlayoutTest::SetUp();
    ASSERT_TRUE(StartDemo());
}

std::string FilePlay::Write(const qn::test::MuxRecipe& recipe, const char* name) {
    const std::string path = files_.path() + "/" + name;
    std::string error;
    EXPECT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;
    return path;
}

void FilePlay::PutOnAir(const std::string& path) {
    modals_.Expect(ChooseFile(QString::fromStdString(path)));
    Click(1002);
    ASSERT_TRUE(modals_.Messages().isEmpty()) << modals_.Messages().join(QStringLiteral(" ")).toStdString();
    ASSERT_TRUE(WaitFor([&] { return Text(Control<QLabel>(1065)) == QStringLiteral("打开"); }));
    Click(1004);
    ASSERT_TRUE(WaitFor([&] { return Text(Control<QLabel>(1058)) == QStringLiteral("播放"); }));
}

}  // namespace qn::demo::playout::test
