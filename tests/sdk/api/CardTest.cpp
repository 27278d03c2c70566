// The card object in one process, over mocks of the board support and the
// engine: build and tear-down order, the steps each open argument runs, a
// failure at every step of the open with a clean retry, a second open, and the
// sections of the API object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/Card.h"
#include "sdk/api/CardTable.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/api/SdkFakes.h"

QN_SIM_TEST_ENVIRONMENT("sdkcard", 1);

namespace {

using sdkfake::Journal;

// The card's shared block as another process sees it (open count, owner count,
// overlay-client count); all 0 when no live process holds the block.
struct BlockCounts {
    uint32_t open = 0, owner = 0, client = 0;
    bool operator==(const BlockCounts&) const = default;
};

BlockCounts ReadBlock(uint32_t card) {
    BlockCounts c;
    const std::string name = "QuarnelVq8800playCardFileMappingObject" + std::to_string(card);
    const qn::os::Handle h = qn::os::OpenSection(name.c_str());
    if (h == qn::os::kNullHandle) return c;
    const auto* view = static_cast<const uint8_t*>(qn::os::MapView(h));
    if (view != nullptr) {
        std::memcpy(&c.open, view + card_block::kOpenCount, 4);
        std::memcpy(&c.owner, view + card_block::kOwnerCount, 4);
        std::memcpy(&c.client, view + card_block::kClientCount, 4);
        qn::os::UnmapView(const_cast<uint8_t*>(view));
    }
    qn::os::CloseHandle(h);
    return c;
}

std::vector<std::string> Only(const std::vector<std::string>& names, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& n : names) {
        if (n.rfind(prefix, 0) == 0) out.push_back(n);
    }
    return out;
}

class CardWithFakes : public ::testing::Test {
protected:
    Journal journal;
    sdkfake::MockFactory factory{&journal};
    sdkfake::FactoryScope scope{&factory};

    void TearDown() override {
        for (uint32_t card = 0; card < 16; ++card) Quarnel_CloseCard(card);
    }
};

TEST_F(CardWithFakes, BuildsInOrderAndDeletesInReverse) {
    ASSERT_EQ(Quarnel_OpenCard(0x8001, 0), 1u);
    const std::vector<std::string> built = {"create globals", "create bridge",     "create fpga",  "create iic",
                                            "create nvram",   "create fpgaconfig", "create codec", "create decoder",
                                            "create encoder", "create dma",        "create board", "create engine",
                                            "create api"};
    EXPECT_EQ(Only(journal.Names(), "create "), built);
    journal.Clear();
    ASSERT_EQ(Quarnel_CloseCard(0), 1u);
    std::vector<std::string> deleted;
    for (auto it = built.rbegin(); it != built.rend(); ++it) deleted.push_back("delete " + it->substr(7));
    EXPECT_EQ(Only(journal.Names(), "delete "), deleted);
    // The engine closes before the board shuts down, which comes before the device closes.
    const auto names = journal.Names();
    auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("engine.Close"), at("board.Close"));
    EXPECT_LT(at("board.Close"), at("board.CloseDevice"));
    EXPECT_LT(at("board.CloseDevice"), at("delete api"));
}

// Which board and engine steps run for an open argument, with no other opener.
TEST_F(CardWithFakes, StepsByOpenArgument) {
    struct Case {
        uint32_t argument;
        uint32_t result;
        size_t reload, noHardware, init, openDevice, videoRelays, syncReapplied, engineOpen;
    };
    const Case cases[] = {
        {1, 1, 1, 0, 1, 1, 4, 1, 1},       // owner on hardware: the first opener reloads the FPGA
        {2, 0, 0, 0, 0, 0, 0, 0, 0},       // overlay client without an owner: refused before anything
        {0x8001, 1, 0, 1, 1, 1, 4, 1, 1},  // no hardware: never a reload
        {0x4001, 1, 1, 0, 1, 1, 0, 1, 1},  // relays left alone, sync still re-applied
        {0x8002, 0, 0, 1, 0, 0, 0, 0, 0},  // refused client, no hardware
    };
    for (const Case& c : cases) {
        journal.Clear();
        EXPECT_EQ(Quarnel_OpenCard(c.argument, 0), c.result) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.ReloadFpgaFromConfigDevice"), c.reload) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.SetNoHardwareMode"), c.noHardware) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("engine.EnableSimulationMode"), c.noHardware) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.Init"), c.init) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.ApplyStoredSettings"), c.init) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.OpenDevice"), c.openDevice) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.SetVideoRelayMode"), c.videoRelays) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.SetAudioRelayMode"), c.videoRelays) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("board.SetInnerOrExtraSync"), c.syncReapplied) << std::hex << c.argument;
        EXPECT_EQ(journal.Count("engine.Open"), c.engineOpen) << std::hex << c.argument;
        if (c.result) {
            EXPECT_EQ(ReadBlock(0), (BlockCounts{1, 1, 0}));
            EXPECT_EQ(Quarnel_CloseCard(0), 1u);
        } else {
            EXPECT_EQ(Quarnel_CloseCard(0), 0u);  // nothing was left open
        }
        EXPECT_EQ(ReadBlock(0), (BlockCounts{}));
    }
}

TEST_F(CardWithFakes, StoredSettingsAreReappliedWithoutWritingBack) {
    uint32_t persistDuringApply = 99;
    journal.SetHook([&](const std::string& name) {
        if (name == "board.ApplyStoredSettings" && factory.board != nullptr)
            persistDuringApply = factory.board->GetPersistSettings();
    });
    ASSERT_EQ(Quarnel_OpenCard(0x8001, 0), 1u);
    EXPECT_EQ(persistDuringApply, 0u);
    EXPECT_EQ(factory.board->GetPersistSettings(), 1u);
    EXPECT_EQ(Quarnel_CloseCard(0), 1u);
}

// A failure at any step of the open leaves nothing behind: no count, no role,
// no open device, no component; the next open then succeeds normally.
TEST_F(CardWithFakes, FailureAtEveryStepIsUndoneAndRetryIsClean) {
    const char* const buildSteps[] = {"globals", "bridge",  "fpga", "iic",   "nvram",  "fpgaconfig", "codec",
                                      "decoder", "encoder", "dma",  "board", "engine", "api"};
    for (const char* step : buildSteps) {
        journal.Clear();
        factory.failAt = step;
        EXPECT_EQ(Quarnel_OpenCard(0x8001, 0), 0u) << step;
        factory.failAt.clear();
        EXPECT_EQ(journal.Count("create " + std::string(step)), 0u);
        const auto names = journal.Names();
        EXPECT_EQ(Only(names, "create ").size(), Only(names, "delete ").size()) << step;
        EXPECT_EQ(ReadBlock(0), (BlockCounts{})) << step;
        ASSERT_EQ(Quarnel_OpenCard(0x8001, 0), 1u) << "retry after " << step;
        EXPECT_EQ(ReadBlock(0), (BlockCounts{1, 1, 0}));
        ASSERT_EQ(Quarnel_CloseCard(0), 1u);
    }

    const char* const boardSteps[] = {
        "board.OpenDevice",          "board.MapBars",        "board.GetChipsetClass",   "board.GetCardVersion",
        "board.GetBoardVersion",     "board.GetFPGAVersion", "board.GetDriverVersion",  "board.Init",
        "board.ApplyStoredSettings", "engine.Open",          "board.SetVideoRelayMode", "board.SetAudioRelayMode"};
    for (const char* step : boardSteps) {
        journal.Clear();
        journal.ClearResults();
        journal.SetResult(step, 0);
        EXPECT_EQ(Quarnel_OpenCard(1, 0), 0u) << step;
        journal.ClearResults();
        EXPECT_EQ(qn::api::GetOpenedCard(0), nullptr) << step;
        EXPECT_EQ(ReadBlock(0), (BlockCounts{})) << step;
        // Whatever the failed open opened, it closed again.
        EXPECT_EQ(journal.Count("board.CloseDevice"),
                  journal.Count("board.OpenDevice") - (std::string(step) == "board.OpenDevice" ? 1 : 0))
            << step;
        const bool initialised = journal.Count("board.Init") == 1 && std::string(step) != "board.Init";
        EXPECT_EQ(journal.Count("board.Close"), initialised ? 1u : 0u) << step;
        EXPECT_EQ(journal.Count("engine.Close"), journal.Count("engine.Open")) << step;

        journal.Clear();
        ASSERT_EQ(Quarnel_OpenCard(1, 0), 1u) << "retry after " << step;
        EXPECT_EQ(journal.Count("board.Init"), 1u) << "the retry is the first opener again";
        EXPECT_EQ(ReadBlock(0), (BlockCounts{1, 1, 0}));
        ASSERT_EQ(Quarnel_CloseCard(0), 1u);
    }
}

// When the card's block already exists (another process holds the card), this
// open is not the first in the system: no FPGA reload, no board initialisation,
// and its close does not shut the board down.
TEST_F(CardWithFakes, LaterOpenerNeitherReloadsNorInitialises) {
    const qn::os::Handle other = qn::os::CreateSection("QuarnelVq8800playCardFileMappingObject0", 4096);
    ASSERT_NE(other, qn::os::kNullHandle);
    ASSERT_EQ(Quarnel_OpenCard(1, 0), 1u);
    EXPECT_EQ(journal.Count("board.ReloadFpgaFromConfigDevice"), 0u);
    EXPECT_EQ(journal.Count("board.Init"), 0u);
    EXPECT_EQ(journal.Count("board.ApplyStoredSettings"), 0u);
    EXPECT_EQ(journal.Count("board.OpenDevice"), 1u);
    ASSERT_EQ(Quarnel_CloseCard(0), 1u);
    EXPECT_EQ(journal.Count("board.Close"), 1u);  // the other holder is no opener: this was the last
    qn::os::CloseHandle(other);
}

TEST_F(CardWithFakes, SecondOpenInOneProcessIsRefusedWithoutSideEffect) {
    ASSERT_EQ(Quarnel_OpenCard(0x8000, 0), 1u);  // mode 0: owner and client
    EXPECT_EQ(ReadBlock(0), (BlockCounts{1, 1, 1}));
    journal.Clear();
    for (uint32_t argument : {0x8000u, 0x8001u, 0x8002u, 1u}) EXPECT_EQ(Quarnel_OpenCard(argument, 0), 0u);
    EXPECT_TRUE(journal.Names().empty());
    EXPECT_EQ(ReadBlock(0), (BlockCounts{1, 1, 1}));
    uint32_t version = 0;
    EXPECT_EQ(Quarnel_GetFPGAVersion(&version, 0), 1u);  // the card stays open and usable
    EXPECT_EQ(Quarnel_CloseCard(0), 1u);
    EXPECT_EQ(Quarnel_CloseCard(0), 0u);
}

TEST_F(CardWithFakes, RefusedOpenLeavesCountsAndCloseAlone) {
    ASSERT_EQ(Quarnel_OpenCard(0x8001, 1), 1u);
    EXPECT_EQ(ReadBlock(1), (BlockCounts{1, 1, 0}));
    EXPECT_EQ(Quarnel_OpenCard(0x8001, 2), 1u);  // another card is independent
    EXPECT_EQ(Quarnel_OpenCard(0x8002, 3), 0u);  // an overlay client without an owner
    EXPECT_EQ(ReadBlock(3), (BlockCounts{}));
    EXPECT_EQ(Quarnel_CloseCard(3), 0u);
    EXPECT_EQ(ReadBlock(1), (BlockCounts{1, 1, 0}));
    EXPECT_EQ(Quarnel_CloseCard(1), 1u);
    EXPECT_EQ(Quarnel_CloseCard(2), 1u);
}

// A card whose engine cannot stop its threads keeps its components alive.
TEST_F(CardWithFakes, EngineThatCannotStopKeepsItsComponents) {
    ASSERT_EQ(Quarnel_OpenCard(0x8001, 0), 1u);
    // The card keeps these components for good, so their mocks are never deleted.
    testing::Mock::AllowLeak(factory.board);
    testing::Mock::AllowLeak(factory.engine);
    journal.Clear();
    journal.SetResult("engine.Close", 0);
    EXPECT_EQ(Quarnel_CloseCard(0), 0u);
    EXPECT_EQ(Only(journal.Names(), "delete ").size(), 0u);
    EXPECT_EQ(qn::api::GetOpenedCard(0), nullptr);
    EXPECT_EQ(ReadBlock(0), (BlockCounts{1, 1, 0}));  // its role stays taken
    EXPECT_EQ(journal.Count("board.CloseDevice"), 0u);
}

// ---------------------------------------------------------------- sections of the API object

class Sections : public ::testing::Test {
protected:
    Journal journal;
    sdkfake::NiceBoard board0{&journal, 0}, board1{&journal, 1};
    sdkfake::NiceEngine engine0{&journal, 0, &board0, nullptr}, engine1{&journal, 1, &board1, nullptr};
    CVq8800playSdkApi api0{&engine0, &board0}, api1{&engine1, &board1};

    // Holds a recorded call until released.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, released = false;
    };
};

// While a general-section call waits on card 0, another on card 0 waits too, one
// on card 1 and the overlay-update, clock and renderer calls on card 0 do not.
TEST_F(Sections, GeneralSectionSerialisesOneCardOnly) {
    Gate gate;
    journal.SetHook([&](const std::string& name) {
        if (name != "engine.MediaNextOpen") return;
        std::unique_lock<std::mutex> lock(gate.m);
        gate.entered = true;
        gate.cv.notify_all();
        gate.cv.wait(lock, [&] { return gate.released; });
    });
    auto opening = std::async(std::launch::async, [&] { return api0.MediaNextOpen(L"file.mpg"); });
    {
        std::unique_lock<std::mutex> lock(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
    }
    MediaTimeCode tc{};
    auto sameCard = std::async(std::launch::async, [&] { return api0.MediaGetTimeCode(&tc); });
    EXPECT_EQ(sameCard.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(api1.MediaGetTimeCode(&tc), 1u);  // another card does not wait
    EXPECT_EQ(api0.CgUpdateOneFrame(), 1u);     // the overlay-update section is another one
    uint64_t time = 0;
    EXPECT_EQ(api0.GetDirectShowTimer(&time), 1u);
    MediaFrame frame{};
    EXPECT_EQ(api0.Render0GetVideoFrameBuffer(&frame), 1u);
    EXPECT_EQ(api0.Render0RenderOneVideoFrame(frame), 1u);
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.released = true;
    }
    gate.cv.notify_all();
    EXPECT_EQ(opening.get(), 1u);
    EXPECT_EQ(sameCard.get(), 1u);
}

// A client waiting in an overlay update blocks neither playback control nor the clock.
TEST_F(Sections, OverlayUpdateBlocksNeitherGeneralNorClock) {
    Gate gate;
    journal.SetHook([&](const std::string& name) {
        if (name != "engine.CgUpdateOneFrame") return;
        std::unique_lock<std::mutex> lock(gate.m);
        gate.entered = true;
        gate.cv.notify_all();
        gate.cv.wait(lock, [&] { return gate.released; });
    });
    auto updating = std::async(std::launch::async, [&] { return api0.CgUpdateOneFrame(); });
    {
        std::unique_lock<std::mutex> lock(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
    }
    uint64_t time = 0;
    EXPECT_EQ(api0.MediaPlay(), 1u);
    EXPECT_EQ(api0.MediaSwitch(), 1u);
    EXPECT_EQ(api0.GetDirectShowTimer(&time), 1u);
    auto second = std::async(std::launch::async, [&] { return api0.CgUpdateOneField(); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.released = true;
    }
    gate.cv.notify_all();
    EXPECT_EQ(updating.get(), 1u);
    EXPECT_EQ(second.get(), 1u);
}

// Which section each kind of call holds while its target runs.
TEST_F(Sections, EachCallHoldsItsSection) {
    journal.SetApi(&api0);
    journal.SetProbeSections(true);
    MediaFrame frame{};
    uint32_t value = 0;
    uint64_t time = 0;
    api0.MediaPlay();
    api0.CgUpdateOneField();
    api0.GetDirectShowTimer(&time);
    api0.Render1RenderOneAudioFrame(frame);
    api0.RecorderGetOneVideoFrame(0, &frame, 0);
    api0.VideoPlayLock();
    api0.CgClearScreen();
    api0.GetSerialNumber(&value);
    api0.GetVideoMode(&value);
    api0.StartVideoCapture(0);
    api0.VideoCaptureReadOneFrame(0, nullptr, nullptr);
    struct Expect {
        const char* name;
        bool general, overlay, clock;
    };
    const Expect expected[] = {
        {"engine.MediaPlay", true, false, false},
        {"engine.CgUpdateOneField", false, true, false},
        {"board.GetDirectShowTimer", false, false, true},
        {"engine.Render1RenderOneAudioFrame", false, false, false},
        {"engine.RecorderGetOneVideoFrame", false, false, false},
        {"engine.VideoPlayLock", false, false, false},
        {"engine.CgClearScreen", false, false, false},
        {"board.GetSerialNumber", true, false, false},
        {"board.GetVideoMode", false, false, false},
        {"engine.StartVideoCapture", true, false, false},
        {"engine.VideoCaptureReadOneFrame", false, false, false},
    };
    for (const Expect& e : expected) {
        sdkfake::Entry entry;
        ASSERT_TRUE(journal.Last(e.name, &entry)) << e.name;
        EXPECT_EQ(entry.held.general, e.general) << e.name;
        EXPECT_EQ(entry.held.overlayUpdate, e.overlay) << e.name;
        EXPECT_EQ(entry.held.clock, e.clock) << e.name;
    }
}

TEST_F(Sections, BoardRefusalKeepsTheEngineFromRouting) {
    journal.SetResult("board.SetVideoSource", 0);
    journal.SetResult("board.SetVideoOutput", 0);
    EXPECT_EQ(api0.SetVideoSource(7), 0u);
    EXPECT_EQ(api0.SetVideoSourceEx(L"capture device", 0x80000005u), 0u);
    EXPECT_EQ(api0.SetVideoOutput(0), 0u);
    EXPECT_EQ(journal.Count("engine.SetVideoSource"), 0u);
    EXPECT_EQ(journal.Count("engine.SetVideoSourceEx"), 0u);
    EXPECT_EQ(journal.Count("engine.SetVideoOutput"), 0u);
    journal.ClearResults();
    journal.SetResult("engine.SetVideoSourceEx", 9);
    EXPECT_EQ(api0.SetVideoSourceEx(L"capture device", 0x80000006u), 9u);
    // The board routes channel 0; the engine gets the value first and the name second.
    sdkfake::Entry board, engine;
    ASSERT_TRUE(journal.Last("board.SetVideoSource", &board));
    EXPECT_EQ(board.args, (std::vector<uint64_t>{0, 0x80000006u}));
    ASSERT_TRUE(journal.Last("engine.SetVideoSourceEx", &engine));
    EXPECT_EQ(engine.args, (std::vector<uint64_t>{0x80000006u}));
    EXPECT_EQ(engine.texts, (std::vector<std::wstring>{L"capture device"}));
}

TEST_F(Sections, FakesRecordArgumentsAndWriteOutValues) {
    journal.SetOut("board.GetInnerOrExtraSync", 16);
    uint32_t sync = 0;
    EXPECT_EQ(api0.GetInnerOrExtraSync(&sync), 1u);
    EXPECT_EQ(sync, 16u);
    EXPECT_EQ(api0.Test(3, 80), 1u);
    sdkfake::Entry test;
    ASSERT_TRUE(journal.Last("board.Test", &test));
    ASSERT_EQ(test.args.size(), 1u);  // the record's address
    const MediaTimeCode start{1, 2, 3, 4}, stop{0, 0, 10, 5};
    api0.MediaSeek(start, stop);
    sdkfake::Entry seek;
    ASSERT_TRUE(journal.Last("engine.MediaSeek", &seek));
    EXPECT_EQ(seek.args, (std::vector<uint64_t>{1, 2, 3, 4, 0, 0, 10, 5}));
}

TEST_F(Sections, ExceptionInsideACallLeavesTheSectionFree) {
    journal.SetHook([](const std::string& name) {
        if (name == "engine.MediaStop") throw std::runtime_error("inside the engine");
    });
    EXPECT_THROW(api0.MediaStop(), std::runtime_error);
    EXPECT_TRUE(api0.GetGeneralSection().TryEnter());
    api0.GetGeneralSection().Leave();
    auto other = std::async(std::launch::async, [&] { return api0.MediaPlay(); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
