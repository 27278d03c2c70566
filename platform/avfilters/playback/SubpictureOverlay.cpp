/*
 * Turns palette bitmaps into YUV once, when a unit is decoded, so that drawing only compares times
 * and mixes bytes. Decode appends to the unit list, Draw walks it and Clear empties it. All three
 * hold the same mutex, so units can arrive on one thread while pictures are drawn on another.
 */
#include "platform/avfilters/playback/SubpictureOverlay.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qn::av::filters {

namespace {

// The units kept at most: a stream shows one at a time, a few wait ahead.
constexpr size_t kMaxUnits = 16;
constexpr int kMaxSide = 4096;

// Works in 8-bit fixed point, with 128 added to round. White (255, 255, 255) gives 56228 >> 8 =
// 219 for luma, so 235, and its chroma sums cancel to 128. Alpha passes through unscaled.
void ToYuva(uint32_t argb, uint8_t* out) {
    const int a = static_cast<int>((argb >> 24) & 0xFF);
    const int r = static_cast<int>((argb >> 16) & 0xFF);
    const int g = static_cast<int>((argb >> 8) & 0xFF);
    const int b = static_cast<int>(argb & 0xFF);
    // Studio-range BT.601.
    out[0] = static_cast<uint8_t>(std::clamp(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8), 16, 235));
    out[1] = static_cast<uint8_t>(std::clamp(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8), 16, 240));
    out[2] = static_cast<uint8_t>(std::clamp(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8), 16, 240));
    out[3] = static_cast<uint8_t>(a);
}

// Adding 127 rounds the division to nearest: 16 under 235 at alpha 128 gives 32239 / 255 = 126.
// Alpha 0 returns the old byte, 255 the new one.
uint8_t Blend(uint8_t under, uint8_t over, int alpha) {
    return static_cast<uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
}

}  // namespace

// When the decoder can't be found or opened, context_ ends up null and Decode ignores its input;
// playback goes on without sub-pictures.
SubpictureOverlay::SubpictureOverlay() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (codec == nullptr) {
        return;
    }
    context_ = avcodec_alloc_context3(codec);
    if (context_ != nullptr && avcodec_open2(context_, codec, nullptr) < 0) {
        avcodec_free_context(&context_);
    }
}

SubpictureOverlay::~SubpictureOverlay() { avcodec_free_context(&context_); }

void SubpictureOverlay::Decode(const uint8_t* data, size_t size, MediaTime time) {
    std::lock_guard<std::mutex> hold(lock_);
    // The 1 MiB cap also keeps the size within the int that av_new_packet takes.
    if (context_ == nullptr || data == nullptr || size == 0 || size > (1u << 20)) {
        return;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr || av_new_packet(packet, static_cast<int>(size)) < 0) {
        av_packet_free(&packet);
        return;
    }
    // The copy gives the decoder the zeroed padding it needs behind the data, which the caller's
    // buffer may lack.
    std::copy(data, data + size, packet->data);
    AVSubtitle sub{};
    int got = 0;
    const int rc = avcodec_decode_subtitle2(context_, &sub, &got, packet);
    av_packet_free(&packet);
    if (rc < 0 || got == 0) {
        return;
    }
    // A unit without a time starts from the base of the last decoded one, or from 0 after Clear.
    const MediaTime base = time != kNoTime ? time : last_;
    last_ = base;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        // Draw relies on these checks: it clips at the right and bottom edges only, so a negative
        // position would write outside the picture.
        if (r == nullptr || r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || r->w > kMaxSide ||
            r->h > kMaxSide || r->x < 0 || r->y < 0 || r->data[0] == nullptr || r->data[1] == nullptr) {
            continue;
        }
        Unit u;
        // Display times are milliseconds after the base and become 100 ns units: 500 ms adds
        // 5,000,000.
        u.start = base + static_cast<MediaTime>(sub.start_display_time) * 10000;
        u.stop = sub.end_display_time > sub.start_display_time
                     ? base + static_cast<MediaTime>(sub.end_display_time) * 10000
                     : kNoTime;
        u.x = r->x;
        u.y = r->y;
        u.w = r->w;
        u.h = r->h;
        const auto* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
        const int colours = std::clamp(r->nb_colors, 0, 256);
        u.yuva.resize(static_cast<size_t>(u.w) * u.h * 4);
        for (int y = 0; y < u.h; ++y) {
            for (int x = 0; x < u.w; ++x) {
                const int index = r->data[0][static_cast<size_t>(y) * r->linesize[0] + x];
                // An index beyond the palette becomes colour 0, whose zero alpha makes Draw skip
                // the pixel.
                ToYuva(index < colours ? palette[index] : 0u, &u.yuva[(static_cast<size_t>(y) * u.w + x) * 4]);
            }
        }
        // A unit without an end closes the one before it.
        if (!units_.empty() && units_.back().stop == kNoTime) {
            units_.back().stop = u.start;
        }
        units_.push_back(std::move(u));
        // Dropping the oldest unit bounds memory when units arrive without being cleared.
        if (units_.size() > kMaxUnits) {
            units_.erase(units_.begin());
        }
    }
    avsubtitle_free(&sub);
}

void SubpictureOverlay::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    units_.clear();
    last_ = 0;
    if (context_ != nullptr) {
        avcodec_flush_buffers(context_);
    }
}

void SubpictureOverlay::Draw(uint8_t* yuy2, std::ptrdiff_t stride, int width, int height, MediaTime time) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Unit& u : units_) {
        // The stop time is exclusive, so a unit closed by its successor is gone in the picture
        // where that one starts.
        if (time == kNoTime || time < u.start || (u.stop != kNoTime && time >= u.stop)) {
            continue;
        }
        const int x1 = std::min(u.x + u.w, width);
        const int y1 = std::min(u.y + u.h, height);
        for (int y = u.y; y < y1; ++y) {
            uint8_t* row = yuy2 + static_cast<std::ptrdiff_t>(y) * stride;
            const uint8_t* src = &u.yuva[static_cast<size_t>(y - u.y) * u.w * 4];
            for (int x = u.x; x < x1; ++x) {
                const uint8_t* p = src + static_cast<size_t>(x - u.x) * 4;
                const int alpha = p[3];
                if (alpha == 0) {
                    continue;
                }
                // Two YUY2 pixels share four bytes, Y0 U Y1 V. For x = 5 the pair starts at byte 8
                // and the pixel's luma is byte 10.
                uint8_t* pair = row + (x & ~1) * 2;
                pair[(x & 1) * 2] = Blend(pair[(x & 1) * 2], p[0], alpha);
                // Chroma is shared by the pair: the even pixel's colour sets it.
                if ((x & 1) == 0) {
                    pair[1] = Blend(pair[1], p[1], alpha);
                    pair[3] = Blend(pair[3], p[2], alpha);
                }
            }
        }
    }
}

}  // namespace qn::av::filters
