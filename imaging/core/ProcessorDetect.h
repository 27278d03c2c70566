// Processor detection of the image primitives.
//
// Detection reads the processor identification (CPUID) through a CpuidSource.
// The processor's own source is the default; tests install a synthetic one to
// classify records of other processors. While the processor's own source is
// active the detected variant is computed once and reused.
#pragma once

#include <cstdint>

namespace qn::imaging {

struct CpuidRegs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

class CpuidSource {
public:
    // True when the identification instruction exists (the EFLAGS ID bit can be toggled).
    virtual bool Available() const = 0;
    // The registers of one leaf and sub-leaf.
    virtual CpuidRegs Query(uint32_t leaf, uint32_t subleaf) const = 0;

protected:
    ~CpuidSource() = default;
};

// The processor's own identification.
const CpuidSource& HardwareCpuidSource();
// Installs a source for all detection and cache queries; null restores the
// processor's own. Not for use while image operations run on other threads.
void SetCpuidSource(const CpuidSource* source);
const CpuidSource& ActiveCpuidSource();

// What detection reads from leaf 1 and leaf 0x80000001; each flag is 0 or 1.
struct ProcessorFeatures {
    int32_t family = 0;          // base family, bits 8-11 of leaf 1 EAX
    int32_t mmx = 0;             // leaf 1 EDX bit 23
    int32_t sse = 0;             // EDX bit 25
    int32_t sse2 = 0;            // EDX bit 26
    int32_t severalLogical = 0;  // EDX bit 28 and EBX bits 16-23 above 1
    int32_t sse3 = 0;            // ECX bit 0
    int32_t ssse3 = 0;           // ECX bit 9
    int32_t ext64 = 0;           // leaf 0x80000001 EDX bit 29
};

int32_t HasCpuid();
int32_t IsGenuineIntel();
void ReadProcessorFeatures(ProcessorFeatures* features);
int32_t GetCoreCount();
int32_t ReadCoreCount();
// The processor type code (0, 1..11, 16, 17, 32..34, 64..68).
int32_t DetectProcessorType();
// The variant that a processor type runs.
int32_t VariantForProcessorType(int32_t type);

// Test hook: with a variant 0..4 forced, SelectProcessorVariant stores that
// variant instead of the detected one; -1 ends the override.
void ForceProcessorVariant(int32_t variant);

// Whether this machine can execute the code of a variant (independent of any
// installed CpuidSource). Tests skip the variants that it cannot run.
bool HostCanRunVariant(int32_t variant);

// For the dispatch: the forced variant or -1, and whether the processor's own
// source is active (only its detection is cached).
int32_t ForcedProcessorVariant();
bool HardwareSourceActive();

}  // namespace qn::imaging
