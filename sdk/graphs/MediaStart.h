// Whether a file can be one of the formats that opening a media file builds
// (OpenDispatch.h), told from its first bytes: an open looks at them before it
// stops and empties its graph, so that a name of something no builder reads
// (nothing there, a folder, an empty file, other data) leaves the file the
// graph holds in place.
//
// Each format is known by what its readers look for: a program stream, system
// stream or video stream by a pack or sequence header within the first
// kMediaStartBytes (as far as the stream analyser looks for a pack header);
// a transport stream by three sync bytes a packet apart; RIFF (AVI, WAVE,
// Video CD), Matroska, ASF (WMV, WMA), RealMedia and FLV by their first bytes;
// MXF by a partition pack within its run-in; MPEG audio by an ID3 tag, a frame
// header at the start, or two frame headers one frame apart. An MP4 or
// QuickTime file is known by a box at the start and is readable only with its
// movie box: the top-level boxes are walked through the file for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qn::graphs {

enum class MediaStart {
    None,  // no format of the open table
    MpegStream,
    Transport,
    Riff,
    Mp4,
    Matroska,
    Asf,
    RealMedia,
    Flv,
    Mxf,
    MpegAudio,
};

// How many bytes of the start are looked at.
inline constexpr size_t kMediaStartBytes = 393216;

// Reads up to `size` bytes at `offset` of the file into `into`: the count
// read, short at the end of the file or on an error.
using MediaReadAt = std::function<size_t(uint64_t offset, uint8_t* into, size_t size)>;

// The format whose start `head` (the file's first bytes, at most
// kMediaStartBytes) is, for a file of `fileSize` bytes; `readAt` reads the
// headers of the boxes of an MP4 file beyond `head`.
MediaStart RecogniseMediaStart(std::span<const uint8_t> head, uint64_t fileSize, const MediaReadAt& readAt);

const char* MediaStartName(MediaStart start);

// Whether `path` (UTF-8) names a readable regular file whose first bytes
// begin a format of the open table; false with the reason otherwise.
bool IsReadableMediaFile(const std::string& path, std::string* refusal);

}  // namespace qn::graphs
