// Per-card global variables: the card's system-wide named mutexes, its index
// and name, the default card version, the card kind and the no-hardware flag.
//
// The card builds a CVq8800playGlobalVars first of all its components and
// deletes it first at close. The FPGA and the IIC master keep a pointer to it
// and lock its mutexes around their register and bus accesses; being named
// kernel objects, the mutexes are shared by every process that has the card
// open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/Os.h"

// A named, system-wide mutex owned by the object that holds it (not initially
// owned). Recursive for its owning thread, as kernel mutexes are.
class CNamedMutex {
public:
    // Creates the mutex, or opens it when another process already did.
    explicit CNamedMutex(const std::string& name);
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    bool IsValid() const { return handle_ != qn::os::kNullHandle; }
    // True when the kernel object existed before this object was built
    // (another object or process had it).
    bool Existed() const { return existed_; }
    const std::string& GetName() const { return name_; }
    qn::os::Handle GetHandle() const { return handle_; }

    // Waits for the mutex (kInfinite: without time-out). Abandoned counts as
    // acquired; the result says which.
    qn::os::WaitResult Lock(uint32_t timeoutMs = qn::os::kInfinite);
    // Releases one level; false (and no effect) when the thread does not hold it.
    bool Unlock();

private:
    std::string name_;
    qn::os::Handle handle_ = qn::os::kNullHandle;
    bool existed_ = false;
};

// Holds a CNamedMutex for a scope. A null mutex is not locked.
class CNamedMutexLock {
public:
    explicit CNamedMutexLock(CNamedMutex* mutex) : mutex_(mutex) {
        if (mutex_ != nullptr) mutex_->Lock();
    }
    ~CNamedMutexLock() {
        if (mutex_ != nullptr) mutex_->Unlock();
    }
    CNamedMutexLock(const CNamedMutexLock&) = delete;
    CNamedMutexLock& operator=(const CNamedMutexLock&) = delete;

private:
    CNamedMutex* mutex_;
};

class CGlobalVars {
public:
    static constexpr uint32_t kDefaultCardVersion = 0x10000;

    explicit CGlobalVars(uint32_t cardIndex);
    virtual ~CGlobalVars();
    CGlobalVars(const CGlobalVars&) = delete;
    CGlobalVars& operator=(const CGlobalVars&) = delete;

    // Creates (or opens) the four mutexes in the order MCU, FPGA, IIC master 0,
    // IIC master 1, each named by the card name, its suffix and the card index
    // ("QuarnelVq8800play" + "FpgaMutex_3"). A mutex that already exists in this
    // object is kept. Returns 1, or 0 when a mutex could not be created (its
    // pointer then stays empty).
    virtual uint32_t CreateMutexes();
    // Releases each existing mutex once (MCU, IIC master 0, IIC master 1, FPGA),
    // then deletes them (MCU, IIC master 1, IIC master 0, FPGA), emptying the
    // pointers. A second call finds them empty and does nothing. Returns 1.
    virtual uint32_t ReleaseMutexes();

    void SetName(const std::string& name) { name_ = name; }
    const std::string& GetName() const { return name_; }
    uint32_t GetCardIndex() const { return cardIndex_; }
    uint32_t GetDefaultCardVersion() const { return defaultCardVersion_; }
    uint32_t GetCardKind() const { return cardKind_; }
    void SetCardKind(uint32_t kind) { cardKind_ = kind; }
    bool GetNoHardware() const { return noHardware_; }
    void SetNoHardware(bool on) { noHardware_ = on; }

    // The mutexes; null before CreateMutexes and after ReleaseMutexes.
    CNamedMutex* GetMcuMutex() const { return mcuMutex_; }
    CNamedMutex* GetFpgaMutex() const { return fpgaMutex_; }
    CNamedMutex* GetIicMasterMutex0() const { return iicMasterMutex0_; }
    CNamedMutex* GetIicMasterMutex1() const { return iicMasterMutex1_; }

    // The full kernel name of one of the card's mutexes: name + suffix with the
    // card index in place of the %d.
    std::string MutexName(const char* suffixFormat) const;

private:
    std::string name_;
    uint32_t cardIndex_;
    uint32_t defaultCardVersion_ = kDefaultCardVersion;
    uint32_t cardKind_ = 0;
    bool noHardware_ = false;
    CNamedMutex* mcuMutex_ = nullptr;
    CNamedMutex* fpgaMutex_ = nullptr;
    CNamedMutex* iicMasterMutex0_ = nullptr;
    CNamedMutex* iicMasterMutex1_ = nullptr;
};

class CVq8800ioGlobalVars : public CGlobalVars {
public:
    explicit CVq8800ioGlobalVars(uint32_t cardIndex) : CGlobalVars(cardIndex) {}
};

class CVq8800playGlobalVars : public CVq8800ioGlobalVars {
public:
    explicit CVq8800playGlobalVars(uint32_t cardIndex) : CVq8800ioGlobalVars(cardIndex) {}
};
