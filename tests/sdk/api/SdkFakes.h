// Fakes of the card's board support and play engine for tests of the SDK
// library, and a component factory that puts them in place.
//
// Every operation of the fakes is recorded in a shared journal, in call order,
// with its arguments and the API sections that were held while it ran (when
// section probing is on); it returns a configurable result (1 unless set
// otherwise) and can write a configured value through its out pointer. Component
// creation and destruction are journaled too ("create <component>",
// "delete <component>"), so tests can check the build and tear-down orders.
//
//   sdkfake::Journal journal;
//   sdkfake::FakeFactory factory(&journal);
//   sdkfake::FactoryScope scope(&factory);     // card opens use the fakes
//   ASSERT_EQ(Quarnel_OpenCard(0x8001, 0), 1u);
//   EXPECT_EQ(journal.Count("board.Init"), 1u);
#pragma once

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
#include "sdk/engine/MainFunc.h"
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
    // Records a call and returns its configured result.
    uint32_t Call(const std::string& name) {
        ArgSink none;
        return Call(name, none);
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

// Prefixes every recorded name with the target ("board." or "engine.").
class TargetLog {
public:
    TargetLog(Journal* journal, const char* prefix) : journal_(journal), prefix_(prefix) {}
    template <typename... Args>
    uint32_t Call(const char* name, const Args&... args) {
        ArgSink sink;
        (sink.Put(args), ...);
        return journal_->Call(prefix_ + name, sink);
    }

private:
    Journal* journal_;
    std::string prefix_;
};

// The board support with every operation recorded; no hardware is touched.
class FakeBoard : public CVq8800playBoardSupport {
public:
    FakeBoard(Journal* journal, uint32_t cardIndex)
        : CVq8800playBoardSupport(cardIndex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
          journal_(journal),
          log_(&logStore_),
          logStore_(journal, "board.") {}
    ~FakeBoard() override { journal_->Note("delete board"); }

    uint32_t SetName(const std::wstring& name) override { return log_->Call("SetName", name); }
    uint32_t SetNoHardwareMode() override { return log_->Call("SetNoHardwareMode"); }
    uint32_t EnableFieldInterrupt() override { return log_->Call("EnableFieldInterrupt"); }
    uint32_t DisableFieldInterrupt() override { return log_->Call("DisableFieldInterrupt"); }
    uint32_t SetControlBit13() override { return log_->Call("SetControlBit13"); }
    uint32_t StartAudioCapture(uint32_t channel) override { return log_->Call("StartAudioCapture", channel); }
    uint32_t StopAudioCapture(uint32_t channel) override { return log_->Call("StopAudioCapture", channel); }
    uint32_t StopVideoCapture(uint32_t channel) override { return log_->Call("StopVideoCapture", channel); }
    uint32_t StartVideoCapture(uint32_t channel) override { return log_->Call("StartVideoCapture", channel); }
    uint32_t ClearControlBit11(uint32_t channel) override { return log_->Call("ClearControlBit11", channel); }
    uint32_t SetControlBit11(uint32_t channel) override { return log_->Call("SetControlBit11", channel); }
    uint32_t SetControlBit19() override { return log_->Call("SetControlBit19"); }
    uint32_t ClearControlBit19() override { return log_->Call("ClearControlBit19"); }
    uint32_t GetFieldStatus(uint32_t* status) override { return log_->Call("GetFieldStatus", status); }
    uint32_t WriteFpgaRegister40(uint32_t value) override { return log_->Call("WriteFpgaRegister40", value); }
    uint32_t SetControlBit10() override { return log_->Call("SetControlBit10"); }
    uint32_t ClearControlBit10() override { return log_->Call("ClearControlBit10"); }
    uint32_t SetControlBit29() override { return log_->Call("SetControlBit29"); }
    uint32_t ClearControlBit29() override { return log_->Call("ClearControlBit29"); }
    uint32_t Init() override { return log_->Call("Init"); }
    uint32_t Close() override { return log_->Call("Close"); }
    uint32_t ApplyStoredSettings() override { return log_->Call("ApplyStoredSettings"); }
    uint32_t GetCardVersion(uint32_t* version) override { return log_->Call("GetCardVersion", version); }
    uint32_t OpenDevice(uint32_t resetBridge) override { return log_->Call("OpenDevice", resetBridge); }
    uint32_t CloseDevice(uint32_t lastInSystem) override { return log_->Call("CloseDevice", lastInSystem); }
    uint32_t MapBars() override { return log_->Call("MapBars"); }
    uint32_t UnmapBars() override { return log_->Call("UnmapBars"); }
    uint32_t RestoreDefault() override { return log_->Call("RestoreDefault"); }
    uint32_t ResetBridge() override { return log_->Call("ResetBridge"); }
    uint32_t RegisterInterruptNotification() override { return log_->Call("RegisterInterruptNotification"); }
    qn::os::Handle OpenEvent(const std::wstring& name) override {
        return static_cast<qn::os::Handle>(log_->Call("OpenEvent", name));
    }
    uint32_t CloseEvent(qn::os::Handle event) override { return log_->Call("CloseEvent", event); }
    uint32_t GetLocalMemoryBase(uintptr_t* base) override { return log_->Call("GetLocalMemoryBase", base); }
    uint32_t GetCardTypeNumber(uint32_t* type) override { return log_->Call("GetCardTypeNumber", type); }
    uint32_t GetReservedValue(uint32_t* value) override { return log_->Call("GetReservedValue", value); }
    uint32_t GetDriverVersion(uint32_t* version) override { return log_->Call("GetDriverVersion", version); }
    uint32_t GetBoardVersion(uint32_t* version) override { return log_->Call("GetBoardVersion", version); }
    uint32_t SetBoardVersion(uint32_t version) override { return log_->Call("SetBoardVersion", version); }
    uint32_t SetBoardInformation(uint32_t field1, uint32_t field2, uint32_t field3, uint32_t field4,
                                 uint32_t field5) override {
        return log_->Call("SetBoardInformation", field1, field2, field3, field4, field5);
    }
    uint32_t GetBoardInformation(uint32_t* field1, uint32_t* field2, uint32_t* field3, uint32_t* field4,
                                 uint32_t* field5) override {
        return log_->Call("GetBoardInformation", field1, field2, field3, field4, field5);
    }
    uint32_t GetSerialNumber(uint32_t* serial) override { return log_->Call("GetSerialNumber", serial); }
    uint32_t GetChipsetClass(uint32_t* chipsetClass) override { return log_->Call("GetChipsetClass", chipsetClass); }
    uint32_t GetVideoInputContrast(uint32_t channel, uint32_t* value) override {
        return log_->Call("GetVideoInputContrast", channel, value);
    }
    uint32_t SetVideoInputContrast(uint32_t channel, uint32_t value) override {
        return log_->Call("SetVideoInputContrast", channel, value);
    }
    uint32_t GetVideoInputBrightness(uint32_t channel, uint32_t* value) override {
        return log_->Call("GetVideoInputBrightness", channel, value);
    }
    uint32_t SetVideoInputBrightness(uint32_t channel, uint32_t value) override {
        return log_->Call("SetVideoInputBrightness", channel, value);
    }
    uint32_t GetVideoInputHue(uint32_t channel, uint32_t* value) override {
        return log_->Call("GetVideoInputHue", channel, value);
    }
    uint32_t SetVideoInputHue(uint32_t channel, uint32_t value) override {
        return log_->Call("SetVideoInputHue", channel, value);
    }
    uint32_t GetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t* value) override {
        return log_->Call("GetVideoInputSaturationEx", channel, component, value);
    }
    uint32_t GetVideoInputSaturation(uint32_t channel, uint32_t* value) override {
        return log_->Call("GetVideoInputSaturation", channel, value);
    }
    uint32_t SetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t value) override {
        return log_->Call("SetVideoInputSaturationEx", channel, component, value);
    }
    uint32_t SetVideoInputSaturation(uint32_t channel, uint32_t value) override {
        return log_->Call("SetVideoInputSaturation", channel, value);
    }
    uint32_t GetSwitchFlag(uint32_t* flag) override { return log_->Call("GetSwitchFlag", flag); }
    uint32_t SetSwitchFlag(uint32_t flag, uint32_t persist) override {
        return log_->Call("SetSwitchFlag", flag, persist);
    }
    uint32_t SetSwitchBit(uint32_t selector, uint32_t on) override { return log_->Call("SetSwitchBit", selector, on); }
    uint32_t GetVideoMode(uint32_t* mode) override { return log_->Call("GetVideoMode", mode); }
    uint32_t SetVideoMode(uint32_t mode) override { return log_->Call("SetVideoMode", mode); }
    uint32_t GetInnerOrExtraSync(uint32_t* value) override { return log_->Call("GetInnerOrExtraSync", value); }
    uint32_t SetInnerOrExtraSync(uint32_t value) override { return log_->Call("SetInnerOrExtraSync", value); }
    uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override {
        return log_->Call("GetVideoInputStatus", source, status);
    }
    uint32_t GetVideoSource(uint32_t channel, uint32_t* value) override {
        return log_->Call("GetVideoSource", channel, value);
    }
    uint32_t SetVideoSource(uint32_t channel, uint32_t value) override {
        return log_->Call("SetVideoSource", channel, value);
    }
    uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value) override {
        return log_->Call("GetVideoOutput", channel, index, value);
    }
    uint32_t SetVideoOutput(uint32_t channel, uint32_t value) override {
        return log_->Call("SetVideoOutput", channel, value);
    }
    uint32_t GetVideoInputLockMode(uint32_t channel, uint32_t* mode) override {
        return log_->Call("GetVideoInputLockMode", channel, mode);
    }
    uint32_t SetVideoInputLockMode(uint32_t channel, uint32_t mode) override {
        return log_->Call("SetVideoInputLockMode", channel, mode);
    }
    uint32_t GetAudioSource(uint32_t channel, uint32_t* value) override {
        return log_->Call("GetAudioSource", channel, value);
    }
    uint32_t SetAudioSource(uint32_t channel, uint32_t value) override {
        return log_->Call("SetAudioSource", channel, value);
    }
    uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* value) override {
        return log_->Call("GetAudioOutput", channel, index, value);
    }
    uint32_t SetAudioOutput(uint32_t channel, uint32_t value) override {
        return log_->Call("SetAudioOutput", channel, value);
    }
    uint32_t GetEncoderParameter(uint32_t* value) override { return log_->Call("GetEncoderParameter", value); }
    uint32_t SetEncoderParameter(uint32_t value) override { return log_->Call("SetEncoderParameter", value); }
    uint32_t GetFpgaParameter36(uint32_t* value) override { return log_->Call("GetFpgaParameter36", value); }
    uint32_t SetFpgaParameter36(uint32_t value) override { return log_->Call("SetFpgaParameter36", value); }
    uint32_t GetFpgaParameter44(uint32_t* value) override { return log_->Call("GetFpgaParameter44", value); }
    uint32_t SetFpgaParameter44(uint32_t value) override { return log_->Call("SetFpgaParameter44", value); }
    uint32_t GetFpgaParameter48(uint32_t* value) override { return log_->Call("GetFpgaParameter48", value); }
    uint32_t SetFpgaParameter48(uint32_t value) override { return log_->Call("SetFpgaParameter48", value); }
    uint32_t GetControlBit3Mode(uint32_t* mode) override { return log_->Call("GetControlBit3Mode", mode); }
    uint32_t SetControlBit3Mode(uint32_t mode) override { return log_->Call("SetControlBit3Mode", mode); }
    uint32_t RestartVideoCapture() override { return log_->Call("RestartVideoCapture"); }
    uint32_t IsStatus20Bit0Set(uint32_t unused) override { return log_->Call("IsStatus20Bit0Set", unused); }
    uint32_t BeginConfigDeviceAccess() override { return log_->Call("BeginConfigDeviceAccess"); }
    uint32_t EndConfigDeviceAccess() override { return log_->Call("EndConfigDeviceAccess"); }
    uint32_t ReadConfigDevice(uint8_t* buffer, uint32_t size) override {
        return log_->Call("ReadConfigDevice", buffer, size);
    }
    uint32_t ReadConfigDeviceToFile(std::wstring path) override { return log_->Call("ReadConfigDeviceToFile", path); }
    uint32_t EraseAndProgramConfigDevice(uint8_t* buffer, uint32_t size) override {
        return log_->Call("EraseAndProgramConfigDevice", buffer, size);
    }
    uint32_t EraseAndProgramConfigDeviceFromFile(std::wstring path) override {
        return log_->Call("EraseAndProgramConfigDeviceFromFile", path);
    }
    uint32_t VerifyConfigDevice(uint8_t* buffer, uint32_t size) override {
        return log_->Call("VerifyConfigDevice", buffer, size);
    }
    uint32_t VerifyConfigDeviceFromFile(std::wstring path) override {
        return log_->Call("VerifyConfigDeviceFromFile", path);
    }
    uint32_t EraseProgramAndVerifyConfigDevice(uint8_t* buffer, uint32_t size) override {
        return log_->Call("EraseProgramAndVerifyConfigDevice", buffer, size);
    }
    uint32_t EraseProgramAndVerifyConfigDeviceFromFile(std::wstring path) override {
        return log_->Call("EraseProgramAndVerifyConfigDeviceFromFile", path);
    }
    uint32_t ReloadFpgaFromConfigDevice() override { return log_->Call("ReloadFpgaFromConfigDevice"); }
    uint32_t GetConfigDeviceProgress(uint32_t* operation, uint32_t* percent) override {
        return log_->Call("GetConfigDeviceProgress", operation, percent);
    }
    uint32_t ReloadFpgaAndResetBridge() override { return log_->Call("ReloadFpgaAndResetBridge"); }
    uint32_t WaitFieldInterrupt() override { return log_->Call("WaitFieldInterrupt"); }
    uint32_t WaitLocalInterrupt() override { return log_->Call("WaitLocalInterrupt"); }
    uint32_t GetVideoRelayMode(uint32_t channel, uint32_t* mode) override {
        return log_->Call("GetVideoRelayMode", channel, mode);
    }
    uint32_t SetVideoRelayMode(uint32_t channel, uint32_t mode) override {
        return log_->Call("SetVideoRelayMode", channel, mode);
    }
    uint32_t GetAudioRelayMode(uint32_t channel, uint32_t* mode) override {
        return log_->Call("GetAudioRelayMode", channel, mode);
    }
    uint32_t SetAudioRelayMode(uint32_t channel, uint32_t mode) override {
        return log_->Call("SetAudioRelayMode", channel, mode);
    }
    uint32_t MemoryTest() override { return log_->Call("MemoryTest"); }
    uint32_t TestFpgaRegisters() override { return log_->Call("TestFpgaRegisters"); }
    uint32_t IicTest() override { return log_->Call("IicTest"); }
    uint32_t EepromTest() override { return log_->Call("EepromTest"); }
    uint32_t GetFPGAVersion(uint32_t* version) override { return log_->Call("GetFPGAVersion", version); }
    uint32_t SetChannel0ControlBit4(uint32_t unused) override { return log_->Call("SetChannel0ControlBit4", unused); }
    uint32_t ClearChannel0ControlBit4(uint32_t unused) override {
        return log_->Call("ClearChannel0ControlBit4", unused);
    }
    uint32_t ReservedOperation(uint32_t unused) override { return log_->Call("ReservedOperation", unused); }
    uint32_t Test(BoardTestCommand* command) override { return log_->Call("Test", command); }
    uint32_t SetChannel0ControlBit23(uint32_t value) override { return log_->Call("SetChannel0ControlBit23", value); }
    uint32_t IsStatus20Bit1Set() override { return log_->Call("IsStatus20Bit1Set"); }
    uint32_t GetStatus20(uint32_t* value) override { return log_->Call("GetStatus20", value); }
    uint32_t SetWriteFlag(uint32_t flag) override { return log_->Call("SetWriteFlag", flag); }
    uint32_t SetWriteLogFileName(const wchar_t* name) override { return log_->Call("SetWriteLogFileName", name); }
    uint32_t GetDirectShowTimer(int64_t* time) override { return log_->Call("GetDirectShowTimer", time); }
    uint32_t GetLatchedCounterLow(uint32_t* value) override { return log_->Call("GetLatchedCounterLow", value); }
    uint32_t GetFpgaRegister244(uint32_t* value) override { return log_->Call("GetFpgaRegister244", value); }
    uint32_t PulseAudioPlaybackRequest(uint32_t channel) override {
        return log_->Call("PulseAudioPlaybackRequest", channel);
    }
    uint32_t PulseVideoPlaybackRequest(uint32_t channel) override {
        return log_->Call("PulseVideoPlaybackRequest", channel);
    }
    uint32_t IsAudioCaptureBufferFull(uint32_t channel) override {
        return log_->Call("IsAudioCaptureBufferFull", channel);
    }
    uint32_t IsAudioCaptureBufferEmpty(uint32_t channel) override {
        return log_->Call("IsAudioCaptureBufferEmpty", channel);
    }
    uint32_t IsAudioPlaybackBufferFull(uint32_t channel) override {
        return log_->Call("IsAudioPlaybackBufferFull", channel);
    }
    uint32_t IsAudioPlaybackBufferEmpty(uint32_t channel) override {
        return log_->Call("IsAudioPlaybackBufferEmpty", channel);
    }
    uint32_t IsVideoCaptureBufferFull(uint32_t channel) override {
        return log_->Call("IsVideoCaptureBufferFull", channel);
    }
    uint32_t IsVideoCaptureBufferEmpty(uint32_t channel) override {
        return log_->Call("IsVideoCaptureBufferEmpty", channel);
    }
    uint32_t IsVideoPlaybackBufferFull(uint32_t channel) override {
        return log_->Call("IsVideoPlaybackBufferFull", channel);
    }
    uint32_t IsVideoPlaybackBufferEmpty(uint32_t channel) override {
        return log_->Call("IsVideoPlaybackBufferEmpty", channel);
    }
    uint32_t SetVideoCaptureReadRequest(uint32_t channel) override {
        return log_->Call("SetVideoCaptureReadRequest", channel);
    }
    uint32_t ClearVideoCaptureReadRequest(uint32_t channel) override {
        return log_->Call("ClearVideoCaptureReadRequest", channel);
    }
    uint32_t IsVideoCaptureReadAcknowledged(uint32_t channel) override {
        return log_->Call("IsVideoCaptureReadAcknowledged", channel);
    }
    uint32_t GetVideoCaptureReadNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetVideoCaptureReadNo", slot, channel);
    }
    uint32_t GetVideoCaptureWriteNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetVideoCaptureWriteNo", slot, channel);
    }
    uint32_t GetVideoCaptureFrameCount(uint32_t* count, uint32_t channel) override {
        return log_->Call("GetVideoCaptureFrameCount", count, channel);
    }
    uint32_t GetVideoCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) override {
        return log_->Call("GetVideoCaptureFrameTime", slot, time, channel);
    }
    uint32_t GetVideoCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) override {
        return log_->Call("GetVideoCaptureFrameTimeLow", slot, time, channel);
    }
    uint32_t CommitVideoCaptureRead(uint32_t channel) override { return log_->Call("CommitVideoCaptureRead", channel); }
    uint32_t GetVideoPlaybackTime(int64_t* time, uint32_t channel) override {
        return log_->Call("GetVideoPlaybackTime", time, channel);
    }
    uint32_t GetVideoPlaybackReadNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetVideoPlaybackReadNo", slot, channel);
    }
    uint32_t GetVideoPlaybackWriteNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetVideoPlaybackWriteNo", slot, channel);
    }
    uint32_t GetVideoPlaybackFreeCount(uint32_t* count, uint32_t channel) override {
        return log_->Call("GetVideoPlaybackFreeCount", count, channel);
    }
    uint32_t SetVideoPlaybackFrameTime(int64_t time, uint32_t channel) override {
        return log_->Call("SetVideoPlaybackFrameTime", time, channel);
    }
    uint32_t SetVideoPlaybackFrameTimeLow(uint32_t value, uint32_t channel) override {
        return log_->Call("SetVideoPlaybackFrameTimeLow", value, channel);
    }
    uint32_t CommitVideoPlaybackFrame(uint32_t channel) override {
        return log_->Call("CommitVideoPlaybackFrame", channel);
    }
    uint32_t SetAudioCaptureReadRequest(uint32_t channel) override {
        return log_->Call("SetAudioCaptureReadRequest", channel);
    }
    uint32_t ClearAudioCaptureReadRequest(uint32_t channel) override {
        return log_->Call("ClearAudioCaptureReadRequest", channel);
    }
    uint32_t IsAudioCaptureReadAcknowledged(uint32_t channel) override {
        return log_->Call("IsAudioCaptureReadAcknowledged", channel);
    }
    uint32_t GetAudioCaptureReadNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetAudioCaptureReadNo", slot, channel);
    }
    uint32_t GetAudioCaptureWriteNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetAudioCaptureWriteNo", slot, channel);
    }
    uint32_t GetAudioCaptureFrameCount(uint32_t* count, uint32_t channel) override {
        return log_->Call("GetAudioCaptureFrameCount", count, channel);
    }
    uint32_t GetAudioCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) override {
        return log_->Call("GetAudioCaptureFrameTime", slot, time, channel);
    }
    uint32_t GetAudioCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) override {
        return log_->Call("GetAudioCaptureFrameTimeLow", slot, time, channel);
    }
    uint32_t CommitAudioCaptureRead(uint32_t channel) override { return log_->Call("CommitAudioCaptureRead", channel); }
    uint32_t GetAudioPlaybackTime(int64_t* time, uint32_t channel) override {
        return log_->Call("GetAudioPlaybackTime", time, channel);
    }
    uint32_t GetAudioPlaybackReadNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetAudioPlaybackReadNo", slot, channel);
    }
    uint32_t GetAudioPlaybackWriteNo(uint32_t* slot, uint32_t channel) override {
        return log_->Call("GetAudioPlaybackWriteNo", slot, channel);
    }
    uint32_t GetAudioPlaybackFreeCount(uint32_t* count, uint32_t channel) override {
        return log_->Call("GetAudioPlaybackFreeCount", count, channel);
    }
    uint32_t SetAudioPlaybackFrameTime(int64_t time, uint32_t channel) override {
        return log_->Call("SetAudioPlaybackFrameTime", time, channel);
    }
    uint32_t SetAudioPlaybackFrameTimeLow(uint32_t value, uint32_t channel) override {
        return log_->Call("SetAudioPlaybackFrameTimeLow", value, channel);
    }
    uint32_t SetAudioPlaybackFramePhase(uint32_t value, uint32_t channel) override {
        return log_->Call("SetAudioPlaybackFramePhase", value, channel);
    }
    uint32_t CommitAudioPlaybackFrame(uint32_t channel) override {
        return log_->Call("CommitAudioPlaybackFrame", channel);
    }
    uint32_t SetMediaBaseAudioVolumn(uint32_t level) override { return log_->Call("SetMediaBaseAudioVolumn", level); }
    uint32_t GetMediaBaseAudioVolumn(uint32_t* level) override { return log_->Call("GetMediaBaseAudioVolumn", level); }
    uint32_t SetCapturedStreamBaseAudioVolumn(uint32_t level) override {
        return log_->Call("SetCapturedStreamBaseAudioVolumn", level);
    }
    uint32_t GetCapturedStreamBaseAudioVolumn(uint32_t* level) override {
        return log_->Call("GetCapturedStreamBaseAudioVolumn", level);
    }
    uint32_t Reserved1(uint32_t a0) override { return log_->Call("Reserved1", a0); }
    uint32_t Reserved2(uint32_t a0) override { return log_->Call("Reserved2", a0); }
    uint32_t Reserved3(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved3", a0, a1); }
    uint32_t Reserved4(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved4", a0, a1); }
    uint32_t Reserved5(uint32_t a0, uint32_t a1, uint32_t a2) override { return log_->Call("Reserved5", a0, a1, a2); }
    uint32_t Reserved6(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved6", a0, a1); }
    uint32_t Reserved7(uint32_t a0) override { return log_->Call("Reserved7", a0); }
    uint32_t Reserved8(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved8", a0, a1); }
    uint32_t Reserved9(uint32_t a0) override { return log_->Call("Reserved9", a0); }
    uint32_t Reserved10(uint32_t a0) override { return log_->Call("Reserved10", a0); }
    uint32_t Reserved11(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved11", a0, a1); }
    uint32_t Reserved12(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved12", a0, a1); }
    uint32_t Reserved13(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved13", a0, a1); }
    uint32_t Reserved14(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved14", a0, a1); }
    uint32_t Reserved15(uint32_t a0) override { return log_->Call("Reserved15", a0); }
    uint32_t Reserved16(uint32_t a0) override { return log_->Call("Reserved16", a0); }
    uint32_t Reserved17(uint32_t a0) override { return log_->Call("Reserved17", a0); }
    uint32_t Reserved18(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved18", a0, a1); }
    uint32_t Reserved19(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved19", a0, a1); }
    uint32_t Reserved20(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved20", a0, a1); }
    uint32_t Reserved21(uint32_t a0, uint32_t a1) override { return log_->Call("Reserved21", a0, a1); }
    uint32_t Reserved22(uint32_t a0) override { return log_->Call("Reserved22", a0); }
    uint32_t WaitVideoCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs) override {
        return log_->Call("WaitVideoCaptureReadAcknowledged", channel, limitMs);
    }
    uint32_t WaitAudioCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs) override {
        return log_->Call("WaitAudioCaptureReadAcknowledged", channel, limitMs);
    }

private:
    Journal* journal_;
    TargetLog* log_;
    TargetLog logStore_;
};

// The play engine with every operation recorded (the video-play lock is the
// engine's real one).
class FakeEngine : public CVq8800playMainFunc {
public:
    FakeEngine(Journal* journal, uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
        : CVq8800playMainFunc(cardIndex, board, dma),
          journal_(journal),
          log_(&logStore_),
          logStore_(journal, "engine.") {}
    ~FakeEngine() override { journal_->Note("delete engine"); }

    uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess) override {
        return log_->Call("Open", firstInSystem, firstInProcess);
    }
    uint32_t Close(uint32_t lastInSystem, uint32_t lastInProcess) override {
        return log_->Call("Close", lastInSystem, lastInProcess);
    }
    uint32_t EnableSimulationMode() override { return log_->Call("EnableSimulationMode"); }
    uint32_t CgGetBufferAddress(void** address) override { return log_->Call("CgGetBufferAddress", address); }
    uint32_t CgGetPixel(uint32_t x, uint32_t y, uint32_t* value) override {
        return log_->Call("CgGetPixel", x, y, value);
    }
    uint32_t CgSetPixel(uint32_t x, uint32_t y, uint32_t value) override {
        return log_->Call("CgSetPixel", x, y, value);
    }
    uint32_t CgGetLine(uint32_t line, uint32_t* pixels) override { return log_->Call("CgGetLine", line, pixels); }
    uint32_t CgSetLine(uint32_t line, const uint32_t* pixels) override { return log_->Call("CgSetLine", line, pixels); }
    uint32_t CgGetLineSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels) override {
        return log_->Call("CgGetLineSegment", x, line, count, pixels);
    }
    uint32_t CgSetLineSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels) override {
        return log_->Call("CgSetLineSegment", x, line, count, pixels);
    }
    uint32_t CgGetColumn(uint32_t x, uint32_t* pixels) override { return log_->Call("CgGetColumn", x, pixels); }
    uint32_t CgSetColumn(uint32_t x, const uint32_t* pixels) override { return log_->Call("CgSetColumn", x, pixels); }
    uint32_t CgGetColumnSegment(uint32_t x, uint32_t line, uint32_t count, uint32_t* pixels) override {
        return log_->Call("CgGetColumnSegment", x, line, count, pixels);
    }
    uint32_t CgSetColumnSegment(uint32_t x, uint32_t line, uint32_t count, const uint32_t* pixels) override {
        return log_->Call("CgSetColumnSegment", x, line, count, pixels);
    }
    uint32_t CgGetFrame(uint32_t* pixels, uint32_t frame) override { return log_->Call("CgGetFrame", pixels, frame); }
    uint32_t CgSetFrame(const uint32_t* pixels, uint32_t frame) override {
        return log_->Call("CgSetFrame", pixels, frame);
    }
    uint32_t ClearFrameMemory() override { return log_->Call("ClearFrameMemory"); }
    uint32_t CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels) override {
        return log_->Call("CgGetRectangle", x, y, width, height, pixels);
    }
    uint32_t CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) override {
        return log_->Call("CgSetRectangle", x, y, width, height, pixels);
    }
    uint32_t ForwardToBoard1(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override {
        return log_->Call("ForwardToBoard1", a, b, c, d, e);
    }
    uint32_t ForwardToBoard2() override { return log_->Call("ForwardToBoard2"); }
    uint32_t ForwardToBoard3(uint32_t* value) override { return log_->Call("ForwardToBoard3", value); }
    uint32_t ReadCardFrame(uint32_t* pixels) override { return log_->Call("ReadCardFrame", pixels); }
    uint32_t InitialFieldEvent(const wchar_t* name, QnHandle* event) override {
        return log_->Call("InitialFieldEvent", name, event);
    }
    uint32_t CloseFieldEvent(QnHandle event) override { return log_->Call("CloseFieldEvent", event); }
    uint32_t CloseFieldEventByName(const wchar_t* name) override { return log_->Call("CloseFieldEventByName", name); }
    uint32_t GetFieldEvent(const wchar_t* name, QnHandle* event) override {
        return log_->Call("GetFieldEvent", name, event);
    }
    uint32_t GetFieldNumber(uint32_t* value) override { return log_->Call("GetFieldNumber", value); }
    uint32_t FieldEventThread() override { return log_->Call("FieldEventThread"); }
    uint32_t StartAudioCapture(uint32_t channel) override { return log_->Call("StartAudioCapture", channel); }
    uint32_t StopAudioCapture(uint32_t channel) override { return log_->Call("StopAudioCapture", channel); }
    uint32_t StopVideoCapture(uint32_t channel) override { return log_->Call("StopVideoCapture", channel); }
    uint32_t StartVideoCapture(uint32_t channel) override { return log_->Call("StartVideoCapture", channel); }
    uint32_t PulseAudioPlaybackRequest(uint32_t channel) override {
        return log_->Call("PulseAudioPlaybackRequest", channel);
    }
    uint32_t PulseVideoPlaybackRequest(uint32_t channel) override {
        return log_->Call("PulseVideoPlaybackRequest", channel);
    }
    uint32_t SetVideoCaptureConversion(uint32_t channel, uint32_t mode) override {
        return log_->Call("SetVideoCaptureConversion", channel, mode);
    }
    uint32_t SetVideoPlaybackConversion(uint32_t channel, uint32_t mode) override {
        return log_->Call("SetVideoPlaybackConversion", channel, mode);
    }
    uint32_t GetAudioCaptureState(uint32_t channel, uint32_t* state) override {
        return log_->Call("GetAudioCaptureState", channel, state);
    }
    uint32_t GetAudioPlaybackState(uint32_t channel, uint32_t* state) override {
        return log_->Call("GetAudioPlaybackState", channel, state);
    }
    uint32_t GetVideoCaptureState(uint32_t channel, uint32_t* state) override {
        return log_->Call("GetVideoCaptureState", channel, state);
    }
    uint32_t GetVideoPlaybackState(uint32_t channel, uint32_t* state) override {
        return log_->Call("GetVideoPlaybackState", channel, state);
    }
    uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) override {
        return log_->Call("VideoCaptureReadOneFrame", channel, time, frame);
    }
    uint32_t VideoCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame) override {
        return log_->Call("VideoCaptureReadOneFrame32", channel, time, frame);
    }
    uint32_t VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) override {
        return log_->Call("VideoPlaybackWriteOneFrame", channel, time, frame);
    }
    uint32_t VideoPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame) override {
        return log_->Call("VideoPlaybackWriteOneFrame32", channel, time, frame);
    }
    uint32_t ReservedChannelOperation(uint32_t channel, uint32_t a, uint32_t b, uint32_t c) override {
        return log_->Call("ReservedChannelOperation", channel, a, b, c);
    }
    uint32_t AudioCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) override {
        return log_->Call("AudioCaptureReadOneFrame", channel, time, frame);
    }
    uint32_t AudioCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame) override {
        return log_->Call("AudioCaptureReadOneFrame32", channel, time, frame);
    }
    uint32_t AudioPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) override {
        return log_->Call("AudioPlaybackWriteOneFrame", channel, time, frame);
    }
    uint32_t AudioPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame) override {
        return log_->Call("AudioPlaybackWriteOneFrame32", channel, time, frame);
    }
    uint32_t GetCardTime(uint32_t channel, int64_t* time) override { return log_->Call("GetCardTime", channel, time); }
    uint32_t Reserved1() override { return log_->Call("Reserved1"); }
    uint32_t Reserved2() override { return log_->Call("Reserved2"); }
    uint32_t Reserved3() override { return log_->Call("Reserved3"); }
    uint32_t Reserved4() override { return log_->Call("Reserved4"); }
    uint32_t Reserved5(uint32_t value) override { return log_->Call("Reserved5", value); }
    uint32_t Reserved6(uint32_t value) override { return log_->Call("Reserved6", value); }
    uint32_t InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event) override {
        return log_->Call("InitialEndOfFilePlaybackEvent", name, event);
    }
    uint32_t CloseEndOfFilePlaybackEvent(QnHandle event) override {
        return log_->Call("CloseEndOfFilePlaybackEvent", event);
    }
    uint32_t VideoPlayLock() override {
        log_->Call("VideoPlayLock");
        return CVq8800playMainFunc::VideoPlayLock();  // the real lock
    }
    uint32_t VideoPlayUnlock() override {
        log_->Call("VideoPlayUnlock");
        return CVq8800playMainFunc::VideoPlayUnlock();  // the real lock
    }
    uint32_t EnableMediaFilePlayback() override { return log_->Call("EnableMediaFilePlayback"); }
    uint32_t DisableMediaFilePlayback() override { return log_->Call("DisableMediaFilePlayback"); }
    uint32_t GetAnalyzedMediaFileInformation(std::wstring path, uint32_t entry, MediaFileInfoRecord* info) override {
        return log_->Call("GetAnalyzedMediaFileInformation", path, entry, info);
    }
    uint32_t MediaNextOpen(std::wstring path) override { return log_->Call("MediaNextOpen", path); }
    uint32_t MediaNextSeek(MediaTimeCode start, MediaTimeCode stop) override {
        return log_->Call("MediaNextSeek", start, stop);
    }
    uint32_t MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop) override {
        return log_->Call("MediaNextPeek", start, stop);
    }
    uint32_t MediaNextSetRate(double rate) override { return log_->Call("MediaNextSetRate", rate); }
    uint32_t MediaEnableAutoSwitch() override { return log_->Call("MediaEnableAutoSwitch"); }
    uint32_t MediaDisableAutoSwitch() override { return log_->Call("MediaDisableAutoSwitch"); }
    uint32_t MediaSwitch() override { return log_->Call("MediaSwitch"); }
    uint32_t MediaPlay() override { return log_->Call("MediaPlay"); }
    uint32_t MediaPause() override { return log_->Call("MediaPause"); }
    uint32_t MediaStop() override { return log_->Call("MediaStop"); }
    uint32_t MediaEnableFirstFramePause() override { return log_->Call("MediaEnableFirstFramePause"); }
    uint32_t MediaDisableFirstFramePause() override { return log_->Call("MediaDisableFirstFramePause"); }
    uint32_t MediaGetStatus(uint32_t* state) override { return log_->Call("MediaGetStatus", state); }
    uint32_t MediaNextGetStatus(uint32_t* state) override { return log_->Call("MediaNextGetStatus", state); }
    uint32_t MediaSeek(MediaTimeCode start, MediaTimeCode stop) override {
        return log_->Call("MediaSeek", start, stop);
    }
    uint32_t MediaPeek(MediaTimeCode* start, MediaTimeCode* stop) override {
        return log_->Call("MediaPeek", start, stop);
    }
    uint32_t MediaSetRate(double rate) override { return log_->Call("MediaSetRate", rate); }
    uint32_t MediaEnablePlaybackDve() override { return log_->Call("MediaEnablePlaybackDve"); }
    uint32_t MediaDisablePlaybackDve() override { return log_->Call("MediaDisablePlaybackDve"); }
    uint32_t MediaEnableWindowRatioAutoAdjust() override { return log_->Call("MediaEnableWindowRatioAutoAdjust"); }
    uint32_t MediaDisableWindowRatioAutoAdjust() override { return log_->Call("MediaDisableWindowRatioAutoAdjust"); }
    uint32_t MediaSetBackgroundPicture(const void* picture) override {
        return log_->Call("MediaSetBackgroundPicture", picture);
    }
    uint32_t MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
        return log_->Call("MediaSetDveDestWindow", x, y, width, height);
    }
    uint32_t MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
        return log_->Call("MediaSetDveSourceWindow", x, y, width, height);
    }
    uint32_t MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
        return log_->Call("MediaNextSetDveDestWindow", x, y, width, height);
    }
    uint32_t MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
        return log_->Call("MediaNextSetDveSourceWindow", x, y, width, height);
    }
    uint32_t MediaSetAudioVolumn(uint32_t volume) override { return log_->Call("MediaSetAudioVolumn", volume); }
    uint32_t MediaSetBaseAudioVolumn(uint32_t volume) override { return log_->Call("MediaSetBaseAudioVolumn", volume); }
    uint32_t MediaGetBaseAudioVolumn(uint32_t* volume) override {
        return log_->Call("MediaGetBaseAudioVolumn", volume);
    }
    uint32_t MediaSetAudioChannel(uint32_t mode) override { return log_->Call("MediaSetAudioChannel", mode); }
    uint32_t MediaNextSetAudioVolumn(uint32_t volume) override { return log_->Call("MediaNextSetAudioVolumn", volume); }
    uint32_t MediaNextSetAudioChannel(uint32_t mode) override { return log_->Call("MediaNextSetAudioChannel", mode); }
    uint32_t MediaEnableAudioMute() override { return log_->Call("MediaEnableAudioMute"); }
    uint32_t MediaDisableAudioMute() override { return log_->Call("MediaDisableAudioMute"); }
    uint32_t MediaEnableAudioVolumnAutoAdjust() override { return log_->Call("MediaEnableAudioVolumnAutoAdjust"); }
    uint32_t MediaDisableAudioVolumnAutoAdjust() override { return log_->Call("MediaDisableAudioVolumnAutoAdjust"); }
    uint32_t MediaSetContrast(uint32_t value) override { return log_->Call("MediaSetContrast", value); }
    uint32_t MediaSetBrightness(uint32_t value) override { return log_->Call("MediaSetBrightness", value); }
    uint32_t MediaSetHue(uint32_t value) override { return log_->Call("MediaSetHue", value); }
    uint32_t MediaSetSaturation(uint32_t value) override { return log_->Call("MediaSetSaturation", value); }
    uint32_t MediaNextSetContrast(uint32_t value) override { return log_->Call("MediaNextSetContrast", value); }
    uint32_t MediaNextSetBrightness(uint32_t value) override { return log_->Call("MediaNextSetBrightness", value); }
    uint32_t MediaNextSetHue(uint32_t value) override { return log_->Call("MediaNextSetHue", value); }
    uint32_t MediaNextSetSaturation(uint32_t value) override { return log_->Call("MediaNextSetSaturation", value); }
    uint32_t MediaSetDvdAudioIndex(uint32_t index) override { return log_->Call("MediaSetDvdAudioIndex", index); }
    uint32_t MediaSetDvdSubPictureIndex(uint32_t index) override {
        return log_->Call("MediaSetDvdSubPictureIndex", index);
    }
    uint32_t MediaNextSetDvdAudioIndex(uint32_t index) override {
        return log_->Call("MediaNextSetDvdAudioIndex", index);
    }
    uint32_t MediaNextSetDvdSubPictureIndex(uint32_t index) override {
        return log_->Call("MediaNextSetDvdSubPictureIndex", index);
    }
    uint32_t MediaGetTimeCode(MediaTimeCode* timeCode) override { return log_->Call("MediaGetTimeCode", timeCode); }
    uint32_t MediaGetFileInformation(MediaFileInfoRecord* info) override {
        return log_->Call("MediaGetFileInformation", info);
    }
    uint32_t MediaNextGetFileInformation(MediaFileInfoRecord* info) override {
        return log_->Call("MediaNextGetFileInformation", info);
    }
    uint32_t MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) override {
        return log_->Call("MediaSetMosaicRectangles", rectangles, count);
    }
    uint32_t MediaNextSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) override {
        return log_->Call("MediaNextSetMosaicRectangles", rectangles, count);
    }
    uint32_t MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) override {
        return log_->Call("MediaSetVolumnShowBarMode", display, mode, window);
    }
    uint32_t MediaNextSetDemultiplexerNumber(uint32_t number) override {
        return log_->Call("MediaNextSetDemultiplexerNumber", number);
    }
    uint32_t MediaSetDVDSubEnable(uint32_t flag) override { return log_->Call("MediaSetDVDSubEnable", flag); }
    uint32_t MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second) override {
        return log_->Call("MediaGetAudioPlaybackVolumn", first, second);
    }
    uint32_t Render0GetVideoFrameBuffer(MediaFrame* frame) override {
        return log_->Call("Render0GetVideoFrameBuffer", frame);
    }
    uint32_t Render1GetVideoFrameBuffer(MediaFrame* frame) override {
        return log_->Call("Render1GetVideoFrameBuffer", frame);
    }
    uint32_t Render0RenderOneVideoFrame(MediaFrame frame) override {
        return log_->Call("Render0RenderOneVideoFrame", frame);
    }
    uint32_t Render1RenderOneVideoFrame(MediaFrame frame) override {
        return log_->Call("Render1RenderOneVideoFrame", frame);
    }
    uint32_t Render0GetAudioFrameBuffer(MediaFrame* frame) override {
        return log_->Call("Render0GetAudioFrameBuffer", frame);
    }
    uint32_t Render1GetAudioFrameBuffer(MediaFrame* frame) override {
        return log_->Call("Render1GetAudioFrameBuffer", frame);
    }
    uint32_t Render0RenderOneAudioFrame(MediaFrame frame) override {
        return log_->Call("Render0RenderOneAudioFrame", frame);
    }
    uint32_t Render1RenderOneAudioFrame(MediaFrame frame) override {
        return log_->Call("Render1RenderOneAudioFrame", frame);
    }
    uint32_t RenderCaptureGetVideoFrameBuffer(MediaFrame* frame) override {
        return log_->Call("RenderCaptureGetVideoFrameBuffer", frame);
    }
    uint32_t RenderCaptureRenderOneVideoFrame(MediaFrame frame) override {
        return log_->Call("RenderCaptureRenderOneVideoFrame", frame);
    }
    uint32_t RenderCaptureGetAudioFrameBuffer(MediaFrame* frame) override {
        return log_->Call("RenderCaptureGetAudioFrameBuffer", frame);
    }
    uint32_t RenderCaptureRenderOneAudioFrame(MediaFrame frame) override {
        return log_->Call("RenderCaptureRenderOneAudioFrame", frame);
    }
    uint32_t RecorderOpen(uint32_t mode, uint32_t channel, uint32_t reserved, const wchar_t* file) override {
        return log_->Call("RecorderOpen", mode, channel, reserved, file);
    }
    uint32_t RecorderConfig(uint32_t reserved1, uint32_t channel, RecorderConfiguration* config, uint32_t reserved2,
                            const wchar_t* text) override {
        return log_->Call("RecorderConfig", reserved1, channel, config, reserved2, text);
    }
    uint32_t RecorderStart(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2) override {
        return log_->Call("RecorderStart", mode, channel, reserved1, reserved2);
    }
    uint32_t RecorderStop(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2) override {
        return log_->Call("RecorderStop", mode, channel, reserved1, reserved2);
    }
    uint32_t RecorderReserved1(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        return log_->Call("RecorderReserved1", a, b, c, d);
    }
    uint32_t RecorderReserved2(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        return log_->Call("RecorderReserved2", a, b, c, d);
    }
    uint32_t RecorderGetCurrentFileLength(uint32_t reserved1, uint32_t channel, MediaTimeCode* length,
                                          uint32_t reserved2, const wchar_t* reserved3) override {
        return log_->Call("RecorderGetCurrentFileLength", reserved1, channel, length, reserved2, reserved3);
    }
    uint32_t RecorderCgEnable(uint32_t flag) override { return log_->Call("RecorderCgEnable", flag); }
    uint32_t RecorderPlaybackFrameToFile(std::wstring path) override {
        return log_->Call("RecorderPlaybackFrameToFile", path);
    }
    uint32_t RecorderGetOneAudioFrame(uint32_t channel, MediaFrame* frame, uint32_t bytes) override {
        return log_->Call("RecorderGetOneAudioFrame", channel, frame, bytes);
    }
    uint32_t RecorderGetOneVideoFrame(uint32_t channel, MediaFrame* frame, uint32_t reserved) override {
        return log_->Call("RecorderGetOneVideoFrame", channel, frame, reserved);
    }
    uint32_t EnableCgOverlay() override { return log_->Call("EnableCgOverlay"); }
    uint32_t DisableCgOverlay() override { return log_->Call("DisableCgOverlay"); }
    uint32_t CgSetOverlayMode(uint32_t mode) override { return log_->Call("CgSetOverlayMode", mode); }
    uint32_t CgGetOverlayMode(uint32_t* mode) override { return log_->Call("CgGetOverlayMode", mode); }
    uint32_t CgClearScreen() override { return log_->Call("CgClearScreen"); }
    uint32_t CgUpdateOneFrame() override { return log_->Call("CgUpdateOneFrame"); }
    uint32_t CgUpdateOneField() override { return log_->Call("CgUpdateOneField"); }
    uint32_t EnableCGUpdateField() override { return log_->Call("EnableCGUpdateField"); }
    uint32_t DisableCGUpdateField() override { return log_->Call("DisableCGUpdateField"); }
    uint32_t EnableVideoPreviewWindow(uint32_t index) override { return log_->Call("EnableVideoPreviewWindow", index); }
    uint32_t DisableVideoPreviewWindow(uint32_t index) override {
        return log_->Call("DisableVideoPreviewWindow", index);
    }
    uint32_t VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width,
                                   int32_t height) override {
        return log_->Call("VideoPreviewWindowSet", index, window, x, y, width, height);
    }
    uint32_t EnableShowSafeMargins() override { return log_->Call("EnableShowSafeMargins"); }
    uint32_t DisableShowSafeMargins() override { return log_->Call("DisableShowSafeMargins"); }
    uint32_t EnableCapturedStreamPlayback() override { return log_->Call("EnableCapturedStreamPlayback"); }
    uint32_t DisableCapturedStreamPlayback() override { return log_->Call("DisableCapturedStreamPlayback"); }
    uint32_t CapturedStreamEnablePlaybackDve() override { return log_->Call("CapturedStreamEnablePlaybackDve"); }
    uint32_t CapturedStreamDisablePlaybackDve() override { return log_->Call("CapturedStreamDisablePlaybackDve"); }
    uint32_t CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
        return log_->Call("CapturedStreamSetDveDestWindow", x, y, width, height);
    }
    uint32_t CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
        return log_->Call("CapturedStreamSetDveSourceWindow", x, y, width, height);
    }
    uint32_t CapturedStreamEnableDelay() override { return log_->Call("CapturedStreamEnableDelay"); }
    uint32_t CapturedStreamDisableDelay() override { return log_->Call("CapturedStreamDisableDelay"); }
    uint32_t CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames) override {
        return log_->Call("CapturedStreamSetDelayTime", seconds, frames);
    }
    uint32_t CapturedStreamSetAudioVolumn(uint32_t volume) override {
        return log_->Call("CapturedStreamSetAudioVolumn", volume);
    }
    uint32_t CapturedStreamSetBaseAudioVolumn(uint32_t volume) override {
        return log_->Call("CapturedStreamSetBaseAudioVolumn", volume);
    }
    uint32_t CapturedStreamGetBaseAudioVolumn(uint32_t* volume) override {
        return log_->Call("CapturedStreamGetBaseAudioVolumn", volume);
    }
    uint32_t CapturedStreamSetAudioChannel(uint32_t mode) override {
        return log_->Call("CapturedStreamSetAudioChannel", mode);
    }
    uint32_t CapturedStreamEnableAudioMute() override { return log_->Call("CapturedStreamEnableAudioMute"); }
    uint32_t CapturedStreamDisableAudioMute() override { return log_->Call("CapturedStreamDisableAudioMute"); }
    uint32_t CapturedStreamEnableAudioVolumnAutoAdjust() override {
        return log_->Call("CapturedStreamEnableAudioVolumnAutoAdjust");
    }
    uint32_t CapturedStreamDisableAudioVolumnAutoAdjust() override {
        return log_->Call("CapturedStreamDisableAudioVolumnAutoAdjust");
    }
    uint32_t CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) override {
        return log_->Call("CapturedStreamSetVolumnShowBarMode", display, mode, window);
    }
    uint32_t CapturedStreamSetVideoBufferNumber(uint32_t count) override {
        return log_->Call("CapturedStreamSetVideoBufferNumber", count);
    }
    uint32_t CapturedStreamGetVideoBufferNumber(uint32_t* count) override {
        return log_->Call("CapturedStreamGetVideoBufferNumber", count);
    }
    uint32_t CapturedStreamSetAudioBufferNumber(uint32_t count) override {
        return log_->Call("CapturedStreamSetAudioBufferNumber", count);
    }
    uint32_t CapturedStreamGetAudioBufferNumber(uint32_t* count) override {
        return log_->Call("CapturedStreamGetAudioBufferNumber", count);
    }
    uint32_t CapturedStreamSetVideoMattingParam(const uint32_t* values) override {
        return log_->Call("CapturedStreamSetVideoMattingParam", values);
    }
    uint32_t CapturedStreamEnableVideoMatting() override { return log_->Call("CapturedStreamEnableVideoMatting"); }
    uint32_t CapturedStreamDisableVideoMatting() override { return log_->Call("CapturedStreamDisableVideoMatting"); }
    uint32_t CapturedStreamSetVideoKeyingParam(const float* values) override {
        return log_->Call("CapturedStreamSetVideoKeyingParam", values);
    }
    uint32_t CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second) override {
        return log_->Call("CapturedStreamGetAudioVolumn", first, second);
    }
    uint32_t SetVideoOverlayMode(uint32_t mode) override { return log_->Call("SetVideoOverlayMode", mode); }
    uint32_t SetVideoSourceEx(uint32_t source, std::wstring deviceName) override {
        return log_->Call("SetVideoSourceEx", source, deviceName);
    }
    uint32_t SetVideoSource(uint32_t source) override { return log_->Call("SetVideoSource", source); }
    uint32_t SetVideoOutput(uint32_t output) override { return log_->Call("SetVideoOutput", output); }
    uint32_t SetAudioPlayBackMode(uint32_t mode, uint32_t source) override {
        return log_->Call("SetAudioPlayBackMode", mode, source);
    }
    uint32_t VideoStreamSetTransformEffect(uint32_t effect) override {
        return log_->Call("VideoStreamSetTransformEffect", effect);
    }
    uint32_t VideoStreamSetTransformMode(uint32_t mode) override {
        return log_->Call("VideoStreamSetTransformMode", mode);
    }
    uint32_t VideoStreamSetTransformEffectDuration(uint32_t duration) override {
        return log_->Call("VideoStreamSetTransformEffectDuration", duration);
    }
    uint32_t VideoStreamTriggerTransform() override { return log_->Call("VideoStreamTriggerTransform"); }
    uint32_t HDMICaptureShowCrossbarProperty() override { return log_->Call("HDMICaptureShowCrossbarProperty"); }
    uint32_t SetPlayBackWriteCardEnable() override { return log_->Call("SetPlayBackWriteCardEnable"); }
    uint32_t SetPlayBackWriteCardDisable() override { return log_->Call("SetPlayBackWriteCardDisable"); }

private:
    Journal* journal_;
    TargetLog* log_;
    TargetLog logStore_;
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

// Builds real components below the board support (journaled), the fake board,
// the fake engine and a real API object. `failAt` names a component whose
// creation fails ("fpga", "board", "engine", "api", ...).
class FakeFactory : public CCardComponentFactory {
public:
    explicit FakeFactory(Journal* journal) : journal_(journal) {}

    std::string failAt;
    bool probeSections = false;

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
    CVq8800playBoardSupport* CreateBoardSupport(uint32_t cardIndex, const CardComponents&) override {
        if (Fails("board")) return nullptr;
        journal_->Note("create board");
        return new FakeBoard(journal_, cardIndex);
    }
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        if (Fails("engine")) return nullptr;
        journal_->Note("create engine");
        return new FakeEngine(journal_, cardIndex, board, dma);
    }
    CVq8800playSdkApi* CreateSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board) override {
        if (Fails("api")) return nullptr;
        auto* api = new Logged<CVq8800playSdkApi>(journal_, "api", engine, board);
        journal_->SetApi(api);
        journal_->SetProbeSections(probeSections);
        return api;
    }
    void DestroyComponents(CardComponents& components) override {
        if (components.api != nullptr) journal_->SetApi(nullptr);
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
