// How much slower the sanitizer builds run: upper real-time bounds of tests
// that time a close or a bounded wait are scaled by it (the thread checker's
// threads run several times slower and its page unmapping costs far more).
#pragma once

namespace qn::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 3;
#else
inline constexpr int kSlowdown = 1;
#endif

}  // namespace qn::test
