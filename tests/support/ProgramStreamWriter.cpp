/*
 * Builds MPEG-1 system streams and MPEG-2 program streams as byte vectors. Free functions make the
 * video pieces, a packet carries them as its payload, and ProgramStreamWriter appends packs,
 * headers and packets to one buffer in call order, with mpeg2_ choosing the syntax of pack and
 * packet headers. The order of calls is not checked, and overrides in PesOptions can put false
 * lengths into a packet. WriteProgramStream drives all of it from a recipe and moves the buffer
 * out at the end.
 */
#include "tests/support/ProgramStreamWriter.h"

#include <stdexcept>

namespace qn::test {

namespace {

// `more` must be another vector than `out`: insert may not take its range from the vector it
// grows.
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Keeps the low 16 bits alone: 0x10005 is written as 00 05.
void PutBe16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

Bytes StartCode(uint8_t code) { return {0x00, 0x00, 0x01, code}; }

}  // namespace

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        Append(out, p);
    }
    return out;
}

Bytes SequenceHeader(int frameRateCode, int matrixBits) {
    // 720 x 576, aspect 4:3, 15,000 x 400 bit/s, marker, VBV 112, not constrained.
    Bytes b = StartCode(0xB3);
    // Width and height take 12 bits each, so 0x2D0 and 0x240 share the middle byte: 2D 02 40.
    Append(b, {0x2D, 0x02, 0x40, static_cast<uint8_t>(0x20 | (frameRateCode & 0x0F))});
    const uint32_t rate = 15000;
    const uint32_t vbv = 112;
    // bit_rate (18) marker (1) vbv (10) constrained (1) and two matrix bits.
    const uint32_t bits = (rate << 14) | (1u << 13) | (vbv << 3) | static_cast<uint32_t>(matrixBits & 3);
    Append(b, {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
               static_cast<uint8_t>(bits)});
    const int m = matrixBits & 3;
    b.insert(b.end(), m == 3 ? 128 : (m != 0 ? 64 : 0), 0x10);
    return b;
}

Bytes SequenceExtension(bool progressiveSequence) {
    // Main profile at main level, 4:2:0.
    Bytes b = StartCode(0xB5);
    Append(b, {0x14, static_cast<uint8_t>(0x82 | (progressiveSequence ? 0x08 : 0x00)), 0x00, 0x01, 0x00, 0x00});
    return b;
}

// The type sits in bits 5 to 3 of the sixth byte, above the first three vbv_delay bits: type 1
// gives 0x0F, type 2 gives 0x17.
Bytes Picture(const PictureOptions& o) {
    Bytes b = StartCode(0x00);
    // temporal_reference 0, picture_coding_type, vbv_delay 0xFFFF.
    Append(b, {0x00, static_cast<uint8_t>(((o.type & 7) << 3) | 0x07), 0xFF, 0xF8});
    if (o.codingExtension) {
        Append(b, StartCode(0xB5));
        const uint8_t flags = static_cast<uint8_t>((o.topFieldFirst ? 0x80 : 0) | (o.repeatFirstField ? 0x02 : 0));
        Append(b, {0x8F, 0xFF, static_cast<uint8_t>(0xF0 | (o.structure & 3)), flags,
                   static_cast<uint8_t>(o.progressiveFrame ? 0x80 : 0x00)});
    }
    Append(b, StartCode(0x01));
    for (size_t i = 0; i < o.sliceBytes; ++i) {
        // Runs from 0x11 to 0x70 and starts again, never zero, so that no slice of whatever length
        // contains a start code by chance.
        b.push_back(static_cast<uint8_t>(0x11 + (i % 0x60)));
    }
    return b;
}

Bytes TimeStampBytes(int prefix, uint64_t stamp) {
    // Splits 33 bits into 3, 15 and 15, each group closed by a marker bit of 1; higher bits are
    // dropped. Prefix 2 with stamp 3600 gives 21 00 01 1C 21: 3600 is 28 x 128 + 16, hence 0x1C,
    // then 16 moved up one place with the marker.
    return {static_cast<uint8_t>((prefix << 4) | ((stamp >> 29) & 0x0E) | 1), static_cast<uint8_t>(stamp >> 22),
            static_cast<uint8_t>(((stamp >> 14) & 0xFE) | 1), static_cast<uint8_t>(stamp >> 7),
            static_cast<uint8_t>(((stamp << 1) & 0xFE) | 1)};
}

ProgramStreamWriter& ProgramStreamWriter::Pack(uint64_t scr, int stuffing) {
    Append(bytes_, StartCode(0xBA));
    if (mpeg2_) {
        // '01', SCR with markers, SCR extension 0, mux rate, stuffing length.
        Append(bytes_, {static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
                        static_cast<uint8_t>(scr >> 20),
                        static_cast<uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
                        static_cast<uint8_t>(scr >> 5), static_cast<uint8_t>(((scr << 3) & 0xF8) | 0x04), 0x01, 0x01,
                        0x89, 0xC3, static_cast<uint8_t>(0xF8 | (stuffing & 7))});
        // Masked like the length field above, so both agree: a stuffing of 9 writes 1 in the field
        // and one byte here.
        bytes_.insert(bytes_.end(), static_cast<size_t>(stuffing & 7), 0xFF);
    } else {
        // The MPEG-1 SCR has the layout of a lone PTS, prefix included. `stuffing` is ignored on
        // this branch.
        Bytes t = TimeStampBytes(2, scr);
        Append(bytes_, t);
        Append(bytes_, {0x80, 0x1B, 0x83});
    }
    return *this;
}

ProgramStreamWriter& ProgramStreamWriter::SystemHeader(int streams) {
    Append(bytes_, StartCode(0xBB));
    // Counts what follows the length field: six fixed bytes and three a stream, so 12 for two
    // streams.
    PutBe16(bytes_, static_cast<uint32_t>(6 + 3 * streams));
    Append(bytes_, {0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF});
    for (int i = 0; i < streams; ++i) {
        Append(bytes_, {static_cast<uint8_t>(i == 0 ? 0xE0 : 0xC0), 0xE0, 0xE8});
    }
    return *this;
}

// Must stay in step with Packet. MPEG-2 has nine fixed bytes (start code, length, two flag bytes,
// header length); MPEG-1 has six, and one more where no stamp is written. A DTS counts only beside
// a PTS.
size_t ProgramStreamWriter::PacketHeaderBytes(const PesOptions& pes) const {
    const size_t stamps = pes.pts ? (pes.dts ? 10 : 5) : 0;
    if (mpeg2_) {
        return 9 + stamps + static_cast<size_t>(pes.stuffing);
    }
    return 6 + static_cast<size_t>(pes.stuffing) + (pes.stdBuffer ? 2 : 0) + (stamps != 0 ? stamps : 1);
}

ProgramStreamWriter& ProgramStreamWriter::Packet(const PesOptions& pes) {
    Bytes header;
    if (mpeg2_) {
        const uint8_t flags = pes.pts ? (pes.dts ? 0xC0 : 0x80) : 0x00;
        // The field counts the stamps and stuffing behind it, not itself: PTS, DTS and 3 stuffing
        // bytes make 13.
        const size_t dataLength = (pes.pts ? (pes.dts ? 10 : 5) : 0) + static_cast<size_t>(pes.stuffing);
        Append(header, {0x81, flags, pes.headerDataLength.value_or(static_cast<uint8_t>(dataLength))});
        if (pes.pts) {
            Append(header, TimeStampBytes(pes.dts ? 3 : 2, *pes.pts));
        }
        if (pes.dts) {
            Append(header, TimeStampBytes(1, *pes.dts));
        }
        header.insert(header.end(), static_cast<size_t>(pes.stuffing), 0xFF);
    } else {
        // MPEG-1 has no header length, so a reader finds its way by the leading bits of each byte;
        // stuffing, STD field and stamps must come in this order.
        header.insert(header.end(), static_cast<size_t>(pes.stuffing), 0xFF);
        if (pes.stdBuffer) {
            Append(header, {0x60, 0x2E});
        }
        if (pes.pts) {
            Append(header, TimeStampBytes(pes.dts ? 3 : 2, *pes.pts));
            if (pes.dts) {
                Append(header, TimeStampBytes(1, *pes.dts));
            }
        } else {
            // Stands in the place of the stamps and ends the header when there are none.
            header.push_back(0x0F);
        }
    }
    const size_t length = header.size() + pes.payload.size();
    // Thrown before anything is appended, so the buffer keeps its state. With packetLength set,
    // the payload may be longer than the field can say and is still written whole.
    if (length > 0xFFFF && !pes.packetLength) {
        throw std::length_error("a packet holds at most 65,535 bytes behind its length");
    }
    Append(bytes_, StartCode(pes.id));
    PutBe16(bytes_, pes.packetLength.value_or(static_cast<uint32_t>(length)));
    Append(bytes_, header);
    Append(bytes_, pes.payload);
    return *this;
}

ProgramStreamWriter& ProgramStreamWriter::Padding(size_t bytes) {
    if (bytes < 6 || bytes > 6 + 0xFFFF) {
        throw std::length_error("a padding packet takes 6 to 65,541 bytes");
    }
    Append(bytes_, StartCode(0xBE));
    PutBe16(bytes_, static_cast<uint32_t>(bytes - 6));
    bytes_.insert(bytes_.end(), bytes - 6, 0xFF);
    return *this;
}

ProgramStreamWriter& ProgramStreamWriter::EndCode() {
    Append(bytes_, StartCode(0xB9));
    return *this;
}

ProgramStreamWriter& ProgramStreamWriter::Raw(const Bytes& bytes) {
    Append(bytes_, bytes);
    return *this;
}

ProgramStreamWriter& ProgramStreamWriter::PadTo(size_t size) {
    const size_t packHeader = mpeg2_ ? 14 : 12;
    constexpr size_t kPackBytes = 2048;
    // Goes on while a pack header and the smallest padding packet still fit, which keeps `room` at
    // 6 or more, as Padding demands. From an empty MPEG-2 buffer, 2060 gives one pack of 2048
    // bytes; the 12 left are under 20 and become zeros.
    while (bytes_.size() + packHeader + 6 <= size) {
        Pack();
        const size_t room = size - bytes_.size();
        Padding(room < kPackBytes - packHeader ? room : kPackBytes - packHeader);
    }
    // `size` must not be below the present size: resize would then cut off bytes already written.
    bytes_.resize(size, 0x00);
    return *this;
}

Bytes WriteProgramStream(const StreamRecipe& r) {
    ProgramStreamWriter w(r.mpeg2);
    for (int k = 0; k < r.frames; ++k) {
        const size_t packStart = w.Size();
        // The SCR counts from 0 whatever firstStamp is, so firstStamp sets the distance between
        // clock and time stamps.
        w.Pack(static_cast<uint64_t>(k) * static_cast<uint64_t>(r.frameTicks));
        if (k == 0 && r.systemHeader) {
            w.SystemHeader(r.audio ? 2 : 1);
        }
        PesOptions video;
        video.id = 0xE0;
        const std::optional<int64_t> stamp =
            r.videoStamp ? r.videoStamp(k) : std::optional<int64_t>(r.firstStamp + k * r.frameTicks);
        if (stamp) {
            // A negative stamp wraps, and TimeStampBytes keeps its low 33 bits: -1 is written as
            // 0x1FFFFFFFF.
            video.pts = static_cast<uint64_t>(*stamp);
        }
        if (k == 0 && r.sequenceHeader) {
            video.payload = SequenceHeader(r.frameRateCode);
            if (r.mpeg2) {
                Append(video.payload, SequenceExtension(r.progressiveSequence));
            }
        }
        PictureOptions picture = r.picture;
        // The extension exists in MPEG-2 only; an MPEG-1 stream drops it even if the recipe's
        // picture asks for it.
        picture.codingExtension = r.mpeg2 && picture.codingExtension;
        if (r.fieldPictures) {
            // Top field, then bottom field, both in the one packet, so the pair shares a single
            // time stamp.
            picture.structure = 1;
            Append(video.payload, Picture(picture));
            picture.structure = 2;
            Append(video.payload, Picture(picture));
        } else {
            Append(video.payload, Picture(picture));
        }
        // Runs once payload and stamp are complete, so it can change or replace either.
        if (r.adjustVideo) {
            r.adjustVideo(k, video);
        }
        w.Packet(video);
        if (r.audio) {
            PesOptions audio;
            audio.id = r.audioId;
            // Falls back on the stamp computed for the video, not on video.pts, so a change made
            // by adjustVideo does not reach the audio.
            const std::optional<int64_t> a = r.audioStamp ? r.audioStamp(k) : stamp;
            if (a) {
                audio.pts = static_cast<uint64_t>(*a);
            }
            audio.payload = {0xFF, 0xFD, 0x94, 0x00, 0x11, 0x22, 0x33, 0x44};
            w.Packet(audio);
        }
        if (r.packBytes > 0) {
            const size_t used = w.Size() - packStart;
            // A padding packet needs 6 bytes. A pack that is already larger, or short by 1 to 5
            // bytes, keeps its size: with packBytes 2048, 2040 used bytes get a packet of 8, but
            // 2045 get none.
            if (used + 6 <= r.packBytes) {
                w.Padding(r.packBytes - used);
            }
        }
    }
    if (r.endCode) {
        w.EndCode();
    }
    return w.Take();
}

}  // namespace qn::test
