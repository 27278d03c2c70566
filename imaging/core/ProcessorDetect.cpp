// Processor detection by CPUID and the type-to-variant mapping.
#include "imaging/core/ProcessorDetect.h"

#include <atomic>

#include <cpuid.h>

namespace qn::imaging {
namespace {

// Classifies the processor from its CPUID records and maps the result to a variant index from 0 to
// 4. Queries go through one process-wide source pointer, where null stands for the hardware
// source, so a substitute source changes the vendor, feature and core-count results together.
// DetectProcessorType first checks that CPUID exists, then reads features and vendor into a type
// code, which VariantForProcessorType reduces to a variant. The forced variant is kept separately
// and does not affect detection here.
class HardwareSource final : public CpuidSource {
public:
    bool Available() const override {
        // The identification instruction exists when bit 21 (ID) of EFLAGS can be toggled.
        constexpr uint64_t kIdBit = uint64_t{1} << 21;
        const uint64_t original = __builtin_ia32_readeflags_u64();
        __builtin_ia32_writeeflags_u64(original ^ kIdBit);
        const uint64_t toggled = __builtin_ia32_readeflags_u64();
        // Puts the caller's flags back before the comparison, so the probe leaves EFLAGS as it
        // found them.
        __builtin_ia32_writeeflags_u64(original);
        return ((original ^ toggled) & kIdBit) != 0;
    }

    CpuidRegs Query(uint32_t leaf, uint32_t subleaf) const override {
        CpuidRegs r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }
};

const HardwareSource gHardwareSource;
std::atomic<const CpuidSource*> gActiveSource{nullptr};
std::atomic<int32_t> gForcedVariant{-1};

uint32_t Bit(uint32_t value, int bit) { return (value >> bit) & 1u; }

}  // namespace

const CpuidSource& HardwareCpuidSource() { return gHardwareSource; }

// Only the pointer is kept, so the source must outlive its use. The release store pairs with the
// acquire load in ActiveCpuidSource, making a source built beforehand visible to the reading
// thread.
void SetCpuidSource(const CpuidSource* source) { gActiveSource.store(source, std::memory_order_release); }

const CpuidSource& ActiveCpuidSource() {
    const CpuidSource* s = gActiveSource.load(std::memory_order_acquire);
    return s != nullptr ? *s : gHardwareSource;
}

int32_t HasCpuid() { return ActiveCpuidSource().Available() ? 1 : 0; }

int32_t IsGenuineIntel() {
    const CpuidRegs r = ActiveCpuidSource().Query(0, 0);
    // "Genu" "ineI" "ntel" in EBX, EDX, ECX, little-endian.
    return (r.ebx == 0x756e6547u && r.edx == 0x49656e69u && r.ecx == 0x6c65746eu) ? 1 : 0;
}

void ReadProcessorFeatures(ProcessorFeatures* f) {
    if (f == nullptr) return;
    *f = ProcessorFeatures{};
    const CpuidSource& src = ActiveCpuidSource();
    const CpuidRegs l1 = src.Query(1, 0);
    f->family = static_cast<int32_t>((l1.eax >> 8) & 0xFu);
    f->mmx = static_cast<int32_t>(Bit(l1.edx, 23));
    f->sse = static_cast<int32_t>(Bit(l1.edx, 25));
    f->sse2 = static_cast<int32_t>(Bit(l1.edx, 26));
    f->severalLogical = (Bit(l1.edx, 28) != 0 && ((l1.ebx >> 16) & 0xFFu) > 1) ? 1 : 0;
    f->sse3 = static_cast<int32_t>(Bit(l1.ecx, 0));
    f->ssse3 = static_cast<int32_t>(Bit(l1.ecx, 9));
    const CpuidRegs ext = src.Query(0x80000000u, 0);
    // Leaf 0x80000000 returns the highest extended leaf; below 0x80000001 the flag leaf does not
    // exist and ext64 stays 0.
    if (ext.eax >= 0x80000001u) {
        f->ext64 = static_cast<int32_t>(Bit(src.Query(0x80000001u, 0).edx, 29));
    }
}

int32_t ReadCoreCount() {
    const CpuidSource& src = ActiveCpuidSource();
    if (src.Query(0, 0).eax < 4) return 1;
    // Bits 26-31 hold the core count minus one: EAX 0x0C000000 gives 3, hence 4 cores.
    return static_cast<int32_t>((src.Query(4, 0).eax >> 26) & 0x3Fu) + 1;
}

// ReadCoreCount queries without checking that CPUID exists, so the check is made here.
int32_t GetCoreCount() { return HasCpuid() ? ReadCoreCount() : 1; }

int32_t DetectProcessorType() {
    if (!HasCpuid()) return 0;
    ProcessorFeatures f;
    ReadProcessorFeatures(&f);
    if (IsGenuineIntel()) {
        switch (f.family) {
            case 7:
                return 16;
            case 5:
                return f.mmx ? 2 : 1;
            case 6:
                if (!f.sse2) return f.sse ? 5 : (f.mmx ? 4 : 3);
                // Both codes map to variant 4, so the core count changes the reported type but not
                // the code that runs.
                if (f.ssse3) return GetCoreCount() > 2 ? 34 : 33;
                if (!f.sse3) return 9;
                return GetCoreCount() > 1 ? 11 : 10;
            case 15:
                if (!f.sse2) return 17;
                if (!f.sse3) return f.ssse3 ? 67 : (f.severalLogical ? 7 : 6);
                if (!f.ext64) return 8;
                if (!f.ssse3) return 32;
                return GetCoreCount() > 2 ? 34 : 33;
            default:
                break;
        }
    }
    // Reached by other vendors and by unlisted Intel families. The newest extension is tested
    // first because a processor with SSSE3 normally reports the older flags too; testing SSE first
    // would return 64, and so variant 1, for it.
    if (f.ssse3) return 67;
    if (f.sse3) return 66;
    if (f.sse2) return 65;
    if (f.sse) return 64;
    if (f.ext64) return 68;
    return 0;
}

int32_t VariantForProcessorType(int32_t type) {
    switch (type) {
        case 5:
        case 16:
        case 17:
        case 64:
            return 1;
        case 6:
        case 7:
        case 9:
        case 65:
            return 2;
        case 8:
        case 10:
        case 11:
        case 32:
        case 66:
            return 3;
        case 33:
        case 34:
        case 67:
            return 4;
        // Types 0 to 4, 68 and unknown codes use the generic variant.
        default:
            return 0;
    }
}

void ForceProcessorVariant(int32_t variant) {
    // An out-of-range value ends the override instead of being clamped: 7 is stored as -1.
    gForcedVariant.store((variant >= 0 && variant <= 4) ? variant : -1, std::memory_order_relaxed);
}

int32_t ForcedProcessorVariant() { return gForcedVariant.load(std::memory_order_relaxed); }

bool HardwareSourceActive() { return gActiveSource.load(std::memory_order_acquire) == nullptr; }

bool HostCanRunVariant(int32_t variant) {
    switch (variant) {
        case 0:
        case 1:
        case 2:
            return true;  // MMX, SSE and SSE2 belong to every x86-64 processor
        case 3:
            return __builtin_cpu_supports("sse3");
        case 4:
            return __builtin_cpu_supports("ssse3");
        default:
            return false;
    }
}

}  // namespace qn::imaging
