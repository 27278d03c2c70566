/*
 * Compares the start of an input with a fixed series of signatures and returns the first that
 * matches. The overload for a source reads the bytes and leaves the matching to the overload for a
 * span. Input too short for a signature just fails that test.
 */
#include "platform/avfilters/core/ContainerProbe.h"

#include <cstring>
#include <vector>

namespace qn::av {

namespace {

constexpr size_t kTransportPacket = 188;
constexpr uint8_t kTransportSync = 0x47;

bool At(std::span<const uint8_t> head, size_t offset, const char* text) {
    const size_t n = std::strlen(text);
    // The length is checked first, so memcmp stays within the probed bytes.
    return head.size() >= offset + n && std::memcmp(head.data() + offset, text, n) == 0;
}

bool StartsWithCode(std::span<const uint8_t> head, uint8_t code) {
    return head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == code;
}

// Every packet start within the probed bytes holds the sync byte, and there
// are at least two of them.
bool IsTransport(std::span<const uint8_t> head) {
    size_t packets = 0;
    // A full probe of 2048 bytes checks eleven packet starts, 0 to 1880. Input of up to 188 bytes
    // holds one start and is refused, so a lone 0x47 proves nothing.
    for (size_t at = 0; at < head.size(); at += kTransportPacket) {
        if (head[at] != kTransportSync) {
            return false;
        }
        ++packets;
    }
    return packets >= 2;
}

}  // namespace

ContainerType ProbeContainer(std::span<const uint8_t> head) {
    // Longer input is cut, so both overloads judge the same number of bytes at most.
    if (head.size() > kContainerProbeBytes) {
        head = head.first(kContainerProbeBytes);
    }
    // The marker bits need a fifth byte. For example, 0x44 masked with 0xC0 gives 0x40, MPEG-2,
    // and 0x21 masked with 0xF0 gives 0x20, MPEG-1.
    if (StartsWithCode(head, 0xBA) && head.size() >= 5) {
        // The bits after the pack start code: '01' for MPEG-2, '0010' for MPEG-1.
        if ((head[4] & 0xC0) == 0x40) {
            return ContainerType::Mpeg2Program;
        }
        if ((head[4] & 0xF0) == 0x20) {
            return ContainerType::Mpeg1System;
        }
    }
    if (StartsWithCode(head, 0xB3)) {
        return ContainerType::Mpeg1Video;
    }
    // A RIFF file names its form at offset 8, after the tag and a four-byte size, so three
    // containers share this test.
    const bool riff = At(head, 0, "RIFF");
    if (riff && At(head, 8, "CDXA")) {
        return ContainerType::Mpeg1VideoCd;
    }
    if (At(head, 4, "ftyp")) {
        return ContainerType::Mp4;
    }
    if (IsTransport(head)) {
        return ContainerType::Mpeg2Transport;
    }
    if (riff && At(head, 8, "AVI ")) {
        return ContainerType::Avi;
    }
    if (riff && At(head, 8, "WAVE")) {
        return ContainerType::Wave;
    }
    return ContainerType::None;
}

ContainerType ProbeContainer(ByteSource& source) {
    std::vector<uint8_t> head(kContainerProbeBytes);
    const int64_t n = source.ReadAt(0, head.data(), static_cast<int64_t>(head.size()));
    if (n <= 0) {
        return ContainerType::None;
    }
    // Cut to what was read, so the zeros that filled the vector are not probed as file data.
    head.resize(static_cast<size_t>(n));
    return ProbeContainer(head);
}

const char* ContainerTypeName(ContainerType type) {
    switch (type) {
        case ContainerType::None:
            return "none";
        case ContainerType::Mpeg2Program:
            return "MPEG-2 program stream";
        case ContainerType::Mpeg1System:
            return "MPEG-1 system stream";
        case ContainerType::Mpeg1Video:
            return "MPEG-1 video";
        case ContainerType::Mpeg1VideoCd:
            return "Video CD";
        case ContainerType::Mp4:
            return "MP4";
        case ContainerType::Mpeg2Transport:
            return "MPEG-2 transport stream";
        case ContainerType::Avi:
            return "AVI";
        case ContainerType::Wave:
            return "WAVE";
    }
    // Reached just for a value outside the enumeration, such as one cast from an integer.
    return "none";
}

}  // namespace qn::av
