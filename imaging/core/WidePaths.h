// The AVX2 paths inside variant 4. Variant 4 runs on every processor with
// SSSE3; where the processor (and the operating system, which must save the
// 256-bit registers) also supports AVX2, some of its operations take 256-bit
// forms that give the same bytes with twice the lanes. Whether they do is
// decided once per process from the processor's features; variant 4's own
// SSSE3 and SSE2 forms serve every other processor.
//
// The AVX2 forms use no fused multiply-add: every single-precision operation
// is rounded on its own, as in the 128-bit forms. (The YUYV cubic passes,
// which also need FMA, use it only for x * 1 + y: that is x + y, rounded once.)
#pragma once

#include <cstdint>

#define QN_TARGET_AVX2 __attribute__((target("avx2")))

namespace qn::imaging {

// Whether this machine can execute AVX2 code.
bool HostHasAvx2();

// Whether variant 4 takes its AVX2 forms now.
bool WidePathsEnabled();

// Test hook: 0 keeps the AVX2 forms off, 1 turns them on where the host has
// AVX2 (on a host without it they stay off), -1 returns to the detected
// setting. Not for use while image operations run on other threads.
void ForceWidePaths(int32_t mode);

}  // namespace qn::imaging
