// Recognises a file's container from its first bytes, as the file source
// reports it in its output's media subtype.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/avfilters/core/ByteSource.h"

namespace qn::av {

enum class ContainerType {
    None,
    Mpeg2Program,    // pack header with the MPEG-2 marker bits
    Mpeg1System,     // pack header with the MPEG-1 marker bits
    Mpeg1Video,      // starts with a sequence header, 00 00 01 B3
    Mpeg1VideoCd,    // RIFF ... CDXA
    Mp4,             // "ftyp" at offset 4
    Mpeg2Transport,  // sync byte 0x47 every 188 bytes
    Avi,             // RIFF ... "AVI "
    Wave,            // RIFF ... "WAVE"
};

// How many bytes of the start the probe looks at.
constexpr size_t kContainerProbeBytes = 2048;

// The first rule that matches, in the order of the enumeration.
ContainerType ProbeContainer(std::span<const uint8_t> head);
// Reads the start of `source` and probes it; None when it cannot be read.
ContainerType ProbeContainer(ByteSource& source);

const char* ContainerTypeName(ContainerType type);

}  // namespace qn::av
