// Test doubles of the card's board support and play engine for tests of the SDK
// library, and a component factory that puts them in place.
//
// MockBoard and MockEngine are GoogleTest mocks of every operation the API
// object reaches. Unless a test gives an operation an action of its own, the
// operation is recorded in a shared journal, in call order, with its arguments
// and the API sections that were held while it ran (when section probing is
// on); it then writes the journal's configured value through its first pointer
// to a number, runs the journal's hook and returns the journal's configured
// result (1 unless set otherwise). Component creation and destruction are
// journaled too ("create <component>", "delete <component>"), so tests can check
// the build and tear-down orders.
//
//   sdkfake::Journal journal;
//   sdkfake::MockFactory factory(&journal);
//   sdkfake::FactoryScope scope(&factory);     // card opens use the mocks
//   ASSERT_EQ(Quarnel_OpenCard(0x8001, 0), 1u);
//   EXPECT_EQ(journal.Count("board.Init"), 1u);
//   EXPECT_CALL(*factory.engine, MediaPlay()).WillOnce(testing::Return(0));
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "sdk/api/CardComponents.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/api/SdkApi.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/DmaManager.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"

namespace sdkfake {

// Which sections of the API object were held (by anyone: the tests call from
// one thread at a time) while a recorded operation ran.
struct Sections {
    bool general = false;
    bool overlayUpdate = false;
    bool clock = false;
};

struct Entry {
    std::string name;  // "board.Init", "engine.MediaPlay", "create fpga", "delete api"
    Sections held;
    // The arguments in order: integers as they are, doubles as their bits,
    // pointers as addresses, a MediaTimeCode as four words, a MediaFrame as
    // data, size, time and re-base flag. Strings go to `texts` (a wide C string
    // also to `args`, as its address).
    std::vector<uint64_t> args;
    std::vector<std::wstring> texts;
};

// Collects the arguments of one call, and where a configured out value goes:
// the first non-null pointer to a writable number.
struct ArgSink {
    std::vector<uint64_t> words;
    std::vector<std::wstring> texts;
    std::function<void(uint64_t)> out;

    template <typename T>
    void Put(const T& v) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, std::wstring>) {
            texts.push_back(v);
        } else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
            texts.push_back(v != nullptr ? std::wstring(v) : std::wstring());
            words.push_back(reinterpret_cast<uintptr_t>(v));
        } else if constexpr (std::is_pointer_v<D>) {
            words.push_back(reinterpret_cast<uintptr_t>(v));
            using P = std::remove_pointer_t<D>;
            if constexpr (std::is_arithmetic_v<P> && !std::is_const_v<P>) {
                if (!out && v != nullptr) out = [v](uint64_t x) { *v = static_cast<P>(x); };
            }
        } else if constexpr (std::is_same_v<D, double>) {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            words.push_back(bits);
        } else if constexpr (std::is_integral_v<D>) {
            words.push_back(static_cast<uint64_t>(v));
        } else if constexpr (std::is_same_v<D, MediaTimeCode>) {
            for (uint32_t w : {v.hours, v.minutes, v.seconds, v.frames}) words.push_back(w);
        } else if constexpr (std::is_same_v<D, MediaFrame>) {
            words.push_back(reinterpret_cast<uintptr_t>(v.data));
            words.push_back(v.size);
            words.push_back(static_cast<uint64_t>(v.time));
            words.push_back(v.rebase);
        }
    }
};

class Journal {
public:
    // Records a call with its arguments and returns its configured result.
    template <typename... Args>
    uint32_t Record(const std::string& name, const Args&... args) {
        ArgSink sink;
        (sink.Put(args), ...);
        return Call(name, sink);
    }
    uint32_t Call(const std::string& name, ArgSink& args) {
        Sections held;
        CVq8800playSdkApi* api = nullptr;
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            api = probeSections_ ? api_ : nullptr;
            hook = hook_;
        }
        if (api != nullptr) held = Probe(api);
        bool haveOut = false;
        uint64_t outValue = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.push_back(Entry{name, held, args.words, args.texts});
            auto out = outs_.find(name);
            if (out != outs_.end()) {
                haveOut = true;
                outValue = out->second;
            }
        }
        if (haveOut && args.out) args.out(outValue);
        if (hook) hook(name);
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = results_.find(name);
        return it != results_.end() ? it->second : defaultResult_;
    }
    void Note(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(Entry{name, Sections{}, {}, {}});
    }

    // Result of an operation ("board.OpenDevice"), and of all others.
    void SetResult(const std::string& name, uint32_t result) {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[name] = result;
    }
    void ClearResults() {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.clear();
        outs_.clear();
    }
    // The value an operation writes through its first pointer to a number
    // ("board.GetInnerOrExtraSync" -> 16); nothing is written unless set.
    void SetOut(const std::string& name, uint64_t value) {
        std::lock_guard<std::mutex> lock(mutex_);
        outs_[name] = value;
    }
    void SetDefaultResult(uint32_t result) {
        std::lock_guard<std::mutex> lock(mutex_);
        defaultResult_ = result;
    }
    // Runs on the calling thread after each recorded call (before it returns).
    void SetHook(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }
    // The API object whose sections are probed, and whether to probe (each probe
    // tries the sections from a thread of its own).
    void SetApi(CVq8800playSdkApi* api) {
        std::lock_guard<std::mutex> lock(mutex_);
        api_ = api;
    }
    void SetProbeSections(bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        probeSections_ = on;
    }

    std::vector<Entry> Entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Entry& e : Entries()) names.push_back(e.name);
        return names;
    }
    size_t Count(const std::string& name) const {
        size_t n = 0;
        for (const Entry& e : Entries()) n += e.name == name ? 1 : 0;
        return n;
    }
    // The last entry of that name, or null.
    bool Last(const std::string& name, Entry* out) const {
        const auto entries = Entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->name == name) {
                *out = *it;
                return true;
            }
        }
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

    // The last entry of that name; a test failure when there is none.
    Entry LastCall(const std::string& name) const {
        Entry entry;
        EXPECT_TRUE(Last(name, &entry)) << name << " was not reached";
        return entry;
    }
    // In an expected argument list: any pointer but null, such as a local or a
    // string of the caller's own.
    static constexpr uint64_t kAnyPointer = ~uint64_t{0};
    // The arguments of the last entry of that name, each non-null one taken as
    // kAnyPointer where `expected` has kAnyPointer.
    std::vector<uint64_t> ArgsOf(const std::string& name, const std::vector<uint64_t>& expected) const {
        std::vector<uint64_t> seen = LastCall(name).args;
        for (size_t i = 0; i < seen.size() && i < expected.size(); ++i) {
            if (expected[i] == kAnyPointer && seen[i] != 0) seen[i] = kAnyPointer;
        }
        return seen;
    }

    static Sections Probe(CVq8800playSdkApi* api) {
        Sections held;
        std::thread probe([&] {
            held.general = !api->GetGeneralSection().TryEnter();
            if (!held.general) api->GetGeneralSection().Leave();
            held.overlayUpdate = !api->GetOverlayUpdateSection().TryEnter();
            if (!held.overlayUpdate) api->GetOverlayUpdateSection().Leave();
            held.clock = !api->GetClockSection().TryEnter();
            if (!held.clock) api->GetClockSection().Leave();
        });
        probe.join();
        return held;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::map<std::string, uint32_t> results_;
    std::map<std::string, uint64_t> outs_;
    uint32_t defaultResult_ = 1;
    std::function<void(const std::string&)> hook_;
    CVq8800playSdkApi* api_ = nullptr;
    bool probeSections_ = false;
};

// The default action of a mocked operation: records the call as `name` and
// gives the journal's result.
template <typename Result>
auto JournalAction(Journal* journal, std::string name) {
    return
        [journal, name](const auto&... args) -> Result { return static_cast<Result>(journal->Record(name, args...)); };
}

// The board support with every operation mocked; no hardware is touched.
// The mocks' constructors and destructors (and with them their virtual
// operations) are compiled once, in SdkFakes.cpp.
class MockBoard : public CVq8800playBoardSupport {
public:
    MockBoard(Journal* journal, uint32_t cardIndex);
    ~MockBoard() override;

#define QN_MOCK_OP(result, name, params) MOCK_METHOD(result, name, params, (override));
#include "tests/sdk/api/BoardOperations.inc"
#undef QN_MOCK_OP

private:
    Journal* journal_;
};

// The play engine with every operation mocked; by default the video-play lock
// is the engine's real one (recorded as well).
class MockEngine : public CVq8800playMainFunc {
public:
    MockEngine(Journal* journal, uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);
    ~MockEngine() override;

#define QN_MOCK_OP(result, name, params) MOCK_METHOD(result, name, params, (override));
#include "tests/sdk/api/EngineOperations.inc"
#undef QN_MOCK_OP

private:
    Journal* journal_;
};

// Uninteresting calls are the normal case here: the journal records them.
// Classes of their own, made and destroyed in SdkFakes.cpp only, so that the
// nice mocks' tables of hundreds of operations are compiled once.
class NiceBoard final : public ::testing::NiceMock<MockBoard> {
public:
    NiceBoard(Journal* journal, uint32_t cardIndex);
    ~NiceBoard() override;
};

class NiceEngine final : public ::testing::NiceMock<MockEngine> {
public:
    NiceEngine(Journal* journal, uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);
    ~NiceEngine() override;
};

// Real components whose creation and deletion are journaled.
template <typename Base>
class Logged : public Base {
public:
    template <typename... Args>
    Logged(Journal* journal, const char* name, Args&&... args)
        : Base(std::forward<Args>(args)...), journal_(journal), name_(name) {
        journal_->Note(std::string("create ") + name_);
    }
    ~Logged() override { journal_->Note(std::string("delete ") + name_); }

private:
    Journal* journal_;
    const char* name_;
};

// Builds real components below the board support (journaled), the mock board,
// the mock engine and a real API object. `failAt` names a component whose
// creation fails ("fpga", "board", "engine", "api", ...). `board` and `engine`
// are the mocks of the card opened last (null once its components are gone).
class MockFactory : public CCardComponentFactory {
public:
    explicit MockFactory(Journal* journal) : journal_(journal) {}

    std::string failAt;
    bool probeSections = false;
    MockBoard* board = nullptr;
    MockEngine* engine = nullptr;

    CVq8800playGlobalVars* CreateGlobalVars(uint32_t cardIndex) override {
        if (Fails("globals")) return nullptr;
        return new Logged<CVq8800playGlobalVars>(journal_, "globals", cardIndex);
    }
    CVq8800playPciBridge* CreatePciBridge() override {
        if (Fails("bridge")) return nullptr;
        return new Logged<CVq8800playPciBridge>(journal_, "bridge");
    }
    CVq8800playFpga* CreateFpga(CVq8800playPciBridge* bridge, CGlobalVars* globals) override {
        if (Fails("fpga")) return nullptr;
        return new Logged<CVq8800playFpga>(journal_, "fpga", bridge, globals);
    }
    CVq8800ioIicMaster* CreateIicMaster(CVq8800playFpga* fpga, CGlobalVars* globals) override {
        if (Fails("iic")) return nullptr;
        return new Logged<CVq8800ioIicMaster>(journal_, "iic", fpga, globals);
    }
    CVq8800ioNvRam* CreateNvRam(CIicMaster* iic) override {
        if (Fails("nvram")) return nullptr;
        return new Logged<CVq8800ioNvRam>(journal_, "nvram", iic);
    }
    CVq8800ioFpgaConfig* CreateFpgaConfig(uint32_t cardIndex, CVq8800playPciBridge* bridge) override {
        if (Fails("fpgaconfig")) return nullptr;
        return new Logged<CVq8800ioFpgaConfig>(journal_, "fpgaconfig", cardIndex, bridge);
    }
    CIoCardAudioCodecUda1345ts* CreateAudioCodec(CVq8800playFpga* fpga) override {
        if (Fails("codec")) return nullptr;
        return new Logged<CIoCardAudioCodecUda1345ts>(journal_, "codec", fpga);
    }
    CVideoDecoderSaa7114* CreateVideoDecoder(CIicMaster* iic) override {
        if (Fails("decoder")) return nullptr;
        return new Logged<CVideoDecoderSaa7114>(journal_, "decoder", iic);
    }
    CVideoEncoderSaa7128* CreateVideoEncoder(CIicMaster* iic) override {
        if (Fails("encoder")) return nullptr;
        return new Logged<CVideoEncoderSaa7128>(journal_, "encoder", iic);
    }
    CDmaManager* CreateDmaManager(CVq8800playPciBridge* bridge) override {
        if (Fails("dma")) return nullptr;
        return new Logged<CDmaManager>(journal_, "dma", bridge);
    }
    CVq8800playBoardSupport* CreateBoardSupport(uint32_t cardIndex, const CardComponents&) override;
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* boardSupport,
                                      CDmaManager* dma) override;
    CVq8800playSdkApi* CreateSdkApi(CVq8800playMainFunc* engineObject, CVq8800playBoardSupport* boardSupport) override {
        if (Fails("api")) return nullptr;
        auto* api = new Logged<CVq8800playSdkApi>(journal_, "api", engineObject, boardSupport);
        journal_->SetApi(api);
        journal_->SetProbeSections(probeSections);
        return api;
    }
    void DestroyComponents(CardComponents& components) override {
        if (components.api != nullptr) journal_->SetApi(nullptr);
        if (components.board == board) board = nullptr;
        if (components.engine == engine) engine = nullptr;
        CCardComponentFactory::DestroyComponents(components);
    }

private:
    bool Fails(const char* component) const { return failAt == component; }
    Journal* journal_;
};

// Puts a factory in place for a scope.
class FactoryScope {
public:
    explicit FactoryScope(CCardComponentFactory* factory) { SetCardComponentFactory(factory); }
    ~FactoryScope() { SetCardComponentFactory(nullptr); }
    FactoryScope(const FactoryScope&) = delete;
    FactoryScope& operator=(const FactoryScope&) = delete;
};

}  // namespace sdkfake
