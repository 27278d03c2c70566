// The simulated IIC devices on their own: the engine's command words, the pin
// protocol's edges, EEPROM persistence, the L3 decoder, and a state record that
// keeps working when copied (as it lives in shared memory).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/cardsim/IicSim.h"

using namespace qn::cardsim;

namespace {

constexpr uint32_t kGo = 0x01, kStart = 0x80, kWrite = 0x10, kRead = 0x20, kNoAck = 0x08, kStop = 0x40;

uint32_t Cmd(uint32_t flags, uint8_t byte = 0) { return (static_cast<uint32_t>(byte) << 8) | flags | kGo; }

struct Sim {
    explicit Sim(const IicEepromStore* store = nullptr)
        : state(std::make_unique<IicDevicesState>()), model(state.get(), store) {
        std::memset(static_cast<void*>(state.get()), 0, sizeof(IicDevicesState));
        model.PowerOn();
    }
    // As the FPGA object sends them: the direction in bit 0 of the address byte.
    void EngineWrite(uint8_t address, uint8_t sub, uint8_t value) {
        model.WriteRegister96(true, Cmd(kStart | kWrite, address & 0xFE));
        model.WriteRegister96(true, Cmd(kWrite, sub));
        model.WriteRegister96(true, Cmd(kStop | kWrite, value));
    }
    uint8_t EngineRead(uint8_t address, uint8_t sub) {
        model.WriteRegister96(true, Cmd(kStart | kWrite, address & 0xFE));
        model.WriteRegister96(true, Cmd(kWrite, sub));
        model.WriteRegister96(true, Cmd(kStart | kWrite, address | 1));
        model.WriteRegister96(true, Cmd(kStop | kRead | kNoAck));
        return static_cast<uint8_t>(model.ReadRegister96(true) >> 16);
    }
    // Pin mode: the pins (bit 0 SDA, 1 release, 2 SCL) applied by a strobe.
    void Pins(uint32_t pins) {
        model.WriteRegister96(false, pins | 0x8);
        model.WriteRegister96(false, pins);
    }
    std::unique_ptr<IicDevicesState> state;
    IicBusModel model;
};

TEST(IicSimTest, VersionPicksTheMode) {
    EXPECT_FALSE(IicBusModel::EngineMode(0x20304));
    EXPECT_FALSE(IicBusModel::EngineMode(0));
    EXPECT_TRUE(IicBusModel::EngineMode(0x20401));
    EXPECT_TRUE(IicBusModel::EngineMode(0x30A00));
}

TEST(IicSimTest, EngineCommandsReachTheSlaves) {
    Sim sim;
    EXPECT_EQ(sim.EngineRead(0xA0, 0x10), 0xFF);  // a new card's EEPROM is erased
    sim.EngineWrite(0x88, 0x61, 0x86);
    EXPECT_EQ(sim.model.PeekRegister(0x88, 0x61), 0x86);
    EXPECT_EQ(sim.EngineRead(0x88, 0x61), 0x86);
    EXPECT_EQ(sim.model.ReadRegister96(true) & (kIicEngineBusyBit | kIicEngineStateBit), 0u);
    // Auto-increment: two data bytes in one transfer, read back in one.
    sim.model.WriteRegister96(true, Cmd(kStart | kWrite, 0xA0));
    sim.model.WriteRegister96(true, Cmd(kWrite, 0xFF));
    sim.model.WriteRegister96(true, Cmd(kWrite, 0x11));
    sim.model.WriteRegister96(true, Cmd(kStop | kWrite, 0x22));
    EXPECT_EQ(sim.model.PeekRegister(0xA0, 0xFF), 0x11);
    EXPECT_EQ(sim.model.PeekRegister(0xA0, 0x00), 0x22);  // wraps within the 256 bytes
    // The absent decoder: nothing acknowledged, nothing read.
    sim.model.ClearTrace();
    EXPECT_EQ(sim.EngineRead(0x48, 0x05), 0xFF);
    const auto trace = sim.model.Trace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[1].kind, IicTraceKind::Byte);
    EXPECT_EQ(trace[1].ack, 0);
    EXPECT_EQ(trace[1].pid, static_cast<uint32_t>(::getpid()));
    // A word without the go bit does nothing.
    sim.model.ClearTrace();
    sim.model.WriteRegister96(true, (0xA0u << 8) | kStart | kWrite);
    EXPECT_TRUE(sim.model.Trace().empty());
}

TEST(IicSimTest, StuckEngine) {
    Sim sim;
    sim.model.SetEngineStuck(kIicEngineBusyBit);
    EXPECT_EQ(sim.model.ReadRegister96(true) & kIicEngineBusyBit, kIicEngineBusyBit);
    sim.EngineWrite(0x88, 0x01, 0x42);
    EXPECT_EQ(sim.model.PeekRegister(0x88, 0x01), 0x00);  // no command taken
    sim.model.SetEngineStuck(0);
    EXPECT_EQ(sim.model.ReadRegister96(true), 0u);
}

TEST(IicSimTest, PinEdges) {
    Sim sim;
    // Pins are applied only on the strobe; bit 5 reports it done.
    sim.model.WriteRegister96(false, 0x6);
    EXPECT_EQ(sim.model.ReadRegister96(false) & 0x30u, 0u);  // nothing applied: SDA low, no strobe done
    sim.model.WriteRegister96(false, 0xE);
    EXPECT_EQ(sim.model.ReadRegister96(false) & 0x20u, 0u);
    sim.model.WriteRegister96(false, 0x6);
    EXPECT_EQ(sim.model.ReadRegister96(false) & 0x30u, 0x30u);  // released SDA reads high
    EXPECT_TRUE(sim.model.Trace().empty());                     // SCL rose with SDA high: no edge
    sim.Pins(0x4);                                              // SDA driven low while SCL is high: START
    sim.Pins(0x0);                                              // SCL low
    sim.Pins(0x1);                                              // SDA high while SCL is low: nothing
    sim.Pins(0x0);
    sim.Pins(0x4);  // SCL high
    sim.Pins(0x5);  // SDA rises while SCL is high: STOP
    const auto trace = sim.model.Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].kind, IicTraceKind::Start);
    EXPECT_EQ(trace[0].path, IicPath::Pins);
    EXPECT_EQ(trace[1].kind, IicTraceKind::Stop);
}

TEST(IicSimTest, DecoderStatusFollowsTheSelectedInput) {
    Sim sim;
    sim.model.SetDecoderSignal(2, false);
    sim.EngineWrite(0x42, 0x02, 0x02);
    EXPECT_EQ(sim.EngineRead(0x43, 0x1F) & kDecoderNoSignalBit, kDecoderNoSignalBit);
    sim.EngineWrite(0x42, 0x1F, 0x00);  // the status register is read only
    EXPECT_EQ(sim.EngineRead(0x43, 0x1F) & kDecoderNoSignalBit, kDecoderNoSignalBit);
    sim.EngineWrite(0x42, 0x02, 0x00);
    EXPECT_EQ(sim.EngineRead(0x43, 0x1F) & kDecoderNoSignalBit, 0);
}

TEST(IicSimTest, EepromPersistsInItsFile) {
    char folder[] = "/tmp/iicsim-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    IicEepromStore store;
    store.path = EepromFilePath(folder, 3);
    EXPECT_EQ(store.path, std::string(folder) + "/card3-eeprom.bin");
    {
        Sim sim(&store);
        EXPECT_EQ(sim.EngineRead(0xA0, 56), 0xFF);
        sim.EngineWrite(0xA0, 56, 0x00);
        sim.EngineWrite(0xA0, 240, 0x12);
    }
    {
        Sim sim(&store);  // a fresh state record loads what was saved
        EXPECT_EQ(sim.EngineRead(0xA0, 56), 0x00);
        EXPECT_EQ(sim.EngineRead(0xA0, 240), 0x12);
        EXPECT_EQ(sim.EngineRead(0xA0, 241), 0xFF);
        // A second power-on of an initialised record keeps the contents.
        sim.model.PowerOn();
        EXPECT_EQ(sim.model.PeekRegister(0xA0, 240), 0x12);
    }
    std::remove(store.path.c_str());
    ::rmdir(folder);
}

TEST(IicSimTest, EepromPersistsThroughCallbacks) {
    struct Saved {
        uint8_t bytes[256];
        int saves = 0;
        bool have = false;
    } saved{};
    IicEepromStore store;
    store.context = &saved;
    store.load = [](void* c, uint8_t* bytes) {
        auto* s = static_cast<Saved*>(c);
        if (s->have) std::memcpy(bytes, s->bytes, 256);
        return s->have;
    };
    store.save = [](void* c, const uint8_t* bytes) {
        auto* s = static_cast<Saved*>(c);
        std::memcpy(s->bytes, bytes, 256);
        s->have = true;
        ++s->saves;
    };
    {
        Sim sim(&store);
        sim.EngineRead(0xA0, 1);
        EXPECT_EQ(saved.saves, 0);  // reads save nothing
        sim.EngineWrite(0xA0, 7, 0x77);
        EXPECT_EQ(saved.saves, 1);  // saved at the stop
    }
    Sim sim(&store);
    EXPECT_EQ(sim.model.PeekRegister(0xA0, 7), 0x77);
}

TEST(IicSimTest, L3Decoding) {
    Sim sim;
    uint32_t lines = 0x3;  // MODE and CLOCK high: idle
    auto put = [&](uint32_t v) {
        lines = v;
        sim.model.WriteRegister108(v | 0x80);  // the relay bit is no L3 line
    };
    put(lines);
    auto sendByte = [&](uint8_t b, bool mode) {
        for (int i = 0; i < 8; ++i) {
            put((mode ? 1u : 0u));  // clock low
            put((mode ? 1u : 0u) | (((b >> i) & 1u) << 2));
            put((mode ? 1u : 0u) | 2u | (((b >> i) & 1u) << 2));  // rising clock latches
        }
    };
    put(0x2);  // MODE low: address
    sendByte(0x14, false);
    put(0x3);
    sendByte(0x84, true);  // top bits 10: data register 2
    put(0x2);              // a dip of MODE between data bytes
    put(0x3);
    sendByte(0xC1, true);
    // Half a byte, then a MODE edge: the half byte is dropped.
    put(0x2);
    for (int i = 0; i < 4; ++i) {
        put(0x0);
        put(0x2);
    }
    put(0x3);
    sendByte(0x16, true);  // sent with MODE high: a data byte (register 0)
    EXPECT_EQ(sim.model.CodecData(2), 0x84);
    EXPECT_EQ(sim.model.CodecData(3), 0xC1);
    EXPECT_EQ(sim.model.CodecData(0), 0x16);
    const auto log = sim.model.L3Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].byte, 0x14);
    EXPECT_EQ(log[0].address, 1);
    EXPECT_EQ(log[3].byte, 0x16);
    EXPECT_EQ(log[3].address, 0);
}

// The record has no pointers: a copy taken in the middle of a transfer (as
// another process sees the shared record) finishes it.
TEST(IicSimTest, StateRecordIsPlainData) {
    Sim a;
    a.model.WriteRegister96(true, Cmd(kStart | kWrite, 0x88));
    a.model.WriteRegister96(true, Cmd(kWrite, 0x30));
    auto copy = std::make_unique<IicDevicesState>();
    std::memcpy(static_cast<void*>(copy.get()), a.state.get(), sizeof(IicDevicesState));
    IicBusModel b(copy.get());
    EXPECT_TRUE(b.Initialised());
    b.WriteRegister96(true, Cmd(kStop | kWrite, 0x5D));
    EXPECT_EQ(b.PeekRegister(0x88, 0x30), 0x5D);
    EXPECT_EQ(a.model.PeekRegister(0x88, 0x30), 0x00);
}

}  // namespace
