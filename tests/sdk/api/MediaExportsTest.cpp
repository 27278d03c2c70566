// The media-playback, captured-stream, overlay-graphics, renderer-exchange and
// recorder exports over a card whose engine and board are mocks: what each
// export hands to the API object, what it writes back, and which target it
// reaches under which section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/api/SdkFakes.h"

// Calls the exported C functions on a card whose engine and board are mocks, and compares what
// arrives with what was passed in. The fixture installs the mock factory, opens the card and keeps
// a pointer to the mock engine; its teardown closes the card. Calls that a test does not script on
// the engine land in the shared journal with their arguments, texts and held sections. Tests that
// need the engine to write data back script it through gMock, and such calls leave no journal
// entry. The last test walks a table of exports, clearing the journal before each row so that one
// row cannot answer for another.
QN_SIM_TEST_ENVIRONMENT("mediaexp", 1);

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgPointee;

constexpr uint32_t kCard = 0;

using Args = std::vector<uint64_t>;
using Texts = std::vector<std::wstring>;

// Turns an address into the 64-bit form of the journal's arguments, so a test can require that the
// caller's own pointer was handed on, not a pointer to a copy.
uint64_t Word(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// In an expected argument list: a string pointer.
constexpr uint64_t kText = sdkfake::Journal::kAnyPointer;

// Opens the card before each test and closes it after. A test starts with an empty journal and a
// valid engine pointer, and may script any results it likes, because the teardown puts them back
// before it closes the card.
class MediaExports : public ::testing::Test {
protected:
    // Declaration order matters here: the factory holds the journal's address and the scope holds
    // the factory's. Members are destroyed in reverse, so the scope ends first and the journal
    // outlives both.
    sdkfake::Journal journal;
    sdkfake::MockFactory factory{&journal};
    sdkfake::FactoryScope scope{&factory};
    // Borrowed from the factory and not deleted here. It is null until SetUp has opened the card.
    sdkfake::MockEngine* engine = nullptr;

    void SetUp() override {
        ASSERT_EQ(Quarnel_OpenCard(0x8001, kCard), 1u);
        // Taken only after the open. The check that follows ends the test here instead of letting
        // an EXPECT_CALL dereference a null pointer.
        engine = factory.engine;
        ASSERT_NE(engine, nullptr);
        // Drops whatever the open itself journaled, so that counts and the checks for an empty
        // journal cover the test's own calls alone.
        journal.Clear();
    }
    void TearDown() override {
        // Results left by a test, such as 0, 5 or 0x5A, would otherwise still be given to calls
        // made during the close. They are reset first so that the close runs against targets that
        // answer 1.
        journal.ClearResults();
        journal.SetDefaultResult(1);
        EXPECT_EQ(Quarnel_CloseCard(kCard), 1u);
    }
};

// ---------------------------------------------------------------- time codes

TEST_F(MediaExports, TimeCodeIsPackedFromTheEngineRecord) {
    struct Case {
        MediaTimeCode position;
        uint32_t packed;
    };
    // The first field goes to the top byte and the fourth to the lowest, each cut to eight bits.
    // For 23, 59, 59, 24 the bytes are 17, 3B, 3B, 18 in hexadecimal. In the last case 0x13C keeps
    // only 3C, and its carry must not reach the byte above.
    const Case cases[] = {
        {{1, 2, 3, 4}, 0x01020304u},
        {{256, 0, 0, 0}, 0u},  // 256 hours read as 0
        {{23, 59, 59, 24}, 0x173B3B18u},
        {{0x1FF, 0x100, 0x13C, 0x118}, 0xFF003C18u},  // each field modulo 256, none spilling over
    };
    for (const Case& c : cases) {
        // Each case sets its expectation just before its own call. gMock tries the newest
        // expectation first, so setting all of them ahead of the loop would hand the positions out
        // in reverse.
        EXPECT_CALL(*engine, MediaGetTimeCode(_)).WillOnce(DoAll(SetArgPointee<0>(c.position), Return(1)));
        // A nonzero start value is needed because the 256-hour case packs to 0: with a zero here,
        // an export that wrote nothing would pass.
        uint32_t packed = 0xDEADBEEFu;
        EXPECT_EQ(Quarnel_MediaGetTimeCode(&packed, kCard), 1u);
        EXPECT_EQ(packed, c.packed) << std::hex << c.packed;
    }
}

TEST_F(MediaExports, FailedTimeCodeWritesZero) {
    // The engine fills in a usable position and still returns 0. The zero expected below must
    // therefore come from the export, which has to look at the result and not just pack what it
    // was given.
    EXPECT_CALL(*engine, MediaGetTimeCode(_)).WillOnce(DoAll(SetArgPointee<0>(MediaTimeCode{1, 2, 3, 4}), Return(0)));
    uint32_t packed = 0xDEADBEEFu;
    EXPECT_EQ(Quarnel_MediaGetTimeCode(&packed, kCard), 0u);
    EXPECT_EQ(packed, 0u);
}

// The journal records each time code as its four fields, start before stop.
TEST_F(MediaExports, SeekUnpacksStartAndStop) {
    using Seek = uint32_t(QN_STDCALL*)(PackedTimeCode, PackedTimeCode, uint32_t);
    // Both exports share one signature, so the same checks run on each. The target's name travels
    // with the function pointer and picks the journal entries to look at.
    const std::pair<Seek, const char*> seeks[] = {{&Quarnel_MediaSeek, "engine.MediaSeek"},
                                                  {&Quarnel_MediaNextSeek, "engine.MediaNextSeek"}};
    // 5 is neither 0 nor 1, so seeing it again shows that the engine's result is passed on and not
    // reduced to a yes or no.
    journal.SetResult("engine.MediaSeek", 5);
    journal.SetResult("engine.MediaNextSeek", 5);
    for (const auto& [seek, target] : seeks) {
        SCOPED_TRACE(target);
        // 0x00000A05 splits into 0, 0, 10, 5 and 0x01000000 into 1, 0, 0, 0. The two points
        // differ, so swapping start and stop would show.
        EXPECT_EQ(seek(0x00000A05u, 0x01000000u, kCard), 5u);
        EXPECT_EQ(journal.LastCall(target).args, (Args{0, 0, 10, 5, 1, 0, 0, 0}));
        // The bytes FF and 80 have their top bit set. Read as signed they would be widened to huge
        // 64-bit values in the journal instead of 255 and 128.
        EXPECT_EQ(seek(0xFF80017Fu, 0u, kCard), 5u);
        EXPECT_EQ(journal.LastCall(target).args, (Args{255, 128, 1, 127, 0, 0, 0, 0})) << "bytes are unsigned";
    }
    // Two calls were made through each export. A count of two on both targets shows that neither
    // export also reached the other's operation.
    EXPECT_EQ(journal.Count("engine.MediaSeek"), 2u);
    EXPECT_EQ(journal.Count("engine.MediaNextSeek"), 2u);
}

TEST_F(MediaExports, PeekPacksBothPointsAndWritesZerosOnFailure) {
    using Peek = uint32_t(QN_STDCALL*)(uint32_t*, uint32_t*, uint32_t);
    const Peek peeks[] = {&Quarnel_MediaPeek, &Quarnel_MediaNextPeek};
    // The engine gives both points back, also when it fails.
    uint32_t result = 0;
    // The result is captured by reference, so one assignment in the loop changes what both mocked
    // operations answer from then on.
    auto givePoints = [&result](MediaTimeCode* start, MediaTimeCode* stop) {
        *start = {0, 1, 2, 3};
        *stop = {256 + 1, 0, 30, 0};
        return result;
    };
    // Default actions fit here because each operation is called twice with different results. They
    // do not limit or check the number of calls; the outputs are what the test judges.
    ON_CALL(*engine, MediaPeek).WillByDefault(givePoints);
    ON_CALL(*engine, MediaNextPeek).WillByDefault(givePoints);
    for (Peek peek : peeks) {
        uint32_t start = 7, stop = 7;
        // The engine answers 9 but the export must report 1: unlike the seeks, the peeks turn any
        // nonzero result into a plain success.
        result = 9;
        EXPECT_EQ(peek(&start, &stop, kCard), 1u);
        EXPECT_EQ(start, 0x00010203u);
        // The first field is 257, which leaves 1 after the cut to eight bits, and 30 is 0x1E,
        // giving 01, 00, 1E, 00.
        EXPECT_EQ(stop, 0x01001E00u);

        result = 0;
        // Both outputs are made nonzero again. The engine still supplies its points on this
        // failing call, so the zeros below can only be the export's own.
        start = stop = 7;
        EXPECT_EQ(peek(&start, &stop, kCard), 0u);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(stop, 0u);
    }
}

// ---------------------------------------------------------------- file information

GraphFileInformation EngineRecord(uint64_t frameTime) {
    // Builds the engine's 22-cell record with known values in the cells the exports convert. The
    // untouched cells keep 1000 plus their index, so an expected 1017 in a test means cell 17. The
    // tests depend on these positions, and a change here must be matched in their expected values.
    GraphFileInformation r{};
    for (uint32_t i = 0; i < 22; ++i) r.cells[i] = 1000 + i;  // distinct, so a misplaced copy shows
    // Cells 1 to 4 hold the four duration fields one by one. The export packs them like a time
    // code, which gives the 0x01020304 that the tests expect.
    r.cells[1] = 1;
    r.cells[2] = 2;
    r.cells[3] = 3;
    r.cells[4] = 4;
    // The 64-bit frame time is split over two cells, low half in 8 and high half in 9. The export
    // has to join them again before it converts the value.
    r.cells[8] = static_cast<uint32_t>(frameTime);
    r.cells[9] = static_cast<uint32_t>(frameTime >> 32);
    r.cells[12] = 720;
    r.cells[13] = 576;
    // This is the cell that the analyzed form copies to the demultiplexer field; the playback
    // forms leave that field alone.
    r.cells[20] = 1;
    return r;
}

// Fills the caller's structure with a byte pattern, so that a field the export skipped can be told
// from one it set to zero. Zero-initialising it would hide that difference.
MediaFileInformation Poisoned() {
    MediaFileInformation info;
    std::memset(&info, 0xCD, sizeof info);
    return info;
}

// Four poison bytes read as one 32-bit cell. It must be changed together with the fill byte in
// Poisoned.
constexpr uint32_t kPoisonCell = 0xCDCDCDCDu;

TEST_F(MediaExports, FileInformationCellsWithFramesPerSecondInFloatingPoint) {
    using Get = uint32_t(QN_STDCALL*)(MediaFileInformation*, uint32_t);
    const Get getters[] = {&Quarnel_MediaGetFileInformation, &Quarnel_MediaNextGetFileInformation};
    struct Rate {
        uint64_t frameTime;
        float fps;
    };
    // The rate is 10,000,000 divided by the frame time: 10,000,000 / 400000 is 25, and 333667
    // gives 29.97. A frame time of 0 must yield 0 and not an infinity from the division.
    const Rate rates[] = {{333667, 29.97f}, {400000, 25.0f}, {0, 0.0f}};
    GraphFileInformation record{};
    // The lambda reads the record by reference at the moment of the call, so the loop can change
    // the record while the expectations below stay in place.
    auto giveRecord = [&record](GraphFileInformation* out) {
        *out = record;
        return 1u;
    };
    // Three calls for three rates, counted per operation. A getter wired to the other operation
    // would leave one count at zero and push the other beyond its limit.
    EXPECT_CALL(*engine, MediaGetFileInformation(_)).Times(3).WillRepeatedly(giveRecord);
    EXPECT_CALL(*engine, MediaNextGetFileInformation(_)).Times(3).WillRepeatedly(giveRecord);
    for (Get get : getters) {
        for (const Rate& rate : rates) {
            SCOPED_TRACE(rate.frameTime);
            record = EngineRecord(rate.frameTime);
            // Poisoned afresh for each rate, so no field can pass on a value left by the previous
            // round.
            MediaFileInformation info = Poisoned();
            EXPECT_EQ(get(&info, kCard), 1u);
            EXPECT_EQ(info.duration, 0x01020304u);
            EXPECT_EQ(info.width, 720u);
            EXPECT_EQ(info.height, 576u);
            EXPECT_FLOAT_EQ(info.framesPerSecond, rate.fps);
            // Exact comparison works because the frame times used are whole numbers below 2^24,
            // which a float holds without rounding. The rate above comes from a division and gets
            // a tolerance.
            EXPECT_EQ(info.frameTime, static_cast<float>(rate.frameTime));
            EXPECT_EQ(info.streamKind, 1017u);
            EXPECT_EQ(info.fileKind, 1006u);
            EXPECT_EQ(info.dvdAudioStreams, 1018u);
            EXPECT_EQ(info.dvdSubPictureStreams, 1019u);
            EXPECT_EQ(info.demultiplexer, kPoisonCell) << "the playback forms never write the tenth cell";
        }
    }
}

// Checks a failed query: the first nine cells are zero and the tenth still has its poison. The
// structure must have been poisoned before the call, or the last check means nothing.
void ExpectClearedButTenth(const MediaFileInformation& info) {
    uint32_t cells[10];
    // Copying to plain cells lets one loop cover integer and floating-point fields alike, and it
    // demands zero bits, which a comparison of floats would not, since negative zero equals zero.
    std::memcpy(cells, &info, sizeof cells);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cells[i], 0u) << "cell " << i;
    EXPECT_EQ(cells[9], kPoisonCell);
}

TEST_F(MediaExports, FailedFileInformationZeroesNineCells) {
    // The engine fails but fills its record all the same.
    ON_CALL(*engine, MediaGetFileInformation).WillByDefault(DoAll(SetArgPointee<0>(EngineRecord(400000)), Return(0)));
    ON_CALL(*engine, MediaNextGetFileInformation)
        .WillByDefault(DoAll(SetArgPointee<0>(EngineRecord(400000)), Return(0)));
    MediaFileInformation info = Poisoned();
    EXPECT_EQ(Quarnel_MediaGetFileInformation(&info, kCard), 0u);
    ExpectClearedButTenth(info);
    // Without this the second getter could do nothing and still pass on the zeros left by the
    // first.
    info = Poisoned();
    EXPECT_EQ(Quarnel_MediaNextGetFileInformation(&info, kCard), 0u);
    ExpectClearedButTenth(info);
}

TEST_F(MediaExports, AnalyzedInformationFillsTenCellsAndReportsSuccess) {
    // 100 is the largest second argument the tests see accepted; the next test shows 101 refused.
    // The matcher also requires that path and number reach the engine unchanged.
    EXPECT_CALL(*engine, GetAnalyzedMediaFileInformation(std::wstring(L"/media/clip.mpg"), 100u, _))
        .WillOnce(DoAll(SetArgPointee<2>(EngineRecord(333667)), Return(1)));
    MediaFileInformation info = Poisoned();
    // 7 is a value the export does not write in these tests, so a flag set to 0 or 1 can be told
    // from one left alone.
    uint32_t failed = 7;
    EXPECT_EQ(Quarnel_GetAnalyzedMediaFileInformation(L"/media/clip.mpg", 100, &failed, &info, kCard), 1u);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(info.duration, 0x01020304u);
    EXPECT_FLOAT_EQ(info.framesPerSecond, 29.97f);
    EXPECT_EQ(info.frameTime, 333667.0f);
    EXPECT_EQ(info.streamKind, 1017u);
    // The 1 comes from cell 20 of the engine's record. This form fills the tenth cell on success,
    // which the playback getters do not.
    EXPECT_EQ(info.demultiplexer, 1u);
}

TEST_F(MediaExports, AnalyzedInformationFailureAndRefusedEntry) {
    // Only the first call reaches the engine, which fails but fills its record.
    EXPECT_CALL(*engine, GetAnalyzedMediaFileInformation(std::wstring(L"missing.avi"), 0u, _))
        .WillOnce(DoAll(SetArgPointee<2>(EngineRecord(400000)), Return(0)));
    MediaFileInformation info = Poisoned();
    uint32_t failed = 7;
    // The return value and the flag say different things. An accepted request returns 1 even when
    // the engine fails, and the failure is reported through the flag, with nine cells zeroed and
    // the tenth left as it was.
    EXPECT_EQ(Quarnel_GetAnalyzedMediaFileInformation(L"missing.avi", 0, &failed, &info, kCard), 1u);
    EXPECT_EQ(failed, 1u);
    ExpectClearedButTenth(info);

    info = Poisoned();
    failed = 7;
    // A request refused for its number returns 0 before the engine is asked, and it writes neither
    // the flag nor the record. Callers must therefore test the return value before they read
    // either output.
    EXPECT_EQ(Quarnel_GetAnalyzedMediaFileInformation(L"clip.avi", 101, &failed, &info, kCard), 0u);
    EXPECT_EQ(failed, 7u);
    EXPECT_EQ(info.duration, kPoisonCell);
}

TEST_F(MediaExports, PathsArriveAsStringsAndANullPathAsAnEmptyOne) {
    EXPECT_EQ(Quarnel_MediaNextOpen(L"C:\\clips\\news.mpg", kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.MediaNextOpen").texts, Texts{L"C:\\clips\\news.mpg"});
    // The target receives an empty string for the null path and the call still succeeds, so the
    // engine's result decides and the export does not refuse the null itself.
    EXPECT_EQ(Quarnel_MediaNextOpen(nullptr, kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.MediaNextOpen").texts, Texts{L""});
    EXPECT_EQ(Quarnel_RecorderPlaybackFrameToFile(L"still.bmp", kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.RecorderPlaybackFrameToFile").texts, Texts{L"still.bmp"});
}

// ---------------------------------------------------------------- renderer exchange and recorder

TEST_F(MediaExports, FrameRecordPassedByValueArrivesWordForWord) {
    using RenderOne = uint32_t(QN_STDCALL*)(MediaFrame, uint32_t);
    // All six take the record by value, so one loop can pass the same bytes through each and
    // compare what comes out.
    const RenderOne exports[] = {&Quarnel_Render0RenderOneVideoFrame,       &Quarnel_Render1RenderOneVideoFrame,
                                 &Quarnel_Render0RenderOneAudioFrame,       &Quarnel_Render1RenderOneAudioFrame,
                                 &Quarnel_RenderCaptureRenderOneVideoFrame, &Quarnel_RenderCaptureRenderOneAudioFrame};
    unsigned char pattern[sizeof(MediaFrame)];
    // The bytes run 0x11, 0x18, 0x1F and so on, wrapping from 0xFF to 0x06 at index 35. Since 7 is
    // odd, no value repeats within 256 bytes, so swapped or shifted words do not compare equal.
    for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<unsigned char>(0x11 + 7 * i);
    // Each export reaches its own renderer operation once.
    std::vector<unsigned char> frameBytes;
    // The parameter is gone when the call returns, so its bytes are copied out for the comparison
    // in the loop.
    auto keep = [&frameBytes](MediaFrame frame) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&frame);
        frameBytes.assign(bytes, bytes + sizeof frame);
        return 1u;
    };
    // One call is allowed for each operation. An export tied to the wrong one would call it twice
    // and leave its own expectation unmet.
    EXPECT_CALL(*engine, Render0RenderOneVideoFrame(_)).WillOnce(keep);
    EXPECT_CALL(*engine, Render1RenderOneVideoFrame(_)).WillOnce(keep);
    EXPECT_CALL(*engine, Render0RenderOneAudioFrame(_)).WillOnce(keep);
    EXPECT_CALL(*engine, Render1RenderOneAudioFrame(_)).WillOnce(keep);
    EXPECT_CALL(*engine, RenderCaptureRenderOneVideoFrame(_)).WillOnce(keep);
    EXPECT_CALL(*engine, RenderCaptureRenderOneAudioFrame(_)).WillOnce(keep);
    for (RenderOne renderOne : exports) {
        MediaFrame frame;
        std::memcpy(&frame, pattern, sizeof frame);
        // Emptied so that an export that calls nothing leaves size 0. The size check then ends the
        // test before memcmp reads from an empty vector.
        frameBytes.clear();
        EXPECT_EQ(renderOne(frame, kCard), 1u);
        ASSERT_EQ(frameBytes.size(), sizeof(MediaFrame));
        EXPECT_EQ(std::memcmp(frameBytes.data(), pattern, sizeof pattern), 0);
    }
    EXPECT_TRUE(journal.Entries().empty()) << "nothing else was reached";
}

TEST_F(MediaExports, RecorderExportsFillTheirFixedArguments) {
    RecorderConfiguration config{};
    MediaTimeCode length{};
    MediaFrame frame{};

    EXPECT_EQ(Quarnel_RecorderOpen(L"out.ts", 3, kCard), 1u);
    // The caller supplies only the 3 and the path; the 0 and the 1 are put in by the export. The
    // path's address is not known here, so its content is compared separately on the next line.
    EXPECT_EQ(journal.ArgsOf("engine.RecorderOpen", {3, 0, 1, kText}), (Args{3, 0, 1, kText}));
    EXPECT_EQ(journal.LastCall("engine.RecorderOpen").texts, Texts{L"out.ts"});

    EXPECT_EQ(Quarnel_RecorderConfig(&config, kCard), 1u);
    // The caller's own configuration address must arrive in the third place. The call takes no
    // path, so the export supplies an empty one.
    const Args configArgs{0, 0, Word(&config), 1, kText};
    EXPECT_EQ(journal.ArgsOf("engine.RecorderConfig", configArgs), configArgs);
    EXPECT_EQ(journal.LastCall("engine.RecorderConfig").texts, Texts{L""});

    // Start and stop have the same shape: the caller's 2 comes first, then the fixed 0 and 1 and
    // an empty text. One loop checks both.
    for (const auto& [call, target] : {std::pair{&Quarnel_RecorderStart, "engine.RecorderStart"},
                                       std::pair{&Quarnel_RecorderStop, "engine.RecorderStop"}}) {
        EXPECT_EQ(call(2, kCard), 1u);
        EXPECT_EQ(journal.ArgsOf(target, {2, 0, 1, kText}), (Args{2, 0, 1, kText})) << target;
        EXPECT_EQ(journal.LastCall(target).texts, Texts{L""}) << target;
    }

    EXPECT_EQ(Quarnel_RecorderGetCurrentFileLength(&length, kCard), 1u);
    // Here the number after the address is 0, where the configuration call has 1, so the two lists
    // cannot be shared.
    const Args lengthArgs{0, 0, Word(&length), 0, kText};
    EXPECT_EQ(journal.ArgsOf("engine.RecorderGetCurrentFileLength", lengthArgs), lengthArgs);
    EXPECT_EQ(journal.LastCall("engine.RecorderGetCurrentFileLength").texts, Texts{L""});

    EXPECT_EQ(Quarnel_RecorderGetOneAudioFrame(&frame, 7680, kCard), 1u);
    // The export puts a 0 in front, then hands on the caller's frame address and number as they
    // are.
    EXPECT_EQ(journal.LastCall("engine.RecorderGetOneAudioFrame").args, (Args{0, Word(&frame), 7680}));
    EXPECT_EQ(Quarnel_RecorderGetOneVideoFrame(&frame, 55, kCard), 1u);
    EXPECT_EQ(journal.LastCall("engine.RecorderGetOneVideoFrame").args, (Args{0, Word(&frame), 55}));
}

// ---------------------------------------------------------------- fixed results and defined outputs

TEST_F(MediaExports, MattingParametersAreRefusedWithoutLookingAtTheCard) {
    const uint32_t values[22] = {};
    EXPECT_EQ(Quarnel_CapturedStreamSetVideoMattingParam(values, kCard), 0u);
    // Neither an index of 99 nor a null array changes the answer, and the journal stays empty
    // after all three calls.
    EXPECT_EQ(Quarnel_CapturedStreamSetVideoMattingParam(values, 99), 0u);
    EXPECT_EQ(Quarnel_CapturedStreamSetVideoMattingParam(nullptr, kCard), 0u);
    EXPECT_TRUE(journal.Entries().empty());
}

// The result is fixed at 1, whatever the engine answers.
TEST_F(MediaExports, OverlayModeReadsADefinedValue) {
    uint32_t mode = 0xDEADBEEFu;  // the engine writes nothing
    // With the engine answering 0 and writing nothing, the 1 and the zero mode below can only come
    // from the export.
    journal.SetResult("engine.CgGetOverlayMode", 0);
    EXPECT_EQ(Quarnel_CgGetOverlayMode(&mode, kCard), 1u);
    EXPECT_EQ(mode, 0u);
    // Counted before the call with a null pointer, so this says nothing about whether that call
    // reaches the engine.
    EXPECT_EQ(journal.Count("engine.CgGetOverlayMode"), 1u);
    EXPECT_EQ(Quarnel_CgGetOverlayMode(nullptr, kCard), 1u);
}

// The fake engine takes and releases its real video-play lock.
TEST_F(MediaExports, VideoPlayLockOnABadIndexTakesNothing) {
    EXPECT_EQ(Quarnel_VideoPlayLock(16), 0u);
    EXPECT_EQ(Quarnel_VideoPlayUnlock(16), 0u);
    EXPECT_EQ(journal.Count("engine.VideoPlayLock"), 0u);
    // Locking from a second thread shows that the refused calls left the lock free. Lock and
    // unlock both run inside the lambda because only the thread that holds the lock can release
    // it.
    auto other = std::async(std::launch::async, [] {
        const uint32_t locked = Quarnel_VideoPlayLock(kCard);
        return locked + Quarnel_VideoPlayUnlock(kCard);
    });
    // The limit turns a lock that is still held into a reported failure at this line. The sum
    // below is 1 for the lock plus 1 for the unlock.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), 2u);
}

// A thread that does not hold the video-play lock cannot release it for the
// holder; the export still reports 1 (the engine reports 0).
TEST_F(MediaExports, VideoPlayUnlockByAnotherThreadReleasesNothing) {
    ASSERT_EQ(Quarnel_VideoPlayLock(kCard), 1u);
    // Calling get at once makes sure the foreign unlock has finished before the third thread tries
    // to lock.
    EXPECT_EQ(std::async(std::launch::async, [] { return Quarnel_VideoPlayUnlock(kCard); }).get(), 1u);
    auto third = std::async(std::launch::async, [] {
        const uint32_t locked = Quarnel_VideoPlayLock(kCard);
        Quarnel_VideoPlayUnlock(kCard);
        return locked;
    });
    // The timeout is the wanted outcome: the third thread must still be blocked, which shows that
    // the first thread kept its lock in spite of the 1 reported above.
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout)
        << "the lock was released by a thread that did not hold it";
    // The holder's own unlock is what lets the third thread go on, so it has to come before the
    // wait for its result.
    EXPECT_EQ(Quarnel_VideoPlayUnlock(kCard), 1u);
    ASSERT_EQ(third.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(third.get(), 1u);
}

// ---------------------------------------------------------------- every export reaches its target

enum class Section { None, General, OverlayUpdate, Clock };

// The result every target gives in the table below, so that a result passed
// on unchanged can be told from one the export makes.
constexpr uint32_t kTargetResult = 0x5A;

// One row of the table: how to call the export, the single journal entry the call must leave, the
// section held at that moment, and the result the caller must see.
struct Route {
    const char* exportName;
    // A plain function pointer, so the lambda behind it may capture nothing. Every argument must
    // be a constant or an object at namespace scope.
    uint32_t (*call)();
    const char* target;
    Section section;
    uint32_t result;  // kTargetResult: the target's own
};

// Storage for the rows' arguments, placed at namespace scope so that the lambdas can name it
// without a capture. Rows share it freely because the table test looks at calls and results, not
// at what is written here.
uint32_t u32[4];
// Serves both as the handle slot of the end-of-file event row and as the output of the timer row.
uint64_t u64;
MediaFrame frameOut;
MediaFileInformation infoOut;
MediaTimeCode lengthOut;
RecorderConfiguration configIn;
MosaicRectangle mosaic[2];
const float keying[14] = {};
const uint32_t background[4] = {};

// The argument list is passed with its parentheses, which keeps its commas from splitting the
// macro's arguments; name followed by args then forms the call. The name is also turned into text
// for the trace.
#define ROUTE(name, args, target, section, result)                        \
    {                                                                     \
#name, [] { return name args; }, target, Section::section, result \
    }

// A result of kTargetResult means the export passes the target's answer on; a 1 means it makes its
// own. Row order matters for the video-play lock: the unlock row follows the lock row on the same
// thread, so the lock is free again afterwards. The two overlay update rows and the timer row,
// whose target is the board, are the ones that expect a section other than General or None.
const Route kRoutes[] = {
    // media playback
    ROUTE(Quarnel_InitialEndOfFilePlaybackEvent, (L"eof", reinterpret_cast<QnHandle*>(&u64), kCard),
          "engine.InitialEndOfFilePlaybackEvent", General, kTargetResult),
    ROUTE(Quarnel_VideoPlayLock, (kCard), "engine.VideoPlayLock", None, 1),
    ROUTE(Quarnel_VideoPlayUnlock, (kCard), "engine.VideoPlayUnlock", None, 1),
    ROUTE(Quarnel_EnableMediaFilePlayback, (kCard), "engine.EnableMediaFilePlayback", General, kTargetResult),
    ROUTE(Quarnel_DisableMediaFilePlayback, (kCard), "engine.DisableMediaFilePlayback", General, kTargetResult),
    ROUTE(Quarnel_GetAnalyzedMediaFileInformation, (L"a.mpg", 3, &u32[0], &infoOut, kCard),
          "engine.GetAnalyzedMediaFileInformation", General, 1),
    ROUTE(Quarnel_MediaNextOpen, (L"a.mpg", kCard), "engine.MediaNextOpen", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSeek, (1, 2, kCard), "engine.MediaNextSeek", General, kTargetResult),
    ROUTE(Quarnel_MediaSeek, (1, 2, kCard), "engine.MediaSeek", General, kTargetResult),
    ROUTE(Quarnel_MediaNextPeek, (&u32[0], &u32[1], kCard), "engine.MediaNextPeek", General, 1),
    ROUTE(Quarnel_MediaPeek, (&u32[0], &u32[1], kCard), "engine.MediaPeek", General, 1),
    ROUTE(Quarnel_MediaNextSetRate, (1.5, kCard), "engine.MediaNextSetRate", General, kTargetResult),
    ROUTE(Quarnel_MediaSetRate, (0.5, kCard), "engine.MediaSetRate", General, kTargetResult),
    ROUTE(Quarnel_MediaEnableAutoSwitch, (kCard), "engine.MediaEnableAutoSwitch", General, kTargetResult),
    ROUTE(Quarnel_MediaDisableAutoSwitch, (kCard), "engine.MediaDisableAutoSwitch", General, kTargetResult),
    ROUTE(Quarnel_MediaSwitch, (kCard), "engine.MediaSwitch", General, kTargetResult),
    ROUTE(Quarnel_MediaPlay, (kCard), "engine.MediaPlay", General, kTargetResult),
    ROUTE(Quarnel_MediaPause, (kCard), "engine.MediaPause", General, kTargetResult),
    ROUTE(Quarnel_MediaStop, (kCard), "engine.MediaStop", General, kTargetResult),
    ROUTE(Quarnel_MediaEnableFirstFramePause, (kCard), "engine.MediaEnableFirstFramePause", General, kTargetResult),
    ROUTE(Quarnel_MediaDisableFirstFramePause, (kCard), "engine.MediaDisableFirstFramePause", General, kTargetResult),
    ROUTE(Quarnel_MediaGetStatus, (&u32[0], kCard), "engine.MediaGetStatus", General, kTargetResult),
    ROUTE(Quarnel_MediaNextGetStatus, (&u32[0], kCard), "engine.MediaNextGetStatus", General, kTargetResult),
    ROUTE(Quarnel_MediaEnablePlaybackDve, (kCard), "engine.MediaEnablePlaybackDve", General, kTargetResult),
    ROUTE(Quarnel_MediaDisablePlaybackDve, (kCard), "engine.MediaDisablePlaybackDve", General, kTargetResult),
    ROUTE(Quarnel_MediaEnableWindowRatioAutoAdjust, (kCard), "engine.MediaEnableWindowRatioAutoAdjust", General,
          kTargetResult),
    ROUTE(Quarnel_MediaDisableWindowRatioAutoAdjust, (kCard), "engine.MediaDisableWindowRatioAutoAdjust", General,
          kTargetResult),
    ROUTE(Quarnel_MediaSetBackgroundPicture, (background, kCard), "engine.MediaSetBackgroundPicture", General,
          kTargetResult),
    ROUTE(Quarnel_MediaSetDveDestWindow, (1, 2, 3, 4, kCard), "engine.MediaSetDveDestWindow", General, kTargetResult),
    ROUTE(Quarnel_MediaSetDveSourceWindow, (1, 2, 3, 4, kCard), "engine.MediaSetDveSourceWindow", General,
          kTargetResult),
    ROUTE(Quarnel_MediaNextSetDveDestWindow, (1, 2, 3, 4, kCard), "engine.MediaNextSetDveDestWindow", General,
          kTargetResult),
    ROUTE(Quarnel_MediaNextSetDveSourceWindow, (1, 2, 3, 4, kCard), "engine.MediaNextSetDveSourceWindow", General,
          kTargetResult),
    ROUTE(Quarnel_MediaSetAudioVolumn, (9, kCard), "engine.MediaSetAudioVolumn", General, kTargetResult),
    ROUTE(Quarnel_MediaSetBaseAudioVolumn, (9, kCard), "engine.MediaSetBaseAudioVolumn", General, kTargetResult),
    ROUTE(Quarnel_MediaGetBaseAudioVolumn, (&u32[0], kCard), "engine.MediaGetBaseAudioVolumn", General, kTargetResult),
    ROUTE(Quarnel_MediaEnableAudioMute, (kCard), "engine.MediaEnableAudioMute", General, kTargetResult),
    ROUTE(Quarnel_MediaDisableAudioMute, (kCard), "engine.MediaDisableAudioMute", General, kTargetResult),
    ROUTE(Quarnel_MediaSetAudioChannel, (2, kCard), "engine.MediaSetAudioChannel", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetAudioVolumn, (9, kCard), "engine.MediaNextSetAudioVolumn", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetAudioChannel, (2, kCard), "engine.MediaNextSetAudioChannel", General, kTargetResult),
    ROUTE(Quarnel_MediaEnableAudioVolumnAutoAdjust, (kCard), "engine.MediaEnableAudioVolumnAutoAdjust", General,
          kTargetResult),
    ROUTE(Quarnel_MediaDisableAudioVolumnAutoAdjust, (kCard), "engine.MediaDisableAudioVolumnAutoAdjust", General,
          kTargetResult),
    ROUTE(Quarnel_MediaSetContrast, (9, kCard), "engine.MediaSetContrast", General, kTargetResult),
    ROUTE(Quarnel_MediaSetBrightness, (9, kCard), "engine.MediaSetBrightness", General, kTargetResult),
    ROUTE(Quarnel_MediaSetHue, (9, kCard), "engine.MediaSetHue", General, kTargetResult),
    ROUTE(Quarnel_MediaSetSaturation, (9, kCard), "engine.MediaSetSaturation", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetContrast, (9, kCard), "engine.MediaNextSetContrast", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetBrightness, (9, kCard), "engine.MediaNextSetBrightness", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetHue, (9, kCard), "engine.MediaNextSetHue", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetSaturation, (9, kCard), "engine.MediaNextSetSaturation", General, kTargetResult),
    ROUTE(Quarnel_MediaSetDvdAudioIndex, (1, kCard), "engine.MediaSetDvdAudioIndex", General, kTargetResult),
    ROUTE(Quarnel_MediaSetDvdSubPictureIndex, (1, kCard), "engine.MediaSetDvdSubPictureIndex", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetDvdAudioIndex, (1, kCard), "engine.MediaNextSetDvdAudioIndex", General, kTargetResult),
    ROUTE(Quarnel_MediaNextSetDvdSubPictureIndex, (1, kCard), "engine.MediaNextSetDvdSubPictureIndex", General,
          kTargetResult),
    ROUTE(Quarnel_MediaSetDVDSubEnable, (1, kCard), "engine.MediaSetDVDSubEnable", General, kTargetResult),
    ROUTE(Quarnel_MediaGetFileInformation, (&infoOut, kCard), "engine.MediaGetFileInformation", General, 1),
    ROUTE(Quarnel_MediaNextGetFileInformation, (&infoOut, kCard), "engine.MediaNextGetFileInformation", General, 1),
    ROUTE(Quarnel_MediaGetTimeCode, (&u32[0], kCard), "engine.MediaGetTimeCode", General, 1),
    ROUTE(Quarnel_MediaSetMosaicRectangles, (mosaic, 2, kCard), "engine.MediaSetMosaicRectangles", General,
          kTargetResult),
    ROUTE(Quarnel_MediaSetVolumnShowBarMode, (1, 5, nullptr, kCard), "engine.MediaSetVolumnShowBarMode", General,
          kTargetResult),
    ROUTE(Quarnel_MediaNextSetDemultiplexerNumber, (1, kCard), "engine.MediaNextSetDemultiplexerNumber", General,
          kTargetResult),
    ROUTE(Quarnel_MediaGetAudioPlaybackVolumn, (&u32[0], &u32[1], kCard), "engine.MediaGetAudioPlaybackVolumn", General,
          kTargetResult),
    // captured stream and previews
    ROUTE(Quarnel_EnableCapturedStreamPlayback, (kCard), "engine.EnableCapturedStreamPlayback", General, kTargetResult),
    ROUTE(Quarnel_DisableCapturedStreamPlayback, (kCard), "engine.DisableCapturedStreamPlayback", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamEnableDelay, (kCard), "engine.CapturedStreamEnableDelay", General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamDisableDelay, (kCard), "engine.CapturedStreamDisableDelay", General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetDelayTime, (3, 4, kCard), "engine.CapturedStreamSetDelayTime", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamEnablePlaybackDve, (kCard), "engine.CapturedStreamEnablePlaybackDve", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamDisablePlaybackDve, (kCard), "engine.CapturedStreamDisablePlaybackDve", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetDveDestWindow, (1, 2, 3, 4, kCard), "engine.CapturedStreamSetDveDestWindow", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetDveSourceWindow, (1, 2, 3, 4, kCard), "engine.CapturedStreamSetDveSourceWindow",
          General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetAudioVolumn, (9, kCard), "engine.CapturedStreamSetAudioVolumn", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetBaseAudioVolumn, (9, kCard), "engine.CapturedStreamSetBaseAudioVolumn", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamGetBaseAudioVolumn, (&u32[0], kCard), "engine.CapturedStreamGetBaseAudioVolumn",
          General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetAudioChannel, (1, kCard), "engine.CapturedStreamSetAudioChannel", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamEnableAudioMute, (kCard), "engine.CapturedStreamEnableAudioMute", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamDisableAudioMute, (kCard), "engine.CapturedStreamDisableAudioMute", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamEnableAudioVolumnAutoAdjust, (kCard),
          "engine.CapturedStreamEnableAudioVolumnAutoAdjust", General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamDisableAudioVolumnAutoAdjust, (kCard),
          "engine.CapturedStreamDisableAudioVolumnAutoAdjust", General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetVolumnShowBarMode, (2, 6, nullptr, kCard),
          "engine.CapturedStreamSetVolumnShowBarMode", General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamGetAudioVolumn, (&u32[0], &u32[1], kCard), "engine.CapturedStreamGetAudioVolumn",
          General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetVideoBufferNumber, (8, kCard), "engine.CapturedStreamSetVideoBufferNumber", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamGetVideoBufferNumber, (&u32[0], kCard), "engine.CapturedStreamGetVideoBufferNumber",
          General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetAudioBufferNumber, (8, kCard), "engine.CapturedStreamSetAudioBufferNumber", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamGetAudioBufferNumber, (&u32[0], kCard), "engine.CapturedStreamGetAudioBufferNumber",
          General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamSetVideoKeyingParam, (keying, kCard), "engine.CapturedStreamSetVideoKeyingParam",
          General, kTargetResult),
    ROUTE(Quarnel_CapturedStreamEnableVideoMatting, (kCard), "engine.CapturedStreamEnableVideoMatting", General,
          kTargetResult),
    ROUTE(Quarnel_CapturedStreamDisableVideoMatting, (kCard), "engine.CapturedStreamDisableVideoMatting", General,
          kTargetResult),
    ROUTE(Quarnel_EnableVideoPreviewWindow, (1, kCard), "engine.EnableVideoPreviewWindow", General, kTargetResult),
    ROUTE(Quarnel_DisableVideoPreviewWindow, (1, kCard), "engine.DisableVideoPreviewWindow", General, kTargetResult),
    ROUTE(Quarnel_VideoPreviewWindowSet, (0, nullptr, 0, 0, 320, 240, kCard), "engine.VideoPreviewWindowSet", General,
          kTargetResult),
    ROUTE(Quarnel_EnableShowSafeMargins, (kCard), "engine.EnableShowSafeMargins", General, kTargetResult),
    ROUTE(Quarnel_DisableShowSafeMargins, (kCard), "engine.DisableShowSafeMargins", General, kTargetResult),
    // overlay graphics
    ROUTE(Quarnel_EnableCgOverlay, (kCard), "engine.EnableCgOverlay", None, kTargetResult),
    ROUTE(Quarnel_DisableCgOverlay, (kCard), "engine.DisableCgOverlay", None, kTargetResult),
    ROUTE(Quarnel_CgClearScreen, (kCard), "engine.CgClearScreen", None, kTargetResult),
    ROUTE(Quarnel_CgSetOverlayMode, (3, kCard), "engine.CgSetOverlayMode", General, kTargetResult),
    ROUTE(Quarnel_CgGetOverlayMode, (&u32[0], kCard), "engine.CgGetOverlayMode", General, 1),
    ROUTE(Quarnel_CgUpdateOneFrame, (kCard), "engine.CgUpdateOneFrame", OverlayUpdate, kTargetResult),
    ROUTE(Quarnel_CgUpdateOneField, (kCard), "engine.CgUpdateOneField", OverlayUpdate, kTargetResult),
    ROUTE(Quarnel_EnableCGUpdateField, (kCard), "engine.EnableCGUpdateField", General, kTargetResult),
    ROUTE(Quarnel_DisableCGUpdateField, (kCard), "engine.DisableCGUpdateField", General, kTargetResult),
    // renderer exchange, card clock and recorder
    ROUTE(Quarnel_Render0GetVideoFrameBuffer, (&frameOut, kCard), "engine.Render0GetVideoFrameBuffer", None,
          kTargetResult),
    ROUTE(Quarnel_Render1GetVideoFrameBuffer, (&frameOut, kCard), "engine.Render1GetVideoFrameBuffer", None,
          kTargetResult),
    ROUTE(Quarnel_Render0RenderOneVideoFrame, (frameOut, kCard), "engine.Render0RenderOneVideoFrame", None,
          kTargetResult),
    ROUTE(Quarnel_Render1RenderOneVideoFrame, (frameOut, kCard), "engine.Render1RenderOneVideoFrame", None,
          kTargetResult),
    ROUTE(Quarnel_Render0GetAudioFrameBuffer, (&frameOut, kCard), "engine.Render0GetAudioFrameBuffer", None,
          kTargetResult),
    ROUTE(Quarnel_Render1GetAudioFrameBuffer, (&frameOut, kCard), "engine.Render1GetAudioFrameBuffer", None,
          kTargetResult),
    ROUTE(Quarnel_Render0RenderOneAudioFrame, (frameOut, kCard), "engine.Render0RenderOneAudioFrame", None,
          kTargetResult),
    ROUTE(Quarnel_Render1RenderOneAudioFrame, (frameOut, kCard), "engine.Render1RenderOneAudioFrame", None,
          kTargetResult),
    ROUTE(Quarnel_RenderCaptureGetVideoFrameBuffer, (&frameOut, kCard), "engine.RenderCaptureGetVideoFrameBuffer", None,
          kTargetResult),
    ROUTE(Quarnel_RenderCaptureRenderOneVideoFrame, (frameOut, kCard), "engine.RenderCaptureRenderOneVideoFrame", None,
          kTargetResult),
    ROUTE(Quarnel_RenderCaptureGetAudioFrameBuffer, (&frameOut, kCard), "engine.RenderCaptureGetAudioFrameBuffer", None,
          kTargetResult),
    ROUTE(Quarnel_RenderCaptureRenderOneAudioFrame, (frameOut, kCard), "engine.RenderCaptureRenderOneAudioFrame", None,
          kTargetResult),
    ROUTE(Quarnel_GetDirectShowTimer, (&u64, kCard), "board.GetDirectShowTimer", Clock, kTargetResult),
    ROUTE(Quarnel_RecorderOpen, (L"out.ts", 1, kCard), "engine.RecorderOpen", None, kTargetResult),
    ROUTE(Quarnel_RecorderConfig, (&configIn, kCard), "engine.RecorderConfig", None, kTargetResult),
    ROUTE(Quarnel_RecorderStart, (2, kCard), "engine.RecorderStart", None, kTargetResult),
    ROUTE(Quarnel_RecorderStop, (2, kCard), "engine.RecorderStop", None, kTargetResult),
    ROUTE(Quarnel_RecorderGetCurrentFileLength, (&lengthOut, kCard), "engine.RecorderGetCurrentFileLength", None,
          kTargetResult),
    ROUTE(Quarnel_RecorderCgEnable, (0, kCard), "engine.RecorderCgEnable", None, kTargetResult),
    ROUTE(Quarnel_RecorderPlaybackFrameToFile, (L"still.bmp", kCard), "engine.RecorderPlaybackFrameToFile", None,
          kTargetResult),
    ROUTE(Quarnel_RecorderGetOneAudioFrame, (&frameOut, 7680, kCard), "engine.RecorderGetOneAudioFrame", None,
          kTargetResult),
    ROUTE(Quarnel_RecorderGetOneVideoFrame, (&frameOut, 0, kCard), "engine.RecorderGetOneVideoFrame", None,
          kTargetResult),
};

#undef ROUTE

// Adds the recording of held sections to the fixture and makes the targets answer with a value the
// exports do not produce themselves.
class MediaExportRoutes : public MediaExports {
protected:
    void SetUp() override {
        // Set before the base SetUp because that is where the card is opened through this factory.
        factory.probeSections = true;
        MediaExports::SetUp();
        // Set after the open, so the open still meets the default answers. The base teardown puts
        // the default back to 1 before the close.
        journal.SetDefaultResult(kTargetResult);
    }
};

TEST_F(MediaExportRoutes, EveryExportReachesItsTargetOnceUnderItsSection) {
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(r.exportName);
        // The journal must start empty for each row, since the test accepts exactly one entry. A
        // second call to the target, or a call to anything else that is journaled, fails the row.
        journal.Clear();
        EXPECT_EQ(r.call(), r.result);
        const auto entries = journal.Entries();
        // An assertion, because entries[0] is read next and must exist. A failure here ends the
        // whole test, so the rows after it are not run.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, r.target);
        // All three flags are compared in every row, not just the expected one. A None row thus
        // requires that no section is held, and a Clock row fails if the general section is held
        // as well.
        EXPECT_EQ(entries[0].held.general, r.section == Section::General);
        EXPECT_EQ(entries[0].held.overlayUpdate, r.section == Section::OverlayUpdate);
        EXPECT_EQ(entries[0].held.clock, r.section == Section::Clock);
    }
}

}  // namespace
