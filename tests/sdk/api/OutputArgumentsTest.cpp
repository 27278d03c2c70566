// Out-arguments of the exports on opened cards (the simulated card, and a card
// opened without hardware): a null pointer where an export writes refuses the
// call with 0 and writes nothing else (the exports with a fixed result keep 1);
// given records are written inside their bounds only, checked against a guard
// page behind each record; and every export of the public header that takes a
// pointer it may write through is in the table.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/api/Vq8800play.h"
#include "tests/support/SimTestEnv.h"

// Runs every row of one table of exports through two tests, on two cards that stay open for the
// whole suite. The first test leaves out one out-argument at a time, the second supplies them all,
// and both take their memory from GuardedRecord so that stray writes are noticed. A last test
// reads the text of the public header and compares the names found there with the table, so an
// export added with a writable pointer fails until it is listed.
QN_SIM_TEST_ENVIRONMENT("outargs", 2);

namespace {

constexpr uint32_t kHardwareCard = 0;
constexpr uint32_t kNoHardwareCard = 1;
// Not zero, so that an export that merely clears a record is also seen to have written to it.
constexpr unsigned char kPoison = 0xA5;

// The sizes and the adapter must agree: the adapter reads o[0] up to the last out-argument, and
// the tests build exactly one pointer per size. One size too few would make it read past the end
// of that pointer array.
struct OutputExport {
    const char* name;
    std::vector<std::size_t> sizes;  // the record behind each out-argument, in order
    bool fixedResult;                // the result is 1 for an opened card, outputs or not
    // A plain function pointer is enough because the adapters made by QN_OUT capture nothing.
    uint32_t (*call)(void* const* out, uint32_t card);
};

template <typename T>
T* As(void* p) {
    return static_cast<T*>(p);
}

// Builds one row. The name keeps its Quarnel_ prefix because the header scan yields prefixed names
// to compare with. The trailing arguments become the export's own argument list and may use o and
// card. An export without a card parameter passes ((void)card, ...), whose outer parentheses make
// it a single argument; a size list with a comma needs parentheses too, or the preprocessor would
// split it.
#define QN_OUT(name, sizes, fixed, ...)                                                           \
    {                                                                                             \
        "Quarnel_" #name, sizes, fixed,                                                           \
            [](void* const* o, uint32_t card) -> uint32_t { return Quarnel_##name(__VA_ARGS__); } \
    }

using U = uint32_t;
using V = std::vector<std::size_t>;
// The size lists are copied into the table while it is initialised, so they must be defined above
// it: within one source file such objects are initialised in order of definition.
const V k4{4};
const V k4x2{4, 4};
const V k8{8};
const V kFrame{sizeof(MediaFrame)};
const V kInfo{sizeof(MediaFileInformation)};

// Sizes are in bytes and follow the order of the out-arguments. CgGetRectangle asks for a
// rectangle of 2 by 2 four-byte values, hence 16. The fixed flag marks the exports that must
// return 1 even when an output is null.
const OutputExport kOutputExports[] = {
    QN_OUT(GetTotalCardNumber, k4, false, ((void)card, As<U>(o[0]))),
    QN_OUT(GetSdkVersion, k4, false, ((void)card, As<U>(o[0]))),
    QN_OUT(GetCardTypeNumber, k4, true, As<U>(o[0]), card),
    QN_OUT(InitialFieldEvent, k8, false, L"qn-out-table", As<QnHandle>(o[0]), card),
    QN_OUT(GetFieldNumber, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoMode, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoRelayMode, k4, false, As<U>(o[0]), card),
    QN_OUT(GetAudioRelayMode, k4, false, As<U>(o[0]), card),
    QN_OUT(GetInnerOrExtraSync, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoSource, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoOutput, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoInputStatus, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoBlackLevel, k4, true, As<U>(o[0]), card),
    QN_OUT(GetVideoInputLockMode, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoInputContrast, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoInputBrightness, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoInputHue, k4, false, As<U>(o[0]), card),
    QN_OUT(GetVideoInputSaturation, k4, false, As<U>(o[0]), card),
    QN_OUT(CgGetBufferAddress, k8, true, As<void*>(o[0]), card),
    QN_OUT(CgGetRectangle, V{16}, false, 0, 0, 2, 2, As<U>(o[0]), card),
    QN_OUT(GetSerialNumber, k4, false, As<U>(o[0]), card),
    QN_OUT(GetBoardVersion, k4, false, As<U>(o[0]), card),
    QN_OUT(GetFPGAVersion, k4, false, As<U>(o[0]), card),
    QN_OUT(GetDriverVersion, k4, false, As<U>(o[0]), card),
    QN_OUT(InitialEndOfFilePlaybackEvent, k8, false, L"qn-out-eof", As<QnHandle>(o[0]), card),
    QN_OUT(GetAnalyzedMediaFileInformation, (V{4, sizeof(MediaFileInformation)}), true, L"/nonexistent/clip.mpg", 0,
           As<U>(o[0]), As<MediaFileInformation>(o[1]), card),
    QN_OUT(MediaNextPeek, k4x2, false, As<U>(o[0]), As<U>(o[1]), card),
    QN_OUT(MediaPeek, k4x2, false, As<U>(o[0]), As<U>(o[1]), card),
    QN_OUT(MediaGetStatus, k4, false, As<U>(o[0]), card),
    QN_OUT(MediaNextGetStatus, k4, false, As<U>(o[0]), card),
    QN_OUT(MediaGetBaseAudioVolumn, k4, false, As<U>(o[0]), card),
    QN_OUT(MediaGetFileInformation, kInfo, false, As<MediaFileInformation>(o[0]), card),
    QN_OUT(MediaNextGetFileInformation, kInfo, false, As<MediaFileInformation>(o[0]), card),
    QN_OUT(MediaGetTimeCode, k4, false, As<U>(o[0]), card),
    QN_OUT(MediaGetAudioPlaybackVolumn, k4x2, false, As<U>(o[0]), As<U>(o[1]), card),
    QN_OUT(CapturedStreamGetBaseAudioVolumn, k4, false, As<U>(o[0]), card),
    QN_OUT(CapturedStreamGetAudioVolumn, k4x2, false, As<U>(o[0]), As<U>(o[1]), card),
    QN_OUT(CapturedStreamGetVideoBufferNumber, k4, false, As<U>(o[0]), card),
    QN_OUT(CapturedStreamGetAudioBufferNumber, k4, false, As<U>(o[0]), card),
    QN_OUT(CgGetOverlayMode, k4, true, As<U>(o[0]), card),
    QN_OUT(Render0GetVideoFrameBuffer, kFrame, false, As<MediaFrame>(o[0]), card),
    QN_OUT(Render1GetVideoFrameBuffer, kFrame, false, As<MediaFrame>(o[0]), card),
    QN_OUT(Render0GetAudioFrameBuffer, kFrame, false, As<MediaFrame>(o[0]), card),
    QN_OUT(Render1GetAudioFrameBuffer, kFrame, false, As<MediaFrame>(o[0]), card),
    QN_OUT(RenderCaptureGetVideoFrameBuffer, kFrame, false, As<MediaFrame>(o[0]), card),
    QN_OUT(RenderCaptureGetAudioFrameBuffer, kFrame, false, As<MediaFrame>(o[0]), card),
    QN_OUT(GetDirectShowTimer, k8, false, As<uint64_t>(o[0]), card),
    QN_OUT(RecorderGetCurrentFileLength, V{sizeof(MediaTimeCode)}, false, As<MediaTimeCode>(o[0]), card),
    QN_OUT(RecorderGetOneAudioFrame, kFrame, false, As<MediaFrame>(o[0]), 3840, card),
    QN_OUT(RecorderGetOneVideoFrame, kFrame, false, As<MediaFrame>(o[0]), 0, card),
};

// Exports that take a non-const pointer only to read through it.
const std::set<std::string> kInputThroughPointer = {"Quarnel_MediaSetMosaicRectangles", "Quarnel_RecorderConfig"};

// A record that ends where an inaccessible page begins; the bytes before it
// in its page are poisoned, so writes outside it either fault or show.
class GuardedRecord {
public:
    // Maps two pages and closes the second. The size must not exceed one page, or the record would
    // begin before the mapping. With 4096-byte pages a 4-byte record occupies bytes 4092 to 4095,
    // and touching byte 4096 faults.
    explicit GuardedRecord(std::size_t size) : size_(size), page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        void* p = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        if (base_ != nullptr) {
            ::mprotect(base_ + page_, page_, PROT_NONE);
            // Only the first page is filled; the second can no longer be written at this point.
            std::memset(base_, kPoison, page_);
        }
    }
    ~GuardedRecord() {
        if (base_ != nullptr) ::munmap(base_, 2 * page_);
    }
    // A copy would hold the same mapping and unmap it a second time.
    GuardedRecord(const GuardedRecord&) = delete;
    GuardedRecord& operator=(const GuardedRecord&) = delete;

    // The record ends on a page boundary, and the size of a type is a multiple of its alignment,
    // so the start is correctly aligned as well: an 8-byte record starts at offset 4088 of a
    // 4096-byte page.
    void* record() const { return base_ + page_ - size_; }
    bool RecordUntouched() const { return Untouched(page_ - size_, page_); }
    bool BeforeRecordUntouched() const { return Untouched(0, page_ - size_); }

private:
    // Checks the half-open range from `from` up to but not including `to`, so the two callers
    // split the page at the record's start without overlap.
    bool Untouched(std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; ++i) {
            if (base_[i] != kPoison) return false;
        }
        return true;
    }
    std::size_t size_;
    std::size_t page_;
    unsigned char* base_ = nullptr;
};

class OutputArguments : public ::testing::Test {
protected:
    // Both tests share these open cards, so the exports run one after another on the same card
    // state and not on a fresh card each.
    static void SetUpTestSuite() {
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_BOTH, kHardwareCard), 1u);
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_BOTH | QN_OPEN_NO_HARDWARE, kNoHardwareCard), 1u);
    }
    static void TearDownTestSuite() {
        Quarnel_CloseCard(kHardwareCard);
        Quarnel_CloseCard(kNoHardwareCard);
    }
};

TEST_F(OutputArguments, NullOutputRefusesTheCallAndWritesNothingElse) {
    for (uint32_t card : {kHardwareCard, kNoHardwareCard}) {
        for (const OutputExport& e : kOutputExports) {
            // One call per out-argument, with just that one null. MediaPeek has two, so it is
            // called twice on each card: first without o[0], then without o[1].
            for (std::size_t missing = 0; missing < e.sizes.size(); ++missing) {
                SCOPED_TRACE(std::string(e.name) + " card " + std::to_string(card) + ", out-argument " +
                             std::to_string(missing) + " null");
                std::vector<std::unique_ptr<GuardedRecord>> records;
                std::vector<void*> out;
                for (std::size_t i = 0; i < e.sizes.size(); ++i) {
                    // A record is made for the missing argument too, which keeps records[i] in
                    // step with out[i] in the checks below.
                    records.push_back(std::make_unique<GuardedRecord>(e.sizes[i]));
                    out.push_back(i == missing ? nullptr : records.back()->record());
                }
                EXPECT_EQ(e.call(out.data(), card), e.fixedResult ? 1u : 0u);
                for (std::size_t i = 0; i < e.sizes.size(); ++i) {
                    EXPECT_TRUE(records[i]->BeforeRecordUntouched()) << "out-argument " << i;
                    // An export with a fixed result may still fill the outputs it was given, so
                    // for those only the bytes before the record have to stay poisoned.
                    if (!e.fixedResult) {
                        EXPECT_TRUE(records[i]->RecordUntouched()) << "out-argument " << i;
                    }
                }
            }
        }
    }
}

// A write past a record faults on the guard page; one before it shows in the poison.
TEST_F(OutputArguments, GivenRecordsAreWrittenWithinTheirBounds) {
    for (uint32_t card : {kHardwareCard, kNoHardwareCard}) {
        for (const OutputExport& e : kOutputExports) {
            SCOPED_TRACE(std::string(e.name) + " card " + std::to_string(card));
            std::vector<std::unique_ptr<GuardedRecord>> records;
            std::vector<void*> out;
            for (std::size_t size : e.sizes) {
                records.push_back(std::make_unique<GuardedRecord>(size));
                out.push_back(records.back()->record());
            }
            const uint32_t result = e.call(out.data(), card);
            // For the other exports the result is left open here; this test is about where they
            // write, not whether they succeed.
            if (e.fixedResult) {
                EXPECT_EQ(result, 1u);
            }
            for (std::size_t i = 0; i < records.size(); ++i) {
                EXPECT_TRUE(records[i]->BeforeRecordUntouched()) << "out-argument " << i;
            }
        }
    }
}

// The exports of the public header whose parameters hold a non-const pointer.
std::set<std::string> ExportsWithWritablePointers() {
    // A header that cannot be opened leaves the text empty and gives an empty set, which the
    // calling test rejects before it compares anything.
    std::ifstream in(QN_PUBLIC_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    const std::string mark = "QN_STDCALL Quarnel_";
    std::set<std::string> names;
    for (std::size_t at = header.find(mark); at != std::string::npos; at = header.find(mark, at + 1)) {
        // Steps back over the prefix so that the name includes it: the mark has 19 characters and
        // Quarnel_ has 8, so the name starts 11 after the mark.
        const std::size_t nameStart = at + mark.size() - std::string("Quarnel_").size();
        const std::size_t open = header.find('(', nameStart);
        // The first closing parenthesis is taken as the end of the list, so parameters must not
        // contain parentheses themselves. If no opening one was found, this search starts at npos
        // and fails as well, and the check below ends the scan.
        const std::size_t close = header.find(')', open);
        if (open == std::string::npos || close == std::string::npos) break;
        std::stringstream parameters(header.substr(open + 1, close - open - 1));
        std::string parameter;
        while (std::getline(parameters, parameter, ',')) {
            // Judged parameter by parameter: `const wchar_t*` does not count, `uint32_t*` does,
            // and one such parameter is enough to list the export. A pointer hidden in a typedef
            // has no asterisk and is not seen.
            if (parameter.find('*') != std::string::npos && parameter.find("const") == std::string::npos) {
                names.insert(header.substr(nameStart, open - nameStart));
            }
        }
    }
    return names;
}

TEST(OutputArgumentTable, CoversEveryExportThatMayWriteThroughAPointer) {
    const std::set<std::string> inHeader = ExportsWithWritablePointers();
    ASSERT_FALSE(inHeader.empty()) << QN_PUBLIC_HEADER;
    // These exports have non-const pointers in the header but no outputs to test, so they join the
    // known names without a table row.
    std::set<std::string> known = kInputThroughPointer;
    for (const OutputExport& e : kOutputExports) known.insert(e.name);
    // Equality works both ways: it fails for a header export without a row and for a row whose
    // export the header does not show in this form.
    EXPECT_EQ(inHeader, known);
}

}  // namespace
