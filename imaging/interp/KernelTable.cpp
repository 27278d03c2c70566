// The five kernel tables: each variant's table points at that variant's slot
// arrays of the kernel families.
#include "imaging/interp/KernelTable.h"

namespace qn::imaging {

// Gathers the slot arrays of the kernel families into one table per processor variant and maps a
// flat slot number back to a function. The tables hold only addresses fixed before any code runs,
// so they can be used during static initialisation.
#define QN_KERNEL_TABLE(v)                                                                               \
    KernelTable {                                                                                        \
        &kNearestKernelSlots[v], &kLinearKernelSlots[v], &kCubicKernelSlots[v], &kLanczosKernelSlots[v], \
            &kLanczosInteriorKernelSlots[v]                                                              \
    }

constinit const KernelTable kKernelTables[kVariantCount] = {QN_KERNEL_TABLE(0), QN_KERNEL_TABLE(1), QN_KERNEL_TABLE(2),
                                                            QN_KERNEL_TABLE(3), QN_KERNEL_TABLE(4)};

#undef QN_KERNEL_TABLE

namespace {

// A template because the slot families have different function types; a null slot stays null.
template <typename Fn>
const void* Address(Fn fn) {
    return reinterpret_cast<const void*>(fn);
}

}  // namespace

const void* KernelSlotAddress(const KernelTable& table, int32_t slot) {
    if (slot < 0 || slot >= kKernelSlotCount) return nullptr;
    // Each test relies on the earlier ones having failed, and subtracts its family's first slot:
    // slot 22 reads lanczos->slot[1], slot 30 reads interior->single[0].
    if (slot < 9) return Address(table.nearest->slot[slot]);
    if (slot < 15) return Address(table.linear->slot[slot - 9]);
    if (slot < 21) return Address(table.cubic->slot[slot - 15]);
    if (slot < 27) return Address(table.lanczos->slot[slot - 21]);
    if (slot < 30) return Address(table.interior->multi[slot - 27]);
    return Address(table.interior->single[slot - 30]);
}

}  // namespace qn::imaging
