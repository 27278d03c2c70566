// The configuration-flash operations as the board support offers them: each
// sets the image source where it takes one and forwards to the programmer,
// returning its result (1 success, 0 failure).
#pragma once

#include <cstdint>
#include <string>

#include "sdk/hardware/FpgaConfig.h"

// Holds a plain pointer to a programmer owned elsewhere, which must outlive this object. With a
// null pointer each operation returns 0 and does nothing. Setting the source and running the
// operation are two separate calls with no lock around them, so calls that share one programmer
// must not overlap.
class CConfigDeviceFrontEnd {
public:
    explicit CConfigDeviceFrontEnd(CAlteraFpgaAsConfig* programmer) : programmer_(programmer) {}

    // Begin and end are forwarded as they are. The operations below do not call them here, so
    // pairing them is left to the caller or the programmer.
    uint32_t BeginConfigDeviceAccess() { return programmer_ ? programmer_->BeginAccess() : 0; }
    uint32_t EndConfigDeviceAccess() { return programmer_ ? programmer_->EndAccess() : 0; }
    // The whole device into the buffer, which must hold it.
    uint32_t ReadConfigDevice(uint8_t* buffer, uint32_t size) {
        if (!programmer_) return 0;
        programmer_->SetBuffer(buffer, size);
        return programmer_->ReadDevice();
    }
    // Runs the same ReadDevice as the buffer form; what differs is that the path, set just before,
    // names where the data goes.
    uint32_t ReadConfigDeviceToFile(std::wstring path) {
        if (!programmer_) return 0;
        programmer_->SetPath(path);
        return programmer_->ReadDevice();
    }
    uint32_t EraseAndProgramConfigDevice(uint8_t* buffer, uint32_t size) {
        if (!programmer_) return 0;
        programmer_->SetBuffer(buffer, size);
        return programmer_->Program();
    }
    uint32_t EraseAndProgramConfigDeviceFromFile(std::wstring path) {
        if (!programmer_) return 0;
        programmer_->SetPath(path);
        return programmer_->Program();
    }
    uint32_t VerifyConfigDevice(uint8_t* buffer, uint32_t size) {
        if (!programmer_) return 0;
        programmer_->SetBuffer(buffer, size);
        return programmer_->Verify();
    }
    uint32_t VerifyConfigDeviceFromFile(std::wstring path) {
        if (!programmer_) return 0;
        programmer_->SetPath(path);
        return programmer_->Verify();
    }
    uint32_t EraseProgramAndVerifyConfigDevice(uint8_t* buffer, uint32_t size) {
        if (!programmer_) return 0;
        programmer_->SetBuffer(buffer, size);
        return programmer_->ProgramAndVerify();
    }
    uint32_t EraseProgramAndVerifyConfigDeviceFromFile(std::wstring path) {
        if (!programmer_) return 0;
        programmer_->SetPath(path);
        return programmer_->ProgramAndVerify();
    }
    uint32_t ReloadFpgaFromConfigDevice() { return programmer_ ? programmer_->ReloadFpga() : 0; }
    // With no programmer the two outputs are left untouched, so look at the result before using
    // them.
    uint32_t GetConfigDeviceProgress(uint32_t* operation, uint32_t* percent) {
        return programmer_ ? programmer_->GetProgress(operation, percent) : 0;
    }
    uint32_t ReloadFpgaAndResetBridge() { return programmer_ ? programmer_->ReloadFpgaAndReset() : 0; }

private:
    CAlteraFpgaAsConfig* programmer_;
};
