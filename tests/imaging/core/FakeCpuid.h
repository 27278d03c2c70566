// A synthetic processor identification for detection tests.
#pragma once

#include <cstring>
#include <map>
#include <utility>

#include "imaging/core/ProcessorDetect.h"

namespace qn::imaging::testing {

class FakeCpuid final : public CpuidSource {
public:
    bool available = true;
    std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> leaves;

    bool Available() const override { return available; }
    CpuidRegs Query(uint32_t leaf, uint32_t subleaf) const override {
        // Subleaves are told apart for leaf 4 alone; an entry stored for another leaf under a
        // nonzero subleaf is never found. A leaf that was not set answers with a default
        // CpuidRegs.
        auto it = leaves.find({leaf, leaf == 4 ? subleaf : 0});
        return it == leaves.end() ? CpuidRegs{} : it->second;
    }

    // Leaf 0: highest basic leaf and the vendor string.
    void SetVendor(const char* vendor12, uint32_t maxLeaf) {
        CpuidRegs r;
        r.eax = maxLeaf;
        // The twelve characters go to EBX, EDX, ECX in that order, as CPUID leaf 0 reports them,
        // so vendor12 must hold at least 12 bytes.
        std::memcpy(&r.ebx, vendor12, 4);
        std::memcpy(&r.edx, vendor12 + 4, 4);
        std::memcpy(&r.ecx, vendor12 + 8, 4);
        leaves[{0, 0}] = r;
    }
    CpuidRegs& Leaf(uint32_t leaf, uint32_t subleaf = 0) { return leaves[{leaf, subleaf}]; }
};

// Installs a source for the scope.
class CpuidScope {
public:
    explicit CpuidScope(const CpuidSource& source) { SetCpuidSource(&source); }
    // Removes the source instead of restoring a previous one, so scopes must not be nested.
    ~CpuidScope() { SetCpuidSource(nullptr); }
    CpuidScope(const CpuidScope&) = delete;
    CpuidScope& operator=(const CpuidScope&) = delete;
};

}  // namespace qn::imaging::testing
