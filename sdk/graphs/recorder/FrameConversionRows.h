// The row forms of the picture conversion that FrameConversion.cpp chooses
// between: the 256-bit forms below serve processors with AVX2 (decided once
// per process, as the image primitives decide theirs); the 128-bit and plain
// forms of FrameConversion.cpp serve every processor and finish each row.
#pragma once

#include <cstdint>

namespace qn::recorder {

// One row of packed pixel pairs into its luma and chroma rows, 64 pixels a
// step (the last step moved back over the one before, so it ends on the
// row's last pair): the pairs converted, all of the row's (width / 2) when it
// holds at least 32 pairs, else 0. The bytes are those of the other forms.
int SplitRowAvx2(const uint8_t* row, int width, uint8_t* y, uint8_t* cb, uint8_t* cr);

// Two rows into their luma rows and one chroma row of the truncated means,
// likewise.
int SplitRowPairAvx2(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* yTop, uint8_t* yBottom, uint8_t* cb,
                     uint8_t* cr);

}  // namespace qn::recorder
