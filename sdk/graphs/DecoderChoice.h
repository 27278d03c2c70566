// Which decoder a graph builder adds for a stream: constant tables keyed by
// media subtype, each with a pure lookup, so that the choice can be checked
// apart from building and connecting the filters.
//
//   - audio: the decoder groups of the audio branch, tried for each subtype a
//     pin offers in the pin's order, with the audio format code each records;
//   - ASF and WMV video: the media-object decoder by video subtype;
//   - MP4, Matroska and transport-stream video: the decoder and how it is
//     connected;
//   - the companion audio file of a video file without audio pins.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Catalogue.h"

namespace qn::graphs {

// ---------------------------------------------------------------- audio

enum class AudioDecoderGroup { Ac3, MpegAndLpcm, Pcm, Aac, RealAudio, Fallback };

// The format code a choice leaves as it was.
inline constexpr int32_t kAudioCodeUnchanged = -1;

struct AudioDecoderChoice {
    AudioDecoderGroup group;
    // The audio format code to record, or kAudioCodeUnchanged.
    int32_t code;
    // The decoder to add; empty (CLSID_NULL, no name) for PCM, which is
    // connected straight to the renderer.
    CLSID decoder;
    const wchar_t* name;
    // Adding the decoder fails the branch at once only for the groups whose
    // add is checked (AAC, RealAudio, fallback); the others fail at the
    // connection that follows.
    bool addChecked;
};

// The group that contains one subtype, or nullptr when none does.
const AudioDecoderChoice* FindAudioDecoderGroup(const GUID& subtype);

// The choice for a pin's subtypes in its order: the first subtype that
// belongs to a group decides; none of them (or none at all) gives the
// fallback decoder.
AudioDecoderChoice ChooseAudioDecoder(const GUID* subtypes, int count);

// ---------------------------------------------------------------- video

struct VideoDecoderChoice {
    CLSID decoder;
    const wchar_t* name;
    // A media object, added through the wrapper filter in the video decoder
    // category.
    bool mediaObject;
};

// The decoder media object of an ASF or WMV video subtype; GUID_NULL (no
// video type) and any unlisted subtype give "ASF Video DMO".
VideoDecoderChoice ChooseAsfVideoDecoder(const GUID& subtype);

// How an MP4, Matroska or transport-stream builder connects its decoder.
enum class VideoConnection {
    // A graph connection from the source's first free output pin, then the
    // MPEG decoder's set-up.
    FirstOutputWithMpegSetup,
    // The first video pin to the decoder.
    FirstVideoPin,
};

struct Mp4VideoDecoderChoice {
    VideoDecoderChoice decoder;
    VideoConnection connection;
};

// The decoder of an MP4-family video subtype: the MPEG subtypes the maker's
// MPEG decoder, RealVideo the RealVideo decoder, the MPEG-4 subtypes of the
// ASF table their media objects, anything else "H264 Decoder".
Mp4VideoDecoderChoice ChooseMp4VideoDecoder(const GUID& subtype);

// ---------------------------------------------------------------- companion audio

enum class CompanionParser { None, StreamParser, WaveParser };

struct CompanionAudio {
    // Empty when the extension has no companion.
    std::wstring path;
    CompanionParser parser;
};

// The last three characters of a path, lower-cased (all of a shorter one):
// the extension by which the builders tell files apart.
std::wstring PathExtension(const std::wstring& path);

// The companion audio file of a video file, by the last three characters of
// its path (lower-cased): "mpv" reads "mpa" through the stream parser, "m2v"
// and "mp2" read "wav" through the WAVE parser. Any other extension has no
// companion, so nothing beside the file is ever opened for it.
CompanionAudio CompanionAudioFile(const std::wstring& path);

}  // namespace qn::graphs
