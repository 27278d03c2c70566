// What the encoder thread does to a recorder frame before the encoder gets it,
// free of FFmpeg and of threads: a packed 4:2:2 picture (Y0 U Y1 V, 2 x width
// bytes a row, rows one after another) split into planes of 4:2:2 or 4:2:0,
// and the 1,920-pair audio frames cut into the encoder's 1,152-pair slices.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"

namespace qn::recorder {

// Three planes (Y, Cb, Cr) and the bytes from one row of each to the next.
struct PlanarPicture {
    uint8_t* plane[3] = {nullptr, nullptr, nullptr};
    int lineSize[3] = {0, 0, 0};
};

// Every luma byte, and the Cb and Cr of each pixel pair, row for row: the
// planes get width, width / 2 and width / 2 bytes of each of the height rows.
void YuyvToPlanar422(const uint8_t* frame, int width, int height, const PlanarPicture& out);

// The same luma; the chroma of rows 2y and 2y + 1 averaged into chroma row y
// (their sum shifted right by one), for the height / 2 chroma rows.
void YuyvToPlanar420(const uint8_t* frame, int width, int height, const PlanarPicture& out);

// Where the audio slicer takes its frames from: the oldest filled frame taken
// out of its queue (waiting until there is one, or false when told to stop),
// and the hand-back of that frame to its free queue.
class AudioFrameSource {
public:
    virtual bool Take(MediaFrame* frame) = 0;
    virtual void GiveBack(const MediaFrame& frame) = 0;

protected:
    ~AudioFrameSource() = default;
};

// Cuts the recorder's audio frames (1,920 interleaved stereo pairs) into slices
// of 1,152 pairs, carrying the pairs of a frame not taken yet from one slice to
// the next: three frames give exactly five slices. A frame's samples are
// copied when it is taken and the frame goes back at once, so no frame is
// held between slices (the writer may use its buffer again meanwhile).
class AudioSlicer {
public:
    static constexpr uint32_t kFramePairs = 1920;
    static constexpr uint32_t kSlicePairs = 1152;
    static constexpr uint32_t kChannels = 2;

    // Fills one slice (kSlicePairs pairs) and sets *time to the time of the
    // frame its last part came from. False when the source stopped before the
    // slice was whole (what was taken so far is dropped then).
    bool GetAudioFrame(AudioFrameSource& source, int16_t* slice, int64_t* time);
    // Pairs of the last frame taken not sliced yet (0: a slice starts on a new frame).
    uint32_t Remainder() const { return remainder_; }
    void Reset() { remainder_ = 0; }

private:
    // Takes the next frame, copies its samples and gives it back.
    bool Load(AudioFrameSource& source);

    uint32_t remainder_ = 0;
    int64_t time_ = 0;
    int16_t samples_[kFramePairs * kChannels] = {};
};

}  // namespace qn::recorder
