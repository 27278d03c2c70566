// The ring of filtered source rows kept by the cubic (four rows) and Lanczos-3
// (six rows) kernels: slot 0 .. N-1 refer to the N row buffers (always a
// permutation of them), slot 0 holding the topmost row. When the base row
// moves on by n rows (capped at N), the ring turns by n: the n new rows are
// filtered from the highest down, each into the buffer of the oldest row.
// Buffers are exchanged by reference, never copied. A step of zero or below
// counts offsets in the falling direction; offsets are in 64 bits.
#pragma once

#include <cstdint>

namespace qn::imaging::row_ring {

// Moves the buffer of slot 0 to slot `to`, the slots 1 .. to one down.
inline void RotateInto(float** slot, int32_t to) {
    float* first = slot[0];
    for (int32_t k = 0; k < to; ++k) slot[k] = slot[k + 1];
    slot[to] = first;
}

// The rows (1 to N) a base row moved on by `d` (new offset minus old, nonzero
// in the direction of `step`) brings into an N-row ring.
template <int32_t N>
inline int32_t RowsAdvanced(int64_t d, int64_t step) {
    int32_t n = 1;
    for (int32_t k = 2; k <= N; ++k)
        if (step > 0 ? d >= k * step : d <= k * step) n = k;
    return n;
}

// Turns the ring by n rows: the new rows highest, highest - step, ... go to
// slots N-1, N-2, ...; `filter(offset, buffer)` fills one.
template <int32_t N, typename Filter>
inline void Turn(float** slot, int32_t n, int64_t highest, int64_t step, Filter&& filter) {
    for (int32_t k = 1; k <= n; ++k) {
        RotateInto(slot, N - k);
        filter(highest - (k - 1) * step, slot[N - k]);
    }
}

}  // namespace qn::imaging::row_ring
