/*
 * Frees FFmpeg packets and lends their bytes out as plain views, which borrow the payload and must
 * not outlive it.
 */
#include "platform/avfilters/core/Packet.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace qn::av {

void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }

const uint8_t* Packet::Data() const { return payload ? payload->data : nullptr; }

size_t Packet::Size() const { return payload ? static_cast<size_t>(payload->size) : 0; }

// The view has no field for corrupt or segment; those stay with the packet.
PacketView Packet::View() const {
    PacketView v;
    v.data = Data();
    v.size = Size();
    v.start = start;
    v.stop = stop;
    v.decodeTime = decodeTime;
    v.keyFrame = keyFrame;
    v.discontinuity = discontinuity;
    v.preroll = preroll;
    v.soundEnd = soundEnd;
    return v;
}

}  // namespace qn::av
