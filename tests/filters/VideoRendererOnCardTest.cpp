// The video renderer end to end on the simulated card, in a graph of the
// graph manager with a picture source, on the shared manual card clock: what
// goes on air (the card's play-out log), the renderer's frames through a
// forwarding exchange (their records, and the card clock's time at each
// hand-over), and how it behaves while the output is held or suspended.
//
// No media graph manager drives the engine's stream time base here (it
// stays 0), so the sources stamp their samples in card time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "filters/videorenderer/VideoRenderer.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/com/ComPtr.h"
#include "sdk/api/Vq8800play.h"
#include "tests/filters/CadenceRig.h"
#include "tests/filters/ClockStepper.h"
#include "tests/filters/ManualClockCards.h"
#include "tests/filters/PictureSource.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/LogFolder.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;
using namespace qn::cardsim;
using namespace qn::filters;
using namespace qn::filters::test;
using Clock = std::chrono::steady_clock;

namespace {

[[maybe_unused]] ::testing::Environment* const kCard =
    ::testing::AddGlobalTestEnvironment(new ManualClockCards("filters-vr", 1));

constexpr REFERENCE_TIME F = 400000;
// The engine puts a media frame on air this long after its stamp.
constexpr REFERENCE_TIME kEngineLead = 8 * F;

// Under the sanitizers the engine's output thread falls behind the waits it
// bounds in real time, and drops or repeats frames: there only the order of
// what goes on air is checked (as in the engine's own end-to-end tests).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPaced = false;
#else
constexpr bool kPaced = true;
#endif
constexpr CLSID kVideoRenderer = Guid("{6BF324CC-738F-4805-879C-ABB95CDE472A}");
const char kDropLine[] = "VideoMedia frame Dropped!";

int64_t CardTime() {
    uint64_t ticks = 0;
    EXPECT_EQ(Quarnel_GetDirectShowTimer(&ticks, 0), 1u);
    return static_cast<int64_t>(ticks) * 100;
}

// The drop lines the library has logged so far.
int DropLines() {
    return static_cast<int>(qn::test::CountInFiles(qn::test::SimulatedCardEnvironment::Folder(), kDropLine));
}

// Forwards to the SDK library, notes every record handed over with the time
// of a clock at that moment, and counts the lends under way.
class NotingScript final : public JournalingScript {
public:
    struct Note {
        MediaFrame record;
        REFERENCE_TIME clockTime;
    };
    uint32_t GetVideoFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card) override {
        lending.fetch_add(1);
        // Patient, it asks again when the SDK's wait of a second ends with
        // no frame (a slow machine), for 20 s at most.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        uint32_t got = 0;
        do {
            got = JournalingScript::GetVideoFrameBuffer(path, out, card);
        } while (got == 0 && patient.load() && Clock::now() < deadline);
        lending.fetch_sub(1);
        return got;
    }
    // The stamp of the latest record handed over, or nothing yet.
    std::optional<REFERENCE_TIME> LatestTime() const {
        const REFERENCE_TIME t = latest_.load();
        return t == kNone ? std::nullopt : std::optional<REFERENCE_TIME>(t);
    }
    uint32_t RenderOneVideoFrame(ExchangePath path, MediaFrame frame, uint32_t card) override {
        REFERENCE_TIME now = -1;
        if (IReferenceClock* clock = clock_.load()) clock->GetTime(&now);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            notes_.push_back({frame, now});
        }
        const uint32_t result = JournalingScript::RenderOneVideoFrame(path, frame, card);
        if (frame.time > latest_.load()) latest_.store(frame.time);
        return result;
    }
    void NoteTimeOf(IReferenceClock* clock) { clock_.store(clock); }
    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notes_;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notes_.size();
    }
    std::atomic<int> lending{0};
    std::atomic<bool> patient{true};

private:
    std::mutex mutex_;
    std::vector<Note> notes_;
    static constexpr REFERENCE_TIME kNone = INT64_MIN;
    std::atomic<IReferenceClock*> clock_{nullptr};
    std::atomic<REFERENCE_TIME> latest_{kNone};
};

class OnCard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedClockOn());
        ASSERT_TRUE(AdvanceSharedClock(10 * 10000000));
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, 0), 1u);
        opened_ = true;
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    }
    void TearDown() override {
        if (graph_) graph_->control->Stop();
        if (producer_.joinable()) producer_.join();
        if (opened_) Quarnel_CloseCard(0);
    }

    // The renderer by class id from its module (over the library's exports).
    void MakeByClassId() {
        tool_ = std::make_unique<qn::test::Subprocess>(QN_REGSVR, std::vector<std::string>{QN_VIDEO_RENDERER_MODULE});
        ASSERT_EQ(tool_->Wait(30000), 0);
        ASSERT_EQ(CoCreateInstance(kVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(filter_.Put())),
                  S_OK);
        ASSERT_EQ(filter_->QueryInterface(QN_IID_PPV_ARGS(control_.Put())), S_OK);
    }
    // The renderer over a forwarding exchange that notes its hand-overs.
    void MakeNoting() {
        HRESULT hr = S_OK;
        CUnknown* made = CQuarnelVideoRenderer::CreateInstance(nullptr, &hr, ScriptedExchange());
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, filter_.PutVoid()), S_OK);
        ASSERT_EQ(filter_->QueryInterface(QN_IID_PPV_ARGS(control_.Put())), S_OK);
    }
    void Build(CMediaType type) {
        graph_ = std::make_unique<qn::graph::test::Graph>();
        source_.Attach(PictureSource::Create(std::move(type)));
        ASSERT_EQ(graph_->Add(source_->Filter(), L"pictures"), S_OK);
        ASSERT_EQ(graph_->Add(filter_.Get(), L"video renderer"), S_OK);
        IPin* in = nullptr;
        ASSERT_EQ(filter_->FindPin(L"In", &in), S_OK);
        ASSERT_EQ(graph_->builder->ConnectDirect(source_->Pin(), in, nullptr), S_OK);
        in->Release();
    }
    // Pushes `count` samples from another thread: sample k starts at t0 + k x step.
    void Produce(int count, int64_t t0, int64_t step, Push proto = {}) {
        producer_ = std::thread([this, count, t0, step, proto] {
            for (int k = 0; k < count; ++k) {
                Push p = proto;
                p.number = k;
                p.start = t0 + k * step;
                p.end = p.start + step;
                if (FAILED(source_->Deliver(p))) return;
            }
        });
    }
    // The producer is ahead of the output: it has delivered everything, or the
    // frame the engine shows three periods after the next step has been handed
    // over (the engine shows a frame its media lead after its stamp), so no
    // frame comes after the period it is due in, however late its thread runs.
    auto ProducerAhead(int count) {
        return [this, count] {
            if (source_->Delivered() == count) return true;
            const std::optional<REFERENCE_TIME> latest = script_.LatestTime();
            return latest && *latest + kEngineLead >= CardTime() + 3 * F;
        };
    }
    // The frames numbered 0 .. count-1 (their hashes in `hashes`) seen on air, in log order.
public:
    ClockStepper& Stepper() { return stepper_; }
    static std::vector<std::pair<int, PlayoutEntry>> OnAirOf(const std::map<uint64_t, int>& hashes) {
        std::vector<std::pair<int, PlayoutEntry>> seen;
        for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            const auto it = hashes.find(e.hash);
            if (it != hashes.end()) seen.emplace_back(it->second, e);
        }
        return seen;
    }

protected:
    bool opened_ = false;
    qn::com::test::TempRegistry registry_;
    std::unique_ptr<qn::test::Subprocess> tool_;
    NotingScript script_;
    ScopedScript scoped_{script_};
    ComPtr<IBaseFilter> filter_;
    ComPtr<IQuarnelVideoRenderer> control_;
    std::unique_ptr<qn::graph::test::Graph> graph_;
    ComPtr<PictureSource> source_;
    std::thread producer_;
    ClockStepper stepper_;
};

// Numbered frames in order, one a period, none dropped; `count` frames from a
// renderer made by `make`, stepping the clock only while `ready` holds.
template <class Fixture, class Ready>
void ExpectNumberedFramesOnAir(Fixture& f, int count, Ready ready) {
    std::map<uint64_t, int> hashes;
    for (int k = 0; k < count; ++k) hashes[HashCardFrame(NumberedPicture(k, 720, 576).data(), 829440)] = k;
    const auto last = [&] {
        const auto seen = f.OnAirOf(hashes);
        return !seen.empty() && seen.back().first == count - 1;
    };
    ASSERT_TRUE(f.Stepper().StepUntil(last, 40 + 2 * count, ready));
    auto seen = f.OnAirOf(hashes);
    if (!kPaced) {
        // Shown again or dropped: only the order counts.
        seen.erase(
            std::unique(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            seen.end());
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1].first, seen[i].first);
        return;
    }
    while (seen.size() >= 2 && seen.back().first == count - 1 && seen[seen.size() - 2].first == count - 1) {
        seen.pop_back();
    }
    ASSERT_EQ(seen.size(), std::size_t(count));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, static_cast<int>(i));
        if (i > 0) {
            EXPECT_EQ(seen[i].second.presentationTime - seen[i - 1].second.presentationTime, 4000u) << i;
        }
    }
}

TEST_F(OnCard, FiftyNumberedFramesGoOnAirInOrderOneAPeriodWithNoneDropped) {
    MakeNoting();
    Build(PictureType(720, 576));
    const int drops = DropLines();
    ASSERT_EQ(graph_->control->Run(), S_OK);
    Produce(50, CardTime() + 10 * F, F);
    ExpectNumberedFramesOnAir(*this, 50, ProducerAhead(50));
    if (kPaced) {
        EXPECT_EQ(DropLines(), drops);
    }
    EXPECT_EQ(script_.Count(), 50u);
}

// By class id, from its module: the engine's free frames take the whole run
// before the clock moves.
TEST_F(OnCard, TheModulesRendererPutsNumberedFramesOnAir) {
    MakeByClassId();
    Build(PictureType(720, 576));
    const int drops = DropLines();
    ASSERT_EQ(graph_->control->Run(), S_OK);
    Produce(6, CardTime() + 2 * F, F);
    for (int i = 0; i < 5000 && source_->Delivered() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(source_->Delivered(), 6);
    ExpectNumberedFramesOnAir(*this, 6, [] { return true; });
    if (kPaced) {
        EXPECT_EQ(DropLines(), drops);
    }
}

TEST_F(OnCard, SmallerPicturesCarryTheirSizeAndRectanglesAndTheEnginePlacesThem) {
    MakeNoting();
    Build(PictureType(352, 288));
    ASSERT_EQ(control_->SetSourceRect(RECT{0, 0, 0, 0}), 0u);
    ASSERT_EQ(control_->SetDestRect(RECT{0, 0, 720, 576}), 0u);
    // Every pixel pair the same word: however the engine scales it, the
    // whole output shows that word.
    const uint32_t word = 0x80508050u;
    std::vector<uint32_t> full(829440 / 4, word);
    const uint64_t filled = HashCardFrame(full.data(), 829440);
    ASSERT_EQ(graph_->control->Run(), S_OK);
    Push proto;
    proto.fill = word;
    Produce(12, CardTime() + 2 * F, F, proto);
    ASSERT_TRUE(stepper_.StepUntil(
        [&] {
            for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0))
                if (e.hash == filled) return script_.Count() == 12;
            return false;
        },
        200, ProducerAhead(12)));
    for (const NotingScript::Note& n : script_.Notes()) {
        EXPECT_EQ(n.record.sourceWidth, 352);
        EXPECT_EQ(n.record.sourceHeight, 288);
        EXPECT_EQ(n.record.source.right, 352);
        EXPECT_EQ(n.record.source.bottom, 288);
        EXPECT_EQ(n.record.destination.right, 720);
        EXPECT_EQ(n.record.destination.bottom, 576);
        EXPECT_EQ(n.record.size, 829440u);
    }
    int32_t streaming = 0;
    int64_t last = 0;
    EXPECT_EQ(control_->GetStreamingState(&streaming, &last), 1u);
    EXPECT_EQ(streaming, 1);
    EXPECT_EQ(last, script_.Notes().back().record.time);
    ASSERT_EQ(graph_->control->Stop(), S_OK);
    EXPECT_EQ(control_->GetStreamingState(&streaming, &last), 1u);
    EXPECT_EQ(streaming, 0);
}

TEST_F(OnCard, SixtyFramesAt2997PutFiftyOnAirInOrder) {
    MakeNoting();
    Build(PictureType(720, 480, kFrameTime2997));
    const int64_t t0 = CardTime() + 10 * F;
    const int drops = DropLines();
    ASSERT_EQ(graph_->control->Run(), S_OK);
    Produce(60, t0, kFrameTime2997);
    ASSERT_TRUE(stepper_.StepUntil([&] { return source_->Delivered() == 60 && script_.Count() == 50; }, 300,
                                   ProducerAhead(60)));
    const auto notes = script_.Notes();
    ASSERT_EQ(notes.size(), 50u);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].record.time, t0 + int64_t(i + 1) * F) << i;
    }
    if (!kPaced) return;
    // Each woven frame is a picture of its own: after the frames shown
    // before the run, fifty distinct frames on air, one a period, the last
    // staying on.
    std::vector<uint64_t> distinct;
    ASSERT_TRUE(stepper_.StepUntil(
        [&] {
            const std::vector<PlayoutEntry> log = GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
            const uint64_t from = static_cast<uint64_t>(t0) / 100;
            std::vector<uint64_t> run;
            for (const PlayoutEntry& e : log)
                if (e.presentationTime >= from) run.push_back(e.hash);
            if (run.empty()) return false;
            const uint64_t before = run.front();
            distinct.clear();
            std::size_t repeats = 0;
            for (uint64_t hash : run) {
                if (hash == before && distinct.empty()) continue;
                if (!distinct.empty() && distinct.back() == hash) {
                    ++repeats;
                } else {
                    distinct.push_back(hash);
                    repeats = 0;
                }
            }
            return repeats >= 4;
        },
        120));
    EXPECT_EQ(distinct.size(), 50u);
    EXPECT_EQ(DropLines(), drops);
}

TEST_F(OnCard, OnTheGraphClockNoFrameIsHandedOverBeforeItsTime) {
    MakeNoting();
    Build(PictureType(352, 288));
    ASSERT_EQ(control_->SetScheduleMode(4096), 0u);
    ComPtr<IReferenceClock> cardClock;
    ASSERT_EQ(filter_->QueryInterface(QN_IID_PPV_ARGS(cardClock.Put())), S_OK);
    script_.NoteTimeOf(cardClock.Get());
    ASSERT_EQ(graph_->control->Pause(), S_OK);
    ComPtr<IReferenceClock> chosen;
    ASSERT_EQ(graph_->filter->GetSyncSource(chosen.Put()), S_OK);
    ASSERT_EQ(chosen.Get(), cardClock.Get());
    ASSERT_EQ(graph_->control->Run(), S_OK);
    auto* renderer = static_cast<CQuarnelVideoRenderer*>(static_cast<CBaseFilter*>(filter_.Get()));
    const REFERENCE_TIME runStart = renderer->StartTime();
    Produce(10, 0, F);
    ASSERT_TRUE(stepper_.StepUntil([&] { return script_.Count() >= 10; }, 100));
    const auto notes = script_.Notes();
    // The first sample showed in the pause (stamped 0); then sample k, its record stamped k x F + F.
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const REFERENCE_TIME sampleStart = notes[i].record.time - F;
        EXPECT_GE(notes[i].clockTime, runStart + sampleStart) << "frame " << i;
    }
}

TEST_F(OnCard, StopAndAFlushReturnWithinOneWaitWhileTheOutputIsHeld) {
    MakeNoting();
    script_.patient = false;  // the renderer's own wait is what is measured
    Build(PictureType(720, 576));
    ASSERT_EQ(Quarnel_VideoPlayLock(0), 1u);
    const auto locked = Clock::now();
    ASSERT_EQ(graph_->control->Run(), S_OK);
    Produce(40, CardTime(), F);
    // The engine's free frames run out: the renderer waits in the exchange.
    const auto waiting = [&] {
        for (int i = 0; i < 5000 && script_.lending.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return script_.lending.load() > 0;
    };
    ASSERT_TRUE(waiting());
    auto start = Clock::now();
    ASSERT_EQ(graph_->control->Stop(), S_OK);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500)) << "Stop";
    producer_.join();

    ASSERT_EQ(graph_->control->Run(), S_OK);
    Produce(40, CardTime(), F);
    ASSERT_TRUE(waiting());
    IPin* in = nullptr;
    ASSERT_EQ(filter_->FindPin(L"In", &in), S_OK);
    start = Clock::now();
    EXPECT_EQ(in->BeginFlush(), S_OK);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500)) << "BeginFlush";
    EXPECT_EQ(in->EndFlush(), S_OK);
    in->Release();
    ASSERT_EQ(graph_->control->Stop(), S_OK);
    producer_.join();
    EXPECT_LT(Clock::now() - locked, std::chrono::seconds(30));
    Quarnel_VideoPlayUnlock(0);
}

// A suspended renderer takes its samples at once, so the producer may be
// through its whole run by the time busy reads 0: the samples checked are a
// second run, delivered only after that.
TEST_F(OnCard, SuspendedNothingMoreReachesTheCardAndBusyClearsWithinASample) {
    MakeNoting();
    Build(PictureType(352, 288));
    ASSERT_EQ(graph_->control->Run(), S_OK);
    Produce(400, CardTime() + 2 * F, F);
    ASSERT_TRUE(stepper_.StepUntil([&] { return script_.Count() >= 5; }, 100, ProducerAhead(400)));
    script_.patient = false;  // a sample lasts at most the SDK's own wait
    EXPECT_EQ(control_->SetRenderSuspended(1), 1u);
    int32_t busy = 1;
    const auto deadline = Clock::now() + std::chrono::seconds(5 * qn::test::kSlowdown);
    while ((control_->GetRenderBusy(&busy), busy != 0) && Clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(busy, 0);
    const std::size_t handed = script_.Count();
    const auto reached = [&] { return script_.Count() != handed; };
    // Card time moves on only once the producer is through (however slowly
    // its thread runs) or a sample has reached the card.
    const auto through = [&](int delivered) {
        return [this, delivered, reached] { return source_->Delivered() == delivered || reached(); };
    };
    ASSERT_TRUE(stepper_.StepUntil(through(400), 200, through(400)));
    ASSERT_EQ(script_.Count(), handed) << "the first run's rest reached the card";
    producer_.join();
    Produce(20, CardTime() + 2 * F, F);
    ASSERT_TRUE(stepper_.StepUntil(through(420), 200, through(420)));
    EXPECT_EQ(script_.Count(), handed) << "the second run reached the card";
    ASSERT_EQ(graph_->control->Stop(), S_OK);
}

}  // namespace
