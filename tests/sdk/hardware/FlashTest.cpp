// The configuration-flash programmer and its front end, driven through a pin
// window routed to the simulated flash in this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/hardware/ConfigDeviceFrontEnd.h"
#include "sdk/hardware/FpgaConfig.h"
#include "tests/sdk/hardware/FakeFlashBridge.h"

namespace {

// Drives the flash programmer and its front end against a simulated device and checks results,
// printed texts, flash contents and the state in which the bridge is left. Most cases use the
// fixture's bridge, programmer and front end; cases that need another device or a failing bridge
// build their own pair. Operations whose text matters run inside the fixture's capture helper, and
// a closed-state check then confirms that the access period was undone. Reversed bytes are the
// link between an image and the contents of the simulated device.
uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    // The lowest bit of b enters first and is pushed furthest left, so 0x01 becomes 0x80 and 0x12
    // becomes 0x48.
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r << 1 | ((b >> i) & 1u));
    return r;
}

// The term i >> 8 makes pages differ: 37 * 256 is a multiple of 256, so without it each page would
// repeat the first. With seed 1, byte 0 is 11 and byte 256 is 12. A page written to the wrong
// place therefore shows up in a comparison.
std::vector<uint8_t> Image(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 8)) & 0xFF);
    return v;
}

// The default device is an EPCS1; a test that needs another identity makes a local bridge, since
// the identity is a constructor argument.
struct Flash : ::testing::Test {
    explicit Flash(uint32_t id = qn::cardsim::kEpcs1Id) : bridge(id), programmer(0, &bridge), frontEnd(&programmer) {
        bridge.epcs().eraseBusy = 20000;  // 2 ms
    }
    // Runs f with standard output captured; returns what it printed.
    template <class F>
    std::string Stdout(F f, uint32_t* result) {
        ::testing::internal::CaptureStdout();
        *result = f();
        // Text still in the stdio buffer must reach the capture before it is read back.
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
    // The state after a finished or refused access period: device closed, window unmapped, ready
    // input enabled again and user output back at 1.
    void ExpectClosed() {
        EXPECT_FALSE(bridge.open);
        EXPECT_FALSE(bridge.mapped);
        EXPECT_TRUE(bridge.ReadyInputEnabled());
        EXPECT_EQ(bridge.userOutput, 1u);
    }

    // The bridge stays the first member: the programmer takes its address and the front end takes
    // the programmer's, so construction runs in this order and destruction in reverse.
    FakeFlashBridge bridge;
    CVq8800ioFpgaConfig programmer;
    CConfigDeviceFrontEnd frontEnd;
};

TEST_F(Flash, IdentifiesSupportedDevicesAndRefusesOthers) {
    struct Case {
        uint32_t id;
        const char* text;
        uint32_t result;
        uint32_t units;
    } cases[] = {
        {0x10, "\nInfo: Silicon ID - 0x10 \nInfo: Serial Configuration Device - EPCS1\n", 1, 1},
        {0x12, "\nInfo: Silicon ID - 0x12 \nInfo: Serial Configuration Device - EPCS4\n", 1, 4},
        {0x14, "\nInfo: Silicon ID - 0x14 \nInfo: Serial Configuration Device - EPCS16\n", 1, 16},
        {0x13, "\nError: Unsupported Device", 0, 0},
    };
    // A new bridge and programmer for each identity keep the erase count at zero to start with.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        FakeFlashBridge b(c.id);
        b.epcs().eraseBusy = 0;
        CVq8800ioFpgaConfig p(0, &b);
        std::vector<uint8_t> image = Image(16);
        p.SetBuffer(image.data(), 16);
        // 9 is neither success nor failure, so the starting value cannot satisfy the check below.
        uint32_t result = 9;
        const std::string out = Stdout([&] { return p.Program(); }, &result);
        EXPECT_EQ(result, c.result);
        // rfind with position 0 can match at the start alone, which makes this a prefix test; a
        // supported device goes on to print its programming texts.
        EXPECT_EQ(out.rfind(c.text, 0), 0u) << out;
        // The result doubles as the expected erase count: 1 for a supported device, 0 for a
        // refused one.
        EXPECT_EQ(b.epcs().erases, c.result);
        if (c.result) {
            EXPECT_EQ(p.GetDeviceUnits(), c.units);
        }
        EXPECT_FALSE(b.open);
    }
}

// The size check has to come after identification, which gives the capacity, and before the erase,
// so that a wrong file leaves the old contents in place.
TEST_F(Flash, ImageTooLargeForTheDeviceErasesNothing) {
    FakeFlashBridge b(qn::cardsim::kEpcs4Id);
    CVq8800ioFpgaConfig p(0, &b);
    // One byte more than an EPCS4 holds: 4 units of 131072 bytes are 524288.
    std::vector<uint8_t> image(524289, 0x5A);
    p.SetBuffer(image.data(), static_cast<uint32_t>(image.size()));
    uint32_t result = 9;
    const std::string out = Stdout([&] { return p.ProgramAndVerify(); }, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out,
              "\nInfo: Silicon ID - 0x12 \nInfo: Serial Configuration Device - EPCS4\n"
              "\nError: Wrong programming file");
    EXPECT_EQ(b.epcs().erases, 0u);
    EXPECT_FALSE(b.open);
}

TEST_F(Flash, EmptyImageIsRefusedBeforeTheErase) {
    // A valid address with length 0 leaves the length as the reason for the refusal. The empty
    // output below shows that not even the silicon identity was reported.
    uint8_t none = 0;
    uint32_t result = 9;
    const std::string out = Stdout([&] { return frontEnd.EraseAndProgramConfigDevice(&none, 0); }, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out, "");
    EXPECT_EQ(bridge.epcs().erases, 0u);
    ExpectClosed();
}

TEST_F(Flash, ProgramsPagesWithProgressAndExactTexts) {
    std::vector<uint32_t> percents;
    // The observer is a plain function with a context pointer, so the lambda captures nothing and
    // gets the list through its first argument.
    programmer.SetProgressObserver(
        [](void* list, uint32_t state, uint32_t percent) {
            EXPECT_EQ(state, CAlteraFpgaAsConfig::kProgramming);
            static_cast<std::vector<uint32_t>*>(list)->push_back(percent);
        },
        &percents);

    // 300 bytes fill page 0 with 256 and leave 44 for page 1. Progress counts pages and not bytes:
    // after the first page it is 50, where a byte count would give 85.
    std::vector<uint8_t> image = Image(300);
    uint32_t result = 0;
    const std::string out = Stdout([&] { return frontEnd.EraseAndProgramConfigDevice(image.data(), 300); }, &result);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(out,
              "\nInfo: Silicon ID - 0x10 \nInfo: Serial Configuration Device - EPCS1\n"
              "Info: Erasing...\nInfo: Erase Done"
              "\nInfo: Start programming process.\n\nInfo: Programming...\nInfo: Programming successful\n");
    // Start, after page 0, after page 1, done.
    EXPECT_EQ(percents, (std::vector<uint32_t>{0, 0, 50, 100}));
    // The last state and percentage stay readable after the operation has ended.
    uint32_t state = 0, percent = 0;
    frontEnd.GetConfigDeviceProgress(&state, &percent);
    EXPECT_EQ(state, CAlteraFpgaAsConfig::kProgramming);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(bridge.epcs().pagesProgrammed, 2u);
    EXPECT_EQ(bridge.epcs().erases, 1u);
    // Image bytes travel least significant bit first: the device holds them reversed.
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(bridge.epcs().contents[i], Reverse(image[i])) << i;
    // The first byte behind the image lies in the partly used page 1 and must still have its
    // erased value.
    EXPECT_EQ(bridge.epcs().contents[300], 0xFF);
    ExpectClosed();
    // Entering and leaving the programming state pulses nCONFIG: the FPGA reloads once.
    EXPECT_EQ(bridge.reloads, 1u);
}

// 512 bytes are exactly two pages, the boundary at which a rounding error would program an empty
// third one.
TEST_F(Flash, ExactlyTwoPagesAndVerify) {
    std::vector<uint8_t> image = Image(512, 3);
    uint32_t result = 0;
    const std::string out =
        Stdout([&] { return frontEnd.EraseProgramAndVerifyConfigDevice(image.data(), 512); }, &result);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(bridge.epcs().pagesProgrammed, 2u);
    EXPECT_NE(out.find("Info: Programming successful\nInfo: Verifying...\nInfo: Verify completed\n"),
              std::string::npos);
    uint32_t state = 0, percent = 0;
    frontEnd.GetConfigDeviceProgress(&state, &percent);
    EXPECT_EQ(state, CAlteraFpgaAsConfig::kVerifying);
    EXPECT_EQ(percent, 100u);

    // A second operation on the same programmer: a last-byte difference fails without text.
    std::vector<uint8_t> other = image;
    // One flipped bit in the last byte is found only if the comparison runs through to byte 511.
    other.back() ^= 0x01;
    const std::string bad = Stdout([&] { return frontEnd.VerifyConfigDevice(other.data(), 512); }, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(bad.find("Verify completed"), std::string::npos);
    ExpectClosed();
    // The right image verifies again, so the failed run has left both the flash contents and the
    // programmer usable.
    EXPECT_EQ(frontEnd.VerifyConfigDevice(image.data(), 512), 1u);
}

// A read covers the whole device and not just the programmed part: 131072 bytes for an EPCS1, of
// which the first 300 are the image and the bytes checked behind it are erased.
TEST_F(Flash, ReadsTheWholeDeviceBackToAFileAndABuffer) {
    std::vector<uint8_t> image = Image(300, 7);
    ASSERT_EQ(frontEnd.EraseAndProgramConfigDevice(image.data(), 300), 1u);
    // The process number in the name keeps parallel runs from sharing the file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("flash-read-" + std::to_string(::getpid()) + ".bin");
    uint32_t result = 0;
    const std::string out = Stdout([&] { return frontEnd.ReadConfigDeviceToFile(file.wstring()); }, &result);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(out,
              "\nInfo: Silicon ID - 0x10 \nInfo: Serial Configuration Device - EPCS1\n"
              "Info: Reading...\nInfo: Read successful\n");
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    ASSERT_EQ(back.size(), 131072u);
    // The image compares equal without Reverse, so reading undoes the bit order that programming
    // applied.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    EXPECT_EQ(back[300], 0xFF);
    EXPECT_EQ(back.back(), 0xFF);

    // Into a caller buffer: the bytes come back to the caller.
    std::vector<uint8_t> buffer(131072, 0);
    // The buffer has exactly the device's size, the smallest length that can take the whole
    // contents.
    ASSERT_EQ(frontEnd.ReadConfigDevice(buffer.data(), 131072), 1u);
    EXPECT_EQ(buffer, back);
    // A buffer shorter than the device is refused, not silently truncated.
    std::vector<uint8_t> shortBuffer(1000, 0);
    EXPECT_EQ(frontEnd.ReadConfigDevice(shortBuffer.data(), 1000), 0u);
    ExpectClosed();
}

// A device that never reports ready must not hang the caller: the wait gives up, the operation
// fails without the text for a finished erase, and the access period is still closed.
TEST_F(Flash, StuckBusyBitEndsTheEraseWithinItsBound) {
    bridge.epcs().stuckBusy = 1;
    // Small limits let the wait run out quickly in the test.
    programmer.SetWaitLimits(30, 30);
    std::vector<uint8_t> image = Image(64);
    uint32_t result = 9;
    const std::string out = Stdout([&] { return frontEnd.EraseAndProgramConfigDevice(image.data(), 64); }, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_NE(out.find("Info: Erasing...\n"), std::string::npos);
    EXPECT_EQ(out.find("Info: Erase Done"), std::string::npos);
    ExpectClosed();
}

// Checks the exact order of bridge calls and pin words for a reload, then the variant that resets
// the bridge, and last the refusal while the device is open.
TEST_F(Flash, ReloadPulsesNConfigInsideAnAccessPeriod) {
    bridge.recordPins = true;
    ASSERT_EQ(frontEnd.ReloadFpgaFromConfigDevice(), 1u);
    EXPECT_EQ(bridge.reloads, 1u);
    EXPECT_EQ(bridge.writesWhileUnmapped, 0u);
    EXPECT_EQ(bridge.calls,
              (std::vector<std::string>{"GetCardCount", "SelectCard 0", "OpenDevice", "MapBar 2", "SetUserOutput 0",
                                        "SetUserOutput 1", "UnmapBar", "CloseDevice"}));
    // Rest pins, nCONFIG low, nCONFIG high, rest pins; every write carries the pins on its address.
    std::vector<uint32_t> expected(5, 0x132C);
    // 0x132C with bit 3 cleared is 0x1324, so bit 3 carries nCONFIG. Low and then high is one
    // reload; with five rest words on either side, twelve words are expected.
    expected.push_back(0x1324);
    expected.push_back(0x132C);
    expected.insert(expected.end(), 5, 0x132C);
    EXPECT_EQ(bridge.pinWords, expected);
    ExpectClosed();

    // With a reset the device stays open.
    bridge.calls.clear();
    // This call leaves the device open on purpose for the refusal checked below.
    ASSERT_EQ(frontEnd.ReloadFpgaAndResetBridge(), 1u);
    EXPECT_EQ(bridge.calls.back(), "ResetDevice");
    EXPECT_TRUE(bridge.open);
    EXPECT_EQ(bridge.reloads, 2u);

    // While the device is open the reload is refused and changes no pin.
    bridge.pinWords.clear();
    EXPECT_EQ(frontEnd.ReloadFpgaFromConfigDevice(), 0u);
    EXPECT_TRUE(bridge.pinWords.empty());
    EXPECT_EQ(bridge.reloads, 2u);
}

// Each case stops the access period at a different step. Whatever had been acquired by then must
// be given back, and nCONFIG must not have been pulsed.
TEST_F(Flash, AccessPeriodThatFailsGivesTheDeviceBack) {
    struct Case {
        const char* name;
        bool failMap, failUserOutput;
        uint32_t cards;
    } cases[] = {
        {"map", true, false, 1},
        {"output", false, true, 1},
        {"no card", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFlashBridge b;
        b.failMap = c.failMap;
        b.failUserOutput = c.failUserOutput;
        b.cards = c.cards;
        CVq8800ioFpgaConfig p(0, &b);
        EXPECT_EQ(p.ReloadFpga(), 0u);
        EXPECT_FALSE(b.open);
        EXPECT_FALSE(b.mapped);
        EXPECT_TRUE(b.ReadyInputEnabled());
        EXPECT_EQ(b.reloads, 0u);
        // A window value of 0 means that none is mapped, so later pin writes have no stale address
        // to use.
        EXPECT_EQ(p.GetPinWindow(), 0u);
        // The card can open its device afterwards.
        EXPECT_EQ(b.OpenDevice(), 1u);
    }
}

// Without hardware a reload still reports success, but as there is no window no word may reach the
// sink.
TEST(FlashNoHardware, PinWritesDoNothingWithoutAWindow) {
    struct Recorder : qn::hw::PinWindowSink {
        uint32_t writes = 0;
        // The comma operator counts the write and then returns 1, so the sink itself never makes
        // an operation fail.
        uint32_t WritePinWindow(uint32_t, uint32_t) override { return ++writes, 1; }
    } recorder;
    CVq8800playPciBridge bridge;
    bridge.SetNoHardwareMode(1);
    CVq8800ioFpgaConfig programmer(0, &bridge);
    programmer.SetPinWindowSink(&recorder);
    EXPECT_EQ(programmer.ReloadFpga(), 1u);
    EXPECT_EQ(recorder.writes, 0u);
    EXPECT_EQ(programmer.GetPinWindow(), 0u);
}

TEST(FlashPinSetters, RejectLevelsOtherThanZeroAndOne) {
    FakeFlashBridge b;
    CVq8800ioFpgaConfig p(0, &b);
    // A level of 2 is refused as a whole and not cut down to its lowest bit; the pin word stays as
    // it was.
    EXPECT_EQ(p.SetDclk(2), 0u);
    EXPECT_EQ(p.GetPinWord(), CVq8800ioFpgaConfig::kInitialPinWord);
    uint32_t level = 7;
    EXPECT_EQ(p.ReadData(&level), 1u);
    // 0x132C already contains both bits of 0x300, so the expected word is 0x132C: sampling the
    // data line leaves the pins at rest.
    EXPECT_EQ(p.GetPinWord(), 0x132Cu | 0x300u);
}

}  // namespace
