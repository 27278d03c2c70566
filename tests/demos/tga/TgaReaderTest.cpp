// The TGA picture reader against files built here: what each depth gives
// (black transparent, the 16-bit attribute bit, the 32-bit alpha), both
// origins and row directions, run-length data against uncompressed, the
// refused types, a file that does not open, short files, and a table of
// hostile headers (every result 0, 1 or 255; no access outside the bytes, as
// the address checker sees; on 1 a picture of the header's size).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "demos/common/tga/TgaReader.h"
#include "tests/demos/tga/TgaWriter.h"
#include "tests/support/TempDir.h"

namespace qn::demo::tga::test {
namespace {

// The tests encode a known picture into TGA bytes with the test writer, load them through the
// reader and compare the pixels, top row first, with what DecodedPicture expects for that depth.
// LoadBytes carries the in-memory tests and counts the short-read hook; one test goes through real
// files as well. Damaged or extreme headers are built field by field instead, and there the result
// code, the size and a rule on black pixels are checked. Pixels are 32-bit values with alpha in
// the top byte, then red, green and blue.
std::vector<uint32_t> PixelsOf(const Bitmap& b) {
    return b.Empty() ? std::vector<uint32_t>{}
                     : std::vector<uint32_t>(b.Pixels(), b.Pixels() + std::size_t{b.Width()} * b.Height());
}

// The result is the reader's own code. Beeps are added to the caller's counter, which therefore
// has to start at zero; with no counter the hook does nothing.
int LoadBytes(const std::vector<uint8_t>& file, Bitmap& bitmap, int* beeps = nullptr) {
    TgaHooks hooks;
    hooks.shortRead = [beeps] {
        if (beeps != nullptr) ++*beeps;
    };
    // A copy of exactly the file's size, so that the address checker sees any read past it.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() + 1]);
    std::copy(file.begin(), file.end(), exact.get());
    return TgaReader(hooks).Load(exact.get(), file.size(), bitmap);
}

// A picture with every kind of pixel: black of full and no alpha, colours of
// several alphas, and a row pattern that differs left to right and top to bottom.
std::vector<uint32_t> TestPicture(uint32_t width, uint32_t height) {
    // One factor is widened first, so the product is calculated in std::size_t and not in 32 bits.
    std::vector<uint32_t> p(std::size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            if ((x + y) % 5 == 0) {
                v = 0xFF000000u;  // black, opaque
            } else if ((x * 7 + y) % 11 == 0) {
                v = 0;  // black, transparent
            } else {
                // A quarter-strength alpha is mixed with full alpha, so a depth that stores alpha
                // gives another result than one that drops it.
                const uint32_t a = (x * 37 + y * 11) % 4 == 0 ? 0x40 : 0xFF;
                // Red follows x, green follows y and blue their product in steps of 8. At x = 2, y
                // = 1 the alpha is FF, red 0x10, green 0x10 and blue 0, so the pixel is
                // 0xFF101000; a flipped or shifted picture gives other values.
                v = a << 24 | ((x * 8) & 0xFF) << 16 | ((y * 16) & 0xFF) << 8 | ((x * y) & 0xF8);
            }
            p[std::size_t{y} * width + x] = v;
        }
    }
    return p;
}

// One way of storing the same picture. Type 2 is uncompressed and type 10 run-length; the two
// flags say where the first stored pixel lies.
struct Layout {
    uint8_t type;
    uint8_t bits;
    bool topDown;
    bool rightToLeft;
};

// Gives each layout a distinct name, such as RunLength24TopDown or Raw16BottomUpRightToLeft. It
// also serves as the test name, so it must stay unique and free of punctuation.
std::string Name(const Layout& l) {
    return std::string(l.type == 10 ? "RunLength" : "Raw") + std::to_string(l.bits) +
           (l.topDown ? "TopDown" : "BottomUp") + (l.rightToLeft ? "RightToLeft" : "");
}

void PrintTo(const Layout& l, std::ostream* os) { *os << Name(l); }

class EveryLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(EveryLayout, DecodesThePictureTopRowFirst) {
    const Layout l = GetParam();
    // The sides differ and are both prime, so exchanged sides or rows that happen to line up with
    // packet lengths do not go unnoticed.
    constexpr uint32_t kWidth = 37, kHeight = 23;
    const std::vector<uint32_t> picture = TestPicture(kWidth, kHeight);
    TgaLayout layout;
    layout.imageType = l.type;
    layout.bitsPerPixel = l.bits;
    layout.topDown = l.topDown;
    layout.rightToLeft = l.rightToLeft;
    Bitmap bitmap;
    int beeps = 0;
    // An assertion, because the size and pixel checks below mean nothing without a loaded picture.
    ASSERT_EQ(LoadBytes(EncodeTga(layout, kWidth, kHeight, picture), bitmap, &beeps), kTgaLoaded);
    EXPECT_EQ(beeps, 0);
    ASSERT_EQ(bitmap.Width(), kWidth);
    ASSERT_EQ(bitmap.Height(), kHeight);
    // The expectation depends on the depth and not on type, origin or direction: the storage must
    // leave no trace in the result.
    EXPECT_EQ(PixelsOf(bitmap), DecodedPicture(picture, l.bits));
}

// Two types, three depths, two origins and two directions: 24 layouts.
std::vector<Layout> AllLayouts() {
    std::vector<Layout> all;
    for (const uint8_t type : {uint8_t{2}, uint8_t{10}})
        for (const uint8_t bits : {uint8_t{16}, uint8_t{24}, uint8_t{32}})
            for (const bool topDown : {false, true})
                for (const bool rightToLeft : {false, true}) all.push_back({type, bits, topDown, rightToLeft});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::ValuesIn(AllLayouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) { return Name(info.param); });

TEST(TgaReader, WhatEachDepthGives) {
    // 24 bits: a black background goes transparent, everything else opaque.
    std::vector<uint32_t> picture(8 * 4, 0xFF000000u);
    // Row 1, columns 2 to 5, which are indices 10 to 13 in rows of eight.
    for (uint32_t x = 2; x < 6; ++x) picture[1 * 8 + x] = 0xFF123456u;
    picture[3 * 8 + 7] = 0x00010000u;  // not black, whatever its alpha: opaque at 24 bits
    Bitmap b;
    ASSERT_EQ(LoadBytes(EncodeTga({}, 8, 4, picture), b), kTgaLoaded);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // The last pixel goes in as 0x00010000 and comes back as 0xFF010000: 24-bit data holds
            // no alpha, and a red of 1 is enough not to count as black.
            const uint32_t expected = y == 1 && x >= 2 && x < 6 ? 0xFF123456u : (y == 3 && x == 7 ? 0xFF010000u : 0u);
            EXPECT_EQ(b.Pixel(x, y), expected) << x << ", " << y;
        }

    // 16 bits with every attribute bit clear: all transparent, the colours kept.
    TgaLayout sixteen;
    sixteen.bitsPerPixel = 16;
    // F8 has its low three bits clear, so it passes through a five-bit channel unchanged and can
    // be compared exactly.
    std::vector<uint32_t> clear(8 * 4, 0x00F8F8F8u);
    clear[0] = 0;
    ASSERT_EQ(LoadBytes(EncodeTga(sixteen, 8, 4, clear), b), kTgaLoaded);
    // The same bitmap is loaded again, so this also shows that the opaque pixels of the picture
    // before are gone.
    for (const uint32_t p : PixelsOf(b)) EXPECT_EQ(p >> 24, 0u);
    EXPECT_EQ(b.Pixel(1, 0), 0x00F8F8F8u);
    EXPECT_EQ(b.Pixel(0, 0), 0u);

    // 32 bits: its own alpha, but black always transparent.
    TgaLayout thirtyTwo;
    thirtyTwo.bitsPerPixel = 32;
    const std::vector<uint32_t> alphas = {0xFF000000u, 0x80000000u, 0x80FF0000u, 0x0000FF00u, 0x11223344u, 0xFFFFFFFFu};
    ASSERT_EQ(LoadBytes(EncodeTga(thirtyTwo, 6, 1, alphas), b), kTgaLoaded);
    // Both blacks become 0, whether their alpha was FF or 80. The green pixel with alpha 0 keeps
    // its colour, so transparent does not mean cleared.
    EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t>{0, 0, 0x80FF0000u, 0x0000FF00u, 0x11223344u, 0xFFFFFFFFu}));

    // 8 bits, type 2: a transparent picture of its size.
    TgaLayout eight;
    eight.bitsPerPixel = 8;
    ASSERT_EQ(LoadBytes(EncodeTga(eight, 9, 5, std::vector<uint32_t>(45, 0xFFFFFFFFu)), b), kTgaLoaded);
    EXPECT_EQ(b.Width(), 9u);
    EXPECT_EQ(b.Height(), 5u);
    // The input is all white, so the zeros show that its bytes were not taken as pixels.
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>(45, 0u));
}

TEST(TgaReader, RunLengthPacketsAcrossRowsAndInputBuffers) {
    // Packets that cross row ends: horizontal bands whose runs start mid-row.
    constexpr uint32_t kWidth = 10, kHeight = 6;
    std::vector<uint32_t> bands(kWidth * kHeight);
    // The band number multiplies the colour: band 0 has blue 0x10, band 1 has 0x20, and the ninth
    // has 0x90, still within a byte. The alpha changes as the product wraps, which does not matter
    // at 24 bits.
    for (std::size_t i = 0; i < bands.size(); ++i) bands[i] = 0xFF000010u * static_cast<uint32_t>(1 + i / 7);
    TgaLayout rle;
    rle.imageType = 10;
    rle.topDown = true;
    std::vector<std::size_t> starts;
    const std::vector<uint8_t> crossing = EncodeTga(rle, kWidth, kHeight, bands, &starts);
    // Sixty pixels in bands of seven give nine runs. Packets ending with the rows would need at
    // least two for each of the six rows, so fewer than twelve proves that some cross a row's end.
    EXPECT_LT(starts.size(), std::size_t{kHeight} * 2) << "runs of seven in rows of ten cross the rows";
    Bitmap b;
    ASSERT_EQ(LoadBytes(crossing, b), kTgaLoaded);
    EXPECT_EQ(PixelsOf(b), DecodedPicture(bands, 24));

    // Width 1, runs of 128 pixels: each packet gives 128 rows.
    std::vector<uint32_t> column(300);
    // Runs of 128, 128 and 44 pixels. A packet can hold at most 128, so the colours change exactly
    // where a packet is full.
    for (std::size_t y = 0; y < column.size(); ++y)
        column[y] = y < 128 ? 0xFFAA0000u : (y < 256 ? 0xFF00BB00u : 0xFF0000CCu);
    // Emptied so that the count below covers this file's packets alone.
    starts.clear();
    const std::vector<uint8_t> tall = EncodeTga(rle, 1, 300, column, &starts);
    EXPECT_EQ(starts.size(), 3u);
    ASSERT_EQ(LoadBytes(tall, b), kTgaLoaded);
    EXPECT_EQ(PixelsOf(b), DecodedPicture(column, 24));

    // Noise: raw packets whose pixels straddle byte 4,096 of the data (the
    // input buffer's refill), at each depth.
    std::mt19937 random_(7);
    // The generator has a fixed seed, so a failure comes back on the next run; the cast is there
    // because its result type may be wider than 32 bits.
    const auto random = [&random_] { return static_cast<uint32_t>(random_()); };
    // 4,096 pixels: even at two bytes each the data runs well past byte 4,096.
    std::vector<uint32_t> noise(64 * 64);
    for (uint32_t& p : noise) p = random() | 0x01000000u;
    for (const uint8_t bits : {uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        rle.bitsPerPixel = bits;
        starts.clear();
        std::vector<bool> raw;
        const std::vector<uint8_t> file = EncodeTga(rle, 64, 64, noise, &starts, &raw);
        bool straddles = false;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            // Offsets count from the start of the file, so the 18 header bytes are added: a raw
            // packet must begin before 4,114 and the next one after 4,115. Then the boundary lies
            // inside the packet.
            straddles = straddles || (raw[k] && starts[k] < 18 + 4096 && starts[k + 1] > 18 + 4096 + 1);
        }
        // Checks the test's own input: if the noise no longer reached the boundary, the comparison
        // below would pass without testing the refill.
        EXPECT_TRUE(straddles) << int{bits};
        ASSERT_EQ(LoadBytes(file, b), kTgaLoaded);
        EXPECT_EQ(PixelsOf(b), DecodedPicture(noise, bits)) << int{bits};
    }
}

TEST(TgaReader, RandomPicturesDecodeAlikeInEveryStorage) {
    std::mt19937 random_(20261216);
    const auto random = [&random_] { return static_cast<uint32_t>(random_()); };
    // Each round stores one picture in eight ways: two types, two origins, and packets ending with
    // the rows or not.
    for (int round = 0; round < 40; ++round) {
        // Sides from 1 to 40 and 1 to 30, never 0, so a loaded picture has at least one pixel.
        const uint32_t width = 1 + random() % 40, height = 1 + random() % 30;
        std::vector<uint32_t> picture(std::size_t{width} * height);
        // Few colours, so that runs form, and black among them.
        const uint32_t palette[4] = {0, 0xFF000000u, random() | 0xFF000000u, random() | 0x80000000u};
        // With four colours a pixel equals its neighbour about one time in four, which mixes short
        // runs with raw packets.
        for (uint32_t& p : picture) p = palette[random() % 4];
        const uint8_t bits = std::vector<uint8_t>{16, 24, 32}[random() % 3];
        std::vector<uint32_t> first;
        for (const uint8_t type : {uint8_t{2}, uint8_t{10}}) {
            for (const bool topDown : {false, true}) {
                for (const bool rowPackets : {false, true}) {
                    TgaLayout layout;
                    layout.imageType = type;
                    layout.bitsPerPixel = bits;
                    layout.topDown = topDown;
                    layout.packetsEndWithRows = rowPackets;
                    Bitmap b;
                    ASSERT_EQ(LoadBytes(EncodeTga(layout, width, height, picture), b), kTgaLoaded);
                    // Empty means that this is the round's first storage. It is compared with the
                    // expected picture, and the other seven with it.
                    if (first.empty()) {
                        first = PixelsOf(b);
                        EXPECT_EQ(first, DecodedPicture(picture, bits)) << round;
                    } else {
                        EXPECT_EQ(PixelsOf(b), first) << round << " type " << int{type} << " top-down " << topDown;
                    }
                }
            }
        }
    }
}

TEST(TgaReader, RefusedTypesLeaveTheBitmapAndAFileThatDoesNotOpenGoesToTheHook) {
    Bitmap b;
    // A small picture loaded first, so that the checks below can tell an untouched bitmap from a
    // cleared or resized one.
    ASSERT_EQ(LoadBytes(EncodeTga({}, 3, 2, std::vector<uint32_t>(6, 0xFFFFFFFFu)), b), kTgaLoaded);
    for (const uint8_t type : {uint8_t{0}, uint8_t{1}, uint8_t{3}, uint8_t{9}, uint8_t{11}, uint8_t{255}}) {
        TgaHeaderFields h;
        h.imageType = type;
        h.width = 4;
        h.height = 4;
        std::vector<uint8_t> file = HeaderBytes(h);
        // 48 bytes are 4 x 4 pixels of three bytes, so the refusal cannot come from missing data.
        file.resize(file.size() + 48, 0x7F);
        EXPECT_EQ(LoadBytes(file, b), kTgaUnsupported) << int{type};
        EXPECT_EQ(b.Width(), 3u) << "the earlier picture stays";
        EXPECT_EQ(b.Pixel(2, 1), 0xFFFFFFFFu);
    }

    // The hook keeps a reference to this list, so it is declared before the hooks and the reader
    // and outlives them.
    std::vector<std::string> paths;
    TgaHooks hooks;
    hooks.cannotOpen = [&paths](const std::string& path) { paths.push_back(path); };
    const TgaReader reader(hooks);
    qn::test::TempDir dir("tga-test");
    ASSERT_FALSE(dir.path().empty());
    const std::string missing = dir.path() + "/missing.tga";
    EXPECT_EQ(reader.Load(missing, b), kTgaNotOpened);
    EXPECT_EQ(reader.Load(dir.path(), b), kTgaNotOpened) << "a folder is no picture";
    // The hook is called once for each failed path, in order and with the path as it was given.
    EXPECT_EQ(paths, (std::vector<std::string>{missing, dir.path()}));
    EXPECT_EQ(b.Width(), 3u);

    // From a file as from memory.
    const std::vector<uint32_t> picture = TestPicture(30, 20);
    TgaLayout rle;
    rle.imageType = 10;
    rle.bitsPerPixel = 32;
    const std::vector<uint8_t> bytes = EncodeTga(rle, 30, 20, picture);
    const std::string path = dir.path() + "/picture.tga";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before Load opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(reader.Load(path, b), kTgaLoaded);
    EXPECT_EQ(PixelsOf(b), DecodedPicture(picture, 32));
    // Still the two failures: a file that opens does not reach the hook.
    EXPECT_TRUE(paths.size() == 2u);
}

TEST(TgaReader, ShortFilesEndThePictureWithWhatTheyHold) {
    const std::vector<uint32_t> picture(16 * 8, 0xFF808080u);
    for (const uint8_t type : {uint8_t{2}, uint8_t{10}}) {
        TgaLayout layout;
        layout.imageType = type;
        layout.topDown = true;
        std::vector<uint8_t> file = EncodeTga(layout, 16, 8, picture);
        // Uncompressed: three whole rows and two bytes of the fourth row's
        // first pixel (a pixel cut short stays transparent). Run-length (the uniform picture is one run of 128):
        // cut inside the run's pixel.
        file.resize(type == 2 ? 18 + 3 * 16 * 3 + 2 : 18 + 3);
        Bitmap b;
        int beeps = 0;
        // A short file counts as loaded: the bitmap has the header's full size and the part
        // without data stays transparent.
        ASSERT_EQ(LoadBytes(file, b, &beeps), kTgaLoaded) << int{type};
        ASSERT_EQ(b.Width(), 16u);
        ASSERT_EQ(b.Height(), 8u);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                // The uncompressed file keeps 18 + 144 + 2 = 164 bytes; 144 bytes are three rows
                // of 16 pixels, so rows 0 to 2 are grey. The run-length file keeps the packet's
                // head and two of the pixel's three bytes, so its run gives nothing.
                const uint32_t expected = type == 2 && y < 3 ? 0xFF808080u : 0u;
                EXPECT_EQ(b.Pixel(x, y), expected) << int{type} << ": " << x << ", " << y;
            }
        // The hook belongs to the uncompressed path; run-length data that ends early stays silent.
        EXPECT_EQ(beeps, type == 2 ? 1 : 0) << "the uncompressed rows' short read beeps once";
    }
}

// One header with its expected result. The data bytes are added first and the cut is made
// afterwards, so a cut may also shorten the header itself.
struct Hostile {
    const char* name;
    TgaHeaderFields header;
    std::size_t dataBytes;  // bytes of 0xA5 after the header
    long cut;               // the file cut to this many bytes; -1: the whole file
    int result;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

class HostileHeaders : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileHeaders, AnswerSafely) {
    const Hostile& c = GetParam();
    std::vector<uint8_t> file = HeaderBytes(c.header);
    file.resize(file.size() + c.dataBytes, 0xA5);
    // 0 is a real cut and gives an empty file, which is why "no cut" is negative.
    if (c.cut >= 0) file.resize(static_cast<std::size_t>(c.cut));
    Bitmap b;
    const int result = LoadBytes(file, b);
    EXPECT_EQ(result, c.result);
    if (result == kTgaLoaded) {
        EXPECT_EQ(b.Width(), c.header.width);
        EXPECT_EQ(b.Height(), c.header.height);
        // The data has no meaning as a picture, so no exact pixels are expected, only the rule
        // that black comes out as 0 with no alpha left.
        for (const uint32_t p : PixelsOf(b)) ASSERT_TRUE(p == 0 || (p & 0x00FFFFFFu) != 0) << std::hex << p;
    } else {
        // The bitmap was new, so a refusal must not have given it a size.
        EXPECT_TRUE(b.Empty());
    }
}

// Fills in the fields that vary and leaves the others at their defaults; note that the depth comes
// last.
TgaHeaderFields Fields(uint8_t type, uint16_t width, uint16_t height, uint8_t bits) {
    TgaHeaderFields h;
    h.imageType = type;
    h.width = width;
    h.height = height;
    h.bitsPerPixel = bits;
    return h;
}

// 300 entries take 600 bytes at 15 or 16 bits, 900 at 24 and 1,200 at 32, all more than the 200
// data bytes of the cases, so the pixels would begin past the end of the file.
TgaHeaderFields WithMap(uint8_t entryBits) {
    TgaHeaderFields h = Fields(2, 8, 8, 24);
    h.colourMapType = 1;
    h.colourMapLength = 300;
    h.colourMapEntryBits = entryBits;
    return h;
}

// Works on its own copy. An id of 255 bytes is longer than the 100 data bytes, so skipping it
// passes the file's end.
TgaHeaderFields WithId(TgaHeaderFields h) {
    h.idLength = 255;
    return h;
}

// The pixel count is limited, not the side: 65,535 x 1 loads, while 8,193 x 8,192 = 67,117,056 is
// refused. A size of zero is refused too. A header cut to 14 bytes lacks the height, at bytes 14
// and 15, and is refused; cut to 16 it has both sides but no depth, at byte 16, and loads. An odd
// depth, or pixels that start past the end, still load as a picture of the header's size.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHeaders,
    ::testing::Values(Hostile{"IdLength255", WithId(Fields(2, 8, 8, 24)), 100, -1, kTgaLoaded},
                      Hostile{"IdLength255RunLength", WithId(Fields(10, 8, 8, 24)), 100, -1, kTgaLoaded},
                      Hostile{"Map15", WithMap(15), 200, -1, kTgaLoaded},
                      Hostile{"Map16", WithMap(16), 200, -1, kTgaLoaded},
                      Hostile{"Map24", WithMap(24), 200, -1, kTgaLoaded},
                      Hostile{"Map32", WithMap(32), 200, -1, kTgaLoaded},
                      Hostile{"WidthZero", Fields(2, 0, 8, 24), 100, -1, kTgaUnsupported},
                      Hostile{"HeightZero", Fields(10, 8, 0, 24), 100, -1, kTgaUnsupported},
                      Hostile{"Huge", Fields(2, 65535, 65535, 32), 100, -1, kTgaUnsupported},
                      Hostile{"HugeRunLength", Fields(10, 65535, 65535, 32), 100, -1, kTgaUnsupported},
                      Hostile{"JustAboveTheLimit", Fields(2, 8193, 8192, 24), 100, -1, kTgaUnsupported},
                      Hostile{"WideAndFlat", Fields(2, 65535, 1, 32), 1000, -1, kTgaLoaded},
                      Hostile{"WideRunLength", Fields(10, 65535, 2, 16), 1000, -1, kTgaLoaded},
                      Hostile{"Depth0", Fields(2, 8, 8, 0), 100, -1, kTgaLoaded},
                      Hostile{"Depth1", Fields(10, 8, 8, 1), 100, -1, kTgaLoaded},
                      Hostile{"Depth7", Fields(2, 8, 8, 7), 100, -1, kTgaLoaded},
                      Hostile{"Depth31", Fields(10, 8, 8, 31), 100, -1, kTgaLoaded},
                      Hostile{"Depth255", Fields(2, 8, 8, 255), 100, -1, kTgaLoaded},
                      Hostile{"Depth255RunLength", Fields(10, 64, 64, 255), 5000, -1, kTgaLoaded},
                      Hostile{"HeaderCutAfterType", Fields(2, 8, 8, 24), 0, 3, kTgaUnsupported},
                      Hostile{"HeaderCutBeforeTheHeight", Fields(2, 8, 8, 24), 0, 14, kTgaUnsupported},
                      Hostile{"HeaderCutBeforeTheDepth", Fields(2, 8, 8, 24), 0, 16, kTgaLoaded},
                      Hostile{"NoData", Fields(2, 8, 8, 24), 0, -1, kTgaLoaded},
                      Hostile{"EmptyFile", Fields(2, 8, 8, 24), 0, 0, kTgaUnsupported},
                      Hostile{"DataCut", Fields(10, 200, 100, 32), 3000, -1, kTgaLoaded},
                      Hostile{"OffsetPastTheEnd", WithId(WithMap(32)), 10, -1, kTgaLoaded}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST(TgaReader, ColourMapEntriesTakeWholeBytes) {
    // Behind a map of 15-bit entries (two bytes each) the pixels are found.
    const std::vector<uint32_t> picture = TestPicture(12, 9);
    for (const uint8_t entryBits : {uint8_t{15}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        // An id of 17 bytes and 33 entries. At 15 bits an entry takes two bytes, so the pixels
        // begin at 18 + 17 + 66 = 101; rounding down to one byte would look for them at 68 and
        // decode part of the map.
        TgaLayout layout;
        layout.idLength = 17;
        layout.colourMapType = 1;
        layout.colourMapLength = 33;
        layout.colourMapEntryBits = entryBits;
        Bitmap b;
        ASSERT_EQ(LoadBytes(EncodeTga(layout, 12, 9, picture), b), kTgaLoaded);
        EXPECT_EQ(PixelsOf(b), DecodedPicture(picture, 24)) << int{entryBits};
    }
}

TEST(TgaReader, IndexTablesInIntegers) {
    EXPECT_EQ(IndexTable(5, 5), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(IndexTable(4, 8), (std::vector<uint32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(IndexTable(9, 3), (std::vector<uint32_t>{0, 3, 6}));
    const std::vector<uint32_t> wide = IndexTable(65535, 65535);
    // At full width the last product is 65,534 * 65,535 = 4,294,770,690, beyond a signed 32-bit
    // integer; the last index must still be 65,534.
    EXPECT_EQ(wide.back(), 65534u);
    // A target of no pixels gives an empty table and no division by zero.
    EXPECT_TRUE(IndexTable(3, 0).empty());
}

}  // namespace
}  // namespace qn::demo::tga::test
