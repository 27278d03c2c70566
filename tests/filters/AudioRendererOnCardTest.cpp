// The audio renderer end to end on the simulated card: made by class id from
// its module, in a graph of the graph manager behind a source of PCM, on the
// shared manual card clock. A 4 s tone at 44.1 kHz goes through the renderer,
// the engine's mixer and its resampling to the card's audio clock, and is
// read back from what the card played out: its level, its frequency, and no
// step between pairs that the tone itself does not make; and with the volume
// set, the level the engine's volume scale gives.
//
// No media graph manager drives the engine's stream time base here (it
// stays 0), so the source stamps its samples in card time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/com/ComPtr.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/AudioMixer.h"
#include "tests/filters/ClockStepper.h"
#include "tests/filters/ManualClockCards.h"
#include "tests/filters/PictureSource.h"
#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::cardsim;
using namespace qn::filters::test;

namespace {

[[maybe_unused]] ::testing::Environment* const kCard =
    ::testing::AddGlobalTestEnvironment(new ManualClockCards("filters-ar", 1));

constexpr REFERENCE_TIME F = 400000;
constexpr REFERENCE_TIME kSecond = 10000000;
constexpr int kRate = 44100;
constexpr int kSeconds = 4;
constexpr int kFramesPerSample = 1000;  // input frames of one sample
constexpr double kTone = 1000.0;
constexpr double kAmplitude = 32767.0 / 10.0;  // -20 dBFS
constexpr double kCardRate = 16875.0 / 8.0 / 0.04;
// Under the sanitizers the engine's output threads fall behind the waits they
// bound in real time, and now and then lose a period's frame (as the video
// renderer's on-card tests find): there the step check stays inside the
// frames, where the renderer's own chunks and samples meet.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPaced = false;
#else
constexpr bool kPaced = true;
#endif
constexpr CLSID kAudioRenderer = Guid("{11C014E8-14A8-4AD7-862F-99D2633F545E}");

int64_t CardTime() {
    uint64_t ticks = 0;
    EXPECT_EQ(Quarnel_GetDirectShowTimer(&ticks, 0), 1u);
    return static_cast<int64_t>(ticks) * 100;
}

CMediaType Pcm44k() {
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wave = WAVEFORMATEX{};
    wave->wFormatTag = 1;
    wave->nChannels = 2;
    wave->nSamplesPerSec = kRate;
    wave->wBitsPerSample = 16;
    wave->nBlockAlign = 4;
    wave->nAvgBytesPerSec = kRate * 4;
    return type;
}

// Stereo frames [from, to) of the tone, both channels the same.
std::vector<uint8_t> ToneBytes(int from, int to) {
    std::vector<int16_t> pairs;
    for (int n = from; n < to; ++n) {
        const auto v = static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * kTone * n / kRate)));
        pairs.push_back(v);
        pairs.push_back(v);
    }
    std::vector<uint8_t> bytes(pairs.size() * 2);
    std::memcpy(bytes.data(), pairs.data(), bytes.size());
    return bytes;
}

REFERENCE_TIME TimeOfFrame(REFERENCE_TIME t0, int n) { return t0 + int64_t{n} * kSecond / kRate; }

int16_t Left(uint32_t pair) { return static_cast<int16_t>(pair & 0xFFFF); }
int16_t Right(uint32_t pair) { return static_cast<int16_t>(pair >> 16); }

// What the card played of the tone: the frames from the first that is not
// silent to the last, in the order played.
std::vector<PlayedAudioFrame> PlayedTone() {
    std::vector<PlayedAudioFrame> played = GetPlayedOutAudio(0, 0);
    const auto sounding = [](const PlayedAudioFrame& f) {
        return std::any_of(f.pairs.begin(), f.pairs.end(), [](uint32_t p) { return p != 0; });
    };
    const auto first = std::find_if(played.begin(), played.end(), sounding);
    const auto last = std::find_if(played.rbegin(), played.rend(), sounding).base();
    if (first >= last) return {};
    return {first, last};
}

struct Measured {
    double rms = 0;        // of both channels
    double frequency = 0;  // Hz, at the card's audio clock
    int largestStep = 0;   // between neighbouring pairs, also across frames
    bool channelsEqual = true;
    std::size_t frames = 0;
    std::size_t lost = 0;  // periods in which the card had no frame to play
    std::string where;     // of the largest step
};

// Measures the tone's frames with its first and last two left out (where
// it starts from and falls to silence). Every pair, inside the frames and
// across them, is checked against its neighbour (unpaced, each frame's first
// is left out), but across a period in which the card had nothing to play:
// the engine's transfers are bounded in real time, and a machine that keeps
// its threads from running long enough loses a frame there.
Measured Measure(const std::vector<PlayedAudioFrame>& tone) {
    Measured m;
    if (tone.size() < 10) return m;
    double sum = 0;
    std::size_t count = 0;
    double cycles = 0;
    double seconds = 0;
    int32_t previous = INT32_MIN;
    for (std::size_t k = 2; k + 2 < tone.size(); ++k) {
        const std::vector<uint32_t>& pairs = tone[k].pairs;
        ++m.frames;
        const uint64_t apart = tone[k].cardTime100ns - tone[k - 1].cardTime100ns;
        if (apart > static_cast<uint64_t>(F)) {
            m.lost += apart / F - 1;
            previous = INT32_MIN;
        }
        // Rising zero crossings inside the frame, placed between the pairs.
        double firstCrossing = -1;
        double lastCrossing = -1;
        int crossings = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const int32_t l = Left(pairs[i]);
            if (Right(pairs[i]) != l) m.channelsEqual = false;
            sum += 2.0 * l * l;
            count += 2;
            if (!kPaced && i == 0) previous = INT32_MIN;
            if (previous != INT32_MIN && std::abs(l - previous) > m.largestStep) {
                m.largestStep = std::abs(l - previous);
                m.where = "frame " + std::to_string(k) + " of phase " + std::to_string(tone[k].phase) + ", pair " +
                          std::to_string(i) + " of " + std::to_string(pairs.size());
            }
            if (i > 0) {
                const int32_t before = Left(pairs[i - 1]);
                if (before < 0 && l >= 0) {
                    const double at = static_cast<double>(i - 1) + static_cast<double>(-before) / (l - before);
                    if (firstCrossing < 0) firstCrossing = at;
                    lastCrossing = at;
                    ++crossings;
                }
            }
            previous = l;
        }
        if (crossings >= 2) {
            cycles += crossings - 1;
            seconds += (lastCrossing - firstCrossing) / kCardRate;
        }
    }
    m.rms = std::sqrt(sum / static_cast<double>(count));
    m.frequency = seconds > 0 ? cycles / seconds : 0;
    return m;
}

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

class AudioOnCard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedClockOn());
        ASSERT_TRUE(AdvanceSharedClock(10 * kSecond));
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, 0), 1u);
        opened_ = true;
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
        tool_ = std::make_unique<qn::test::Subprocess>(QN_REGSVR, std::vector<std::string>{QN_AUDIO_RENDERER_MODULE});
        ASSERT_EQ(tool_->Wait(30000), 0);
        ASSERT_EQ(CoCreateInstance(kAudioRenderer, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(filter_.Put())),
                  S_OK);
        ASSERT_EQ(filter_->QueryInterface(QN_IID_PPV_ARGS(control_.Put())), S_OK);
        graph_ = std::make_unique<qn::graph::test::Graph>();
        source_.Attach(PictureSource::Create(Pcm44k()));
        ASSERT_EQ(graph_->Add(source_->Filter(), L"tone"), S_OK);
        ASSERT_EQ(graph_->Add(filter_.Get(), L"audio renderer"), S_OK);
        IPin* in = nullptr;
        ASSERT_EQ(filter_->FindPin(L"In", &in), S_OK);
        ASSERT_EQ(graph_->builder->ConnectDirect(source_->Pin(), in, nullptr), S_OK);
        in->Release();
    }
    void TearDown() override {
        stop_ = true;
        if (graph_) graph_->control->Stop();
        if (producer_.joinable()) producer_.join();
        graph_.reset();
        source_.Reset();
        control_.Reset();
        filter_.Reset();
        if (opened_) Quarnel_CloseCard(0);
    }

    // Plays the whole tone from a card time a little ahead and steps the card
    // clock until the card has played it out; what the card played of it.
    std::vector<PlayedAudioFrame> PlayTheTone() {
        const int samples = (kRate * kSeconds + kFramesPerSample - 1) / kFramesPerSample;
        const REFERENCE_TIME t0 = CardTime() + 2 * F;
        // Sample j goes out only once card time has passed its end by a
        // period. The renderer hands over a frame once its data are whole, and
        // the engine takes a frame stamped t at its tick for t plus its lead of
        // eight periods, so at most six of the engine's eight free frames are
        // queued when its audio output is in step with the card clock: the
        // renderer never waits for a free frame (a wait the SDK ends after a
        // second, losing the frame) while the output thread is up to two ticks
        // behind, and no frame comes after its lead has passed.
        const auto endOf = [t0](int j) {
            return TimeOfFrame(t0, std::min((j + 1) * kFramesPerSample, kRate * kSeconds));
        };
        const auto due = [endOf](int j) { return endOf(j) + F <= CardTime(); };
        EXPECT_EQ(graph_->control->Run(), S_OK);
        producer_ = std::thread([this, samples, t0, due] {
            for (int j = 0; j < samples && !stop_.load(); ++j) {
                while (!due(j) && !stop_.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
                const int from = j * kFramesPerSample;
                const int to = std::min(from + kFramesPerSample, kRate * kSeconds);
                const std::vector<uint8_t> bytes = ToneBytes(from, to);
                Push push;
                push.start = TimeOfFrame(t0, from);
                push.end = TimeOfFrame(t0, to);
                push.bytes = &bytes;
                if (FAILED(source_->Deliver(push))) return;
            }
        });
        // The producer is ahead: everything due by the card time is delivered.
        const auto ahead = [&] {
            const int delivered = source_->Delivered();
            return delivered == samples || !due(delivered);
        };
        const REFERENCE_TIME toneEnd = endOf(samples - 1);
        // The last frame goes on air sixteen periods after its stamp (the
        // engine's lead and the card's); a few more make sure it is out.
        EXPECT_TRUE(stepper_.StepUntil([&] { return source_->Delivered() == samples && CardTime() > toneEnd + 24 * F; },
                                       kSeconds * 25 + 100, ahead));
        EXPECT_EQ(graph_->control->Stop(), S_OK);
        producer_.join();
        return PlayedTone();
    }

    bool opened_ = false;
    qn::com::test::TempRegistry registry_;
    std::unique_ptr<qn::test::Subprocess> tool_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IQuarnelAudioRenderer> control_;
    std::unique_ptr<qn::graph::test::Graph> graph_;
    ComPtr<PictureSource> source_;
    std::thread producer_;
    std::atomic<bool> stop_{false};
    ClockStepper stepper_;
};

TEST_F(AudioOnCard, AToneAt44kHzIsPlayedAtItsLevelAndFrequencyWithoutASeam) {
    const std::vector<PlayedAudioFrame> tone = PlayTheTone();
    const Measured m = Measure(tone);
    // 4 s of 40 ms frames, at the card's audio clock: 2,109 or 2,110 pairs each.
    ASSERT_GE(tone.size() + m.lost, std::size_t(kSeconds * 25));
    ASSERT_LE(tone.size() + m.lost, std::size_t(kSeconds * 25 + 2));
    EXPECT_LE(m.lost, 2u) << "periods with nothing on air";
    for (const PlayedAudioFrame& f : tone) {
        EXPECT_EQ(f.pairs.size(), AudioPairsOfPhase(f.phase));
        EXPECT_TRUE(f.pairs.size() == 2109 || f.pairs.size() == 2110) << f.pairs.size();
    }
    EXPECT_TRUE(m.channelsEqual);
    EXPECT_NEAR(Decibels(m.rms / (kAmplitude / std::sqrt(2.0))), 0.0, 0.1) << "RMS " << m.rms;
    EXPECT_NEAR(m.frequency, kTone, 1.0);
    // The largest step of the tone itself between two pairs at the card's clock.
    const double largest = kAmplitude * 2 * std::sin(M_PI * kTone / kCardRate);
    EXPECT_LE(m.largestStep, std::lround(largest) + 2) << "a lost pair or frame, or a seam, at " << m.where;
    std::printf("played: %zu frames (%zu periods lost), RMS %.2f (%.3f dB), %.3f Hz, largest step %d of %.1f\n",
                tone.size(), m.lost, m.rms, Decibels(m.rms / (kAmplitude / std::sqrt(2.0))), m.frequency, m.largestStep,
                largest);
}

TEST_F(AudioOnCard, AtVolume128TheLevelFallsByTheEnginesVolumeScale) {
    ASSERT_EQ(control_->SetVolume(128), 0u);
    const std::vector<PlayedAudioFrame> tone = PlayTheTone();
    const Measured m = Measure(tone);
    ASSERT_GE(m.frames, std::size_t(kSeconds * 25 - 4)) << tone.size() << " frames, " << m.lost << " periods lost";
    const double expected = kAmplitude / std::sqrt(2.0) * std::pow(10.0, qn::audio::VolumeToDecibels(128) / 20.0);
    EXPECT_NEAR(Decibels(m.rms / expected), 0.0, 0.1) << "RMS " << m.rms << ", expected " << expected;
}

}  // namespace
