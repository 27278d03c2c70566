/*
 * Checks how a processor is classified and how that choice steers the conversion and resize
 * entries. The first half turns table records into scripted CPUID answers, installs them with a
 * scope object, and compares the detected type, the variant mapped from it and the status of the
 * selection. The second half converts pixels for which the block and exact arithmetic give
 * different bytes, so the first output byte tells which arithmetic ran. Both halves work through
 * the shared index ProcessorVariant, which selection writes and the public entries follow, so a
 * test sets or selects it before relying on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/ProcessorDetect.h"
#include "tests/imaging/core/ColorModels.h"
#include "tests/imaging/core/FakeCpuid.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using namespace testing;

// ---------------------------------------------------------------- classification

struct Record {
    const char* name = "";
    bool cpuid = true;
    const char* vendor = "GenuineIntel";
    int family = 6;
    bool mmx = false, sse = false, sse2 = false, sse3 = false, ssse3 = false, ext64 = false;
    int cores = 1;     // leaf 4 count (read when the highest leaf is 4 or more)
    bool htt = false;  // leaf 1 EDX bit 28
    int logical = 1;   // leaf 1 EBX bits 16-23
    // A value of 2 hides leaf 4 although MakeCpuid still fills it: the record with 8 cores and
    // this limit expects type 33, the same as with 2 cores, not the 34 that 4 cores give.
    uint32_t maxLeaf = 4;
    // At 0x80000000 the 64-bit flag in leaf 0x80000001 is out of reach, so the family 15 record
    // with all features expects type 8, like the 32-bit SSE3 one.
    uint32_t maxExtLeaf = 0x80000008u;
    uint32_t extFamilyBits = 0;  // leaf 1 EAX bits 20-27, never read
    // Expected answers. In the table a result of 20 goes with a missing CPUID or a vendor other
    // than GenuineIntel, and it does not stop the selection: AMD with SSSE3 gives 20 and still
    // selects variant 4.
    int type = 0, variant = 0, result = 0;
};

// features: a string of the flags "mmx sse sse2 sse3 ssse3 ext64".
Record R(const char* name, const char* vendor, int family, const std::string& features, int cores, int type,
         int variant, int result) {
    Record r;
    r.name = name;
    r.vendor = vendor;
    r.family = family;
    auto has = [&](const char* f) {
        // The spaces on both sides make the search match whole words only; without them "sse"
        // would also be found inside "sse2" and "ssse3", and an empty list must match nothing.
        const std::string padded = " " + features + " ";
        return padded.find(std::string(" ") + f + " ") != std::string::npos;
    };
    r.mmx = has("mmx");
    r.sse = has("sse");
    r.sse2 = has("sse2");
    r.sse3 = has("sse3");
    r.ssse3 = has("ssse3");
    r.ext64 = has("ext64");
    r.cores = cores;
    r.type = type;
    r.variant = variant;
    r.result = result;
    return r;
}

// Changes a copy of a finished record, for the fields that R has no parameter for (cpuid, htt,
// logical, the leaf limits, the extended family bits).
template <typename F>
Record With(Record r, F change) {
    change(r);
    return r;
}

// Encodes a record as the registers a real CPUID would return. Leaves above the record's limits
// are filled all the same, so a reader that ignores the limits gets a wrong type.
FakeCpuid MakeCpuid(const Record& r) {
    FakeCpuid f;
    f.available = r.cpuid;
    f.SetVendor(r.vendor, r.maxLeaf);
    CpuidRegs& l1 = f.Leaf(1);
    // The family sits in bits 8-11, so it must stay below 16. Family 6 with extended bits 0x12
    // gives 0x01200603, and the type expected is still that of plain family 6.
    l1.eax = (static_cast<uint32_t>(r.family) << 8) | (r.extFamilyBits << 20) | 0x3;
    l1.edx = (r.mmx ? 1u << 23 : 0) | (r.sse ? 1u << 25 : 0) | (r.sse2 ? 1u << 26 : 0) | (r.htt ? 1u << 28 : 0);
    l1.ecx = (r.sse3 ? 1u : 0) | (r.ssse3 ? 1u << 9 : 0);
    l1.ebx = static_cast<uint32_t>(r.logical) << 16;
    // Bits 26-31 hold the core count minus one: 4 cores are stored as 3. The record's count must
    // therefore be from 1 to 64.
    f.Leaf(4, 0).eax = (static_cast<uint32_t>(r.cores - 1) << 26) | 0x121;
    f.Leaf(0x80000000u).eax = r.maxExtLeaf;
    f.Leaf(0x80000001u).edx = r.ext64 ? 1u << 29 : 0;
    return f;
}

constexpr const char* kIntel = "GenuineIntel";
constexpr const char* kAmd = "AuthenticAMD";
// Must stay above kRecords: both are built at start-up in the order of definition, and the records
// copy their features from this string.
const std::string kAll = "mmx sse sse2 sse3 ssse3 ext64";

// name, vendor, family, features, cores -> type, variant, SelectProcessorVariant result
const std::vector<Record> kRecords = {
    With(R("no identification", kIntel, 6, kAll, 4, 0, 0, 20), [](Record& r) { r.cpuid = false; }),
    R("Intel 5 with MMX", kIntel, 5, "mmx", 1, 2, 0, 0),
    R("Intel 5", kIntel, 5, "", 1, 1, 0, 0),
    R("Intel 6 SSE", kIntel, 6, "mmx sse", 1, 5, 1, 0),
    R("Intel 6 MMX", kIntel, 6, "mmx", 1, 4, 0, 0),
    R("Intel 6 bare", kIntel, 6, "", 1, 3, 0, 0),
    R("Intel 6 SSSE3 4 cores", kIntel, 6, kAll, 4, 34, 4, 0),
    R("Intel 6 SSSE3 2 cores", kIntel, 6, kAll, 2, 33, 4, 0),
    With(R("Intel 6 SSSE3, leaf 4 absent", kIntel, 6, kAll, 8, 33, 4, 0), [](Record& r) { r.maxLeaf = 2; }),
    R("Intel 6 SSE2", kIntel, 6, "mmx sse sse2", 4, 9, 2, 0),
    R("Intel 6 SSE3 2 cores", kIntel, 6, "mmx sse sse2 sse3 ext64", 2, 11, 3, 0),
    R("Intel 6 SSE3 1 core", kIntel, 6, "mmx sse sse2 sse3 ext64", 1, 10, 3, 0),
    R("Intel 7", kIntel, 7, kAll, 4, 16, 1, 0),
    R("Intel 15 without SSE2", kIntel, 15, "mmx sse", 1, 17, 1, 0),
    R("Intel 15 SSSE3 without SSE3", kIntel, 15, "mmx sse sse2 ssse3", 1, 67, 4, 0),
    With(R("Intel 15 SSE2 hyper-threaded", kIntel, 15, "mmx sse sse2", 1, 7, 2, 0),
         [](Record& r) {
             // Type 7 needs both the flag and more than one logical processor; the two records
             // that follow each lack one of these and expect type 6.
             r.htt = true;
             r.logical = 2;
         }),
    With(R("Intel 15 SSE2, HTT flag with 1 logical", kIntel, 15, "mmx sse sse2", 1, 6, 2, 0),
         [](Record& r) {
             r.htt = true;
             r.logical = 1;
         }),
    With(R("Intel 15 SSE2, 2 logical without HTT flag", kIntel, 15, "mmx sse sse2", 1, 6, 2, 0),
         [](Record& r) { r.logical = 2; }),
    R("Intel 15 SSE3 32-bit", kIntel, 15, "mmx sse sse2 sse3", 1, 8, 3, 0),
    R("Intel 15 SSE3 64-bit", kIntel, 15, "mmx sse sse2 sse3 ext64", 1, 32, 3, 0),
    R("Intel 15 SSSE3 64-bit 4 cores", kIntel, 15, kAll, 4, 34, 4, 0),
    R("Intel 15 SSSE3 64-bit 1 core", kIntel, 15, kAll, 1, 33, 4, 0),
    With(R("Intel 15 SSSE3, no extended leaf", kIntel, 15, kAll, 4, 8, 3, 0),
         [](Record& r) { r.maxExtLeaf = 0x80000000u; }),
    With(R("Intel 6 with extended family bits", kIntel, 6, "mmx sse sse2", 1, 9, 2, 0),
         [](Record& r) { r.extFamilyBits = 0x12; }),
    R("Intel 4 SSE2 (other family)", kIntel, 4, "mmx sse sse2", 1, 65, 2, 0),
    R("Intel 8 SSE3 (other family)", kIntel, 8, "mmx sse sse2 sse3 ext64", 1, 66, 3, 0),
    R("AMD SSSE3", kAmd, 15, kAll, 8, 67, 4, 20),
    R("AMD SSE3", kAmd, 15, "mmx sse sse2 sse3 ext64", 2, 66, 3, 20),
    R("AMD SSE2 without SSE3", kAmd, 15, "mmx sse sse2 ext64", 2, 65, 2, 20),
    R("AMD SSE", kAmd, 6, "mmx sse", 1, 64, 1, 20),
    R("AMD 64-bit without SSE", kAmd, 15, "mmx ext64", 1, 68, 0, 20),
    R("AMD bare", kAmd, 5, "", 1, 0, 0, 20),
};

// Runs each record through detection, the map and the selection. Nothing is converted here, so the
// index may name a variant that this host cannot run.
TEST(ImagingDetection, ClassifiesProcessorRecords) {
    for (const Record& r : kRecords) {
        SCOPED_TRACE(r.name);
        const FakeCpuid fake = MakeCpuid(r);
        CpuidScope scope(fake);
        EXPECT_EQ(DetectProcessorType(), r.type);
        // Takes the expected type, not the detected one, so a wrong classification does not also
        // show up as a fault of the map.
        EXPECT_EQ(VariantForProcessorType(r.type), r.variant);
        // The next index up, with 4 wrapping to 0, always differs from the expected one, so a
        // selection that stores nothing is noticed.
        ProcessorVariant.store((r.variant + 1) % kVariantCount);  // must be overwritten
        EXPECT_EQ(SelectProcessorVariant(), r.result);
        EXPECT_EQ(ProcessorVariant.load(), r.variant);
    }
}

TEST(ImagingDetection, FeatureRecordAndCoreCount) {
    FakeCpuid fake = MakeCpuid(With(R("Intel 6", kIntel, 6, kAll, 6, 34, 4, 0), [](Record& r) {
        r.htt = true;
        r.logical = 12;
    }));
    CpuidScope scope(fake);
    ProcessorFeatures f;
    ReadProcessorFeatures(&f);
    EXPECT_EQ(f.family, 6);
    // Six flags come from kAll; the seventh, severalLogical, comes from the HTT flag with 12
    // logical processors.
    EXPECT_EQ(f.mmx + f.sse + f.sse2 + f.sse3 + f.ssse3 + f.ext64 + f.severalLogical, 7);
    EXPECT_EQ(ReadCoreCount(), 6);
    EXPECT_EQ(GetCoreCount(), 6);
    EXPECT_EQ(IsGenuineIntel(), 1);
    EXPECT_EQ(HasCpuid(), 1);
    // The scope still refers to this object, so the change takes effect at once. Leaf 4 keeps its
    // 6 cores, yet the count falls back to 1 without CPUID.
    fake.available = false;
    EXPECT_EQ(HasCpuid(), 0);
    EXPECT_EQ(GetCoreCount(), 1);
}

// The type-to-variant map for every code (those not listed run variant 0).
TEST(ImagingDetection, TypeToVariantMap) {
    const std::vector<std::pair<int, int>> listed = {{5, 1},  {16, 1}, {17, 1}, {64, 1}, {6, 2},  {7, 2},
                                                     {9, 2},  {65, 2}, {8, 3},  {10, 3}, {11, 3}, {32, 3},
                                                     {66, 3}, {33, 4}, {34, 4}, {67, 4}};
    // Runs past 68, the highest type in the records, so gaps such as 18 to 31 are covered too.
    for (int t = 0; t < 100; ++t) {
        int want = 0;
        for (auto [type, variant] : listed)
            if (type == t) want = variant;
        EXPECT_EQ(VariantForProcessorType(t), want) << "type " << t;
    }
}

// No scripted CPUID here: the real processor answers, so only properties that hold on any host can
// be checked.
TEST(ImagingDetection, ThisMachineSelectsARunnableVariantEveryTime) {
    const int32_t first = SelectProcessorVariant();
    const int32_t variant = ProcessorVariant.load();
    EXPECT_TRUE(first == 0 || first == 20);
    EXPECT_TRUE(HostCanRunVariant(variant));
    for (int i = 0; i < 3; ++i) {
        // Clears the index so that a repeated call has to store it again, not merely return the
        // same status.
        ProcessorVariant.store(0);
        EXPECT_EQ(SelectProcessorVariant(), first);
        EXPECT_EQ(ProcessorVariant.load(), variant);
    }
    // The cached result follows the processor's own identification.
    EXPECT_EQ(VariantForProcessorType(DetectProcessorType()), variant);
}

// While a variant is forced, selection still returns the processor's own status but leaves the
// forced index in place.
TEST(ImagingDetection, ForcedVariantOverridesSelection) {
    const int32_t result = SelectProcessorVariant();
    {
        VariantScope scope(1);
        EXPECT_EQ(SelectProcessorVariant(), result);
        EXPECT_EQ(ProcessorVariant.load(), 1);
    }
    SelectProcessorVariant();
    EXPECT_TRUE(HostCanRunVariant(ProcessorVariant.load()));
}

// ---------------------------------------------------------------- tables and entries

// One pixel pair whose block form differs from the exact form in B (Y 41,
// U 240, V 110 gives B 255 exact and 254 in blocks) repeated over 8 pixels;
// and the first BGR triple whose block luma differs.
struct Distinguishing {
    std::vector<uint8_t> yuyv, bgra;
    int exactB = 255, blockB = 254;
    int exactY = 0, blockY = 0;
    Distinguishing() {
        // Four pairs make 8 pixels, the shortest row that is converted wholly in blocks. For B the
        // block form adds 232 for Y and 1807 for U, and 2039 / 8 rounds down to 254; the exact
        // form just reaches 255.
        for (int m = 0; m < 4; ++m) yuyv.insert(yuyv.end(), {41, 240, 41, 110});
        // The two lumas start equal and differ only once a triple is found, which ends the outer
        // loops; the break leaves just the inner one. If no triple differed, both would stay 0 and
        // bgra empty.
        for (int b = 0; b < 256 && exactY == blockY; ++b) {
            for (int g = 0; g < 256 && exactY == blockY; ++g) {
                for (int r = 0; r < 256; ++r) {
                    if (ExactLuma(b, g, r) != BlockLuma(b, g, r)) {
                        exactY = ExactLuma(b, g, r);
                        blockY = BlockLuma(b, g, r);
                        for (int x = 0; x < 8; ++x) bgra.insert(bgra.end(), {uint8_t(b), uint8_t(g), uint8_t(r), 0});
                        break;
                    }
                }
            }
        }
    }
};

TEST(ImagingDispatch, EverySlotOfEveryTableRunsItsVariant) {
    const Distinguishing px;
    ASSERT_NE(px.exactY, px.blockY);
    for (int32_t v = 0; v < kVariantCount; ++v) {
        SCOPED_TRACE(::testing::Message() << "slot " << v);
        // Every slot reports a null pointer before anything else.
        EXPECT_EQ(
            kResizeYuyvImageTable.slot[v](nullptr, 8, 8, 16, 0, 0, 8, 8, nullptr, 16, 8, 8, 1.0, 1.0, kInterpLinear),
            kStatusNullPointer);
        EXPECT_EQ(
            kResizeBgraImageTable.slot[v](nullptr, 8, 8, 32, 0, 0, 8, 8, nullptr, 32, 8, 8, 1.0, 1.0, kInterpLinear),
            kStatusNullPointer);
        EXPECT_EQ(kYuyvToBgraTable.slot[v](nullptr, 4, nullptr, 8, 2, 1, 255), kStatusNullPointer);
        EXPECT_EQ(kBgraToYuyvTable.slot[v](nullptr, 8, nullptr, 4, 2, 1), kStatusNullPointer);
        // The null calls above run on every host, even for variants it cannot execute; real
        // conversions need the processor's support.
        if (!HostCanRunVariant(v)) continue;
        std::vector<uint8_t> bgra(32), yuyv(16);
        ASSERT_EQ(kYuyvToBgraTable.slot[v](px.yuyv.data(), 16, bgra.data(), 32, 8, 1, 255), kStatusOk);
        // Variants 0 and 1 use the exact form, 2 to 4 the block form. The byte separates these two
        // groups, not the variants within a group.
        EXPECT_EQ(bgra[0], v >= 2 ? px.blockB : px.exactB);
        ASSERT_EQ(kBgraToYuyvTable.slot[v](px.bgra.data(), 32, yuyv.data(), 16, 8, 1), kStatusOk);
        EXPECT_EQ(yuyv[0], v >= 2 ? px.blockY : px.exactY);
    }
    // The tables hold the named variants in slot order.
    const YuyvToBgraFn c[] = {YuyvToBgra_V0, YuyvToBgra_V1, YuyvToBgra_V2, YuyvToBgra_V3, YuyvToBgra_V4};
    const BgraToYuyvFn d[] = {BgraToYuyv_V0, BgraToYuyv_V1, BgraToYuyv_V2, BgraToYuyv_V3, BgraToYuyv_V4};
    const ResizeImageFn a[] = {ResizeYuyvImage_V0, ResizeYuyvImage_V1, ResizeYuyvImage_V2, ResizeYuyvImage_V3,
                               ResizeYuyvImage_V4};
    const ResizeImageFn b[] = {ResizeBgraImage_V0, ResizeBgraImage_V1, ResizeBgraImage_V2, ResizeBgraImage_V3,
                               ResizeBgraImage_V4};
    // Comparing addresses catches what the bytes cannot, such as slots 2 and 3 swapped.
    for (int v = 0; v < kVariantCount; ++v) {
        EXPECT_EQ(kYuyvToBgraTable.slot[v], c[v]);
        EXPECT_EQ(kBgraToYuyvTable.slot[v], d[v]);
        EXPECT_EQ(kResizeYuyvImageTable.slot[v], a[v]);
        EXPECT_EQ(kResizeBgraImageTable.slot[v], b[v]);
    }
}

TEST(ImagingDispatch, EntriesFollowTheVariantIndex) {
    const Distinguishing px;
    for (int32_t v : RunnableVariants()) {
        SCOPED_TRACE(::testing::Message() << "variant " << v);
        // Sets the index that the public entries below follow; they take no variant argument.
        VariantScope scope(v);
        std::vector<uint8_t> bgra(32), yuyv(16);
        ASSERT_EQ(YuyvToBgra(px.yuyv.data(), 16, bgra.data(), 32, 8, 1, 255), kStatusOk);
        EXPECT_EQ(bgra[0], v >= 2 ? px.blockB : px.exactB);
        ASSERT_EQ(BgraToYuyv(px.bgra.data(), 32, yuyv.data(), 16, 8, 1), kStatusOk);
        EXPECT_EQ(yuyv[0], v >= 2 ? px.blockY : px.exactY);
        // Checks of YuyvToBgra and BgraToYuyv: the pointers first, then the sizes.
        EXPECT_EQ(YuyvToBgra(px.yuyv.data(), 16, nullptr, 32, 1, 1, 255), kStatusNullPointer);
        // Width 1 is refused by itself. The call before had the same width and a null target and
        // reported the pointer, which proves the order of the checks.
        EXPECT_EQ(YuyvToBgra(px.yuyv.data(), 16, bgra.data(), 32, 1, 1, 255), kStatusBadSize);
        EXPECT_EQ(BgraToYuyv(nullptr, 32, yuyv.data(), 16, 0, 0), kStatusNullPointer);
        EXPECT_EQ(BgraToYuyv(px.bgra.data(), 32, yuyv.data(), 16, 1, 1), kStatusBadSize);
        EXPECT_EQ(ResizeYuyvImage(nullptr, 8, 8, 16, 0, 0, 8, 8, nullptr, 16, 8, 8, 1.0, 1.0, kInterpLinear),
                  kStatusNullPointer);
        EXPECT_EQ(ResizeBgraImage(nullptr, 8, 8, 32, 0, 0, 8, 8, nullptr, 32, 8, 8, 1.0, 1.0, kInterpLinear),
                  kStatusNullPointer);
    }
}

}  // namespace
}  // namespace qn::imaging
