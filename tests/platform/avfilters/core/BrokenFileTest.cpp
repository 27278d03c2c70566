// Untrusted files: cut short, overwritten in places, or unreadable part way.
// Whatever can be decoded comes out, every stream ends, and nothing crashes
// or hangs (the sanitizer passes run these too).
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <ostream>

#include "tests/platform/avfilters/core/PlaybackFixture.h"

namespace qn::av {
namespace {

using qn::test::MediaFixture;

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order matters: CaseName uses the value as an index into its table of names, and PrintTo
// prints it as a number.
enum class Damage { CutInHalf, CutAfterHeader, Overwritten };

struct BrokenCase {
    MediaFixture fixture;
    Damage damage;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenCase.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << qn::test::MediaFixtureInfo(c.fixture).name << "/" << static_cast<int>(c.damage);
}

// Works on its own copy of the bytes, so a caller can move a buffer in and get the damaged one
// back.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, Damage damage) {
    switch (damage) {
        case Damage::CutInHalf:
            // A file of 1,000,000 bytes keeps 500,077. The file must be longer than 154 bytes for
            // this to shorten it.
            bytes.resize(bytes.size() / 2 + 77);  // mid-packet
            break;
        case Damage::CutAfterHeader:
            // The minimum keeps resize from padding a file shorter than 6000 bytes with zeros.
            bytes.resize(std::min<size_t>(bytes.size(), 6000));
            break;
        case Damage::Overwritten:
            // 64 bytes of every 4 KiB between a fifth and four fifths of the file.
            for (size_t at = bytes.size() / 5; at + 64 < bytes.size() * 4 / 5; at += 4096) {
                // The mask runs from 0xA5 to 0xE4 across the 64 bytes and is never zero, so every
                // byte in the block changes. With 1,000,000 bytes the blocks start at 200,000,
                // 204,096 and so on, and end before 800,000.
                for (size_t i = 0; i < 64; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(bytes[at + i] ^ (0xA5 + i));
                }
            }
            break;
    }
    return bytes;
}

std::string CaseName(const ::testing::TestParamInfo<BrokenCase>& info) {
    // Indexed by Damage, so the entries must keep the enumerators' order. The fixture's name and
    // this suffix together have to be unique within the suite and hold only characters GoogleTest
    // accepts in test names.
    static const char* const kDamage[] = {"CutInHalf", "CutAfterHeader", "Overwritten"};
    return qn::test::MediaFixtureInfo(info.param.fixture).name + kDamage[static_cast<int>(info.param.damage)];
}

class BrokenFileTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFileTest, EndsCleanly) {
    const BrokenCase& c = GetParam();
    // The picture count of the intact fixture, the yardstick for the bounds below.
    const int frames = qn::test::MediaFixtureInfo(c.fixture).frames;
    auto bytes = Damaged(ReadAll(qn::test::MediaFixturePath(c.fixture)), c.damage);
    std::string error;
    auto d = Demuxer::Open(std::make_shared<MemoryByteSource>(std::move(bytes)), {}, &error);
    if (!d) {
        EXPECT_FALSE(error.empty());  // refused with a reason: a clean end too
        return;
    }
    const auto runs = test::RunStreams(*d);
    for (const test::StreamRun& r : runs) {
        EXPECT_TRUE(r.ended);
        // Nothing seeks in this test, so damage must not make a stream start a second segment.
        EXPECT_EQ(r.segments, 1);
    }
    const test::StreamRun* v = test::FirstRun(*d, runs, StreamKind::Video);
    // Damage may leave no video stream to look at; the checks on how each stream ended have
    // already run by then.
    if (v == nullptr) {
        return;
    }
    // Damage must not multiply pictures: a fixture of 250 frames may give at most 252.
    EXPECT_LE(static_cast<int>(v->numbers.size()), frames + 2);
    if (c.damage == Damage::CutInHalf) {
        // What is left decodes in order; the cut end is what is missing.
        EXPECT_GT(v->numbers.size(), 10u);
        EXPECT_LT(static_cast<int>(v->numbers.size()), frames);
        std::vector<int> readable;
        for (const int n : v->numbers) {
            // Negative numbers are left out, so that they don't count as breaks in the sequence.
            if (n >= 0) {
                readable.push_back(n);
            }
        }
        // Has to stop the test here, because front() and end() - 1 below need at least one
        // element.
        ASSERT_FALSE(readable.empty());
        // The last picture is left out because the cut may have spoilt it, and counting starts at
        // the first number found, not at 0. For example 3, 4, 5, 9 passes, since just 3, 4, 5 are
        // compared.
        EXPECT_TRUE(qn::test::RisesByOne({readable.begin(), readable.end() - 1}, readable.front()));
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, BrokenFileTest,
                         ::testing::Values(BrokenCase{MediaFixture::Mpeg2Program420, Damage::CutInHalf},
                                           BrokenCase{MediaFixture::Mpeg2Program420, Damage::Overwritten},
                                           BrokenCase{MediaFixture::Mpeg2Program420, Damage::CutAfterHeader},
                                           BrokenCase{MediaFixture::Transport, Damage::CutInHalf},
                                           BrokenCase{MediaFixture::Transport, Damage::Overwritten},
                                           BrokenCase{MediaFixture::AviMpeg4, Damage::CutInHalf},
                                           BrokenCase{MediaFixture::AviMpeg4, Damage::Overwritten},
                                           BrokenCase{MediaFixture::Mp4, Damage::CutInHalf},
                                           BrokenCase{MediaFixture::Mp4, Damage::Overwritten},
                                           BrokenCase{MediaFixture::Matroska, Damage::CutInHalf},
                                           BrokenCase{MediaFixture::Matroska, Damage::Overwritten},
                                           BrokenCase{MediaFixture::Wmv, Damage::Overwritten},
                                           BrokenCase{MediaFixture::RealMedia, Damage::Overwritten},
                                           BrokenCase{MediaFixture::VobSubpicture, Damage::Overwritten}),
                         CaseName);

// A source whose reads start failing part way (a disk error, a file on a
// share that went away).
class FailingSource final : public ByteSource {
public:
    FailingSource(std::vector<uint8_t> bytes, int64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
    // Reports the full length, so the file doesn't look short and the trouble shows up only as a
    // failed read.
    int64_t Length() override { return bytes_.Length(); }
    int64_t ReadAt(int64_t offset, void* buffer, int64_t size) override {
        // A read that crosses the limit fails as a whole instead of returning the part before it.
        // With failFrom at 1000, 100 bytes at 900 are read, but 100 bytes at 950 give the error.
        if (offset + size > failFrom_) {
            return -EIO;
        }
        return bytes_.ReadAt(offset, buffer, size);
    }

private:
    MemoryByteSource bytes_;
    int64_t failFrom_;
};

TEST(BrokenSourceTest, AReadErrorEndsEveryStreamWithTheFailedFlag) {
    auto bytes = ReadAll(qn::test::MediaFixturePath(MediaFixture::Mpeg2Program420));
    // Taken before the bytes are moved into the source below, which leaves the vector without a
    // size to rely on.
    const auto failFrom = static_cast<int64_t>(bytes.size() / 2);
    std::string error;
    auto d = Demuxer::Open(std::make_shared<FailingSource>(std::move(bytes), failFrom), {}, &error);
    // Opening has to succeed even though reads in the second half fail, so that the error comes
    // while the streams run.
    ASSERT_TRUE(d) << error;
    const auto runs = test::RunStreams(*d);
    // Asked after the run, because the failing read is met while packets are being pulled.
    EXPECT_TRUE(d->Broken());
    for (const test::StreamRun& r : runs) {
        EXPECT_TRUE(r.ended);
        // Tells a stream ended by the error from one that reached its natural end; one failing
        // source must mark them all.
        EXPECT_TRUE(r.failed);
    }
    const test::StreamRun* v = test::FirstRun(*d, runs, StreamKind::Video);
    // Also guarantees that end() - 1 below is valid.
    ASSERT_GT(v->numbers.size(), 10u);
    // The picture being read when the error came may be damaged.
    EXPECT_TRUE(qn::test::RisesByOne({v->numbers.begin(), v->numbers.end() - 1}));
}

}  // namespace
}  // namespace qn::av
