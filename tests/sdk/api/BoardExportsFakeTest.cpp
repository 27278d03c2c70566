// The card-setting, field-event, overlay-buffer, log, source, mode and effect
// exports over mocks of the board support and the engine: the fixed channels
// and translated values that reach the targets, the values that come back, the
// getters that copy through a local, the fixed results, and one table of every
// export's target and section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/BoardTranslations.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/api/SdkFakes.h"

// Calls the SDK exports as an application would, while a factory of mocks stands in for the board
// and the engine behind them. Opening the card makes the export layer take its targets from that
// factory. The shared journal works in both directions: a test scripts the results and output
// values the mocks give, then reads back the names, arguments and texts they received. The usual
// order is to script, clear the journal, call the export and inspect what was recorded. The table
// at the end runs the exports once more to check their targets, their results and the section held
// during each call.
QN_SIM_TEST_ENVIRONMENT("exa-boardfake", 1);

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SaveArgPointee;
using ::testing::SetArgPointee;

constexpr uint32_t kCard = 0;
// A marker that no scripted board value in these tests equals, so an output still holding it was
// not written.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

using Args = std::vector<uint64_t>;

// The journal keeps arguments as 64-bit integers, so an expected pointer has to be turned into one
// before it can be compared.
uint64_t Word(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// In an expected argument list: a pointer to a local of the export's own.
constexpr uint64_t kLocal = sdkfake::Journal::kAnyPointer;

// Declaration order matters: the factory points at the journal and the scope points at the
// factory, so members are built in that order and destroyed in reverse. TearDown closes the card
// before any of them goes away. The board and engine pointers belong to the factory and are
// borrowed here.
class BoardExports : public ::testing::Test {
protected:
    sdkfake::Journal journal;
    sdkfake::MockFactory factory{&journal};
    sdkfake::FactoryScope scope{&factory};
    sdkfake::MockBoard* board = nullptr;
    sdkfake::MockEngine* engine = nullptr;

    void SetUp() override {
        ASSERT_EQ(Quarnel_OpenCard(0x8001, kCard), 1u);
        // The mocks can be fetched only after the open, and the two assertions stop the test if
        // the open did not produce them.
        board = factory.board;
        engine = factory.engine;
        ASSERT_NE(board, nullptr);
        ASSERT_NE(engine, nullptr);
        // Drops what the open itself recorded, so that a test sees only its own calls.
        journal.Clear();
    }
    // gtest runs this even when an assertion in SetUp failed, so the result of the close is not
    // checked.
    void TearDown() override { Quarnel_CloseCard(kCard); }

    // The board and engine operations the last export reached, in order.
    std::vector<std::string> Targets() const {
        // The journal can hold entries for other objects too, so only names starting with board.
        // or engine. are kept, in call order. An empty result means the export answered without
        // asking either mock.
        std::vector<std::string> out;
        for (const auto& name : journal.Names()) {
            if (name.rfind("board.", 0) == 0 || name.rfind("engine.", 0) == 0) out.push_back(name);
        }
        return out;
    }
};

// Lives at namespace scope because the table lambdas must convert to plain function pointers and
// so cannot capture a local. The expected lists also need its address.
uint32_t value = 0;

// Most rows expect a leading 0, the fixed channel, followed by the caller's value or pointer; the
// sync rows carry no channel. Some values change on the way: sync 1 becomes 0x10, and the unknown
// sync 5 gives the same 0x80 as sync 0. Source 2 becomes 7. Source 10 becomes the 720 capture
// device only through the Ex export, while the plain one sends 0.
TEST_F(BoardExports, ChannelZeroAndTranslatedValuesReachTheBoard) {
    // The op field leaves out the board. prefix, which the loop adds. The call member is a
    // function pointer, so each lambda passes its own arguments and card.
    struct Case {
        const char* what;
        uint32_t (*call)();
        const char* op;
        Args expected;
    };
    const Case cases[] = {
        {"sync 0", [] { return Quarnel_SetInnerOrExtraSync(0, kCard); }, "SetInnerOrExtraSync", {0x80}},
        {"sync 1", [] { return Quarnel_SetInnerOrExtraSync(1, kCard); }, "SetInnerOrExtraSync", {0x10}},
        {"sync 2", [] { return Quarnel_SetInnerOrExtraSync(2, kCard); }, "SetInnerOrExtraSync", {0x00}},
        {"sync 5", [] { return Quarnel_SetInnerOrExtraSync(5, kCard); }, "SetInnerOrExtraSync", {0x80}},
        {"source read", [] { return Quarnel_GetVideoSource(&value, kCard); }, "GetVideoSource", {0, kLocal}},
        {"output read", [] { return Quarnel_GetVideoOutput(&value, kCard); }, "GetVideoOutput", {0, 0, kLocal}},
        {"input status",
         [] { return Quarnel_GetVideoInputStatus(&value, kCard); },
         "GetVideoInputStatus",
         {0, Word(&value)}},
        {"video relay", [] { return Quarnel_SetVideoRelayMode(1, kCard); }, "SetVideoRelayMode", {0, 1}},
        {"video relay read",
         [] { return Quarnel_GetVideoRelayMode(&value, kCard); },
         "GetVideoRelayMode",
         {0, Word(&value)}},
        {"audio relay", [] { return Quarnel_SetAudioRelayMode(0, kCard); }, "SetAudioRelayMode", {0, 0}},
        {"audio relay read",
         [] { return Quarnel_GetAudioRelayMode(&value, kCard); },
         "GetAudioRelayMode",
         {0, Word(&value)}},
        {"lock mode", [] { return Quarnel_SetVideoInputLockMode(1, kCard); }, "SetVideoInputLockMode", {0, 1}},
        {"lock mode read",
         [] { return Quarnel_GetVideoInputLockMode(&value, kCard); },
         "GetVideoInputLockMode",
         {0, Word(&value)}},
        {"contrast", [] { return Quarnel_SetVideoInputContrast(300, kCard); }, "SetVideoInputContrast", {0, 300}},
        {"contrast read",
         [] { return Quarnel_GetVideoInputContrast(&value, kCard); },
         "GetVideoInputContrast",
         {0, Word(&value)}},
        {"brightness", [] { return Quarnel_SetVideoInputBrightness(12, kCard); }, "SetVideoInputBrightness", {0, 12}},
        {"brightness read",
         [] { return Quarnel_GetVideoInputBrightness(&value, kCard); },
         "GetVideoInputBrightness",
         {0, Word(&value)}},
        {"hue", [] { return Quarnel_SetVideoInputHue(13, kCard); }, "SetVideoInputHue", {0, 13}},
        {"hue read", [] { return Quarnel_GetVideoInputHue(&value, kCard); }, "GetVideoInputHue", {0, Word(&value)}},
        {"saturation", [] { return Quarnel_SetVideoInputSaturation(14, kCard); }, "SetVideoInputSaturation", {0, 14}},
        {"saturation read",
         [] { return Quarnel_GetVideoInputSaturation(&value, kCard); },
         "GetVideoInputSaturation",
         {0, Word(&value)}},
        {"source 2", [] { return Quarnel_SetVideoSource(2, kCard); }, "SetVideoSource", {0, 7}},
        {"source 10 (plain)", [] { return Quarnel_SetVideoSource(10, kCard); }, "SetVideoSource", {0, 0}},
        {"source ex 10",
         [] { return Quarnel_SetVideoSourceEx(10, L"cam", kCard); },
         "SetVideoSource",
         {0, qn::api::kCaptureDevice720}},
        {"source ex 11",
         [] { return Quarnel_SetVideoSourceEx(11, L"cam", kCard); },
         "SetVideoSource",
         {0, qn::api::kCaptureDevice1080}},
        {"output 0", [] { return Quarnel_SetVideoOutput(0, kCard); }, "SetVideoOutput", {0, 0}},
        {"output 10",
         [] { return Quarnel_SetVideoOutput(10, kCard); },
         "SetVideoOutput",
         {0, qn::api::kCaptureDevice720}},
        {"output 11",
         [] { return Quarnel_SetVideoOutput(11, kCard); },
         "SetVideoOutput",
         {0, qn::api::kCaptureDevice1080}},
    };
    for (const Case& c : cases) {
        journal.Clear();
        // The return value is ignored here; only the arguments that reach the board matter.
        c.call();
        const std::string op = std::string("board.") + c.op;
        // ArgsOf is given the expected list as well because a row with kLocal cannot name the real
        // address of the export's local.
        EXPECT_EQ(journal.ArgsOf(op, c.expected), c.expected) << c.what;
    }
}

// The board is asked first and the engine only after it accepts. Both receive the translated
// value, not the caller's: 11 arrives at the engine as the 1080 capture device, and source 2 as 7.
TEST_F(BoardExports, RoutingValuesReachTheEngineAfterTheBoard) {
    EXPECT_EQ(Quarnel_SetVideoSourceEx(11, L"HDMI capture", kCard), 1u);
    EXPECT_EQ(Targets(), (std::vector<std::string>{"board.SetVideoSource", "engine.SetVideoSourceEx"}));
    EXPECT_EQ(journal.LastCall("engine.SetVideoSourceEx").args, Args{qn::api::kCaptureDevice1080});
    EXPECT_EQ(journal.LastCall("engine.SetVideoSourceEx").texts, std::vector<std::wstring>{L"HDMI capture"});

    EXPECT_EQ(Quarnel_SetVideoSourceEx(1, nullptr, kCard), 1u);  // a null name arrives empty
    EXPECT_EQ(journal.LastCall("engine.SetVideoSourceEx").args, Args{1});
    EXPECT_EQ(journal.LastCall("engine.SetVideoSourceEx").texts, std::vector<std::wstring>{L""});

    EXPECT_EQ(Quarnel_SetVideoSource(2, kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.SetVideoSource").args, Args{7});
    EXPECT_EQ(Quarnel_SetVideoOutput(10, kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.SetVideoOutput").args, Args{qn::api::kCaptureDevice720});

    // A value the board refuses goes no further.
    journal.SetResult("board.SetVideoOutput", 0);
    // Clear removes the recorded calls but keeps the scripted result, so the refusal set just
    // above still applies to the next call.
    journal.Clear();
    EXPECT_EQ(Quarnel_SetVideoOutput(1, kCard), 0u);
    EXPECT_EQ(Targets(), std::vector<std::string>{"board.SetVideoOutput"});
}

// The read direction of the translation. It is not an exact mirror of the write direction: sync 2
// is written as 0x00 but is read back from 0x01. Board values without a sync meaning, such as
// 0x33, read as 0. Output 0 is reported as 1, and the version numbers come through unchanged.
TEST_F(BoardExports, BoardValuesAreTranslatedForTheCaller) {
    struct Case {
        const char* op;
        uint32_t board;
        uint32_t (*get)(uint32_t*, uint32_t);
        uint32_t written;
    };
    const Case cases[] = {
        {"GetInnerOrExtraSync", 0x80, Quarnel_GetInnerOrExtraSync, 0},
        {"GetInnerOrExtraSync", 0x10, Quarnel_GetInnerOrExtraSync, 1},
        {"GetInnerOrExtraSync", 0x01, Quarnel_GetInnerOrExtraSync, 2},
        {"GetInnerOrExtraSync", 0x33, Quarnel_GetInnerOrExtraSync, 0},
        {"GetVideoSource", 7, Quarnel_GetVideoSource, 2},
        {"GetVideoSource", 1, Quarnel_GetVideoSource, 1},
        {"GetVideoSource", 0, Quarnel_GetVideoSource, 0},
        {"GetVideoSource", qn::api::kCaptureDevice720, Quarnel_GetVideoSource, 10},
        {"GetVideoSource", qn::api::kCaptureDevice1080, Quarnel_GetVideoSource, 11},
        {"GetVideoOutput", 0, Quarnel_GetVideoOutput, 1},
        {"GetVideoOutput", qn::api::kCaptureDevice720, Quarnel_GetVideoOutput, 10},
        {"GetVideoOutput", qn::api::kCaptureDevice1080, Quarnel_GetVideoOutput, 11},
        {"GetBoardVersion", 0x10301, Quarnel_GetBoardVersion, 0x10301},
        {"GetFPGAVersion", 0x20304, Quarnel_GetFPGAVersion, 0x20304},
        {"GetDriverVersion", 0x20100, Quarnel_GetDriverVersion, 0x20100},
    };
    journal.SetDefaultResult(7);  // any success
    for (const Case& c : cases) {
        // Scripts the value the mock writes through the pointer it is given, which the getter then
        // translates.
        journal.SetOut(std::string("board.") + c.op, c.board);
        uint32_t out = kUntouched;
        // The board answers 7 while the getter must answer 1, so a getter that simply returned the
        // board's result would fail here.
        EXPECT_EQ(c.get(&out, kCard), 1u) << c.op << " " << c.board;
        EXPECT_EQ(out, c.written) << c.op << " " << c.board;
    }
}

// These getters read into a variable of their own and copy to the caller only on success. Others,
// such as Quarnel_GetVideoInputHue, hand the caller's pointer straight to the board, as the
// Word(&value) rows of the channel table show, and therefore are not listed.
TEST_F(BoardExports, LocalCopyGettersLeaveTheCallersValueWhenTheReadFails) {
    const std::pair<const char*, uint32_t (*)(uint32_t*, uint32_t)> getters[] = {
        {"GetInnerOrExtraSync", Quarnel_GetInnerOrExtraSync}, {"GetVideoSource", Quarnel_GetVideoSource},
        {"GetVideoOutput", Quarnel_GetVideoOutput},           {"GetBoardVersion", Quarnel_GetBoardVersion},
        {"GetFPGAVersion", Quarnel_GetFPGAVersion},           {"GetDriverVersion", Quarnel_GetDriverVersion},
    };
    for (const auto& [op, get] : getters) {
        // The failing board still scribbles on the local it was given.
        journal.SetOut(std::string("board.") + op, 7);
        // The two scripts together tell the designs apart: the mock writes 7 and then reports
        // failure, so an export that passed the caller's pointer on would leave 7 in out instead
        // of the marker.
        journal.SetResult(std::string("board.") + op, 0);
        uint32_t out = kUntouched;
        EXPECT_EQ(get(&out, kCard), 0u) << op;
        EXPECT_EQ(out, kUntouched) << op;
        // No place to write: refused without asking the board.
        journal.Clear();
        // The null check has to come before the board call; the empty target list proves that
        // order.
        EXPECT_EQ(get(nullptr, kCard), 0u) << op;
        EXPECT_TRUE(Targets().empty()) << op;
    }
}

TEST_F(BoardExports, FixedResultsHoldWhenTheTargetsFailAndOutputsAreAlwaysWritten) {
    // From here on every target without a script of its own reports failure, so each 1 below is
    // made by the export itself.
    journal.SetDefaultResult(0);

    EXPECT_EQ(Quarnel_RestoreDefault(kCard), 1u);
    EXPECT_EQ(Quarnel_CloseFieldEvent(QnHandle{0x1234}, kCard), 1u);
    // The handle still has to reach the engine unchanged, although the engine's failure is hidden
    // from the caller.
    EXPECT_EQ(journal.LastCall("engine.CloseFieldEvent").args, Args{0x1234});
    EXPECT_EQ(Quarnel_CloseEndOfFilePlaybackEvent(QnHandle{0x4321}, kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.CloseEndOfFilePlaybackEvent").args, Args{0x4321});
    EXPECT_EQ(Quarnel_SetVideoBlackLevel(5, kCard), 1u);
    EXPECT_EQ(Quarnel_SetWriteFlag(0, kCard), 1u);
    EXPECT_EQ(Quarnel_SetWriteLogFileName(L"named", kCard), 1u);
    EXPECT_EQ(journal.LastCall("board.SetWriteLogFileName").texts, std::vector<std::wstring>{L"named"});
    EXPECT_EQ(Quarnel_SetWriteLogFileName(nullptr, kCard), 1u);  // an empty name, not a null one
    EXPECT_EQ(journal.LastCall("board.SetWriteLogFileName").texts, std::vector<std::wstring>{L""});
    // The pointer itself is checked as well as the text, because the board must be given a real
    // empty string.
    EXPECT_NE(journal.LastCall("board.SetWriteLogFileName").args.at(0), 0u);

    uint32_t out = kUntouched;
    // The level of 5 set above does not come back: the getter writes 0 on its own, and the route
    // table lists no target for either black level export.
    EXPECT_EQ(Quarnel_GetVideoBlackLevel(&out, kCard), 1u);
    EXPECT_EQ(out, 0u);
    out = kUntouched;
    // After a failed read the caller gets 1 and the value 0, where the local-copy getters would
    // return 0 and leave the marker. The result alone therefore cannot show that the read failed.
    EXPECT_EQ(Quarnel_GetCardTypeNumber(&out, kCard), 1u);  // the register read gave nothing
    EXPECT_EQ(out, 0u);
    // Starts out non-null so that the nullptr below proves the export wrote it.
    void* address = &out;
    EXPECT_EQ(Quarnel_CgGetBufferAddress(&address, kCard), 1u);
    EXPECT_EQ(address, nullptr);
    // Null outputs are not written.
    EXPECT_EQ(Quarnel_GetVideoBlackLevel(nullptr, kCard), 1u);
    EXPECT_EQ(Quarnel_GetCardTypeNumber(nullptr, kCard), 1u);
    EXPECT_EQ(Quarnel_CgGetBufferAddress(nullptr, kCard), 1u);

    // What the targets do give reaches the caller.
    journal.SetDefaultResult(1);
    journal.SetOut("board.GetCardTypeNumber", 0x5110);
    EXPECT_EQ(Quarnel_GetCardTypeNumber(&out, kCard), 1u);
    EXPECT_EQ(out, 0x5110u);
    uint32_t overlay[4];
    // The array only supplies a recognisable address. The expectation replaces the journal's
    // scripted behaviour for this single call and makes the engine hand that address out.
    EXPECT_CALL(*engine, CgGetBufferAddress(_)).WillOnce(DoAll(SetArgPointee<0>(overlay), Return(1)));
    EXPECT_EQ(Quarnel_CgGetBufferAddress(&address, kCard), 1u);
    EXPECT_EQ(address, overlay);
}

// The export packs its two numbers into a record and passes the board a pointer to it.
// SaveArgPointee copies the record while the call is running, so the test does not depend on how
// long the export keeps it. The two chained actions answer the first call with 1 and the second
// with 0, which shows that the board's result is returned as it is.
TEST_F(BoardExports, TestCommandRecordCarriesCommandAndArgument) {
    BoardTestCommand record{};
    EXPECT_CALL(*board, Test(_)).WillOnce(DoAll(SaveArgPointee<0>(&record), Return(1))).WillOnce(Return(0));
    EXPECT_EQ(Quarnel_Test(241, 40, kCard), 1u);
    EXPECT_EQ(record.code, 241u);
    EXPECT_EQ(record.address, 40u);
    EXPECT_EQ(Quarnel_Test(129, 0, kCard), 0u);
}

TEST_F(BoardExports, FieldEventArgumentsPassThrough) {
    // The engine receives the address of this variable directly, with no local copy in between, as
    // the check on argument 1 confirms.
    QnHandle event = 0;
    journal.SetResult("engine.InitialFieldEvent", 1);
    EXPECT_EQ(Quarnel_InitialFieldEvent(L"field-a", &event, kCard), 1u);
    // The application's name reaches the engine in the applications' namespace.
    EXPECT_EQ(journal.LastCall("engine.InitialFieldEvent").texts,
              std::vector<std::wstring>{qn::os::ApplicationObjectName(L"field-a")});
    EXPECT_EQ(journal.LastCall("engine.InitialFieldEvent").args.at(1), Word(&event));
    journal.SetResult("engine.InitialFieldEvent", 0);  // e.g. all 256 slots taken
    EXPECT_EQ(Quarnel_InitialFieldEvent(L"field-b", &event, kCard), 0u);

    uint32_t pixels[6] = {};
    EXPECT_EQ(Quarnel_CgSetRectangle(10, 20, 3, 2, pixels, kCard), 1u);
    // The card number selects the target and is not passed on, so the engine sees four numbers and
    // the caller's buffer.
    EXPECT_EQ(journal.LastCall("engine.CgSetRectangle").args, (Args{10, 20, 3, 2, Word(pixels)}));
    journal.SetResult("engine.CgGetRectangle", 0);  // block past the buffer's edge
    // The refusal comes from the scripted result. The export does no bounds check or clipping of
    // its own, and the coordinates arrive unchanged: 718, 0, 3, 1.
    EXPECT_EQ(Quarnel_CgGetRectangle(718, 0, 3, 1, pixels, kCard), 0u);
    EXPECT_EQ(journal.LastCall("engine.CgGetRectangle").args, (Args{718, 0, 3, 1, Word(pixels)}));
}

// Mode 3 is turned down by the export itself, before the card number matters: cards that were
// never opened and 0xFFFFFFFF get the same 0, and no target is called. Other modes go to the
// engine, whose answer is returned, so the 0 for mode 5 is the engine's and the call is recorded.
TEST_F(BoardExports, OverlayModeThreeIsRefusedForAnyCard) {
    for (uint32_t card : {kCard, 1u, 15u, 16u, 0xFFFFFFFFu}) EXPECT_EQ(Quarnel_SetVideoOverlayMode(3, card), 0u);
    EXPECT_TRUE(Targets().empty());
    journal.SetResult("engine.SetVideoOverlayMode", 0);  // the engine refuses modes above 4
    EXPECT_EQ(Quarnel_SetVideoOverlayMode(5, kCard), 0u);
    EXPECT_EQ(journal.LastCall("engine.SetVideoOverlayMode").args, Args{5});
    journal.SetResult("engine.SetVideoOverlayMode", 1);
    EXPECT_EQ(Quarnel_SetVideoOverlayMode(4, kCard), 1u);
    EXPECT_EQ(Quarnel_SetAudioPlayBackMode(2, 1, kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.SetAudioPlayBackMode").args, (Args{2, 1}));
}

// ---------------------------------------------------------------- every export reaches its target

enum class Section { None, General };

// The result every target gives in the table below, so that a result passed
// on unchanged can be told from one the export makes.
constexpr uint32_t kTargetResult = 0x5A;

// One expected row: the call to make, the board and engine operations it must reach in this order,
// the section that must be held meanwhile, and the value returned to the caller.
struct Route {
    const char* exportName;
    uint32_t (*call)();
    std::vector<std::string> targets;
    Section section;
    uint32_t result;  // kTargetResult: the target's own
};

// Outputs for the route table, at namespace scope for the same reason as value above: the lambdas
// cannot capture. Their contents are not checked; they only give the exports somewhere to write.
uint32_t out32;
QnHandle handleOut;
void* addressOut;
uint32_t pixels[4];

// The args parameter carries its own parentheses, so name args expands to a complete call and
// commas inside it do not split the macro's arguments. The stringised name becomes exportName,
// which labels failures, and section is written without its Section:: prefix.
#define ROUTE(name, args, targets, section, result)                        \
    {                                                                      \
#name, [] { return name args; }, targets, Section::section, result \
    }
// Builds the target list. It is variadic because some exports reach two targets, and T() gives an
// empty list, meaning that neither mock may be called.
#define T(...) \
    std::vector<std::string> { __VA_ARGS__ }

// A result of kTargetResult marks an export that returns its target's answer unchanged, and 1
// marks one that makes its own result. Rows with two names list the board before the engine. An
// export without a row here is not covered by the route test, so a new one needs its row, with the
// section its target expects to run under.
const Route kRoutes[] = {
    // card settings, versions, tests, field events, overlay buffer, log
    ROUTE(Quarnel_GetCardTypeNumber, (&out32, kCard), T("board.GetCardTypeNumber"), None, 1),
    ROUTE(Quarnel_RestoreDefault, (kCard), T("board.RestoreDefault"), None, 1),
    ROUTE(Quarnel_InitialFieldEvent, (L"f", &handleOut, kCard), T("engine.InitialFieldEvent"), None, kTargetResult),
    ROUTE(Quarnel_CloseEndOfFilePlaybackEvent, (QnHandle{7}, kCard), T("engine.CloseEndOfFilePlaybackEvent"), General,
          1),
    ROUTE(Quarnel_CloseFieldEvent, (QnHandle{7}, kCard), T("engine.CloseFieldEvent"), None, 1),
    ROUTE(Quarnel_GetFieldNumber, (&out32, kCard), T("engine.GetFieldNumber"), None, kTargetResult),
    ROUTE(Quarnel_GetVideoMode, (&out32, kCard), T("board.GetVideoMode"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoMode, (1, kCard), T("board.SetVideoMode"), None, kTargetResult),
    ROUTE(Quarnel_GetVideoRelayMode, (&out32, kCard), T("board.GetVideoRelayMode"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoRelayMode, (1, kCard), T("board.SetVideoRelayMode"), None, kTargetResult),
    ROUTE(Quarnel_GetAudioRelayMode, (&out32, kCard), T("board.GetAudioRelayMode"), None, kTargetResult),
    ROUTE(Quarnel_SetAudioRelayMode, (1, kCard), T("board.SetAudioRelayMode"), None, kTargetResult),
    ROUTE(Quarnel_GetInnerOrExtraSync, (&out32, kCard), T("board.GetInnerOrExtraSync"), None, 1),
    ROUTE(Quarnel_SetInnerOrExtraSync, (1, kCard), T("board.SetInnerOrExtraSync"), None, kTargetResult),
    ROUTE(Quarnel_GetVideoSource, (&out32, kCard), T("board.GetVideoSource"), None, 1),
    ROUTE(Quarnel_GetVideoOutput, (&out32, kCard), T("board.GetVideoOutput"), None, 1),
    ROUTE(Quarnel_GetVideoInputStatus, (&out32, kCard), T("board.GetVideoInputStatus"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoBlackLevel, (1, kCard), T(), None, 1),
    ROUTE(Quarnel_GetVideoBlackLevel, (&out32, kCard), T(), None, 1),
    ROUTE(Quarnel_GetVideoInputLockMode, (&out32, kCard), T("board.GetVideoInputLockMode"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoInputLockMode, (1, kCard), T("board.SetVideoInputLockMode"), None, kTargetResult),
    ROUTE(Quarnel_GetVideoInputContrast, (&out32, kCard), T("board.GetVideoInputContrast"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoInputContrast, (1, kCard), T("board.SetVideoInputContrast"), None, kTargetResult),
    ROUTE(Quarnel_GetVideoInputBrightness, (&out32, kCard), T("board.GetVideoInputBrightness"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoInputBrightness, (1, kCard), T("board.SetVideoInputBrightness"), None, kTargetResult),
    ROUTE(Quarnel_GetVideoInputHue, (&out32, kCard), T("board.GetVideoInputHue"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoInputHue, (1, kCard), T("board.SetVideoInputHue"), None, kTargetResult),
    ROUTE(Quarnel_GetVideoInputSaturation, (&out32, kCard), T("board.GetVideoInputSaturation"), None, kTargetResult),
    ROUTE(Quarnel_SetVideoInputSaturation, (1, kCard), T("board.SetVideoInputSaturation"), None, kTargetResult),
    ROUTE(Quarnel_CgGetBufferAddress, (&addressOut, kCard), T("engine.CgGetBufferAddress"), None, 1),
    ROUTE(Quarnel_CgGetRectangle, (0, 0, 2, 2, pixels, kCard), T("engine.CgGetRectangle"), None, kTargetResult),
    ROUTE(Quarnel_CgSetRectangle, (0, 0, 2, 2, pixels, kCard), T("engine.CgSetRectangle"), None, kTargetResult),
    ROUTE(Quarnel_GetSerialNumber, (&out32, kCard), T("board.GetSerialNumber"), General, kTargetResult),
    ROUTE(Quarnel_Test, (242, 240, kCard), T("board.Test"), None, kTargetResult),
    ROUTE(Quarnel_GetBoardVersion, (&out32, kCard), T("board.GetBoardVersion"), None, 1),
    ROUTE(Quarnel_GetFPGAVersion, (&out32, kCard), T("board.GetFPGAVersion"), None, 1),
    ROUTE(Quarnel_GetDriverVersion, (&out32, kCard), T("board.GetDriverVersion"), None, 1),
    ROUTE(Quarnel_SetWriteFlag, (1, kCard), T("board.SetWriteFlag"), None, 1),
    ROUTE(Quarnel_SetWriteLogFileName, (L"log", kCard), T("board.SetWriteLogFileName"), None, 1),
    // sources, outputs, modes and effects
    ROUTE(Quarnel_SetVideoSource, (1, kCard), T("board.SetVideoSource", "engine.SetVideoSource"), General,
          kTargetResult),
    ROUTE(Quarnel_SetVideoSourceEx, (10, L"cam", kCard), T("board.SetVideoSource", "engine.SetVideoSourceEx"), General,
          kTargetResult),
    ROUTE(Quarnel_SetVideoOutput, (1, kCard), T("board.SetVideoOutput", "engine.SetVideoOutput"), General,
          kTargetResult),
    ROUTE(Quarnel_SetVideoOverlayMode, (4, kCard), T("engine.SetVideoOverlayMode"), General, kTargetResult),
    ROUTE(Quarnel_SetAudioPlayBackMode, (2, 1, kCard), T("engine.SetAudioPlayBackMode"), General, kTargetResult),
    ROUTE(Quarnel_VideoStreamSetTransformEffect, (1, kCard), T("engine.VideoStreamSetTransformEffect"), General,
          kTargetResult),
    ROUTE(Quarnel_VideoStreamSetTransformMode, (1, kCard), T("engine.VideoStreamSetTransformMode"), General,
          kTargetResult),
    ROUTE(Quarnel_VideoStreamSetTransformEffectDuration, (25, kCard), T("engine.VideoStreamSetTransformEffectDuration"),
          General, kTargetResult),
    ROUTE(Quarnel_VideoStreamTriggerTransform, (kCard), T("engine.VideoStreamTriggerTransform"), General,
          kTargetResult),
    ROUTE(Quarnel_HDMICaptureShowCrossbarProperty, (kCard), T("engine.HDMICaptureShowCrossbarProperty"), General,
          kTargetResult),
    ROUTE(Quarnel_SetPlayBackWriteCardEnable, (kCard), T("engine.SetPlayBackWriteCardEnable"), General, kTargetResult),
    ROUTE(Quarnel_SetPlayBackWriteCardDisable, (kCard), T("engine.SetPlayBackWriteCardDisable"), General,
          kTargetResult),
};
#undef T
#undef ROUTE

// Adds section probing to the base fixture for the route table.
class BoardExportRoutes : public BoardExports {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, because the mocks are fetched from the factory
        // during the open that runs there.
        factory.probeSections = true;
        BoardExports::SetUp();
        // Set only after the open, so that opening the card runs on the journal's ordinary results
        // and not on this marker.
        journal.SetDefaultResult(kTargetResult);
    }
};

// Runs each row on a cleared journal, so calls from one export cannot be credited to the next.
// Comparing the whole list catches a missing, repeated, extra or misordered target in one step.
TEST_F(BoardExportRoutes, EveryExportReachesItsTargetsOnceUnderItsSection) {
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(r.exportName);
        journal.Clear();
        EXPECT_EQ(r.call(), r.result);
        EXPECT_EQ(Targets(), r.targets);
        // Goes through all recorded entries, not only the filtered targets, and looks at the
        // sections noted as held when each call arrived. A row that records nothing has no section
        // to check.
        for (const sdkfake::Entry& e : journal.Entries()) {
            SCOPED_TRACE(e.name);
            // Works in both directions: a General row must hold the section during the call, and a
            // None row must not.
            EXPECT_EQ(e.held.general, r.section == Section::General);
            // No row may reach a target while the overlay update or clock section is held.
            EXPECT_FALSE(e.held.overlayUpdate);
            EXPECT_FALSE(e.held.clock);
        }
    }
}

}  // namespace
