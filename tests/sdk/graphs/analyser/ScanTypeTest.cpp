// The scan kind of the pictures (the first 2 MiB, or a survey of the video
// packets) and the count of picture start codes.
#include "tests/sdk/graphs/analyser/AnalyserFixture.h"

namespace qn::test {
namespace {

constexpr uint64_t kMiB = 1048576;

// A stream of frames with these picture flags, one frame a pack.
Bytes FramesOf(const std::vector<PictureOptions>& pictures, bool progressiveSequence = false) {
    // Each frame's payload is rebuilt from scratch, so the sequence header and its extension stand
    // in the first frame only. The lambda holds `pictures` by reference, which works because the
    // stream is written before this function returns; the recipe must not outlive the call.
    StreamRecipe r;
    r.frames = static_cast<int>(pictures.size());
    r.progressiveSequence = progressiveSequence;
    r.adjustVideo = [&pictures, progressiveSequence](int k, PesOptions& pes) {
        pes.payload.clear();
        if (k == 0) {
            pes.payload = Concat({SequenceHeader(3), SequenceExtension(progressiveSequence)});
        }
        pes.payload = Concat({pes.payload, Picture(pictures[k])});
    };
    return WriteProgramStream(r);
}

PictureOptions Interlaced(bool topFirst) {
    PictureOptions p;
    p.topFieldFirst = topFirst;
    return p;
}

// Leaves topFieldFirst at its default, so the field order expected of telecine cases doesn't come
// from a value set here.
PictureOptions Progressive(bool repeatFirstField) {
    PictureOptions p;
    p.progressiveFrame = true;
    p.repeatFirstField = repeatFirstField;
    return p;
}

std::vector<PictureOptions> Times(int n, const PictureOptions& p) { return std::vector<PictureOptions>(n, p); }

std::vector<PictureOptions> Then(std::vector<PictureOptions> a, const std::vector<PictureOptions>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One stream with the scan kind and field order expected of it, shared by the probe and survey
// tests.
struct ScanCase {
    const char* name;
    Bytes bytes;
    uint32_t kind;
    uint32_t topFieldFirst;
};

TEST(MpegAnalyserScanType, TheFirst2MiB) {
    // The frames behind this picture would make telecine, as the second case shows. Expecting
    // kScanUnknownPicture and the field order of the frame ahead of it (0) checks that the probe
    // stops here.
    PictureOptions dPicture;
    dPicture.type = 0;
    // A quantiser matrix that holds what looks like a progressive sequence extension.
    Bytes withMatrices = Concat({SequenceHeader(3, 3), SequenceExtension(false), Picture(Interlaced(true))});
    const Bytes fake = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A};
    // A sequence header's fixed part takes 12 bytes with its start code, so the six bytes land at
    // 22 to 27, inside the matrices. They overwrite in place and keep the length, so the real
    // extension still follows where it did.
    std::copy(fake.begin(), fake.end(), withMatrices.begin() + 12 + 10);
    PictureOptions field;
    field.structure = 1;
    // Differs from the expected result of 1, so a probe that took the order from field pictures
    // would fail.
    field.topFieldFirst = false;
    const std::vector<ScanCase> cases = {
        {"a progressive sequence", FramesOf(Times(3, Interlaced(true)), true), kScanProgressive, 1},
        {"telecine with progressive frames", FramesOf({Interlaced(false), Progressive(true), Progressive(false)}),
         kScanTelecine, 1},
        {"telecine alone stays interlaced", FramesOf(Times(5, Progressive(true))), kScanInterlaced, 1},
        {"the field order of the last interlaced frame", FramesOf({Interlaced(true), Interlaced(false)}),
         kScanInterlaced, 0},
        {"field pictures tell nothing", FramesOf({field, field}), kScanInterlaced, 1},
        {"picture type 0", FramesOf({Interlaced(false), dPicture, Progressive(true), Progressive(false)}),
         kScanUnknownPicture, 0},
        {"the matrices are passed over", withMatrices, kScanInterlaced, 1},
        {"no sequence header", Bytes(1000, 0x47), kScanInterlaced, 1},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnalyser m(c.bytes);
        // No case expects 9, so an output left unwritten shows up.
        uint32_t tff = 9;
        uint32_t kind = 9;
        EXPECT_EQ(m.Opened().ProbeScanType(&tff, &kind), 1u);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(tff, c.topFieldFirst);
    }
    MemoryAnalyser empty(Bytes{});
    uint32_t tff = 9;
    uint32_t kind = 9;
    EXPECT_EQ(empty.Opened().ProbeScanType(&tff, &kind), 0u);
}

TEST(MpegAnalyserScanType, ASurveyOfTheVideoPackets) {
    // Fifty-one frames of one kind settle the survey, so a telecine frame behind 60 others comes
    // too late. With 20 top-first and 30 bottom-first frames nothing is settled and the larger
    // count gives the order. Telecine frames alone count as telecine here, while the probe calls
    // five of them interlaced.
    const std::vector<ScanCase> cases = {
        {"a progressive sequence", FramesOf(Times(60, Interlaced(false)), true), kScanProgressive, 1},
        {"51 bottom-first frames", FramesOf(Times(51, Interlaced(false))), kScanInterlaced, 0},
        {"51 top-first frames", FramesOf(Times(51, Interlaced(true))), kScanInterlaced, 1},
        {"51 telecine frames", FramesOf(Times(51, Progressive(true))), kScanTelecine, 1},
        {"telecine among 60 bottom-first frames", FramesOf(Then(Times(60, Interlaced(false)), {Progressive(true)})),
         kScanInterlaced, 0},
        {"bottom-first ahead without a decision",
         FramesOf(Then(Times(20, Interlaced(true)), Times(30, Interlaced(false)))), kScanInterlaced, 0},
        {"a few telecine frames without a decision",
         FramesOf(Then(Times(10, Interlaced(false)), Times(5, Progressive(true)))), kScanTelecine, 1},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnalyser m(c.bytes);
        uint32_t tff = 9;
        uint32_t kind = 9;
        // An end of 0 sets no limit.
        EXPECT_EQ(m.Opened().SurveyScanType(&tff, &kind, 0, 0), 1u);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(tff, c.topFieldFirst);
    }
    // An end before the decision: the survey looks only at what lies before it.
    MemoryAnalyser ended(FramesOf(Then(Times(10, Interlaced(true)), Times(60, Interlaced(false)))));
    uint32_t tff = 9;
    uint32_t kind = 9;
    EXPECT_EQ(ended.Opened().SurveyScanType(&tff, &kind, 0, 400), 1u);
    // Surveyed to its end, this stream would give 0, since 60 bottom-first frames outweigh the 10
    // ahead of them.
    EXPECT_EQ(tff, 1u);
    MemoryAnalyser empty(Bytes{});
    EXPECT_EQ(empty.Opened().SurveyScanType(&tff, &kind, 0, 0), 0u);
}

TEST(MpegAnalyserScanType, PictureStartCodesOfTheWholeFileCountOnce) {
    // Codes at 10, across the first block's end (2 MiB - 2), in the second
    // block, across its end (4 MiB - 3) and in the short last block.
    MemoryFile file;
    file.SetLength(4 * kMiB + 100);
    // At 2 MiB - 2 the code splits two bytes to two; at 4 MiB - 3 only its last byte falls in the
    // next block. `uint64_t{10}` gives the list one element type, without which the loop would not
    // compile.
    for (const uint64_t at : {uint64_t{10}, 2 * kMiB - 2, 2 * kMiB + 100, 4 * kMiB - 3, 4 * kMiB + 50}) {
        file.Put(at, {0x00, 0x00, 0x01, 0x00});
    }
    file.Put(3 * kMiB, {0x00, 0x00, 0x01, 0xB3});  // not a picture
    CMpegStreamAnalyser a(file);
    ASSERT_EQ(a.OpenFile(), 1u);
    uint32_t count = 0;
    EXPECT_EQ(a.CountPictureStartCodes(&count), 1u);
    // A lower count means a code lost at a block's end, a higher one a code counted from both
    // sides or the 0xB3 code taken for a picture.
    EXPECT_EQ(count, 5u);
}

}  // namespace
}  // namespace qn::test
