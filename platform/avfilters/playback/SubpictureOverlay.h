// DVD sub-pictures drawn into decoded YUY2 pictures: the MPEG decoder's
// sub-picture input decodes each unit with libavcodec and keeps it with its
// display times; each picture whose time falls inside a unit's display gets
// the unit's bitmap blended in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/avfilters/core/MediaTime.h"

struct AVCodecContext;

namespace qn::av::filters {

class SubpictureOverlay {
public:
    SubpictureOverlay();
    ~SubpictureOverlay();
    SubpictureOverlay(const SubpictureOverlay&) = delete;
    SubpictureOverlay& operator=(const SubpictureOverlay&) = delete;

    // One sub-picture unit with its stream time (kNoTime: right after the
    // last); damaged units are dropped.
    void Decode(const uint8_t* data, size_t size, MediaTime time);
    // Forgets every unit (a new segment).
    void Clear();
    // Blends the units shown at `time` into the picture.
    void Draw(uint8_t* yuy2, std::ptrdiff_t stride, int width, int height, MediaTime time) const;

private:
    struct Unit {
        MediaTime start = 0;
        MediaTime stop = kNoTime;  // open: until the next unit
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        std::vector<uint8_t> yuva;  // 4 bytes a pixel
    };
    mutable std::mutex lock_;
    AVCodecContext* context_ = nullptr;
    std::vector<Unit> units_;
    MediaTime last_ = 0;
};

}  // namespace qn::av::filters
