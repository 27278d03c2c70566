// MPEG-1 system streams and MPEG-2 program streams of our own, byte by byte,
// for the stream analyser's tests, fuzz seeds and benchmark: packs (with
// stuffing), system headers, PES packets with PTS/DTS, stuffing and STD
// fields, padding, the end code; and the video pieces inside them: sequence
// header and extension, frame or field pictures with their flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qn::test {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts);

// ---- video pieces
// A sequence header of 720x576 with this frame_rate_code; matrixBits sets the
// low two bits of its twelfth byte, and 64 (1 or 2) or 128 (3) matrix bytes follow.
Bytes SequenceHeader(int frameRateCode, int matrixBits = 0);
Bytes SequenceExtension(bool progressiveSequence);
struct PictureOptions {
    int type = 1;       // picture_coding_type
    int structure = 3;  // 1 top field, 2 bottom field, 3 frame
    bool topFieldFirst = true;
    bool repeatFirstField = false;
    bool progressiveFrame = false;
    bool codingExtension = true;  // MPEG-2: the picture coding extension behind the header
    size_t sliceBytes = 16;       // bytes of a slice behind the headers
};
// A picture header (8 bytes), its coding extension 8 bytes behind its start
// code, and a slice.
Bytes Picture(const PictureOptions& options);
inline constexpr size_t kPictureHeaderBytes = 8;

// The five bytes of a time stamp with the four-bit prefix (2: PTS alone,
// 3: PTS before a DTS, 1: the DTS).
Bytes TimeStampBytes(int prefix, uint64_t stamp);

struct PesOptions {
    uint8_t id = 0xE0;
    std::optional<uint64_t> pts;
    std::optional<uint64_t> dts;
    Bytes payload;
    int stuffing = 0;                         // MPEG-1: 0xFF bytes first; MPEG-2: 0xFF bytes at the end of the header
    bool stdBuffer = false;                   // MPEG-1: an STD buffer field
    std::optional<uint32_t> packetLength;     // PES_packet_length to write in place of the true one
    std::optional<uint8_t> headerDataLength;  // MPEG-2: PES_header_data_length in place of the true one
};

class ProgramStreamWriter {
public:
    explicit ProgramStreamWriter(bool mpeg2 = true) : mpeg2_(mpeg2) {}

    // A pack header: MPEG-2 14 bytes and 0..7 stuffing bytes, MPEG-1 12.
    ProgramStreamWriter& Pack(uint64_t scr = 0, int stuffing = 0);
    // A system header listing `streams` streams (6 + 3 x streams bytes behind its length).
    ProgramStreamWriter& SystemHeader(int streams = 2);
    ProgramStreamWriter& Packet(const PesOptions& pes);
    // A padding packet of exactly `bytes` bytes (6 at least).
    ProgramStreamWriter& Padding(size_t bytes);
    ProgramStreamWriter& EndCode();
    ProgramStreamWriter& Raw(const Bytes& bytes);
    // Fills up to exactly `size` bytes: padding packets in packs, zeros for a
    // rest too small for a packet.
    ProgramStreamWriter& PadTo(size_t size);

    size_t Size() const { return bytes_.size(); }
    const Bytes& Data() const { return bytes_; }
    Bytes Take() { return std::move(bytes_); }
    bool Mpeg2() const { return mpeg2_; }
    // The header bytes a packet has before its payload.
    size_t PacketHeaderBytes(const PesOptions& pes) const;

private:
    bool mpeg2_;
    Bytes bytes_;
};

// A stream of `frames` frames, one pack each: the pack, a system header in
// the first, a video packet with the frame's picture (the first behind a
// sequence header and, in MPEG-2, its extension) and time stamp, an optional
// audio packet, padding up to packBytes, and the end code.
struct StreamRecipe {
    bool mpeg2 = true;
    int frames = 100;
    int frameRateCode = 3;  // 25 frames a second
    int64_t frameTicks = 3600;
    int64_t firstStamp = 0;
    // The video stamp of a frame (none: a packet without one); default first + k x frameTicks.
    std::function<std::optional<int64_t>(int frame)> videoStamp;
    bool audio = false;
    std::function<std::optional<int64_t>(int frame)> audioStamp;  // default: the video stamp
    uint8_t audioId = 0xC0;
    bool fieldPictures = false;  // two field pictures a frame in place of one frame picture
    PictureOptions picture;      // the frame's picture (structure ignored with fieldPictures)
    bool progressiveSequence = false;
    bool sequenceHeader = true;  // in the first frame's packet
    // Changes to a frame's video packet before it is written (stuffing, fields, ...).
    std::function<void(int frame, PesOptions& pes)> adjustVideo;
    size_t packBytes = 0;  // each pack padded to this size (0: not padded)
    bool systemHeader = true;
    bool endCode = true;
};
Bytes WriteProgramStream(const StreamRecipe& recipe);

}  // namespace qn::test
