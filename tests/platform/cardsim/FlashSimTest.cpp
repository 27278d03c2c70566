// The simulated configuration flash, JTAG port and configuration pins, driven
// pin by pin.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/cardsim/EpcsPins.h"

namespace {

using namespace qn::cardsim;

// Drives the flash's pins through the pin words of the card, at a settable time.
struct Spi {
    explicit Spi(uint32_t id = kEpcs1Id, const char* path = nullptr) : s(std::make_unique<ConfigPinsState>()) {
        ConfigPinsPowerOn(*s, id, 0x0ABCDEF1, path);
        host.flashPath = path;
        host.onFpgaReload = [](void* n) { ++*static_cast<int*>(n); };
        // The callback gets the address of a member, so the object must stay where it was built; a
        // moved one would count reloads in the old place.
        host.context = &reloads;
    }
    // The pin levels travel in the address: the word is turned into a byte offset by the factor of
    // four, and no data value is passed.
    uint32_t Write() { return ConfigPinsWrite(*s, 4 * word, host); }
    // One call changes one pin and writes at once, so the device sees single edges in the order of
    // the calls. The level must be 0 or 1, as it is shifted in unmasked.
    void Pin(uint32_t bit, uint32_t level) {
        word = (word & ~(1u << bit)) | (level << bit);
        Write();
    }
    // The select line is active low.
    void Select(bool on) { Pin(5, on ? 0 : 1); }
    void Byte(uint8_t b) {  // most significant bit first
        for (int i = 7; i >= 0; --i) {
            Pin(6, 0);
            // Data changes while the clock is low and is taken on the rising edge that follows, so
            // these three steps must keep their order.
            Pin(4, (b >> i) & 1u);
            Pin(6, 1);
        }
    }
    uint8_t In() {
        uint8_t b = 0;
        for (int i = 7; i >= 0; --i) {
            Pin(6, 0);
            Pin(6, 1);
            b = static_cast<uint8_t>(b | (s->input & 1u) << i);
        }
        return b;
    }
    // Raising select ends the command, and for write enable and erase that is the moment it takes
    // effect. Two commands therefore can't share one selection.
    void Command(std::initializer_list<uint8_t> bytes) {
        Select(true);
        for (uint8_t b : bytes) Byte(b);
        Select(false);
    }
    std::vector<uint8_t> Read(uint32_t address, size_t n) {
        Select(true);
        Byte(0x03);
        Byte(static_cast<uint8_t>(address >> 16));
        Byte(static_cast<uint8_t>(address >> 8));
        Byte(static_cast<uint8_t>(address));
        std::vector<uint8_t> v;
        // The device stays selected for the whole loop and moves to the next address by itself
        // after each byte.
        for (size_t i = 0; i < n; ++i) v.push_back(In());
        Select(false);
        return v;
    }
    // Sends write enable as a command of its own, then the page program with a 24-bit address,
    // high byte first. The device is busy afterwards, so callers move the time on by kEpcsPageBusy
    // before the next read or write.
    void ProgramPage(uint32_t address, const std::vector<uint8_t>& data) {
        Command({0x06});
        Select(true);
        for (uint8_t b : {uint8_t{0x02}, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address)})
            Byte(b);
        for (uint8_t b : data) Byte(b);
        Select(false);
    }
    uint8_t Status() {
        Select(true);
        Byte(0x05);
        const uint8_t v = In();
        Select(false);
        return v;
    }

    std::unique_ptr<ConfigPinsState> s;
    ConfigPinsHost host;
    uint32_t word = kRestPinWord;
    int reloads = 0;
};

TEST(EpcsDevice, SiliconIdOfEachKind) {
    for (uint32_t id : {0x10u, 0x12u, 0x14u, 0x13u}) {
        Spi spi(id);
        spi.Select(true);
        // The command byte is followed by three dummy bytes before the id comes out.
        for (uint8_t b : {0xAB, 0, 0, 0}) spi.Byte(b);
        EXPECT_EQ(spi.In(), id);
        EXPECT_EQ(spi.In(), id);  // repeated while selected
        spi.Select(false);
    }
    EXPECT_EQ(EpcsCapacity(0x12), 524288u);
    EXPECT_EQ(EpcsCapacity(0x14), 2097152u);
}

TEST(EpcsDevice, WritesNeedWriteEnableAndOnlyClearBits) {
    Spi spi;
    spi.ProgramPage(0x100, {0xF0});
    EXPECT_EQ(spi.Status() & 1u, 1u);  // busy while the page is written
    spi.host.now100ns += kEpcsPageBusy;
    EXPECT_EQ(spi.Status(), 0u);
    spi.ProgramPage(0x100, {0x3C});
    spi.host.now100ns += kEpcsPageBusy;
    // Programming can only turn ones into zeros: 0xF0 and 0x3C have just 0x30 in common. The byte
    // after it keeps the erased value 0xFF.
    EXPECT_EQ(spi.Read(0x100, 2), (std::vector<uint8_t>{0x30, 0xFF}));
    // No write enable: the page program is ignored.
    spi.Select(true);
    for (uint8_t b : {0x02, 0x00, 0x02, 0x00, 0x00}) spi.Byte(b);
    spi.Select(false);
    EXPECT_EQ(spi.Read(0x200, 1), (std::vector<uint8_t>{0xFF}));
    // Write enable shows in the status and is used up by the write.
    spi.Command({0x06});
    // Bit 1 is the write enable latch. Bit 0, busy, is clear because no write was started.
    EXPECT_EQ(spi.Status(), 2u);
}

TEST(EpcsDevice, PageProgramWrapsInsideItsPage) {
    Spi spi;
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    // The page runs from 0x100 to 0x1FF. The first 16 bytes fill it to its end, and bytes 16 to 31
    // go on at 0x100 instead of 0x200.
    spi.ProgramPage(0x1F0, data);
    spi.host.now100ns += kEpcsPageBusy;
    const std::vector<uint8_t> tail = spi.Read(0x1F0, 16);
    const std::vector<uint8_t> head = spi.Read(0x100, 16);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(tail[i], i);
        EXPECT_EQ(head[i], 16 + i);
    }
    EXPECT_EQ(spi.Read(0x200, 1)[0], 0xFF);  // the next page is untouched
}

TEST(EpcsDevice, BulkEraseIsBusyForAWhileAndReadWrapsAtTheEnd) {
    Spi spi;
    spi.ProgramPage(0, {0x00, 0x11});
    spi.host.now100ns += kEpcsPageBusy;
    spi.Command({0x06});
    spi.Command({0xC7});
    EXPECT_EQ(spi.s->epcs.erases, 1u);
    // Commands while busy are ignored; the status keeps answering.
    spi.Command({0x06});
    spi.host.now100ns += kEpcsEraseBusy - 1;
    // One time unit before the end the device is still busy. A value of 3 would mean that the
    // write enable sent meanwhile had been accepted.
    EXPECT_EQ(spi.Status(), 1u);
    spi.host.now100ns += 1;
    EXPECT_EQ(spi.Status(), 0u);
    // Continuous read across the end of the device.
    spi.ProgramPage(0, {0x12});
    spi.host.now100ns += kEpcsPageBusy;
    // 131071 is the last byte of this 128 KiB device, still erased, and the byte after it comes
    // from address 0.
    EXPECT_EQ(spi.Read(131071, 2), (std::vector<uint8_t>{0xFF, 0x12}));
    // A stuck busy bit never clears.
    spi.s->epcs.stuckBusy = 1;
    spi.host.now100ns += 1000000000;
    EXPECT_EQ(spi.Status() & 1u, 1u);
}

TEST(EpcsDevice, ContentsPersistInTheStateFolder) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("flashsim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    char path[512];
    ASSERT_TRUE(FlashFilePath(dir.c_str(), 2, path, sizeof path));
    EXPECT_EQ(std::string(path), (dir / "card2-flash.bin").string());
    {
        Spi spi(kEpcs4Id, path);
        spi.ProgramPage(0x300, {0xA5, 0x5A});
    }
    // Two bytes were programmed, but the file holds the whole device.
    EXPECT_EQ(std::filesystem::file_size(path), 524288u);
    {
        Spi spi(kEpcs4Id, path);
        EXPECT_EQ(spi.Read(0x300, 3), (std::vector<uint8_t>{0xA5, 0x5A, 0xFF}));
        spi.Command({0x06});
        spi.Command({0xC7});
    }
    {
        Spi spi(kEpcs4Id, path);
        // The erase was saved although the object was destroyed with no time passing, so the file
        // does not wait for the busy time to end.
        EXPECT_EQ(spi.Read(0x300, 1)[0], 0xFF);
    }
    {
        // A file of another device's size is not taken.
        Spi spi(kEpcs1Id, path);
        EXPECT_EQ(spi.Read(0, 1)[0], 0xFF);
    }
    std::filesystem::remove_all(dir);
}

TEST(ConfigPins, NConfigLowThenHighReloadsTheFpga) {
    Spi spi;
    spi.Pin(3, 1);
    EXPECT_EQ(spi.reloads, 0);
    spi.Pin(3, 0);
    // Writing the same low level again is no new edge, so the rise below counts as one reload.
    spi.Pin(3, 0);
    EXPECT_EQ(spi.reloads, 0);
    spi.Pin(3, 1);
    EXPECT_EQ(spi.reloads, 1);
    EXPECT_EQ(spi.s->fpgaReloads, 1u);
}

TEST(JtagTap, ResetSelectsIdcodeAndBypassGivesOneBit) {
    Spi spi;
    // Clocks the port once and returns the output bit as it was before the rising edge, so a
    // returned bit belongs to the state entered by the call before.
    auto clock = [&](uint32_t tms, uint32_t tdi) {
        spi.Pin(12, tms);
        spi.Pin(11, tdi);
        spi.word |= 0x380;  // TDO onto the input
        spi.Write();
        const uint32_t tdo = spi.s->input;
        spi.Pin(10, 1);
        spi.Pin(10, 0);
        return tdo;
    };
    // Five clocks with TMS high lead to the reset state from wherever the port is.
    for (int i = 0; i < 5; ++i) clock(1, 0);
    clock(0, 0);
    clock(1, 0);
    clock(0, 0);
    clock(0, 0);  // Shift-DR
    uint32_t id = 0;
    // The id comes out lowest bit first. TMS goes high with bit 31, because the last bit is
    // shifted on the same clock that leaves Shift-DR.
    for (uint32_t bit = 0; bit < 32; ++bit) id |= clock(bit == 31, 0) << bit;
    EXPECT_EQ(id, 0x0ABCDEF1u);
    clock(1, 0);
    clock(0, 0);  // Run-Test/Idle
    // Load BYPASS: Select-DR, Select-IR, Capture-IR, Shift-IR, ten ones.
    clock(1, 0);
    clock(1, 0);
    clock(0, 0);
    clock(0, 0);
    for (uint32_t bit = 0; bit < 10; ++bit) clock(bit == 9, 1);
    clock(1, 0);
    clock(0, 0);
    EXPECT_EQ(spi.s->tap.ir, kJtagBypassInstruction);
    // A data scan through BYPASS: a 0 first, then TDI one clock late.
    clock(1, 0);
    clock(0, 0);
    clock(0, 0);
    // Capture loads a 0 into the one-bit register, so that comes out first. The 1 sent here
    // appears on the next clock, and the 0 sent there on the last.
    EXPECT_EQ(clock(0, 1), 0u);
    EXPECT_EQ(clock(0, 0), 1u);
    EXPECT_EQ(clock(1, 0), 0u);
    // The second data scan went through BYPASS, so the id was captured only in the first.
    EXPECT_EQ(spi.s->tap.idcodeCaptures, 1u);
}

}  // namespace
