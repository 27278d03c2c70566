// Compressed data travelling from the demultiplexer to a decoder: an owned
// packet with its media times and flags, and the plain view a decoder takes
// (which is also what a filter's input sample gives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/avfilters/core/MediaTime.h"

struct AVPacket;

namespace qn::av {

struct PacketView {
    const uint8_t* data = nullptr;
    size_t size = 0;
    MediaTime start = kNoTime;       // presentation time
    MediaTime stop = kNoTime;        // start + duration, when known
    MediaTime decodeTime = kNoTime;  // decode time, when the container gives one
    bool keyFrame = false;
    bool discontinuity = false;  // the first packet of a stream after a seek
    bool preroll = false;        // before the segment start: decode, do not show
    // Audio: where the stream's sound ends when that lies before `stop` (the
    // packet's last samples are the encoder's padding); the decoder drops
    // what it decodes from there on.
    MediaTime soundEnd = kNoTime;
};

struct PacketDeleter {
    void operator()(AVPacket* packet) const;
};
using AvPacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct Packet {
    AvPacketPtr payload;
    MediaTime start = kNoTime;
    MediaTime stop = kNoTime;
    MediaTime decodeTime = kNoTime;
    bool keyFrame = false;
    bool discontinuity = false;
    bool preroll = false;
    bool corrupt = false;          // the demultiplexer flagged the data as damaged
    MediaTime soundEnd = kNoTime;  // as PacketView::soundEnd
    uint64_t segment = 0;          // Segment::number of the seek it follows

    const uint8_t* Data() const;
    size_t Size() const;
    PacketView View() const;
};

}  // namespace qn::av
