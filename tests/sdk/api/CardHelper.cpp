// A process that holds cards for the cross-process tests. Reads commands from
// its standard input, answers one line each:
//   field <name> <card>      -> "field <result>" (Quarnel_InitialFieldEvent; the
//                               handle is kept under the name)
//   set <name>               -> "set <result>": sets the event kept under the name
//   wait <name> <ms>         -> "wait <1 when set, else 0>"
//   freeze                   -> "freeze 1": the simulated cards' time stands
//                               still in this process, so its field thread sets
//                               no event from then on
//   open <argument> <card>   -> "open <result>"
//   close <card>             -> "close <result>"
//   counts <card>            -> "counts <open> <owner> <client>" (the shared block)
//   stats                    -> "stats <board inits> <board closes>" of this process
//   pixel <index> <card>     -> "pixel <value>" of the card's overlay buffer in
//                               hex, or "pixel none" without one
//   channels <card>          -> "channels <n>": the channel objects of index 0
//                               (0 to 4) that the card's engine holds
//   playframe <byte> <card>  -> "playframe <result>": one video frame of that
//                               byte written through the engine's playback
//                               channel 0, due two frames after the card time
//                               (or one after the output thread's last frame)
//   patches <card>           -> "patches <result>": four 32x16 white overlay
//                               patches of alpha 0, 64, 128 and 255 on row 100
//                               at x = 40, 104, 168 and 232
//   update <card>            -> "update <result> <milliseconds it took>" of
//                               one overlay frame update
//   sequence <n> <card>      -> "sequence <answered>": n overlay updates, the
//                               i-th with overlay pixel (0, 0) set to i
//   stamps <n> <card>        -> "stamps <answered>": n overlay updates at 25 Hz,
//                               the i-th with an opaque 8x8 grey stamp of level
//                               StampLevel(i) at (0, 0)
//   closerounds <n> <ms> <card> -> "closerounds <rounds> <longest call ms>
//                               <longest close ms>": n rounds of opening the card
//                               as overlay client (its updates wait up to <ms>
//                               for the owner's answer), a thread updating the
//                               overlay again and again, and the card closed
//                               while one of its updates is inside; <rounds>
//                               counts those where open and close gave 1
//   clientexports <card>     -> "clientexports <a> <b> <c>": the results of
//                               Quarnel_VideoPreviewWindowSet,
//                               Quarnel_EnableVideoPreviewWindow and
//                               Quarnel_MediaSetVolumnShowBarMode on the card
//   liveoff <card>           -> "liveoff <result>": the live input leaves the
//                               output (Quarnel_DisableCapturedStreamPlayback),
//                               so an owner without media plays black
//   roomwait <ms> <card>     -> "roomwait <1 when the card is open>": the video
//                               thread waits up to <ms> for ring room (tests
//                               that move a manual card clock lengthen it)
//   answerwait <ms> <card>   -> "answerwait <1 when the card is open>": the
//                               card's overlay updates wait up to <ms> for the
//                               owner's answer
//   quick                    -> "quick 1": later opens leave out the settle
//                               pauses of the sync change and the EEPROM bytes
//   exit
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/CardClock.h"
#include "platform/os/Os.h"
#include "sdk/api/Card.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/CardTable.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/DmaManager.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"

namespace {

int g_inits = 0;
int g_closes = 0;

class CountingBoard : public CVq8800playBoardSupport {
public:
    using CVq8800playBoardSupport::CVq8800playBoardSupport;
    uint32_t Init() override {
        ++g_inits;
        return CVq8800playBoardSupport::Init();
    }
    uint32_t Close() override {
        ++g_closes;
        return CVq8800playBoardSupport::Close();
    }
};

// Set by "quick": the opens from then on skip the settle pauses.
bool g_quick = false;

class CountingFactory : public CCardComponentFactory {
public:
    CVq8800playBoardSupport* CreateBoardSupport(uint32_t cardIndex, const CardComponents& c) override {
        auto* board = new CountingBoard(cardIndex, c.bridge, c.fpga, c.globals, c.nvram, c.fpgaConfig, nullptr,
                                        c.videoDecoder, nullptr, c.videoEncoder, c.audioCodec, c.dmaManager);
        if (g_quick) {
            if (c.nvram != nullptr) c.nvram->SetBytePause(0);
            board->SetOpenSettleTime(0);
            board->SetSyncSettleTime(0);
        }
        return board;
    }
};

void PrintCounts(uint32_t card) {
    uint32_t open = 0, owner = 0, client = 0;
    const std::string name = "QuarnelVq8800playCardFileMappingObject" + std::to_string(card);
    const qn::os::Handle h = qn::os::OpenSection(name.c_str());
    if (h != qn::os::kNullHandle) {
        const auto* view = static_cast<const uint8_t*>(qn::os::MapView(h));
        if (view != nullptr) {
            std::memcpy(&open, view + card_block::kOpenCount, 4);
            std::memcpy(&owner, view + card_block::kOwnerCount, 4);
            std::memcpy(&client, view + card_block::kClientCount, 4);
            qn::os::UnmapView(const_cast<uint8_t*>(view));
        }
        qn::os::CloseHandle(h);
    }
    std::printf("counts %u %u %u\n", open, owner, client);
}

// The engine of an opened card, or null.
CVq8800playMainFunc* EngineOf(uint32_t card) {
    CVq8800playSdkApi* api = qn::api::FindOpenedApi(card);
    return api != nullptr ? api->GetEngine() : nullptr;
}

uint32_t ChannelObjects(uint32_t card) {
    CVq8800playMainFunc* engine = EngineOf(card);
    if (engine == nullptr) return 0;
    return (engine->GetAudioCaptureChannel(0) != nullptr ? 1u : 0u) +
           (engine->GetAudioPlaybackChannel(0) != nullptr ? 1u : 0u) +
           (engine->GetVideoCaptureChannel(0) != nullptr ? 1u : 0u) +
           (engine->GetVideoPlaybackChannel(0) != nullptr ? 1u : 0u);
}

uint32_t PlayFrame(uint32_t byte, uint32_t card) {
    CVq8800playMainFunc* engine = EngineOf(card);
    int64_t now = 0;
    if (engine == nullptr || !engine->GetCardTime(0, &now)) return 0;
    std::vector<uint8_t> frame(720 * 576 * 2, static_cast<uint8_t>(byte));
    // Between two frames of the output thread, stamped after the last one it
    // wrote (the channel skips a stamp it has passed), once the ring has room.
    engine->VideoPlayLock();
    CVideoPlaybackChannel* channel = engine->GetVideoPlaybackChannel(0);
    uint32_t state = 2;
    for (int i = 0; i < 1000 && (!engine->GetVideoPlaybackState(0, &state) || state == 2); ++i) qn::os::Sleep(1);
    int64_t time = now + 2 * 400000;
    if (channel != nullptr && channel->GetLastFrameTimeStamp() + 400000 > time) {
        time = channel->GetLastFrameTimeStamp() + 400000;
    }
    const uint32_t written = engine->VideoPlaybackWriteOneFrame(0, time, frame.data());
    engine->VideoPlayUnlock();
    return written;
}

uint32_t DrawPatches(uint32_t card) {
    const uint32_t alphas[4] = {0, 64, 128, 255};
    for (uint32_t k = 0; k < 4; ++k) {
        const std::vector<uint32_t> patch(32 * 16, (alphas[k] << 24) | 0x00FFFFFFu);
        if (!Quarnel_CgSetRectangle(40 + 64 * k, 100, 32, 16, patch.data(), card)) return 0;
    }
    return 1;
}

// The grey level of the i-th stamp (visible on black, distinct for i < 60).
uint32_t StampLevel(uint32_t i) { return 8 + 4 * (i % 60); }

uint32_t DrawStamps(uint32_t n, uint32_t card) {
    uint32_t answered = 0;
    auto next = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t g = StampLevel(i);
        const std::vector<uint32_t> stamp(8 * 8, 0xFF000000u | g << 16 | g << 8 | g);
        if (Quarnel_CgSetRectangle(0, 0, 8, 8, stamp.data(), card) && Quarnel_CgUpdateOneFrame(card)) ++answered;
        next += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(next);
    }
    return answered;
}

long MsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Opens the card as overlay client, updates its overlay from a thread of its
// own and closes the card while an update is inside, `rounds` times.
std::string CloseRounds(uint32_t rounds, uint32_t answerMs, uint32_t card) {
    uint32_t good = 0;
    long longestCall = 0;
    long longestClose = 0;
    for (uint32_t round = 0; round < rounds; ++round) {
        if (Quarnel_OpenCard(2, card) != 1) break;
        EngineOf(card)->SetCgAnswerTimeout(answerMs);
        std::atomic<bool> closed{false};
        std::atomic<long> longest{0};
        std::thread updater([&] {
            while (!closed.load()) {
                const auto start = std::chrono::steady_clock::now();
                Quarnel_CgUpdateOneFrame(card);
                const long ms = MsSince(start);
                if (ms > longest.load()) longest.store(ms);
            }
        });
        const auto wait = std::chrono::steady_clock::now();
        while (qn::api::CardCallsInside(card) == 0 && MsSince(wait) < 5000) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        const uint32_t closedResult = Quarnel_CloseCard(card);
        longestClose = std::max(longestClose, MsSince(start));
        closed.store(true);
        updater.join();
        longestCall = std::max(longestCall, longest.load());
        if (closedResult == 1) ++good;
    }
    return "closerounds " + std::to_string(good) + " " + std::to_string(longestCall) + " " +
           std::to_string(longestClose);
}

}  // namespace

int main() {
    static CountingFactory factory;
    SetCardComponentFactory(&factory);
    std::map<std::string, QnHandle> events;  // field events by name
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "open") {
            std::string argument;
            uint32_t card = 0;
            in >> argument >> card;
            const uint32_t arg = static_cast<uint32_t>(std::strtoul(argument.c_str(), nullptr, 0));
            std::printf("open %u\n", Quarnel_OpenCard(arg, card));
        } else if (command == "close") {
            uint32_t card = 0;
            in >> card;
            std::printf("close %u\n", Quarnel_CloseCard(card));
        } else if (command == "counts") {
            uint32_t card = 0;
            in >> card;
            PrintCounts(card);
        } else if (command == "pixel") {
            uint32_t index = 0, card = 0;
            in >> index >> card;
            void* address = nullptr;
            if (Quarnel_CgGetBufferAddress(&address, card) && address != nullptr && index < 720 * 576) {
                std::printf("pixel %x\n", static_cast<const uint32_t*>(address)[index]);
            } else {
                std::printf("pixel none\n");
            }
        } else if (command == "channels") {
            uint32_t card = 0;
            in >> card;
            std::printf("channels %u\n", ChannelObjects(card));
        } else if (command == "playframe") {
            uint32_t byte = 0, card = 0;
            in >> byte >> card;
            std::printf("playframe %u\n", PlayFrame(byte, card));
        } else if (command == "patches") {
            uint32_t card = 0;
            in >> card;
            std::printf("patches %u\n", DrawPatches(card));
        } else if (command == "update") {
            uint32_t card = 0;
            in >> card;
            const auto start = std::chrono::steady_clock::now();
            const uint32_t result = Quarnel_CgUpdateOneFrame(card);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            std::printf("update %u %lld\n", result, static_cast<long long>(ms));
        } else if (command == "sequence") {
            uint32_t n = 0, card = 0;
            in >> n >> card;
            uint32_t answered = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (Quarnel_CgSetRectangle(0, 0, 1, 1, &i, card) && Quarnel_CgUpdateOneFrame(card)) ++answered;
            }
            std::printf("sequence %u\n", answered);
        } else if (command == "stamps") {
            uint32_t n = 0, card = 0;
            in >> n >> card;
            std::printf("stamps %u\n", DrawStamps(n, card));
        } else if (command == "stats") {
            std::printf("stats %d %d\n", g_inits, g_closes);
        } else if (command == "field") {
            std::string name;
            uint32_t card = 0;
            in >> name >> card;
            QnHandle event = 0;
            const uint32_t result = Quarnel_InitialFieldEvent(qn::os::Utf8ToWide(name).c_str(), &event, card);
            if (result != 0) events[name] = event;
            std::printf("field %u\n", result);
        } else if (command == "set") {
            std::string name;
            in >> name;
            std::printf("set %u\n", events.count(name) != 0 && qn::os::SetEvent(events[name]) ? 1u : 0u);
        } else if (command == "wait") {
            std::string name;
            uint32_t ms = 0;
            in >> name >> ms;
            const bool set = events.count(name) != 0 &&
                             qn::os::WaitForSingleObject(events[name], ms) == qn::os::WaitResult::Signaled;
            std::printf("wait %u\n", set ? 1u : 0u);
        } else if (command == "freeze") {
            static qn::cardsim::ManualTimeSource frozen;
            qn::cardsim::SetTimeSource(&frozen);
            std::printf("freeze 1\n");
        } else if (command == "closerounds") {
            uint32_t n = 0, ms = 0, card = 0;
            in >> n >> ms >> card;
            std::printf("%s\n", CloseRounds(n, ms, card).c_str());
        } else if (command == "clientexports") {
            uint32_t card = 0;
            in >> card;
            std::printf("clientexports %u %u %u\n", Quarnel_VideoPreviewWindowSet(0, nullptr, 0, 0, 64, 48, card),
                        Quarnel_EnableVideoPreviewWindow(0, card),
                        Quarnel_MediaSetVolumnShowBarMode(1, 5, nullptr, card));
        } else if (command == "liveoff") {
            uint32_t card = 0;
            in >> card;
            std::printf("liveoff %u\n", Quarnel_DisableCapturedStreamPlayback(card));
        } else if (command == "roomwait") {
            uint32_t ms = 0, card = 0;
            in >> ms >> card;
            CVq8800playMainFunc* engine = EngineOf(card);
            if (engine != nullptr) engine->SetPlaybackRoomWait(ms);
            std::printf("roomwait %u\n", engine != nullptr ? 1u : 0u);
        } else if (command == "answerwait") {
            uint32_t ms = 0, card = 0;
            in >> ms >> card;
            CVq8800playMainFunc* engine = EngineOf(card);
            if (engine != nullptr) engine->SetCgAnswerTimeout(ms);
            std::printf("answerwait %u\n", engine != nullptr ? 1u : 0u);
        } else if (command == "quick") {
            g_quick = true;
            std::printf("quick 1\n");
        } else if (command == "exit") {
            break;
        } else {
            std::printf("unknown\n");
        }
        std::fflush(stdout);
    }
    for (uint32_t card = 0; card < 16; ++card) Quarnel_CloseCard(card);
    return 0;
}
