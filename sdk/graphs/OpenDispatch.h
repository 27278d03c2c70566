// How Open recognises a media file: one row per format, matched first by the
// media subtype the file source reports from the file's first bytes, then by
// the file's extension. Each row says what happens to the file source before
// the builder, which builder runs with which stream kind, the source-format
// code the video renderer is told (its cadence rules) and the file format
// code the file information reports.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Com.h"

namespace qn::graphs {

enum class OpenBuilder {
    None,  // an unknown file: nothing is built
    MpegProgramStream,
    Mp4,  // also Matroska and transport streams
    RealMedia,
    Avi,
    Asf,  // also WMV
    Mxf,
    Flv,
    AudioFile,
};

enum class OpenSource {
    Kept,           // the file source stays for the builder
    Removed,        // the builder reads the file itself
    RealMedia,      // removed; the RealMedia source loads the file
    NoVideoRender,  // removed, and the video renderer too (audio files)
};

// The stream kind a program-stream row builds with.
enum class OpenKind {
    None,           // not a program-stream row
    Mpeg1,          // 1
    Mpeg2OrVob,     // 3 for a "vob" extension, else 2
    ByPackHeader,   // 2 when the first pack header is MPEG-2, else 1
    Vob,            // 3
};

// Source-format code of a row that tells the video renderer nothing.
inline constexpr int32_t kNoSourceFormat = -1;

struct OpenRow {
    int number;              // 1..18, for tests and messages
    const GUID* subtype;     // matched by subtype when not null
    const char* extensions;  // else by one of these, separated by '|'
    OpenSource source;
    OpenBuilder builder;
    OpenKind kind;
    int32_t sourceFormat;  // kNoSourceFormat: none is sent
    uint32_t fileFormat;   // 0 for the formats the record does not name
};

// The part of the path after its last '.', in lower case (the whole path
// when it has no '.').
std::string OpenExtension(const std::wstring& path);

// The first row that matches; the last row (unknown file) when none does.
const OpenRow& FindOpenRow(const GUID& subtype, const std::string& extension);

// The stream kind of a program-stream row; `packType` is the analyser's
// pack type of the file (read only for ByPackHeader).
uint32_t StreamKindOf(OpenKind kind, const std::string& extension, uint32_t packType);

}  // namespace qn::graphs
