/*
 * Answers reads at any position of a long stream by copying from four ready-made tiles and then
 * writing the real time stamps over the placeholders in them. The constructor makes the tiles; the
 * call operator only reads them and keeps nothing between calls, so ranges may come in any order
 * and size. A tile cut by two reads has its stamp functions asked twice, so these must give the
 * same answer for the same tile.
 */
#include "tests/support/TiledProgramStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qn::test {

namespace {

// Where the five PTS bytes of the packet written from `packetStart` lie.
size_t StampOffset(const ProgramStreamWriter& w, size_t packetStart, const PesOptions& pes) {
    // MPEG-2 has 9 fixed bytes before the PTS: 6 of start code and length, 2 of flags, 1 of header
    // length. MPEG-1 has the 6, then stuffing and the optional 2-byte buffer field.
    return packetStart + (w.Mpeg2() ? 9 : 6 + static_cast<size_t>(pes.stuffing) + (pes.stdBuffer ? 2 : 0));
}

}  // namespace

TiledProgramStream::TiledProgramStream(bool mpeg2, uint32_t tileBytes, TileStamp videoStamp, TileStamp audioStamp)
    : mpeg2_(mpeg2), tileBytes_(tileBytes), videoStamp_(std::move(videoStamp)), audioStamp_(std::move(audioStamp)) {
    if (tileBytes_ < 256) {
        throw std::invalid_argument("tiles take 256 bytes at least");
    }
    // Bit 0 of the index means a stamped video packet, bit 1 a stamped audio packet; TileFor must
    // use the same bits.
    for (int i = 0; i < 4; ++i) {
        tiles_[i] = MakeTile((i & 1) != 0, (i & 2) != 0);
    }
}

TiledProgramStream::Tile TiledProgramStream::MakeTile(bool videoStamped, bool audioStamped) const {
    Tile t;
    ProgramStreamWriter w(mpeg2_);
    w.Pack();
    PesOptions video;
    if (videoStamped) {
        // A placeholder: it makes the writer reserve the five bytes that the call operator
        // overwrites.
        video.pts = 0;
    }
    video.payload = SequenceHeader(3);
    if (mpeg2_) {
        video.payload = Concat({video.payload, SequenceExtension(false)});
    }
    PictureOptions picture;
    picture.codingExtension = mpeg2_;
    video.payload = Concat({video.payload, Picture(picture)});
    size_t at = w.Size();
    w.Packet(video);
    t.videoStamp = videoStamped ? StampOffset(w, at, video) : 0;
    if (audioStamp_) {
        PesOptions audio;
        audio.id = 0xC0;
        if (audioStamped) {
            audio.pts = 0;
        }
        audio.payload = {0xFF, 0xFD, 0x94, 0x00};
        at = w.Size();
        w.Packet(audio);
        t.audioStamp = audioStamped ? StampOffset(w, at, audio) : 0;
    }
    // Each tile must come out at exactly tileBytes_, since positions are mapped to tiles by
    // division. The subtraction is unsigned, so the packets have to fit first.
    w.Padding(tileBytes_ - w.Size());
    t.bytes = w.Take();
    return t;
}

const TiledProgramStream::Tile& TiledProgramStream::TileFor(std::optional<int64_t> video,
                                                            std::optional<int64_t> audio) const {
    return tiles_[(video ? 1 : 0) | (audio ? 2 : 0)];
}

void TiledProgramStream::operator()(uint64_t position, uint8_t* out, size_t count) const {
    while (count > 0) {
        const uint64_t tile = position / tileBytes_;
        const size_t offset = static_cast<size_t>(position % tileBytes_);
        // One round stays within one tile. With 256-byte tiles, position 600 and count 300 give
        // tile 2, offset 88 and 168 bytes, then tile 3 from its start with the other 132.
        const size_t n = std::min<size_t>(count, tileBytes_ - offset);
        const std::optional<int64_t> video = videoStamp_ ? videoStamp_(tile) : std::nullopt;
        const std::optional<int64_t> audio = audioStamp_ ? audioStamp_(tile) : std::nullopt;
        const Tile& t = TileFor(video, audio);
        std::memcpy(out, t.bytes.data() + offset, n);
        // The stamps go in where their bytes fall inside the range.
        const std::pair<size_t, std::optional<int64_t>> stamps[2] = {{t.videoStamp, video}, {t.audioStamp, audio}};
        for (const auto& [at, stamp] : stamps) {
            if (at == 0 || !stamp) {
                continue;
            }
            const Bytes b = TimeStampBytes(2, static_cast<uint64_t>(*stamp));
            for (size_t i = 0; i < b.size(); ++i) {
                // A range may begin or end inside a stamp: with the stamp at 30 and offset 32,
                // only its last three bytes are written, to out[0] to out[2].
                if (at + i >= offset && at + i < offset + n) {
                    out[at + i - offset] = b[i];
                }
            }
        }
        out += n;
        position += n;
        count -= n;
    }
}

}  // namespace qn::test
