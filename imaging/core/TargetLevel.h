// Instruction-level attributes for the processor variants of the image
// primitives. The library is compiled for the x86-64 baseline; a function
// whose body uses a higher level carries the attribute of its variant, and no
// variant uses an instruction beyond its level.
//
//   variant 0: plain scalar code
//   variant 1: MMX and SSE
//   variant 2: SSE2
//   variant 3: SSE3
//   variant 4: SSSE3
#pragma once

// Integer-only generic bodies (no vector or floating-point registers at all).
#define QN_TARGET_V0_INTEGER __attribute__((target("general-regs-only")))
#define QN_TARGET_V1 __attribute__((target("mmx,sse")))
#define QN_TARGET_V2 __attribute__((target("sse2")))
#define QN_TARGET_V3 __attribute__((target("sse3")))
#define QN_TARGET_V4 __attribute__((target("ssse3")))

// For shared helpers that are inlined into each variant's attributed body.
#define QN_ALWAYS_INLINE inline __attribute__((always_inline))
