// The configuration image and the programmer of the FPGA's serial
// configuration flash (EPCS1, EPCS4 or EPCS16).
//
//   CFpgaProgramFile        an image from a file or a caller buffer
//   CAlteraFpgaProgramFile  the image of the flash programmer
//   CAlteraCpldProgramFile  the byte-code image of the CPLD path (CpldConfig.h)
//   CAlteraFpgaAsConfig     the flash protocol, progress and image; its pin and
//                           access operations are stubs returning 1
//   CVq8800ioFpgaConfig     the card's pin access: the pins travel on the
//                           address of writes into the bridge's BAR 2 window,
//                           the flash's data output is the bridge's
//                           general-purpose input
//
// Operations return 1 for success and 0 for failure. Progress and error texts
// go to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/os/Os.h"
#include "sdk/hardware/PinWindow.h"

class CVq8800playPciBridge;

class CFpgaProgramFile {
public:
    enum : uint32_t { kModeRead = 0, kModeWrite = 1 };
    enum : uint32_t { kSourceBuffer = 0, kSourceFile = 1 };

    CFpgaProgramFile() = default;
    virtual ~CFpgaProgramFile();
    CFpgaProgramFile(const CFpgaProgramFile&) = delete;
    CFpgaProgramFile& operator=(const CFpgaProgramFile&) = delete;

    // The caller buffer becomes the image source; returns the address.
    virtual uint8_t* SetBuffer(uint8_t* address, uint32_t size);
    // The file becomes the image source.
    virtual void SetPath(const std::wstring& path);
    // Mode 0: the image is read from (a file is read whole into the buffer, a
    // caller buffer is copied). Mode 1: the image is written to (a file is
    // created or truncated, a buffer of the caller's size is made).
    virtual uint32_t Open(uint32_t mode);
    virtual uint32_t Close();
    virtual uint32_t GetSize(uint32_t* size);
    virtual uint32_t Read(uint8_t* destination, uint32_t count);
    virtual uint32_t Write(const uint8_t* source, uint32_t count);
    virtual uint32_t Rewind();
    virtual uint32_t GetBuffer(uint8_t** address);

    // A buffer image written to in mode 1: copies what was written back into the
    // caller's buffer. 1 for a file source (nothing to copy).
    uint32_t CopyBack();

    uint32_t source() const { return source_; }
    uint32_t mode() const { return mode_; }
    uint32_t position() const { return position_; }

protected:
    std::wstring path_;
    std::FILE* file_ = nullptr;
    uint32_t mode_ = kModeRead;
    uint32_t size_ = 0;
    uint8_t* buffer_ = nullptr;
    uint32_t source_ = kSourceFile;
    uint8_t* callerBuffer_ = nullptr;
    uint32_t callerSize_ = 0;
    uint32_t position_ = 0;
};

class CAlteraFpgaProgramFile : public CFpgaProgramFile {};
class CAlteraCpldProgramFile : public CFpgaProgramFile {};

class CAlteraFpgaAsConfig {
public:
    enum : uint32_t { kIdle = 0, kProgramming = 1, kReading = 2, kVerifying = 3 };
    static constexpr uint32_t kPageBytes = 256;
    static constexpr uint32_t kUnitBytes = 131072;
    static constexpr int32_t kWrongFile = -20;
    // Longest waits for the write-in-progress bit: a bulk erase takes seconds
    // (up to about 40 s on an EPCS16), a page program a few milliseconds.
    static constexpr uint32_t kEraseWaitMs = 120000;
    static constexpr uint32_t kPageWaitMs = 1000;

    CAlteraFpgaAsConfig();
    virtual ~CAlteraFpgaAsConfig();
    CAlteraFpgaAsConfig(const CAlteraFpgaAsConfig&) = delete;
    CAlteraFpgaAsConfig& operator=(const CAlteraFpgaAsConfig&) = delete;

    virtual uint32_t BeginAccess();
    virtual uint32_t EndAccess();
    virtual uint32_t ReadDevice();
    virtual uint32_t ProgramAndVerify();
    virtual uint32_t Program();
    virtual uint32_t Verify();
    virtual uint32_t ReloadFpga();
    virtual uint32_t GetProgress(uint32_t* state, uint32_t* percent);
    virtual uint32_t ReloadFpgaAndReset();
    virtual uint32_t EndAccessWithReset();
    virtual uint32_t ReadData(uint32_t* level);
    virtual uint32_t SetDclk(uint32_t level);
    virtual uint32_t SetNConfig(uint32_t level);
    virtual uint32_t SetAsdi(uint32_t level);
    virtual uint32_t SetNcs(uint32_t level);
    virtual uint32_t SetNce(uint32_t level);
    virtual uint32_t Reserved1(uint32_t);
    virtual uint32_t Reserved2(uint32_t, uint32_t, uint32_t);
    virtual uint32_t Reserved3(uint32_t, uint32_t);
    virtual uint32_t Reserved4(uint32_t);
    virtual uint32_t Settle();

    // The image source of the next operations.
    uint8_t* SetBuffer(uint8_t* address, uint32_t size) { return image_->SetBuffer(address, size); }
    void SetPath(const std::wstring& path) { image_->SetPath(path); }

    // Called after every progress update (on the operation's thread), outside the progress lock.
    using ProgressObserver = void (*)(void* context, uint32_t state, uint32_t percent);
    void SetProgressObserver(ProgressObserver observer, void* context) {
        observer_ = observer;
        observerContext_ = context;
    }

    uint32_t GetDeviceUnits() const { return units_; }
    uint32_t GetDeviceCapacity() const { return capacity_; }
    // The bounds of the write-in-progress waits (for tests of a stuck device).
    void SetWaitLimits(uint32_t eraseMs, uint32_t pageMs) {
        eraseWaitMs_ = eraseMs;
        pageWaitMs_ = pageMs;
    }

protected:
    // Protocol steps; each returns 0 at the first failing pin, Settle or image call.
    uint32_t ShiftOut(uint8_t byte);
    uint32_t SendCommand(uint8_t byte);
    uint32_t ShiftInRaw(uint8_t* byte);
    uint32_t ReadStatusByte(uint8_t* byte);
    uint32_t EnterProgramming();
    uint32_t LeaveProgramming();
    // 1, 0, or kWrongFile for an image that does not fit; checkSize false skips the size check.
    int32_t Identify(uint32_t size, bool checkSize);
    uint32_t WaitWriteDone(uint32_t limitMs);
    uint32_t Erase();
    uint32_t ProgramPages(uint32_t size);
    uint32_t ReadPages();
    uint32_t VerifyPages(uint32_t size);
    uint32_t OpenForImage(uint32_t* size);
    uint32_t CloseAccessPeriod();
    uint32_t FailAccessPeriod();
    uint32_t RunProgram(bool verify);
    uint32_t Reload(bool reset);
    void SetProgress(uint32_t state, uint32_t percent);

    CAlteraFpgaProgramFile* image_;
    uint32_t progressState_ = kIdle;
    uint32_t progressPercent_ = 0;
    uint32_t units_ = 0;
    uint32_t capacity_ = 0;
    qn::os::CriticalSection* progressLock_;
    uint32_t eraseWaitMs_ = kEraseWaitMs;
    uint32_t pageWaitMs_ = kPageWaitMs;
    ProgressObserver observer_ = nullptr;
    void* observerContext_ = nullptr;
};

class CVq8800ioFpgaConfig : public CAlteraFpgaAsConfig {
public:
    static constexpr uint32_t kInitialPinWord = 0x132C;
    enum : uint32_t {
        kNceBit = 2,
        kNConfigBit = 3,
        kAsdiBit = 4,
        kNcsBit = 5,
        kDclkBit = 6,
    };
    static constexpr uint32_t kReadSelect = 0x300;  // set by every data read

    CVq8800ioFpgaConfig(uint32_t cardIndex, CVq8800playPciBridge* bridge);

    uint32_t BeginAccess() override;
    uint32_t EndAccess() override;
    uint32_t EndAccessWithReset() override;
    uint32_t ReadData(uint32_t* level) override;
    uint32_t SetDclk(uint32_t level) override;
    uint32_t SetNConfig(uint32_t level) override;
    uint32_t SetAsdi(uint32_t level) override;
    uint32_t SetNcs(uint32_t level) override;
    uint32_t SetNce(uint32_t level) override;

    // Where pin writes go while the window is mapped: by default the bridge's
    // sink when it offers one, else the mapped window itself.
    void SetPinWindowSink(qn::hw::PinWindowSink* sink) { sink_ = sink; }
    uint32_t GetPinWord() const { return pinWord_; }
    uintptr_t GetPinWindow() const { return pinWindow_; }

private:
    uint32_t SetPin(uint32_t bit, uint32_t level);
    void WritePins();
    void RestPins();
    uint32_t Finish(bool reset);

    uint32_t cardIndex_;
    CVq8800playPciBridge* bridge_;
    uintptr_t pinWindow_ = 0;
    uint32_t pinWord_ = kInitialPinWord;
    qn::hw::PinWindowSink* sink_ = nullptr;
};
