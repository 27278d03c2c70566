// The duration scans and frame counters. Expected durations are typed in:
// (last trusted - first stamp) in 90 kHz ticks x 10,000,000 / 90,000, plus
// the frames from the pack of the last stamp x the frame duration (400,000
// at 25 frames a second, 333,667 at 29.97).
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "tests/sdk/graphs/analyser/AnalyserFixture.h"
#include "tests/support/TiledProgramStream.h"

namespace qn::test {
namespace {

constexpr uint64_t kMiB = 1048576;

StreamRecipe Frames(int frames, bool mpeg2 = true) {
    StreamRecipe r;
    r.mpeg2 = mpeg2;
    r.frames = frames;
    return r;
}

int64_t Duration(MemoryAnalyser& m, bool mpeg2, float rate = 25.0f, uint64_t start = 0) {
    int64_t duration = -1;
    auto& a = m.Opened();
    EXPECT_EQ(mpeg2 ? a.GetMpeg2Duration(&duration, rate, start) : a.GetMpeg1Duration(&duration, rate, start), 1u);
    return duration;
}

uint32_t Count(MemoryAnalyser& m, bool mpeg2, uint64_t start = 0) {
    uint32_t count = 0;
    auto& a = m.Opened();
    EXPECT_EQ(mpeg2 ? a.CountMpeg2Frames(&count, start) : a.CountMpeg1Frames(&count, start), 1u);
    return count;
}

TEST(MpegAnalyserDuration, SmallFilesAreWalkedWhole) {
    StreamRecipe fields = Frames(100);
    fields.fieldPictures = true;
    StreamRecipe loneField = fields;
    loneField.adjustVideo = [](int k, PesOptions& pes) {
        if (k == 99) {
            PictureOptions top;
            top.structure = 1;
            pes.payload = Picture(top);
        }
    };
    StreamRecipe ntsc = Frames(100);
    ntsc.frameTicks = 3003;
    StreamRecipe packed = Frames(100);
    packed.packBytes = 2048;
    StreamRecipe neverLocked = Frames(10);
    neverLocked.videoStamp = [](int k) { return k < 3 ? std::optional<int64_t>(900 + 3600 * k) : std::nullopt; };
    StreamRecipe lateNeverLocked = neverLocked;
    lateNeverLocked.videoStamp = [](int k) {
        return k < 3 ? std::optional<int64_t>(90000000 + 3600 * k) : std::nullopt;
    };
    StreamRecipe restarted = Frames(60);
    restarted.videoStamp = [](int k) { return int64_t{3600} * (k < 2 ? k + 1000 : k - 2); };
    struct Case {
        const char* name;
        StreamRecipe recipe;
        float rate;
        int64_t duration;
        uint32_t framesAfterLastStamp;
    };
    const std::vector<Case> cases = {
        {"100 frames at 25", Frames(100), 25.0f, 40000000, 1},
        {"as field pairs", fields, 25.0f, 40000000, 1},
        {"a final lone field is not counted", loneField, 25.0f, 39600000, 0},
        {"mpeg1", Frames(100, false), 25.0f, 40000000, 1},
        {"100 frames at 29.97", ntsc, 29.97f, 33366667, 1},
        {"packs padded to 2 kB", packed, 25.0f, 40000000, 1},
        {"never locked: the frame term less the first stamp", neverLocked, 25.0f, 8 * 400000 - 100000, 8},
        {"never locked, a late first stamp: 0", lateNeverLocked, 25.0f, 0, 8},
        // A step above 1 s before the lock moves the first stamp (to frame 2's 0).
        {"a restart before the lock", restarted, 25.0f, 57 * 400000 + 400000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnalyser m(WriteProgramStream(c.recipe));
        EXPECT_EQ(Duration(m, c.recipe.mpeg2, c.rate), c.duration);
    }
}

TEST(MpegAnalyserDuration, FailsWithoutRateFileOrHeader) {
    MemoryAnalyser m(WriteProgramStream(Frames(10)));
    int64_t duration = 77;
    EXPECT_EQ(m.analyser.GetMpeg2Duration(&duration, 25.0f, 0), 0u);  // not opened
    auto& a = m.Opened();
    EXPECT_EQ(a.GetMpeg2Duration(&duration, 0.0f, 0), 0u);
    EXPECT_EQ(a.GetMpeg1Duration(&duration, 0.0f, 0), 0u);
    // No rate a frame could last by: not a number, negative, or so small the frame term would overflow.
    for (const float rate : {std::numeric_limits<float>::quiet_NaN(), -25.0f, 1e-30f}) {
        EXPECT_EQ(a.GetMpeg2Duration(&duration, rate, 0), 0u);
    }
    EXPECT_EQ(a.GetMpeg2Duration(&duration, 25.0f, m.file.CurrentLength() - 13), 0u);
    EXPECT_EQ(a.GetMpeg1Duration(&duration, 25.0f, m.file.CurrentLength() - 15), 0u);
    EXPECT_EQ(duration, 77);
    MemoryAnalyser empty(Bytes{});
    EXPECT_EQ(empty.Opened().GetMpeg2Duration(&duration, 25.0f, 0), 0u);
    uint32_t count = 5;
    EXPECT_EQ(empty.analyser.CountMpeg2Frames(&count, 0), 0u);
    EXPECT_EQ(count, 5u);
}

TEST(MpegAnalyserDuration, ALargeFileTakesItsEndFromTheLast2MiB) {
    // 5,120 tiles and one byte: the forward walk ends at the fifth stamp (tile
    // 4); the end comes from the window at 10,485,761 - 2,097,152.
    MemoryAnalyser m;
    m.file.SetLength(10485761);
    m.file.SetFill(TiledProgramStream(true, 2048, [](uint64_t k) { return static_cast<int64_t>(k) * 3600; }));
    // Tiles 0 to 5,119 and the frame of the last.
    EXPECT_EQ(Duration(m, true), int64_t{5119} * 400000 + 400000);
    const auto& reads = m.file.Reads();
    size_t windowRead = 0;
    while (windowRead < reads.size() && reads[windowRead].asked != 2 * kMiB) {
        EXPECT_LT(reads[windowRead].position, 5u * 2048) << "read " << windowRead;
        ++windowRead;
    }
    ASSERT_LT(windowRead, reads.size());
    EXPECT_EQ(reads[windowRead].position, 8388609u);
    for (size_t i = windowRead; i < reads.size(); ++i) {
        EXPECT_GE(reads[i].position, 8388609u) << "read " << i;
    }
}

TEST(MpegAnalyserDuration, RestartedStampsAtTheEndSendTheSearchBackwards) {
    // 100 MiB of tiles; from tile 48,640 (95 MiB) on the stamps restart far
    // below the first. The windows: the last 2 MiB (restarted), the middle,
    // and on up while the upper bound lies 20 MiB or more above.
    MemoryAnalyser m;
    m.file.SetLength(100 * kMiB);
    m.file.SetFill(TiledProgramStream(true, 2048, [](uint64_t k) {
        return k < 48640 ? 900000 + static_cast<int64_t>(k) * 3600 : static_cast<int64_t>(k - 48640) * 36;
    }));
    // The first stamp 900,000 to tile 48,639, and the frame of the last tile.
    EXPECT_EQ(Duration(m, true), int64_t{48639} * 400000 + 400000);
    // The window reads, then the frame counter's window at the last tile.
    EXPECT_EQ(ReadsOf(m.file, 2 * kMiB), (std::vector<uint64_t>{102760448, 51380224, 77070336, 89915392, 104855552}));
}

TEST(MpegAnalyserDuration, AWindowThatStopsMovingEndsTheSearch) {
    // As above, but once the window at 51,380,224 has been searched, every
    // stamp of the file lies below the first: the search closes in on that
    // window from above, finds it changed and would read it for ever.
    MemoryAnalyser m;
    m.file.SetLength(100 * kMiB);
    auto changed = std::make_shared<bool>(false);
    const TiledProgramStream before(true, 2048, [](uint64_t k) {
        return k < 48640 ? 900000 + static_cast<int64_t>(k) * 3600 : static_cast<int64_t>(k - 48640) * 36;
    });
    const TiledProgramStream after(true, 2048, [](uint64_t k) { return static_cast<int64_t>(k) * 10; });
    m.file.SetFill([=](uint64_t position, uint8_t* out, size_t count) {
        if (position == 77070336 && count == 2 * kMiB) {
            *changed = true;
        }
        (*changed ? after : before)(position, out, count);
    });
    m.file.LimitReads(20000);
    int64_t duration = -1;
    ASSERT_NO_THROW(m.Opened().GetMpeg2Duration(&duration, 25.0f, 0));
    // No window succeeded: no trusted stamp, no frames, and 0 - 900,000 ticks gives 0.
    EXPECT_EQ(duration, 0);
    const std::vector<uint64_t> windows = ReadsOf(m.file, 2 * kMiB);
    // The window at 51,380,224 read twice (before and after the change), the last time last.
    ASSERT_GE(windows.size(), 4u);
    EXPECT_EQ(windows.back(), 51380224u);
    EXPECT_EQ(std::count(windows.begin(), windows.end(), 51380224u), 2);
}

TEST(MpegAnalyserDuration, FramesAfterTheLastStampDoNotWrap) {
    // Ten stamped frames, then 20,000 pictures in packets without stamps.
    StreamRecipe head = Frames(10);
    head.endCode = false;
    ProgramStreamWriter w;
    w.Raw(WriteProgramStream(head));
    PictureOptions bare;
    bare.sliceBytes = 0;
    const Bytes picture = Picture(bare);
    for (int left = 20000; left > 0; left -= 3000) {
        PesOptions pes;
        for (int i = 0; i < std::min(left, 3000); ++i) {
            pes.payload.insert(pes.payload.end(), picture.begin(), picture.end());
        }
        w.Pack().Packet(pes);
    }
    w.EndCode();
    MemoryAnalyser m(w.Take());
    // Stamps 0 to 32,400, then frame 9 and the 20,000.
    EXPECT_EQ(Duration(m, true), int64_t{3600000} + int64_t{20001} * 400000);
}

TEST(MpegAnalyserDuration, AWindowLoadedBeforeTheScanStillCountsInFileOrder) {
    // The last stamp at tile 699; the count runs from there over the 2 MiB
    // boundary, where a video packet of tile 1,001 straddles it.
    const auto make = [](MemoryAnalyser& m) {
        m.file.SetLength(3 * kMiB);
        m.file.SetFill(TiledProgramStream(true, 2095, [](uint64_t k) {
            return k < 700 ? std::optional<int64_t>(static_cast<int64_t>(k) * 3600) : std::nullopt;
        }));
    };
    MemoryAnalyser fresh;
    make(fresh);
    // Tiles 0 to 699 stamped, frames of tiles 699 to 1,501 counted.
    EXPECT_EQ(Duration(fresh, true), int64_t{699} * 400000 + int64_t{803} * 400000);
    MemoryAnalyser loaded;
    make(loaded);
    uint8_t b[4];
    ASSERT_EQ(loaded.Opened().ReadAt(b, 0, 4), 4u);  // the window [0, 2 MiB)
    EXPECT_EQ(Duration(loaded, true), int64_t{1502} * 400000);
}

// ---- the frame counters over payloads split across packets

// A stream of packs, one video packet each, with these payloads (the first stamped).
Bytes Payloads(const std::vector<Bytes>& payloads, bool mpeg2 = true) {
    ProgramStreamWriter w(mpeg2);
    for (size_t i = 0; i < payloads.size(); ++i) {
        PesOptions pes;
        if (i == 0) {
            pes.pts = 0;
        }
        pes.payload = payloads[i];
        w.Pack().Packet(pes);
    }
    w.EndCode();
    return w.Take();
}

Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

TEST(MpegAnalyserFrameCount, PicturesAcrossPacketsAreCountedOnce) {
    const Bytes start = Concat({SequenceHeader(3), SequenceExtension(false)});
    const Bytes frame = Picture({});
    PictureOptions shortSlice;
    shortSlice.sliceBytes = 2;
    const Bytes lateFrame = Picture(shortSlice);
    // What looks like an extension 20 bytes behind a picture header at the
    // end of the previous payload, if that payload were carried.
    const Bytes trap = Concat({SequenceHeader(3), {0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x03, 0x01, 0x00, 0x00}});
    struct Case {
        const char* name;
        std::vector<Bytes> payloads;
        uint32_t count;
    };
    const std::vector<Case> cases = {
        {"a start code split after 00 00 01",
         {Concat({start, frame, Slice(frame, 0, 3)}), Concat({Slice(frame, 3, frame.size()), frame})},
         3},
        {"a start code split after 00",
         {Concat({start, frame, Slice(frame, 0, 1)}), Concat({Slice(frame, 1, frame.size()), frame})},
         3},
        {"the extension split",
         {Concat({start, frame, Slice(frame, 0, 12)}), Concat({Slice(frame, 12, frame.size())})},
         2},
        {"a picture whole in the last 32 bytes", {Concat({start, lateFrame}), frame}, 2},
        {"a payload starting with a sequence header is not carried",
         {Concat({start, frame, Slice(frame, 0, 8)}), Concat({trap, frame})},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnalyser m(Payloads(c.payloads));
        EXPECT_EQ(Count(m, true), c.count);
    }
}

TEST(MpegAnalyserFrameCount, TheLargestPayloadFitsBehindTheCarriedBytes) {
    // 65,535 bytes behind the packet length, 3 of them header: a 65,532-byte
    // payload behind 32 carried bytes, a picture in its last bytes.
    const Bytes frame = Picture({});
    Bytes large(65532 - frame.size(), 0x11);
    large.insert(large.end(), frame.begin(), frame.end());
    ProgramStreamWriter w;
    PesOptions first;
    first.pts = 0;
    first.payload = Concat({SequenceHeader(3), SequenceExtension(false), frame});
    w.Pack().Packet(first);
    PesOptions big;
    big.payload = large;
    w.Pack().Packet(big).EndCode();
    MemoryAnalyser m(w.Take());
    EXPECT_EQ(Count(m, true), 2u);
}

TEST(MpegAnalyserFrameCount, HeadersLongerThanTheirPacketAreSkipped) {
    ProgramStreamWriter w;
    PesOptions first;
    first.pts = 0;
    first.payload = Concat({SequenceHeader(3), SequenceExtension(false), Picture({})});
    w.Pack().Packet(first);
    PesOptions negative;
    negative.payload = Picture({});
    negative.headerDataLength = 200;  // the header would end behind the packet
    negative.packetLength = 40;
    w.Pack().Packet(negative);
    PesOptions last;
    last.payload = Picture({});
    w.Pack().Packet(last).EndCode();
    MemoryAnalyser m(w.Take());
    EXPECT_EQ(Count(m, true), 2u);
}

TEST(MpegAnalyserFrameCount, Mpeg1PayloadsStartBehindTheirHeaders) {
    // Each payload begins with a picture and ends with the six bytes of a
    // picture header up to its type: a payload read from the wrong place loses one.
    const Bytes head = Picture({1, 3, true, false, false, false, 30});
    const Bytes tail = {0x00, 0x00, 0x01, 0x00, 0x00, 0x08};
    const Bytes payload = Concat({head, tail});
    struct Header {
        int stuffing;
        bool stdBuffer;
        bool pts;
        bool dts;
    };
    const std::vector<Header> headers = {{3, false, true, false},  {0, true, true, false}, {0, false, true, true},
                                         {0, false, false, false}, {5, true, true, true},  {0, true, false, false}};
    ProgramStreamWriter w(false);
    for (const Header& h : headers) {
        PesOptions pes;
        pes.stuffing = h.stuffing;
        pes.stdBuffer = h.stdBuffer;
        if (h.pts) {
            pes.pts = 9000;
        }
        if (h.dts) {
            pes.dts = 5400;
        }
        pes.payload = payload;
        w.Pack().Packet(pes);
    }
    w.EndCode();
    MemoryAnalyser m(w.Take());
    EXPECT_EQ(Count(m, false), 2 * headers.size());
}

}  // namespace
}  // namespace qn::test
