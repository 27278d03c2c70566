// The CPLD's JTAG configuration path: runs an action of a byte-code program
// (platform/jam) with the JTAG pins driven through the bridge's BAR 2 pin
// window, like the configuration-flash programmer, and TDO read as the
// bridge's general-purpose input.
//
//   CAlteraJtagConfig    the player's host side: image, player run, JTAG and
//                        delay routines; its pin and access operations are
//                        stubs returning 1
//   CVq8800ioCpldConfig  the card's pin access
//
// Operations return 1 for success and 0 for failure; an action fails when the
// player's exit code is not 0 (GetLastExitCode tells which).
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/Os.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/PinWindow.h"

class CVq8800playPciBridge;

class CAlteraJtagConfig {
public:
    // No run yet.
    static constexpr int32_t kNoRun = -1;

    CAlteraJtagConfig();
    virtual ~CAlteraJtagConfig();
    CAlteraJtagConfig(const CAlteraJtagConfig&) = delete;
    CAlteraJtagConfig& operator=(const CAlteraJtagConfig&) = delete;

    virtual uint32_t BeginAccess();
    virtual uint32_t EndAccess();
    virtual uint32_t JamRead();
    virtual uint32_t JamProgramWithReport();
    virtual uint32_t JamProgram();
    virtual uint32_t JamVerify();
    virtual uint32_t Reserved1();
    virtual uint32_t Reserved2(uint32_t, uint32_t);
    virtual uint32_t SetTck(uint32_t level);
    virtual uint32_t SetTms(uint32_t level);
    virtual uint32_t SetTdi(uint32_t level);
    virtual uint32_t ReadTdo(uint32_t* level);
    virtual uint32_t JtagIo(uint32_t tms, uint32_t tdi, uint32_t read);
    virtual uint32_t DelayMicroseconds(uint32_t microseconds);

    void SetPath(const std::wstring& path) { image_->SetPath(path); }
    uint8_t* SetBuffer(uint8_t* address, uint32_t size) { return image_->SetBuffer(address, size); }
    // An empty address or a size below 1 keeps the previous values.
    void SetProgram(const uint8_t* address, uint32_t size);
    uint32_t AllocateWorkBuffer(uint32_t size);
    void SetAction(const char* action) { action_ = action != nullptr ? action : ""; }
    void SetOption(const char* option) { option_ = option; }

    int32_t GetLastExitCode() const { return lastExitCode_; }
    uint32_t GetLastIdcode() const { return lastIdcode_; }

protected:
    uint32_t RunAction(const char* action, bool report);

    CAlteraCpldProgramFile* image_;
    uint32_t progressState_ = 0;
    uint32_t progressPercent_ = 0;
    qn::os::CriticalSection* progressLock_;
    const uint8_t* program_ = nullptr;
    uint32_t programSize_ = 0;
    uint8_t* workBuffer_ = nullptr;
    uint32_t workBufferSize_ = 0;
    std::string action_;
    const char* option_ = nullptr;
    int32_t lastExitCode_ = kNoRun;
    uint32_t lastIdcode_ = 0;
};

class CVq8800ioCpldConfig : public CAlteraJtagConfig {
public:
    static constexpr uint32_t kInitialPinWord = 0x13AC;
    enum : uint32_t { kTckBit = 10, kTdiBit = 11, kTmsBit = 12 };
    static constexpr uint32_t kReadSelect = 0x380;  // set by every TDO read
    // Repetitions of each step of a JTAG clock cycle (the clock's timing).
    static constexpr int kRepeat = 50;

    CVq8800ioCpldConfig(uint32_t cardIndex, CVq8800playPciBridge* bridge);

    uint32_t BeginAccess() override;
    uint32_t EndAccess() override;
    uint32_t SetTck(uint32_t level) override;
    uint32_t SetTms(uint32_t level) override;
    uint32_t SetTdi(uint32_t level) override;
    uint32_t ReadTdo(uint32_t* level) override;

    void SetPinWindowSink(qn::hw::PinWindowSink* sink) { sink_ = sink; }
    uint32_t GetPinWord() const { return pinWord_; }

private:
    uint32_t SetPin(uint32_t bit, uint32_t level);
    uint32_t Finish();

    uint32_t cardIndex_;
    CVq8800playPciBridge* bridge_;
    uintptr_t pinWindow_ = 0;
    uint32_t pinWord_ = kInitialPinWord;
    qn::hw::PinWindowSink* sink_ = nullptr;
};
