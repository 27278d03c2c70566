// An engine for the media-control tests on the simulated card under its manual
// clock, with the scripted graph manager installed: stand-ins for the two
// output threads that take a switch as soon as it is raised (each can be held
// back), and the media members in reach.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/sdk/engine/OutputEngineFixture.h"

namespace qn::test {

class MediaEngine : public OutputEngine {
public:
    // The threads end before any level of the engine goes.
    ~MediaEngine() override { Close(1, 1); }

    using OutputEngine::OutputEngine;

    // The output threads take a raised switch within a millisecond while these are set.
    std::atomic<bool> takeVideoSwitch{true};
    std::atomic<bool> takeAudioSwitch{true};

    uint32_t VideoOutputThread() override {
        if (runOutputThread) return OutputEngine::VideoOutputThread();
        return TakeSwitches(m_bVideoSwitchPending, takeVideoSwitch, &m_nVideoOutputGraph);
    }
    uint32_t AudioOutputThread() override {
        return TakeSwitches(m_bAudioSwitchPending, takeAudioSwitch, &m_nAudioOutputGraph);
    }

    // The card capture's starts and stops.
    std::atomic<int> captureStarts{0};
    std::atomic<int> captureStops{0};
    uint32_t StartVideoCapture(uint32_t channel) override {
        ++captureStarts;
        return OutputEngine::StartVideoCapture(channel);
    }
    uint32_t StopVideoCapture(uint32_t channel) override {
        ++captureStops;
        return OutputEngine::StopVideoCapture(channel);
    }

    FakeMediaGraphManager& Fake() { return *static_cast<FakeMediaGraphManager*>(m_pMediaGraphManager); }
    void SetCgUpdateField(bool on) { m_bCgUpdateField.store(on ? 1 : 0); }
    bool AutoSwitch() {
        bool v = false;
        WithState([&] { v = m_bAutoSwitch != 0; });
        return v;
    }
    std::pair<int64_t, int64_t> TimeBase() {
        std::pair<int64_t, int64_t> v;
        WithState([&] { v = {m_rtTimeBase, m_rtStartPosition}; });
        return v;
    }
    uint32_t OnAirGraph() {
        uint32_t g = 0;
        WithState([&] { g = m_nOnAirGraph; });
        return g;
    }
    bool AnySwitchPending() const { return m_bVideoSwitchPending.load() != 0 || m_bAudioSwitchPending.load() != 0; }
    template <typename T>
    T Read(T CPlayCardMainFunc::*member) {
        T v{};
        WithState([&] { v = this->*member; });
        return v;
    }
    QnRect NextPictureWindow() { return Read(&MediaEngine::m_rcNextPictureWindow); }
    QnRect NextDveSource() { return Read(&MediaEngine::m_rcNextDveSource); }
    QnRect NextDveDest() { return Read(&MediaEngine::m_rcNextDveDest); }
    QnRect MediaDveSourceNow() { return Read(&MediaEngine::m_rcMediaDveSource); }
    std::vector<MosaicBlock> Mosaic() {
        std::vector<MosaicBlock> v;
        WithState([&] { v.assign(m_MosaicBlocks, m_MosaicBlocks + m_nMosaicBlocks); });
        return v;
    }
    const uint32_t* Background() const { return m_pBackgroundPicture; }
    uint32_t VideoSource() { return Read(&MediaEngine::m_nVideoSource); }
    uint32_t TransformDuration() { return Read(&MediaEngine::m_nTransformDuration); }
    bool TransformTrigger() { return Read(&MediaEngine::m_bTransformTrigger) != 0; }
    bool WriteCard() const { return m_bPlaybackWriteCard.load() != 0; }
    void SetSimulation(bool on) { m_bSimulation = on ? 1 : 0; }

private:
    uint32_t TakeSwitches(std::atomic<uint32_t>& pending, std::atomic<bool>& take, uint32_t* graph) {
        const qn::os::Handle exitEvent = m_hExitEvent;
        while (!StopRequested()) {
            if (take) {
                m_csState.Enter();
                if (pending.load() != 0) {
                    pending.store(0);
                    *graph = m_nOnAirGraph;
                }
                m_csState.Leave();
            }
            if (qn::os::WaitForSingleObject(exitEvent, 1) != qn::os::WaitResult::Timeout) break;
        }
        // A switch still waiting must not wait for a thread that has ended.
        m_csState.Enter();
        pending.store(0);
        m_csState.Leave();
        return 0;
    }
};

}  // namespace qn::test

// The engine opened as owner on the simulated card with the scripted manager.
class MediaEngineTest : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        engine = std::make_unique<qn::test::MediaEngine>(board);
        engine->SetOpenMode(1);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        AdvanceFrames(300);
        fake = &engine->Fake();
        factory.journal.Clear();
    }
    void TearDown() override {
        engine.reset();
        CardIoTest::TearDown();
    }
    int64_t EngineTime() {
        int64_t t = 0;
        engine->GetCardTime(0, &t);
        return t;
    }
    std::vector<std::string> Calls() { return qn::test::CallsBesidesPolls(factory.journal); }

    qn::test::FakeMediaGraphFactory factory;
    std::unique_ptr<qn::test::MediaEngine> engine;
    qn::test::FakeMediaGraphManager* fake = nullptr;
};
