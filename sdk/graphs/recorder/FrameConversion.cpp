/*
 * Splits packed YUYV pictures into separate Y, Cb and Cr planes and recuts queued audio frames
 * into encoder slices. Both picture functions walk the frame row by row and pass each row, or pair
 * of rows, to a helper that tries the AVX2 form first, then SSE2 blocks, then single pixel pairs,
 * each stage resuming at the pair index the one before it reached. The stages must give identical
 * bytes, so the SSE2 mean truncates exactly as the scalar one does. The audio side keeps its own
 * copy of the last frame and a count of unused pairs between calls, so one slicer serves one
 * continuous stream.
 */
#include "sdk/graphs/recorder/FrameConversion.h"

#include <cstring>

#include "imaging/core/WidePaths.h"
#include "sdk/graphs/recorder/FrameConversionRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qn::recorder {

namespace {

#if defined(__SSE2__)
// Blocks of 32 pixels (64 bytes of a row): the luma bytes and the interleaved
// chroma bytes (Cb Cr Cb Cr ...) of each 16-pixel half.
struct PackedBlock {
    __m128i luma[2];
    // Left interleaved so that the 4:2:0 path can average two rows with one operation per half
    // before Cb and Cr are separated.
    __m128i chroma[2];
};

// Each 16-bit lane holds luma in its low byte and chroma in its high byte. Masking or shifting
// leaves values of at most 255, so the saturating pack never alters one.
inline PackedBlock LoadBlock(const uint8_t* row) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    PackedBlock b;
    for (int h = 0; h < 2; ++h) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 32 * h));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 32 * h + 16));
        b.luma[h] = _mm_packus_epi16(_mm_and_si128(p0, low), _mm_and_si128(p1, low));
        b.chroma[h] = _mm_packus_epi16(_mm_srli_epi16(p0, 8), _mm_srli_epi16(p1, 8));
    }
    return b;
}

// Writes 32 luma bytes but only 16 each of Cb and Cr; the same mask and shift now part Cb (low
// byte) from Cr (high byte).
inline void StoreBlock(const PackedBlock& b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y), b.luma[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 16), b.luma[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cb),
                     _mm_packus_epi16(_mm_and_si128(b.chroma[0], low), _mm_and_si128(b.chroma[1], low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cr),
                     _mm_packus_epi16(_mm_srli_epi16(b.chroma[0], 8), _mm_srli_epi16(b.chroma[1], 8)));
}

// (a + b) >> 1 per byte: the rounded-up mean less the odd bit it rounded.
inline __m128i MeanDown(__m128i a, __m128i b) {
    // For 3 and 4 the rounded mean is 4 and the odd bit 1, giving 3, as (3 + 4) >> 1 does; for 3
    // and 5 the odd bit is 0 and 4 stands.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
#endif

constexpr int kBlockPixels = 32;

// One row of packed pixel pairs into its luma and chroma rows (`wide`: the
// AVX2 form takes the row first).
inline void SplitRow(const uint8_t* __restrict row, int width, uint8_t* __restrict y, uint8_t* __restrict cb,
                     uint8_t* __restrict cr, bool wide) {
    const int pairs = width / 2;
    // x counts pixel pairs, not pixels. The AVX2 form returns either 0 (fewer than 32 pairs) or
    // every pair, so after a success both loops below are skipped.
    int x = wide ? SplitRowAvx2(row, width, y, cb, cr) : 0;
#if defined(__SSE2__)
    // A width of 720 takes 22 blocks (704 pixels) and leaves x at 352, so the scalar loop finishes
    // the last 8 pairs.
    for (; 2 * x + kBlockPixels <= width; x += kBlockPixels / 2) {
        StoreBlock(LoadBlock(row + 4 * x), y + 2 * x, cb + x, cr + x);
    }
#endif
    for (; x < pairs; ++x) {
        y[2 * x] = row[4 * x];
        cb[x] = row[4 * x + 1];
        y[2 * x + 1] = row[4 * x + 2];
        cr[x] = row[4 * x + 3];
    }
    // An odd width ends on a pixel without a pair: its luma only.
    if (width & 1) y[width - 1] = row[4 * pairs];
}

// Two rows of packed pixel pairs into their luma rows and one chroma row of
// the truncated means (`wide` likewise).
inline void SplitRowPair(const uint8_t* __restrict top, const uint8_t* __restrict bottom, int width,
                         uint8_t* __restrict yTop, uint8_t* __restrict yBottom, uint8_t* __restrict cb,
                         uint8_t* __restrict cr, bool wide) {
    const int pairs = width / 2;
    int x = wide ? SplitRowPairAvx2(top, bottom, width, yTop, yBottom, cb, cr) : 0;
#if defined(__SSE2__)
    for (; 2 * x + kBlockPixels <= width; x += kBlockPixels / 2) {
        // Not const: its chroma is replaced by the mean of both rows, so the final StoreBlock
        // writes the top row's luma together with the shared chroma.
        PackedBlock t = LoadBlock(top + 4 * x);
        const PackedBlock u = LoadBlock(bottom + 4 * x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yBottom + 2 * x), u.luma[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yBottom + 2 * x + 16), u.luma[1]);
        t.chroma[0] = MeanDown(t.chroma[0], u.chroma[0]);
        t.chroma[1] = MeanDown(t.chroma[1], u.chroma[1]);
        StoreBlock(t, yTop + 2 * x, cb + x, cr + x);
    }
#endif
    for (; x < pairs; ++x) {
        yTop[2 * x] = top[4 * x];
        yTop[2 * x + 1] = top[4 * x + 2];
        yBottom[2 * x] = bottom[4 * x];
        yBottom[2 * x + 1] = bottom[4 * x + 2];
        // The bytes are added as int, so a sum of up to 510 does not wrap before the shift.
        cb[x] = static_cast<uint8_t>((top[4 * x + 1] + bottom[4 * x + 1]) >> 1);
        cr[x] = static_cast<uint8_t>((top[4 * x + 3] + bottom[4 * x + 3]) >> 1);
    }
    if (width & 1) {
        yTop[width - 1] = top[4 * pairs];
        yBottom[width - 1] = bottom[4 * pairs];
    }
}

}  // namespace

void YuyvToPlanar422(const uint8_t* frame, int width, int height, const PlanarPicture& out) {
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 2;
    const bool wide = imaging::WidePathsEnabled();
    for (int y = 0; y < height; ++y) {
        SplitRow(frame + y * rowBytes, width, out.plane[0] + static_cast<std::ptrdiff_t>(y) * out.lineSize[0],
                 out.plane[1] + static_cast<std::ptrdiff_t>(y) * out.lineSize[1],
                 out.plane[2] + static_cast<std::ptrdiff_t>(y) * out.lineSize[2], wide);
    }
}

void YuyvToPlanar420(const uint8_t* frame, int width, int height, const PlanarPicture& out) {
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 2;
    // Rounds down: 5 rows give 2 chroma rows, and luma row 4 is left for the odd-height step.
    const int chromaRows = height / 2;
    const bool wide = imaging::WidePathsEnabled();
    for (int c = 0; c < chromaRows; ++c) {
        const int y = 2 * c;
        SplitRowPair(frame + y * rowBytes, frame + (y + 1) * rowBytes, width,
                     out.plane[0] + static_cast<std::ptrdiff_t>(y) * out.lineSize[0],
                     out.plane[0] + static_cast<std::ptrdiff_t>(y + 1) * out.lineSize[0],
                     out.plane[1] + static_cast<std::ptrdiff_t>(c) * out.lineSize[1],
                     out.plane[2] + static_cast<std::ptrdiff_t>(c) * out.lineSize[2], wide);
    }
    // An odd height leaves a last row whose chroma has no partner: its luma only.
    if (height & 1) {
        const int y = height - 1;
        const uint8_t* row = frame + y * rowBytes;
        uint8_t* luma = out.plane[0] + static_cast<std::ptrdiff_t>(y) * out.lineSize[0];
        for (int x = 0; x < width; ++x) luma[x] = row[2 * x];
    }
}

// Replaces whatever was buffered, so it is called only with no pairs left. When the source stops,
// the samples, time and remainder stay unchanged.
bool AudioSlicer::Load(AudioFrameSource& source) {
    MediaFrame frame{};
    if (!source.Take(&frame)) return false;
    // Copies a fixed 7,680 bytes (1,920 pairs of two 16-bit samples), so the frame's data must
    // hold at least that much. Samples and time are both taken before GiveBack, after which the
    // buffer may be refilled.
    std::memcpy(samples_, frame.data, sizeof samples_);
    time_ = frame.time;
    source.GiveBack(frame);
    remainder_ = kFramePairs;
    return true;
}

// Starting empty, five calls leave remainders of 768, 1536, 384, 1152 and 0: the second and fourth
// join two frames, and the fifth ends exactly on a frame boundary.
bool AudioSlicer::GetAudioFrame(AudioFrameSource& source, int16_t* slice, int64_t* time) {
    if (remainder_ == 0 && !Load(source)) return false;
    *time = time_;
    const uint32_t from = kFramePairs - remainder_;
    // Equality belongs here: with exactly 1,152 pairs left the slice is whole, and going on would
    // wait for a frame it does not need.
    if (remainder_ >= kSlicePairs) {
        std::memcpy(slice, samples_ + from * kChannels, kSlicePairs * kChannels * sizeof(int16_t));
        remainder_ -= kSlicePairs;
        return true;
    }
    // The last pairs of this frame, then the start of the next one.
    const uint32_t first = remainder_;
    std::memcpy(slice, samples_ + from * kChannels, first * kChannels * sizeof(int16_t));
    // Cleared before loading, so if the source stops here the next call starts on a new frame. By
    // then the slice is partly written and *time already set, so the caller must not use either
    // after false.
    remainder_ = 0;
    if (!Load(source)) return false;
    *time = time_;
    // Here first is 1 to 1,151, so rest is too, and one new frame always completes the slice. With
    // 768 pairs carried over, 384 come from the new frame and 1,536 remain.
    const uint32_t rest = kSlicePairs - first;
    std::memcpy(slice + first * kChannels, samples_, rest * kChannels * sizeof(int16_t));
    remainder_ = kFramePairs - rest;
    return true;
}

}  // namespace qn::recorder
