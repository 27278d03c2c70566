// The analyser's file access, pack-type detection and frame rate: the
// windowed reader, the field reader, the start-code finder and the file on
// disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/sdk/graphs/analyser/AnalyserFixture.h"
#include "tests/support/TempDir.h"

namespace qn::test {
namespace {

constexpr uint32_t kWindow = 2097152;

// A byte of a file whose bytes tell their position.
uint8_t ByteAt(uint64_t p) { return static_cast<uint8_t>((p * 131) ^ (p >> 9) ^ (p >> 17)); }

MemoryFile::Fill PositionBytes() {
    return [](uint64_t position, uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = ByteAt(position + i);
        }
    };
}

void ExpectFileBytes(const std::vector<uint8_t>& got, uint64_t position) {
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], ByteAt(position + i)) << "byte " << i << " of the read at " << position;
    }
}

// ---- pack type

struct DetectionCase {
    const char* name;
    Bytes bytes;
    uint32_t result;
    PackType type;
    uint64_t offset;
};

Bytes Junk(size_t n) { return Bytes(n, 0x47); }
Bytes PackCode(uint8_t marker) { return {0x00, 0x00, 0x01, 0xBA, marker, 0x00, 0x04, 0x00, 0x04, 0x01}; }

TEST(MpegAnalyserDetection, TheByteAfterTheFirstPackCodeDecides) {
    const std::vector<DetectionCase> cases = {
        {"mpeg2 marker 01", Concat({Junk(100), PackCode(0x44)}), 1, kPackTypeMpeg2, 100},
        {"mpeg1 marker 0010", Concat({Junk(37), PackCode(0x21)}), 1, kPackTypeMpeg1, 37},
        {"pack at offset 0", PackCode(0x44), 1, kPackTypeMpeg2, 0},
        {"neither marker fails though a valid pack follows", Concat({PackCode(0x00), Junk(20), PackCode(0x44)}), 0,
         kPackTypeNone, 0},
        {"no byte after the code", Concat({Junk(10), {0x00, 0x00, 0x01, 0xBA}}), 0, kPackTypeNone, 0},
        {"an elementary video stream", Concat({SequenceHeader(3), Picture({}), Picture({})}), 0, kPackTypeNone, 0},
        {"empty file", {}, 0, kPackTypeNone, 0},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnalyser m(c.bytes);
        PackType type = kPackTypeMpeg1;
        uint64_t offset = 99;
        EXPECT_EQ(m.Opened().DetectPackType(&type, &offset), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST(MpegAnalyserDetection, LooksOnlyAtTheFirst393216Bytes) {
    // A file shorter than that is searched within its own bytes; a pack just
    // past them is not seen.
    MemoryAnalyser shortFile(Concat({Junk(1000), PackCode(0x44)}));
    PackType type = kPackTypeNone;
    uint64_t offset = 0;
    EXPECT_EQ(shortFile.Opened().DetectPackType(&type, &offset), 1u);
    EXPECT_EQ(offset, 1000u);
    EXPECT_EQ(ReadsOf(shortFile.file, 393216), std::vector<uint64_t>{0});

    MemoryAnalyser late(Concat({Junk(393216 - 4), PackCode(0x44)}));
    EXPECT_EQ(late.Opened().DetectPackType(&type, &offset), 0u);
    EXPECT_EQ(type, kPackTypeNone);
    MemoryAnalyser lastIn(Concat({Junk(393216 - 5), PackCode(0x44)}));
    EXPECT_EQ(lastIn.Opened().DetectPackType(&type, &offset), 1u);
    EXPECT_EQ(offset, 393211u);
}

// ---- frame rate

TEST(MpegAnalyserFrameRate, TheFirstSequenceHeaderGivesTheRate) {
    const float expected[] = {0.0f, 23.976f, 24.0f, 25.0f, 29.97f, 30.0f, 50.0f, 59.94f, 60.0f, 0.0f, 0.0f, 0.0f};
    for (int code = 0; code < 12; ++code) {
        SCOPED_TRACE(code);
        // A later header with another rate does not count.
        MemoryAnalyser m(Concat({Junk(5000), SequenceHeader(code), Picture({}), SequenceHeader(5)}));
        float rate = -1.0f;
        EXPECT_EQ(m.Opened().GetMpeg2FrameRate(&rate), 1u);
        EXPECT_EQ(rate, expected[code]);
        rate = -1.0f;
        EXPECT_EQ(m.analyser.GetMpeg1FrameRate(&rate), 1u);
        EXPECT_EQ(rate, expected[code]);
    }
    MemoryAnalyser m(SequenceHeader(4));
    float rate = 0.0f;
    m.Opened().GetMpeg2FrameRate(&rate);
    EXPECT_EQ(rate, 29.97f);
    EXPECT_FLOAT_EQ(rate, 29.969999f);
}

TEST(MpegAnalyserFrameRate, NoRateFromAHeaderItCannotSee) {
    float rate = -1.0f;
    // The file, read whole once, loses the rate's byte: the header is cut
    // before it and counts as none (the bytes of the earlier read do not count).
    MemoryAnalyser cutFile(SequenceHeader(3));
    EXPECT_EQ(cutFile.Opened().GetMpeg2FrameRate(&rate), 1u);
    EXPECT_EQ(rate, 25.0f);
    cutFile.file.SetLength(7);
    EXPECT_EQ(cutFile.analyser.GetMpeg2FrameRate(&rate), 1u);
    EXPECT_EQ(rate, 0.0f);
    // Past the first 2 MiB it is not sought.
    MemoryAnalyser late(Concat({Junk(kWindow - 4), SequenceHeader(3)}));
    EXPECT_EQ(late.Opened().GetMpeg2FrameRate(&rate), 1u);
    EXPECT_EQ(rate, 0.0f);
    MemoryAnalyser empty(Bytes{});
    rate = -1.0f;
    EXPECT_EQ(empty.Opened().GetMpeg2FrameRate(&rate), 0u);
    EXPECT_EQ(rate, 0.0f);
}

// ---- windowed reader

struct WindowFile : MemoryAnalyser {
    explicit WindowFile(uint64_t length) {
        file.SetLength(length);
        file.SetFill(PositionBytes());
        file.LimitReads(1000);  // a reader that loops for ever ends the test
    }
    std::vector<uint8_t> ReadAt(uint64_t position, uint32_t count, uint32_t* got) {
        std::vector<uint8_t> out(count);
        *got = analyser.ReadAt(out.data(), position, count);
        out.resize(*got);
        return out;
    }
};

TEST(MpegAnalyserWindow, ReadsStraddlingTwoWindowsComeInFileOrder) {
    WindowFile f(3 * kWindow);
    f.Opened();
    uint32_t got = 0;
    ExpectFileBytes(f.ReadAt(10, 4, &got), 10);
    EXPECT_EQ(got, 4u);
    const auto straddling = f.ReadAt(kWindow - 7, 14, &got);
    EXPECT_EQ(got, 14u);
    ExpectFileBytes(straddling, kWindow - 7);
    // Two windows loaded, each once, in order.
    EXPECT_EQ(ReadsOf(f.file, kWindow), (std::vector<uint64_t>{0, kWindow}));

    // Before the window: a read of its own, the window stays.
    f.file.ClearLog();
    const auto before = f.ReadAt(100, 10, &got);
    EXPECT_EQ(got, 10u);
    ExpectFileBytes(before, 100);
    ASSERT_EQ(f.file.Reads().size(), 1u);
    EXPECT_EQ(f.file.Reads()[0].position, 100u);
    ExpectFileBytes(f.ReadAt(kWindow + 5, 3, &got), kWindow + 5);
    EXPECT_EQ(f.file.Reads().size(), 1u);
}

TEST(MpegAnalyserWindow, RequestsLargerThanAWindowOrPastTheEnd) {
    WindowFile f(kWindow + 1000);
    f.Opened();
    uint32_t got = 7;
    f.ReadAt(0, kWindow + 1, &got);
    EXPECT_EQ(got, 0u);
    f.ReadAt(kWindow + 1000, 4, &got);
    EXPECT_EQ(got, 0u);
    const auto tail = f.ReadAt(kWindow + 990, 100, &got);
    EXPECT_EQ(got, 10u);
    ExpectFileBytes(tail, kWindow + 990);
    // The end of the file: windows stay where they are.
    f.ReadAt(kWindow + 2000, 4, &got);
    EXPECT_EQ(got, 0u);
    // Without a window buffer nothing is read.
    MemoryAnalyser closed(Bytes(100, 1));
    uint8_t b[4];
    EXPECT_EQ(closed.analyser.ReadAt(b, 0, 4), 0u);
    EXPECT_EQ(closed.analyser.LoadNextWindow(), 0u);
}

TEST(MpegAnalyserWindow, AFileShortenedWhileReadEndsTheRead) {
    // After the first window the file loses all but 100 bytes of its second
    // window; its recorded length stays 3 windows.
    for (const uint64_t shortened : {uint64_t{kWindow}, uint64_t{kWindow + 100}}) {
        SCOPED_TRACE(shortened);
        WindowFile f(3 * kWindow);
        f.file.ChangeLengthAfterRead(1, shortened);
        f.Opened();
        uint32_t got = 0;
        f.ReadAt(0, 4, &got);
        ASSERT_EQ(got, 4u);
        // Straddling into what is gone: the bytes up to the end of what is there.
        const auto straddling = f.ReadAt(kWindow - 4, 14, &got);
        EXPECT_EQ(got, shortened == kWindow ? 4u : 14u);
        ExpectFileBytes(straddling, kWindow - 4);
        // Past it: nothing, and no endless loading.
        EXPECT_NO_THROW(f.ReadAt(2 * kWindow + 5, 14, &got));
        EXPECT_EQ(got, 0u);
        EXPECT_LT(f.file.ReadCount(), 10u);
    }
}

TEST(MpegAnalyserWindow, AWindowLoadMovedPastTheReadStillGivesItsBytes) {
    // A duration scan that stops at its first stamp leaves the next window
    // load at that stamp's pack, 5 MiB on; a later read between the loaded
    // window and that pack gets the file's bytes, not those before the buffer.
    WindowFile f(6 * 1048576);
    const uint64_t pack = 5 * 1048576;
    PesOptions stamped;
    stamped.pts = 90000;
    ProgramStreamWriter w;
    w.Pack().Packet(stamped);
    f.file.Put(pack, w.Take());
    f.Opened();
    uint32_t got = 0;
    ExpectFileBytes(f.ReadAt(0, 16, &got), 0);
    int64_t duration = 0;
    uint32_t frames = 0;
    int64_t last = 0;
    // The stamp is not trusted yet (one alone), but its pack is where the next load goes.
    ASSERT_EQ(f.analyser.ScanMpeg2Window(&duration, &frames, &last, 25.0f, pack, 0, true), 1u);
    for (const uint64_t position : {uint64_t{3 * 1048576}, pack - 8}) {
        SCOPED_TRACE(position);
        const auto bytes = f.ReadAt(position, 8, &got);
        EXPECT_EQ(got, 8u);
        ExpectFileBytes(bytes, position);
    }
}

TEST(MpegAnalyserWindow, AWindowNeverLoadedOrClosedHoldsNoBytes) {
    // The file is empty by the first read: no window, nothing copied.
    WindowFile gone(3 * kWindow);
    gone.Opened();
    gone.file.SetLength(0);
    uint32_t got = 9;
    gone.ReadAt(0, 1, &got);
    EXPECT_EQ(got, 0u);
    // Closing frees the window's buffer: reopened, the window is loaded anew.
    WindowFile reopened(3 * kWindow);
    reopened.Opened();
    ExpectFileBytes(reopened.ReadAt(kWindow + 10, 20, &got), kWindow + 10);
    reopened.analyser.CloseFile();
    reopened.Opened();
    const auto again = reopened.ReadAt(kWindow + 10, 20, &got);
    EXPECT_EQ(got, 20u);
    ExpectFileBytes(again, kWindow + 10);
}

TEST(MpegAnalyserFields, BigEndianValuesOfOneToFourBytes) {
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(CMpegStreamAnalyser::ReadBigEndian(b, 1), 0x12u);
    EXPECT_EQ(CMpegStreamAnalyser::ReadBigEndian(b, 2), 0x1234u);
    EXPECT_EQ(CMpegStreamAnalyser::ReadBigEndian(b, 3), 0x123456u);
    EXPECT_EQ(CMpegStreamAnalyser::ReadBigEndian(b, 4), 0x12345678u);
    EXPECT_EQ(CMpegStreamAnalyser::ReadBigEndian(b, 0), 0xFFFFFFFFu);
    EXPECT_EQ(CMpegStreamAnalyser::ReadBigEndian(b, 5), 0xFFFFFFFFu);
    EXPECT_EQ(CMpegStreamAnalyser::ReadBigEndian(nullptr, 2), 0xFFFFFFFFu);
}

TEST(MpegAnalyserFields, StartCodeFinderKeeps14BytesBehindTheCode) {
    // Codes at 50 and, too close to the block's end, at 86 of 100 bytes.
    Bytes bytes = Junk(100);
    bytes[50] = bytes[51] = 0;
    bytes[52] = 1;
    bytes[53] = 0xE0;
    MemoryAnalyser m(bytes);
    auto& a = m.Opened();
    uint64_t position = 10;
    uint64_t filePosition = 0;
    uint8_t id = 0;
    EXPECT_EQ(a.FindNextStartCode(&position, &filePosition, &id, 16384), 1u);
    EXPECT_EQ(position, 50u);
    EXPECT_EQ(filePosition, 100u);
    EXPECT_EQ(id, 0xE0);
    position = 51;
    EXPECT_EQ(a.FindNextStartCode(&position, &filePosition, &id, 16384), 0u);
    EXPECT_EQ(id, 0xFF);
    position = 40;
    EXPECT_EQ(a.FindNextStartCode(&position, &filePosition, &id, 23), 0u);  // a block that ends 9 bytes behind
    position = 87;
    EXPECT_EQ(a.FindNextStartCode(&position, &filePosition, &id, 16384), 0u);  // 13 bytes: too few
}

// ---- the file on disk

TEST(MpegAnalyserDiskFile, ReadsAFileByItsPathAndRefusesWhatIsNoFile) {
    TempDir dir("qn-analyser");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.path() + "/Prüfung Ü.mpg";
    const Bytes stream = WriteProgramStream({});
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    CMpegStreamAnalyser byPath(path);
    ASSERT_EQ(byPath.OpenFile(), 1u);
    PackType type = kPackTypeNone;
    uint64_t offset = 1;
    EXPECT_EQ(byPath.DetectPackType(&type, &offset), 1u);
    EXPECT_EQ(type, kPackTypeMpeg2);
    EXPECT_EQ(offset, 0u);
    uint8_t b[14];
    EXPECT_EQ(byPath.ReadAt(b, stream.size() - 5, 14), 5u);
    EXPECT_EQ(std::memcmp(b, stream.data() + stream.size() - 5, 5), 0);
    EXPECT_EQ(byPath.CloseFile(), 1u);

    // A wide path names the same file.
    std::wstring widePath(dir.path().begin(), dir.path().end());
    widePath += L"/Pr\u00fcfung \u00dc.mpg";
    CMpegStreamAnalyser byWidePath(widePath);
    int64_t duration = 0;
    EXPECT_EQ(byWidePath.AnalyseFile("mpg", 100, &duration), 0u);
    EXPECT_EQ(duration, 38400000);  // stamps 10,800 to 356,400

    // A file others still write to stays readable; a missing file, a folder
    // and a pipe do not open.
    const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    CMpegStreamAnalyser whileWritten(path);
    EXPECT_EQ(whileWritten.OpenFile(), 1u);
    ::close(writer);
    for (const std::string& bad : {dir.path() + "/missing.mpg", dir.path()}) {
        SCOPED_TRACE(bad);
        CMpegStreamAnalyser a(bad);
        EXPECT_EQ(a.OpenFile(), 0u);
        int64_t untouched = 77;
        EXPECT_EQ(CMpegStreamAnalyser(bad).AnalyseFile("mpg", 100, &untouched), kAnalysisCannotOpen);
        EXPECT_EQ(untouched, 77);
    }
    const std::string fifo = dir.path() + "/pipe.mpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CMpegStreamAnalyser pipe(fifo);
    EXPECT_EQ(pipe.OpenFile(), 0u);
}

}  // namespace
}  // namespace qn::test
