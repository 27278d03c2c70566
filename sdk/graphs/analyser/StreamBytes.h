// Byte-level syntax of MPEG program streams and video, as the analyser reads
// it: start codes, time stamps, MPEG-1 packet headers, sequence and picture
// extensions. Every helper looks only at the `size` bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn::analyser {

// Start-code values (the byte after the 00 00 01 prefix).
inline constexpr uint8_t kPictureCode = 0x00;
inline constexpr uint8_t kSequenceHeaderCode = 0xB3;
inline constexpr uint8_t kExtensionCode = 0xB5;
inline constexpr uint8_t kEndCode = 0xB9;
inline constexpr uint8_t kPackCode = 0xBA;
inline constexpr uint8_t kSystemHeaderCode = 0xBB;

inline constexpr size_t kNotFound = static_cast<size_t>(-1);

inline constexpr uint64_t kMiB = 1048576;

inline bool IsPrefix(const uint8_t* b) { return b[0] == 0 && b[1] == 0 && b[2] == 1; }
inline bool IsCode(const uint8_t* b, uint8_t code) { return IsPrefix(b) && b[3] == code; }
inline bool IsVideoStream(uint8_t id) { return (id & 0xF0) == 0xE0; }
inline uint32_t Be16(const uint8_t* b) { return (static_cast<uint32_t>(b[0]) << 8) | b[1]; }

// The first index i in [from, limit) at which a 00 00 01 prefix stands with
// a fourth byte behind it within `size` bytes; kNotFound when there is none.
size_t FindPrefix(const uint8_t* b, size_t size, size_t from, size_t limit);
// The same for the start code of `code`.
size_t FindCode(const uint8_t* b, size_t size, size_t from, size_t limit, uint8_t code);
inline size_t FindCode(const uint8_t* b, size_t size, size_t from, uint8_t code) {
    return FindCode(b, size, from, size, code);
}

// The 33-bit time stamp of five PTS or DTS bytes, as an unsigned value.
int64_t ReadTimeStamp(const uint8_t* p);

// A time-stamp difference (90 kHz ticks) in 100-ns units, truncated toward zero.
inline int64_t TicksTo100ns(int64_t ticks) { return ticks * 10000000 / 90000; }

// The header of an MPEG-1 packet behind its 6-byte start: stuffing bytes
// (0xFF), an optional 2-byte STD buffer field, then a PTS (marker 0010), a PTS
// and DTS (0011), or the single byte 0000 1111.
struct Mpeg1PacketHeader {
    enum Result { Complete, Short, TooMuchStuffing } result = Short;
    uint32_t length = 0;      // bytes of the header (Complete only)
    uint32_t stampIndex = 0;  // index of the PTS bytes when hasStamp
    bool hasStamp = false;    // a PTS, whose five bytes lie within the bytes given
    bool stampCut = false;    // a PTS marker whose bytes run past the bytes given
};
inline constexpr uint32_t kMpeg1StuffingLimit = 64;
inline constexpr uint32_t kMpeg1HeaderBytes = 71;  // 63 stuffing, STD and PTS with DTS fit
Mpeg1PacketHeader ParseMpeg1PacketHeader(const uint8_t* b, size_t size);

// frame_rate_code of a sequence header (low four bits of its eighth byte) in
// frames a second; 0.0 for a code outside 1..8.
float FrameRateOfCode(uint32_t code);

// The sequence extension that follows the sequence header at `header`: past
// the header's 12 bytes and the quantiser matrices its twelfth byte announces;
// kNotFound when it does not lie within the bytes.
size_t FindSequenceExtension(const uint8_t* b, size_t size, size_t header);
// progressive_sequence of the sequence extension at `extension`; false when
// its sixth byte was not read.
bool IsProgressiveSequence(const uint8_t* b, size_t size, size_t extension);

// The picture coding extension 8 to 24 bytes behind a picture start code.
struct CodingExtension {
    enum Result { Found, Absent, RunsOut } result = Absent;  // RunsOut: the bytes end before the search does
    size_t index = 0;
};
CodingExtension FindCodingExtension(const uint8_t* b, size_t size, size_t picture);

// Fields of the picture header and picture coding extension.
inline uint32_t PictureCodingType(const uint8_t* b, size_t picture) { return (b[picture + 5] >> 3) & 7; }
inline bool IsCodedPictureType(uint32_t type) { return type >= 1 && type <= 3; }
inline uint32_t PictureStructure(const uint8_t* b, size_t extension) { return b[extension + 6] & 3; }
inline bool TopFieldFirst(const uint8_t* b, size_t extension) { return (b[extension + 7] & 0x80) != 0; }
inline bool RepeatFirstField(const uint8_t* b, size_t extension) { return (b[extension + 7] & 0x02) != 0; }
inline bool ProgressiveFrame(const uint8_t* b, size_t extension) { return (b[extension + 8] & 0x80) != 0; }
inline constexpr uint32_t kFramePicture = 3;

}  // namespace qn::analyser
