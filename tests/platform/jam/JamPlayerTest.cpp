// The JTAG byte-code player against the simulated JTAG port.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cardsim/JtagTap.h"
#include "platform/jam/JamPlayer.h"

namespace {

// Runs generated JTAG programs through the player against a simulated port and checks the exit
// code, the reported offset, the IDCODE read back and what the port saw. Port supplies the
// player's callbacks and records delays and clock cycles; Info describes a small program that
// BuildProgram turns into bytes. One test follows three accepted actions, the other feeds in
// damaged or unsuitable programs and checks that those refused up front leave the port unclocked.
// The Host holds a raw pointer to its Port, so the Port must outlive the Execute call.
struct Port {
    qn::cardsim::JtagTapState tap{};
    std::vector<uint32_t> delays;
    uint32_t cycles = 0;
    Port() { qn::cardsim::JtagPowerOn(tap, 0x020A10DD); }
    qn::jam::Host Host() {
        qn::jam::Host h;
        h.context = this;
        h.jtagIo = [](void* c, uint32_t tms, uint32_t tdi, uint32_t read) {
            Port* p = static_cast<Port*>(c);
            ++p->cycles;
            // TDO is sampled before the pins are pulsed, so the player gets the bit the port
            // presented ahead of this cycle. A call that does not ask for a read gets 0.
            const uint32_t tdo = read ? p->tap.tdo : 0;
            qn::cardsim::JtagPins(p->tap, 1, tms, tdi);
            qn::cardsim::JtagPins(p->tap, 0, tms, tdi);
            return tdo;
        };
        h.delay = [](void* c, uint32_t us) { static_cast<Port*>(c)->delays.push_back(us); };
        return h;
    }
};

qn::jam::ProgramInfo Info(uint32_t idcode = 0x020A10DD) {
    qn::jam::ProgramInfo i;
    i.idcode = idcode;
    i.settleMicroseconds = 1500;
    i.payload = {1, 2, 3, 4, 5};
    return i;
}

TEST(JamPlayer, RunsEachActionAndReadsTheIdcode) {
    for (const char* action : {"READ", "PROGRAM", "VERIFY"}) {
        SCOPED_TRACE(action);
        Port port;
        // Start the port somewhere odd: the reset must bring it back.
        port.tap.state = static_cast<uint32_t>(qn::cardsim::TapState::PauseIr);
        const std::vector<uint8_t> program = qn::jam::BuildProgram(Info());
        uint32_t idcode = 0;
        // Starts at 0 so that the -1 expected after success proves Execute wrote it.
        int32_t where = 0;
        EXPECT_EQ(qn::jam::Execute(program.data(), static_cast<uint32_t>(program.size()), action, port.Host(), &idcode,
                                   &where),
                  qn::jam::kExitSuccess);
        EXPECT_EQ(idcode, 0x020A10DDu);
        EXPECT_EQ(where, -1);
        EXPECT_EQ(port.delays, (std::vector<uint32_t>{1500}));
        EXPECT_EQ(port.tap.state, static_cast<uint32_t>(qn::cardsim::TapState::RunTestIdle));
    }
}

TEST(JamPlayer, ExitCodesForBadInput) {
    const std::vector<uint8_t> good = qn::jam::BuildProgram(Info());
    // XORs one byte in a copy, so good stays intact for the other cases. with(4, 2) flips only bit
    // 1 of byte 4.
    auto with = [&](size_t offset, uint8_t x) {
        std::vector<uint8_t> v = good;
        v[offset] ^= x;
        return v;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> readOnly = [] {
        qn::jam::ProgramInfo i = Info();
        i.actions = qn::jam::kActionRead;
        return qn::jam::BuildProgram(i);
    }();
    std::vector<uint8_t> masked = [] {
        // 0x120A10DD differs from the port's 0x020A10DD only in its top four bits. The mask clears
        // those on both sides, so VERIFY succeeds.
        qn::jam::ProgramInfo i = Info(0x120A10DD);
        i.idcodeMask = 0x0FFFFFFF;  // the version nibble does not matter
        return qn::jam::BuildProgram(i);
    }();
    struct Case {
        const char* name;
        std::vector<uint8_t> program;
        const char* action;
        int32_t exit;
        // For a bad file this is the offset reported, which need not be where the damage is: the
        // flipped bit at byte 33 is reported at 28. Other outcomes give -1.
        int32_t where;
    } cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 31), "READ", qn::jam::kExitBadFile, 31},
        {"magic", with(0, 1), "READ", qn::jam::kExitBadFile, 0},
        {"version", with(4, 2), "READ", qn::jam::kExitBadFile, 4},
        {"size", truncated, "READ", qn::jam::kExitBadFile, 24},
        {"check value", with(33, 0x40), "READ", qn::jam::kExitBadFile, 28},
        {"unknown action", good, "ERASE", qn::jam::kExitUnknownAction, -1},
        {"lower-case action", good, "read", qn::jam::kExitUnknownAction, -1},
        {"action not offered", readOnly, "PROGRAM", qn::jam::kExitUnknownAction, -1},
        {"idcode mismatch", qn::jam::BuildProgram(Info(0x020A10DE)), "VERIFY", qn::jam::kExitIdcodeMismatch, -1},
        {"idcode under mask", masked, "VERIFY", qn::jam::kExitSuccess, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Port port;
        int32_t where = 0;
        EXPECT_EQ(qn::jam::Execute(c.program.data(), static_cast<uint32_t>(c.program.size()), c.action, port.Host(),
                                   nullptr, &where),
                  c.exit);
        EXPECT_EQ(where, c.where);
        // A refused program clocks nothing.
        if (c.exit == qn::jam::kExitBadFile || c.exit == qn::jam::kExitUnknownAction) {
            // An IDCODE mismatch is left out here, because the port must be clocked to read the
            // IDCODE at all.
            EXPECT_EQ(port.cycles, 0u);
        }
    }
    Port port;
    qn::jam::Host none = port.Host();
    // A missing jtagIo is refused even with a good program. The null outputs in these calls must
    // be tolerated too.
    none.jtagIo = nullptr;
    EXPECT_EQ(qn::jam::Execute(good.data(), static_cast<uint32_t>(good.size()), "READ", none, nullptr, nullptr),
              qn::jam::kExitBadArgument);
    EXPECT_EQ(qn::jam::Execute(nullptr, 0, "READ", port.Host(), nullptr, nullptr), qn::jam::kExitBadArgument);
}

}  // namespace
