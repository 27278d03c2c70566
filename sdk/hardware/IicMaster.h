// The IIC masters of the card's one IIC bus (EEPROM 0xA0, video decoder
// 0x42/0x43, video encoder 0x88), both through FPGA register 96:
//   CIicMaster          the bit-bang protocol over four pin operations (empty here)
//   CFpgaIicMaster      the pin operations of the FPGA object
//   CFpgaIicMasterPro   the same transfers carried out by the FPGA's IIC engine
//   CIicMasterPro       forwards each transfer to one of the two under the card's
//                       IIC mutexes ("IicMasterMutex1_%d" before "IicMasterMutex0_%d")
//   CVq8800ioIicMaster  the master the card builds: picks the path from the FPGA
//                       version before every transfer (engine from version byte 4 on)
//
// Address bytes: the masters clear bit 0 to write and set it to read, so either
// byte of a device's pair selects it. A shadow is a caller-owned array of 256
// bytes indexed by subaddress (indexes wrap within it).
//
// Results: writes report 1 and do not act on failures. A read reports 0 when the
// transfer failed (an engine wait timed out, a pin strobe was not answered, or
// the device did not acknowledge its address or subaddress on the pin path) and
// then fills every destination byte with 0xFF. A field update whose read failed
// writes nothing and reports 0.
#pragma once

#include <atomic>
#include <cstdint>

class CFpga;
class CGlobalVars;

class CIicMaster {
public:
    CIicMaster() = default;
    virtual ~CIicMaster() = default;
    CIicMaster(const CIicMaster&) = delete;
    CIicMaster& operator=(const CIicMaster&) = delete;

    // Pin operations (1 done, 0 failed); empty in this class.
    virtual uint32_t SetSda(uint32_t level);
    virtual uint32_t GetSda(uint32_t* level);
    virtual uint32_t ReleaseSda(uint32_t release);
    virtual uint32_t SetScl(uint32_t level);

    // Transfers.
    virtual uint32_t Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count);
    virtual uint32_t Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count);
    virtual uint32_t WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                                uint32_t shift, uint32_t width);
    virtual uint32_t WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                                   uint8_t* shadow);
    virtual uint32_t ReadShadowed(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count,
                                  const uint8_t* shadow);
    virtual uint32_t WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                        const uint8_t* value, uint32_t shift, uint32_t width, uint8_t* shadow);

    // (old AND NOT (mask << shift)) OR ((value AND mask) << shift) in 8 bits,
    // mask (1 << width) - 1 (0xFF from width 8 on).
    static uint8_t UpdateField(uint8_t old, uint8_t value, uint32_t shift, uint32_t width);

protected:
    // Bus steps; each returns false when a pin operation failed.
    bool Start();
    bool Stop();
    // acked: true when the device pulled SDA low on the acknowledge clock.
    bool WriteByte(uint8_t byte, bool* acked);
    bool ReadByte(uint8_t* byte, uint32_t ackLevel);
};

class CFpgaIicMaster : public CIicMaster {
public:
    explicit CFpgaIicMaster(CFpga* fpga) : fpga_(fpga) {}

    uint32_t SetSda(uint32_t level) override;
    uint32_t GetSda(uint32_t* level) override;
    uint32_t ReleaseSda(uint32_t release) override;
    uint32_t SetScl(uint32_t level) override;

private:
    CFpga* fpga_;
};

class CFpgaIicMasterPro {
public:
    explicit CFpgaIicMasterPro(CFpga* fpga) : fpga_(fpga) {}
    virtual ~CFpgaIicMasterPro() = default;
    CFpgaIicMasterPro(const CFpgaIicMasterPro&) = delete;
    CFpgaIicMasterPro& operator=(const CFpgaIicMasterPro&) = delete;

    virtual uint32_t Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count);
    virtual uint32_t Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count);
    virtual uint32_t WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                                uint32_t shift, uint32_t width);
    virtual uint32_t WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                                   uint8_t* shadow);
    virtual uint32_t ReadShadowed(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count,
                                  const uint8_t* shadow);
    virtual uint32_t WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                        const uint8_t* value, uint32_t shift, uint32_t width, uint8_t* shadow);

protected:
    uint32_t WriteOneByte(uint8_t address, uint8_t subaddress, uint8_t byte);
    uint32_t ReadOneByte(uint8_t address, uint8_t subaddress, uint8_t* byte);

private:
    CFpga* fpga_;
};

class CIicMasterPro : public CIicMaster {
public:
    CIicMasterPro(CFpga* fpga, CGlobalVars* globals);
    ~CIicMasterPro() override;

    uint32_t Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count) override;
    uint32_t Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count) override;
    uint32_t WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                        uint32_t shift, uint32_t width) override;
    uint32_t WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                           uint8_t* shadow) override;
    uint32_t ReadShadowed(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count,
                          const uint8_t* shadow) override;
    uint32_t WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                                uint32_t shift, uint32_t width, uint8_t* shadow) override;

    // Register 16 bit 19 of the FPGA (no caller in the kit).
    virtual uint32_t SetIicControlBit();
    virtual uint32_t ClearIicControlBit();

    uint32_t GetEngineFlag() const { return engine_.load(std::memory_order_relaxed); }

protected:
    // 0 bit-bang path, 1 engine path; written by every caller before it locks.
    std::atomic<uint32_t> engine_{0};
    CFpga* fpga_;
    CGlobalVars* globals_;
    CFpgaIicMaster* pins_ = nullptr;
    CFpgaIicMasterPro* engineMaster_ = nullptr;
};

class CVq8800ioIicMaster : public CIicMasterPro {
public:
    CVq8800ioIicMaster(CFpga* fpga, CGlobalVars* globals);

    // 1 when an FPGA of this version has the IIC engine.
    static uint32_t EngineForVersion(uint32_t version) { return ((version >> 8) & 0xFF) >= 4 ? 1 : 0; }

    uint32_t Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count) override;
    uint32_t Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count) override;
    uint32_t WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                        uint32_t shift, uint32_t width) override;
    uint32_t WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                           uint8_t* shadow) override;
    uint32_t ReadShadowed(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count,
                          const uint8_t* shadow) override;
    uint32_t WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                                uint32_t shift, uint32_t width, uint8_t* shadow) override;

private:
    void RefreshEngineFlag();

    CGlobalVars* ownGlobals_;
};
