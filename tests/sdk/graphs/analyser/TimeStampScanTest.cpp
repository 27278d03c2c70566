// The time-stamp analysis: which stamps are trusted, the status codes of
// unusable streams, the whole-file scan and the sampled scan of large files.
// Every expected duration is typed in: (last trusted - first trusted stamp)
// in 90 kHz ticks x 10,000,000 / 90,000.
#include <map>
#include <optional>
#include <string>

#include "tests/sdk/graphs/analyser/AnalyserFixture.h"
#include "tests/support/TiledProgramStream.h"

namespace qn::test {
namespace {

constexpr int64_t kAnyDuration = -1;

using StampFunction = std::function<std::optional<int64_t>(int)>;

StampFunction Stamps(std::vector<std::optional<int64_t>> stamps) {
    return [stamps](int k) { return k < static_cast<int>(stamps.size()) ? stamps[k] : std::nullopt; };
}

// 40 ms apart from `first`, with some frames stamped otherwise.
StampFunction Steps(int64_t first, std::map<int, int64_t> otherwise = {}) {
    return [first, otherwise](int k) -> std::optional<int64_t> {
        const auto it = otherwise.find(k);
        return it != otherwise.end() ? it->second : first + 3600 * k;
    };
}

struct ScanCase {
    const char* name;
    StreamRecipe recipe;
    const char* extension;
    uint32_t status;
    int64_t duration;  // kAnyDuration: not checked
};

StreamRecipe Video(int frames, StampFunction stamps, bool mpeg2 = true) {
    StreamRecipe r;
    r.mpeg2 = mpeg2;
    r.frames = frames;
    r.videoStamp = std::move(stamps);
    return r;
}

StreamRecipe WithAudio(StreamRecipe r, StampFunction audio, uint8_t id = 0xC0) {
    r.audio = true;
    r.audioStamp = std::move(audio);
    r.audioId = id;
    return r;
}

StreamRecipe WithStuffing(StreamRecipe r, int frame, int stuffing, bool stdBuffer) {
    r.adjustVideo = [frame, stuffing, stdBuffer](int k, PesOptions& pes) {
        if (k == frame) {
            pes.stuffing = stuffing;
            pes.stdBuffer = stdBuffer;
        }
    };
    return r;
}

TEST(MpegAnalyserTimeStamps, WholeFileScans) {
    const int64_t big = int64_t{1} << 31;
    StreamRecipe noSequence = Video(20, Steps(0));
    noSequence.sequenceHeader = false;
    const std::vector<ScanCase> cases = {
        {"the lock at the fourth stamp", Video(5, Stamps({0, 3600, 7200, 10800, 14400})), "mpg", kAnalysisPassed,
         400000},
        {"mpeg1 the same", Video(5, Stamps({0, 3600, 7200, 10800, 14400}), false), "mpg", kAnalysisPassed, 400000},
        {"three stamps never lock", Video(3, Steps(0)), "mpg", kAnalysisBadVideoStamps, 0},
        {"frames without stamps between", Video(9, Stamps({0, {}, 7200, {}, 14400, 18000, {}, 25200})), "mpg",
         kAnalysisPassed, 800000},
        {"a step above 2 s before the lock starts the run again",
         Video(12, Steps(0, {{2, 900000}, {3, 903600}, {4, 907200}})), "mpg", kAnalysisPassed, 1200000},
        {"one stray stamp is ignored", Video(10, Steps(0, {{6, 90000000}})), "mpg", kAnalysisPassed, 2400000},
        {"two stray stamps are ignored", Video(10, Steps(0, {{6, 90000000}, {7, 180000000}})), "mpg", kAnalysisPassed,
         2400000},
        {"a restart of two stamps is ignored", Video(102, Steps(0, {{100, 0}, {101, 3600}})), "mpg", kAnalysisPassed,
         38400000},
        {"a restart fails at its third stamp", Video(103, Steps(0, {{100, 0}, {101, 3600}, {102, 7200}})), "mpg",
         kAnalysisBadVideoStamps, kAnyDuration},
        {"stamps across 2^31 ticks", Video(10, Steps(big - 5 * 3600)), "mpg", kAnalysisPassed, 2400000},
        {"stamps across 2^32 ticks", Video(10, Steps(2 * big - 5 * 3600)), "mpg", kAnalysisPassed, 2400000},
        {"audio never trusted", WithAudio(Video(20, Steps(0)), [](int k) { return int64_t{900000} * k; }), "mpg",
         kAnalysisBadAudioStamps, kAnyDuration},
        {"m2v does not look at audio", WithAudio(Video(20, Steps(0)), [](int k) { return int64_t{900000} * k; }), "m2v",
         kAnalysisPassed, 6400000},
        {"mpv does not look at audio", WithAudio(Video(20, Steps(0)), [](int k) { return int64_t{900000} * k; }), "mpv",
         kAnalysisPassed, 6400000},
        {"private stream 1 is audio in mpeg2",
         WithAudio(
             Video(20, Steps(0)), [](int k) { return int64_t{900000} * k; }, 0xBD),
         "mpg", kAnalysisBadAudioStamps, kAnyDuration},
        {"but not in mpeg1",
         WithAudio(
             Video(20, Steps(0), false), [](int k) { return int64_t{900000} * k; }, 0xBD),
         "mpg", kAnalysisPassed, 6400000},
        {"video 100 s against audio 111 s", WithAudio(Video(2504, Steps(0)), [](int k) { return int64_t{3996} * k; }),
         "mpg", kAnalysisBadVideoStamps, 1000000000},
        {"video 100 s against audio 109 s", WithAudio(Video(2504, Steps(0)), [](int k) { return int64_t{3924} * k; }),
         "mpg", kAnalysisPassed, 1000000000},
        {"mpeg1 stuffing of 63 bytes", WithStuffing(Video(20, Steps(0), false), 8, 63, true), "mpg", kAnalysisPassed,
         6400000},
        {"mpeg1 stuffing of 64 bytes", WithStuffing(Video(20, Steps(0), false), 8, 64, false), "mpg",
         kAnalysisTooMuchStuffing, kAnyDuration},
        {"no sequence header", noSequence, "mpg", kAnalysisNoFrameRate, 0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnalyser m(WriteProgramStream(c.recipe));
        int64_t duration = 12345;
        EXPECT_EQ(m.analyser.AnalyseFile(c.extension, 100, &duration), c.status);
        if (c.duration != kAnyDuration) {
            EXPECT_EQ(duration, c.duration);
        }
        EXPECT_FALSE(m.file.IsOpen());
    }
}

TEST(MpegAnalyserTimeStamps, TheScanReportsTheFirstAndLastTrustedStamps) {
    MemoryAnalyser m(WriteProgramStream(Video(5, Stamps({0, 3600, 7200, 10800, 14400}))));
    auto& a = m.Opened();
    int64_t stamps[4] = {-1, -1, -1, -1};
    EXPECT_EQ(a.ScanMpeg2TimeStamps(&stamps[0], &stamps[1], &stamps[2], &stamps[3], 0, 0, false, true, true), 0u);
    EXPECT_EQ(stamps[0], 10800);
    EXPECT_EQ(stamps[1], 14400);
    EXPECT_EQ(stamps[2], -1);  // no audio: its first stamp is not written
    EXPECT_EQ(stamps[3], 0);
    // Stopping at the first trusted stamp; without recordFirst the first is left alone.
    int64_t again[4] = {-1, -1, -1, -1};
    EXPECT_EQ(a.ScanMpeg2TimeStamps(&again[0], &again[1], &again[2], &again[3], 0, 0, true, false, false), 0u);
    EXPECT_EQ(again[0], -1);
    EXPECT_EQ(again[1], 10800);
}

TEST(MpegAnalyserTimeStamps, FailuresBeforeTheWalk) {
    MemoryAnalyser missing(WriteProgramStream({}));
    missing.file.RefuseOpen(true);
    int64_t duration = 77;
    EXPECT_EQ(missing.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisCannotOpen);
    EXPECT_EQ(duration, 77);

    MemoryAnalyser empty(Bytes{});
    EXPECT_EQ(empty.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisNoPackHeader);
    EXPECT_EQ(duration, 0);
    int64_t s[4] = {};
    EXPECT_EQ(empty.analyser.ScanMpeg2TimeStamps(&s[0], &s[1], &s[2], &s[3], 0, 0, false, true, true),
              kAnalysisNotOpened);
    EXPECT_EQ(empty.Opened().ScanMpeg2TimeStamps(&s[0], &s[1], &s[2], &s[3], 0, 0, false, true, true),
              kAnalysisEmptyFile);
    EXPECT_EQ(empty.analyser.ScanMpeg1TimeStamps(&s[0], &s[1], &s[2], &s[3], 0, 0, false, true, true),
              kAnalysisEmptyFile);

    // Fewer than 14 (MPEG-2) or 16 (MPEG-1) bytes at the start.
    MemoryAnalyser tiny(Bytes(15, 0));
    EXPECT_EQ(tiny.Opened().ScanMpeg2TimeStamps(&s[0], &s[1], &s[2], &s[3], 2, 0, false, true, true),
              kAnalysisShortRead);
    EXPECT_EQ(tiny.analyser.ScanMpeg1TimeStamps(&s[0], &s[1], &s[2], &s[3], 0, 0, false, true, true),
              kAnalysisShortRead);

    MemoryAnalyser transport(Bytes(188 * 50, 0x47));
    EXPECT_EQ(transport.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisNoPackHeader);
}

// Twenty MPEG-1 frames stamped from 0, then a pack and `tail` bytes.
Bytes Mpeg1WithTail(const Bytes& tail) {
    StreamRecipe r = Video(20, Steps(0), false);
    r.endCode = false;
    ProgramStreamWriter w(false);
    w.Raw(WriteProgramStream(r));
    w.Pack();
    w.Raw(tail);
    return w.Take();
}

TEST(MpegAnalyserTimeStamps, AnMpeg1PacketCutInItsHeaderIsAShortRead) {
    // The file ends inside the header of a video packet: the walk looks at
    // the bytes that are there only. The duration scan ends there quietly.
    const Bytes start = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x40};
    const std::vector<std::pair<const char*, Bytes>> cuts = {
        {"5 bytes", {0xFF, 0xFF, 0x60, 0x2E, 0x21}},
        {"in the stuffing", Bytes(10, 0xFF)},
        {"in the STD field", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x60}},
        {"in the PTS", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x60, 0x2E, 0x21, 0x00, 0x01}},
    };
    for (const auto& [name, cut] : cuts) {
        SCOPED_TRACE(name);
        MemoryAnalyser m(Mpeg1WithTail(Concat({start, cut})));
        int64_t duration = 0;
        EXPECT_EQ(m.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisShortRead);
        ASSERT_EQ(m.Opened().GetMpeg1Duration(&duration, 25.0f, 0), 1u);
        EXPECT_EQ(duration, 20 * 400000);  // stamps 0 to 68,400 and the last frame
    }
}

TEST(MpegAnalyserTimeStamps, AFileShortenedBelowAResynchronisationBlock) {
    // Junk behind frame 19's packet starts a search inside packets; the
    // file is shortened to 4 bytes past it just before the search block is
    // read. Nothing is found in those bytes; the scan ends there.
    ProgramStreamWriter w(false);
    StreamRecipe r = Video(20, Steps(0), false);
    r.endCode = false;
    w.Raw(WriteProgramStream(r));
    const uint64_t junk = w.Size();
    w.Raw(Bytes(100, 0x47));
    w.Raw(WriteProgramStream(Video(5, Steps(72000), false)));
    const Bytes bytes = w.Take();

    MemoryAnalyser probe(bytes);
    int64_t duration = 0;
    ASSERT_EQ(probe.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisPassed);
    uint64_t blockRead = 0;
    for (size_t i = 0; i < probe.file.Reads().size(); ++i) {
        // The search's read at the junk (the 6-byte read before it found no start code).
        if (probe.file.Reads()[i].position == junk && probe.file.Reads()[i].asked > 6 && blockRead == 0) {
            blockRead = i + 1;  // numbered from 1
        }
    }
    ASSERT_NE(blockRead, 0u);
    MemoryAnalyser m(bytes);
    m.file.ChangeLengthAfterRead(blockRead - 1, junk + 4);
    EXPECT_EQ(m.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisPassed);
    EXPECT_EQ(duration, 16 * 400000);  // stamps 10,800 to 68,400
    // Nothing was read after the search block: no search ran past its 4 bytes.
    EXPECT_EQ(m.file.Reads().back().position, junk);
    EXPECT_EQ(m.file.Reads().back().got, 4u);
}

// Ten frames, a pack (and a video packet stamped 36,000), `junk` bytes
// without a start code, then ten frames more stamped on from 36,000.
Bytes Spliced(size_t junk, bool afterPacket) {
    StreamRecipe before = Video(10, Steps(0));
    before.endCode = false;
    StreamRecipe after = Video(10, Steps(36000));
    after.systemHeader = false;
    after.sequenceHeader = false;
    ProgramStreamWriter w;
    w.Raw(WriteProgramStream(before));
    w.Pack();
    if (afterPacket) {
        PesOptions pes;
        pes.pts = 36000;
        pes.payload = Picture({});
        w.Packet(pes);
    }
    w.Raw(Bytes(junk, 0x47));
    w.Raw(WriteProgramStream(after));
    return w.Take();
}

TEST(MpegAnalyserTimeStamps, LostSynchronisation) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t status;
        int64_t duration;
    };
    const std::vector<Case> cases = {
        {"after a pack, no pack within 16 kB", Spliced(20000, false), kAnalysisLostSync, kAnyDuration},
        {"after a pack, found again", Spliced(10000, false), kAnalysisPassed, 6400000},
        {"inside packets near the end: the scan ends there", Spliced(20000, true), kAnalysisPassed, 2800000},
        {"inside packets, found again", Spliced(10000, true), kAnalysisPassed, 6400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnalyser m(c.bytes);
        int64_t duration = 0;
        EXPECT_EQ(m.analyser.AnalyseFile("mpg", 100, &duration), c.status);
        if (c.duration != kAnyDuration) {
            EXPECT_EQ(duration, c.duration);
        }
    }
}

TEST(MpegAnalyserTimeStamps, StartCodesCloseBehindSystemHeadersCostReadsOfTheirDistance) {
    // 2,000 packs, each a system header, two bytes without a start code and
    // a video packet stamped 40 ms on. Each search behind a system header
    // finds the packet two bytes on: it must not read a whole search block
    // (16 kB a pack would be 230 times the file).
    ProgramStreamWriter w;
    for (int k = 0; k < 2000; ++k) {
        w.Pack().SystemHeader(1).Raw({0x47, 0x47});
        PesOptions pes;
        pes.pts = static_cast<uint64_t>(k) * 3600;
        pes.payload = k == 0 ? Concat({SequenceHeader(3), SequenceExtension(false), Picture({})}) : Picture({});
        w.Packet(pes);
    }
    const Bytes bytes = w.Take();
    MemoryAnalyser m(bytes);
    int64_t duration = 0;
    ASSERT_EQ(m.analyser.AnalyseFile("m2v", 100, &duration), kAnalysisPassed);
    EXPECT_EQ(duration, int64_t{798400000});  // stamps 10,800 to 1,999 x 3,600
    uint64_t got = 0;
    for (const MemoryFile::ReadRecord& r : m.file.Reads()) {
        got += r.got;
    }
    EXPECT_LT(got, 10 * bytes.size());
}

// ---- large files, as tiles of 2,048 bytes

constexpr uint32_t kTile = 2048;
constexpr uint64_t kMiB = 1048576;

struct TiledFile : MemoryAnalyser {
    TiledFile(uint64_t length, TileStamp video, TileStamp audio = {}) {
        file.SetLength(length);
        file.SetFill(TiledProgramStream(true, kTile, std::move(video), std::move(audio)));
    }
};

TileStamp TileSteps(int64_t step = 3600) {
    return [step](uint64_t k) { return static_cast<int64_t>(k) * step; };
}

TEST(MpegAnalyserTimeStamps, FilesBelow20MiBAreScannedWhole) {
    // 10,240 tiles, the last one byte short: stamps 3 x 3,600 to 10,239 x 3,600.
    TiledFile below(20971519, TileSteps());
    int64_t duration = 0;
    EXPECT_EQ(below.analyser.AnalyseFile("mpg", 0, &duration), kAnalysisPassed);
    EXPECT_EQ(duration, int64_t{4094400000});
    EXPECT_TRUE(ReadsOf(below.file, 4 * kMiB).empty());
    EXPECT_TRUE(ReadsOf(below.file, 3 * kMiB).empty());

    TiledFile at(20971520, TileSteps());
    EXPECT_EQ(at.analyser.AnalyseFile("mpg", 0, &duration), kAnalysisPassed);
    EXPECT_EQ(ReadsOf(at.file, 4 * kMiB), (std::vector<uint64_t>{0, 20971520 - 4 * kMiB}));
}

TEST(MpegAnalyserTimeStamps, LargeFilesAreSampledInChunks) {
    // Step (314,572 x 100, less its part below a MiB) / 2 = 15,204,352: chunks
    // at 0, 15,204,352, 30,408,704 (1 MiB left: passed over) and the last 4 MiB.
    TiledFile f(31457280, TileSteps());
    int64_t duration = 0;
    EXPECT_EQ(f.analyser.AnalyseFile("mpg", 0, &duration), kAnalysisPassed);
    EXPECT_EQ(ReadsOf(f.file, 4 * kMiB), (std::vector<uint64_t>{0, 27262976}));
    EXPECT_EQ(ReadsOf(f.file, 3 * kMiB), (std::vector<uint64_t>{15204352, 30408704}));
    for (const MemoryFile::ReadRecord& r : f.file.Reads()) {
        if (r.position == 30408704 && r.asked == 3 * kMiB) {
            EXPECT_EQ(r.got, kMiB);
        }
    }
    // Tiles 3 to 15,359.
    EXPECT_EQ(duration, int64_t{6142400000});

    // At 100 percent the same file is scanned whole, to the same duration.
    TiledFile whole(31457280, TileSteps());
    EXPECT_EQ(whole.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisPassed);
    EXPECT_TRUE(ReadsOf(whole.file, 4 * kMiB).empty());
    EXPECT_EQ(duration, int64_t{6142400000});
}

TEST(MpegAnalyserTimeStamps, AChunkWhoseLastStampLiesBelowAnEarlierOnesFails) {
    // The stamps restart where the last chunk begins (tile 13,312).
    TiledFile f(31457280, [](uint64_t k) { return static_cast<int64_t>(k < 13312 ? k : k - 13312) * 3600; });
    int64_t duration = 0;
    EXPECT_EQ(f.analyser.AnalyseFile("mpg", 0, &duration), kAnalysisBadVideoStamps);
}

TEST(MpegAnalyserTimeStamps, VobFilesNeedTheirDataRate) {
    // 100,000,000 bytes: 48,829 tiles, tiles 3 to 48,828 span the seconds.
    for (const auto& [seconds, status] : {std::pair{600, kAnalysisVobTooThin}, std::pair{500, kAnalysisPassed}}) {
        SCOPED_TRACE(seconds);
        const int64_t span = int64_t{90000} * seconds;
        // Tile k at k x span / 48,825: tiles 3 and 48,828 lie exactly the span apart.
        const auto stamps = [span](uint64_t k) { return static_cast<int64_t>(k) * span / 48825; };
        TiledFile f(100000000, stamps);
        int64_t duration = 0;
        EXPECT_EQ(f.analyser.AnalyseFile("vob", 0, &duration), status);
        EXPECT_EQ(duration, int64_t{10000000} * seconds);
        TiledFile mpg(100000000, stamps);
        EXPECT_EQ(mpg.analyser.AnalyseFile("mpg", 0, &duration), kAnalysisPassed);
    }
}

TEST(MpegAnalyserTimeStamps, AMiBWithoutVideoStampsOutsideTheLast10MiB) {
    // 16 MiB, scanned whole; 520 tiles (1,064,960 bytes) without a stamp,
    // after which the stamps go on from the last one.
    const auto gapFrom = [](uint64_t first) {
        return [first](uint64_t k) -> std::optional<int64_t> {
            if (k >= first && k < first + 520) {
                return std::nullopt;
            }
            return static_cast<int64_t>(k < first ? k : k - 520) * 3600;
        };
    };
    TiledFile early(16 * kMiB, gapFrom(1000));
    int64_t duration = 0;
    EXPECT_EQ(early.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisLostSync);
    // Past 6 MiB the gap lies in the last 10 MiB.
    TiledFile late(16 * kMiB, gapFrom(3172));
    EXPECT_EQ(late.analyser.AnalyseFile("mpg", 100, &duration), kAnalysisPassed);
    EXPECT_EQ(duration, int64_t{8191 - 520 - 3} * 400000);
}

}  // namespace
}  // namespace qn::test
