#include "sdk/graphs/MediaStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/os/PlainFiles.h"

namespace qn::graphs {

namespace {

using Bytes = std::span<const uint8_t>;

bool StartsWith(Bytes head, std::initializer_list<uint8_t> prefix) {
    return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin());
}

bool StartsWithText(Bytes head, const char* text) {
    const size_t n = std::strlen(text);
    return head.size() >= n && std::memcmp(head.data(), text, n) == 0;
}

// Whether `pattern` lies anywhere in `head`.
bool Holds(Bytes head, std::initializer_list<uint8_t> pattern) {
    return std::search(head.begin(), head.end(), pattern.begin(), pattern.end()) != head.end();
}

uint32_t Big32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// A pack header (00 00 01 BA) or a video sequence header (00 00 01 B3)
// anywhere in the start, or a stream that begins with a packet of a system
// stream (00 00 01 BB .. EF).
bool IsMpegStream(Bytes head) {
    if (head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] >= 0xBB && head[3] <= 0xEF) {
        return true;
    }
    return Holds(head, {0x00, 0x00, 0x01, 0xBA}) || Holds(head, {0x00, 0x00, 0x01, 0xB3});
}

// Sync bytes three packets in a row, at some offset within the first packet:
// 188-byte packets, 192 (a time stamp before each) or 204 (with parity).
bool IsTransportStream(Bytes head) {
    for (const size_t packet : {size_t{188}, size_t{192}, size_t{204}}) {
        for (size_t k = 0; k < packet && k + 2 * packet < head.size(); ++k) {
            if (head[k] == 0x47 && head[k + packet] == 0x47 && head[k + 2 * packet] == 0x47) {
                return true;
            }
        }
    }
    return false;
}

// An MXF partition pack's key, after a run-in of at most 64 KiB.
bool IsMxf(Bytes head) {
    constexpr size_t kRunIn = 65536 + 16;
    return Holds(head.first(std::min(head.size(), kRunIn)),
                 {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02});
}

// The length of the MPEG audio frame whose header `p` (4 bytes) is; 0 when
// it is no header or a free-format one.
size_t AudioFrameLength(const uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;    // 0: reserved, 1: III, 2: II, 3: I
    const int rateIndex = (p[2] >> 4) & 15;
    const int sampleIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return 0;
    static constexpr uint16_t kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // 2 and 2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // 2 and 2.5, layers II, III
    };
    static constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};
    const bool one = version == 3;
    const int table = one ? 3 - layer : (layer == 3 ? 3 : 4);
    const uint32_t bitRate = kRates[table][rateIndex] * 1000u;
    const uint32_t sampleRate = kSampleRates[sampleIndex] >> (one ? 0 : version == 2 ? 1 : 2);
    if (layer == 3) return (12 * bitRate / sampleRate + static_cast<uint32_t>(padding)) * 4;
    const uint32_t factor = layer == 1 && !one ? 72 : 144;
    return factor * bitRate / sampleRate + static_cast<uint32_t>(padding);
}

// What of a header stays from frame to frame: version, layer, sample rate.
bool SameStream(const uint8_t* a, const uint8_t* b) { return a[1] == b[1] && (a[2] & 0x0C) == (b[2] & 0x0C); }

bool IsMpegAudio(Bytes head) {
    if (StartsWithText(head, "ID3")) return true;
    if (head.size() >= 4 && AudioFrameLength(head.data()) != 0) return true;
    for (size_t i = 0; i + 4 <= head.size(); ++i) {
        const size_t length = AudioFrameLength(&head[i]);
        if (length != 0 && i + length + 4 <= head.size() && AudioFrameLength(&head[i + length]) != 0 &&
            SameStream(&head[i], &head[i + length])) {
            return true;
        }
    }
    return false;
}

// The box types an MP4 or QuickTime file begins with.
bool IsTopLevelBox(uint32_t type) {
    static constexpr std::array<const char*, 10> kTypes = {"ftyp", "moov", "mdat", "free", "skip",
                                                           "wide", "pnot", "uuid", "pdin", "styp"};
    for (const char* t : kTypes) {
        if (Big32(reinterpret_cast<const uint8_t*>(t)) == type) return true;
    }
    return false;
}

// Whether a file that begins with a box of a known type holds a movie box:
// the top-level boxes' headers are read one after the other through the file.
bool HoldsMovie(Bytes head, uint64_t fileSize, const MediaReadAt& readAt) {
    constexpr uint32_t kMovie = 0x6D6F6F76;  // "moov"
    constexpr int kMostBoxes = 4096;
    uint64_t offset = 0;
    for (int boxes = 0; boxes < kMostBoxes && offset + 8 <= fileSize; ++boxes) {
        uint8_t header[16] = {};
        size_t got = 0;
        if (offset + sizeof header <= head.size()) {
            std::memcpy(header, &head[offset], sizeof header);
            got = sizeof header;
        } else if (readAt) {
            got = readAt(offset, header, sizeof header);
        }
        if (got < 8) return false;
        uint64_t size = Big32(header);
        const uint32_t type = Big32(header + 4);
        if (size == 1) {
            if (got < 16) return false;
            size = (uint64_t{Big32(header + 8)} << 32) | Big32(header + 12);
        } else if (size == 0) {
            size = fileSize - offset;  // to the end of the file
        }
        // Whether a movie box cut short still reads is its reader's to say.
        if (type == kMovie) return true;
        if (size < 8 || size > fileSize - offset) return false;
        offset += size;
    }
    return false;
}

}  // namespace

MediaStart RecogniseMediaStart(std::span<const uint8_t> head, uint64_t fileSize, const MediaReadAt& readAt) {
    head = head.first(std::min<size_t>({head.size(), kMediaStartBytes, static_cast<size_t>(fileSize)}));
    if (head.empty()) return MediaStart::None;
    if (StartsWithText(head, "RIFF") || StartsWithText(head, "RF64")) return MediaStart::Riff;
    if (StartsWith(head, {0x1A, 0x45, 0xDF, 0xA3})) return MediaStart::Matroska;
    if (StartsWith(head,
                   {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C})) {
        return MediaStart::Asf;
    }
    if (StartsWithText(head, ".RMF")) return MediaStart::RealMedia;
    if (StartsWithText(head, "FLV")) return MediaStart::Flv;
    // A file of boxes is read as MP4 or not at all: the data of a cut one
    // holds start codes of other formats.
    if (head.size() >= 8 && IsTopLevelBox(Big32(&head[4]))) {
        return HoldsMovie(head, fileSize, readAt) ? MediaStart::Mp4 : MediaStart::None;
    }
    if (IsTransportStream(head)) return MediaStart::Transport;
    if (IsMpegStream(head)) return MediaStart::MpegStream;
    if (IsMxf(head)) return MediaStart::Mxf;
    if (IsMpegAudio(head)) return MediaStart::MpegAudio;
    return MediaStart::None;
}

const char* MediaStartName(MediaStart start) {
    switch (start) {
        case MediaStart::None:
            return "no media format";
        case MediaStart::MpegStream:
            return "MPEG stream";
        case MediaStart::Transport:
            return "transport stream";
        case MediaStart::Riff:
            return "RIFF";
        case MediaStart::Mp4:
            return "MP4";
        case MediaStart::Matroska:
            return "Matroska";
        case MediaStart::Asf:
            return "ASF";
        case MediaStart::RealMedia:
            return "RealMedia";
        case MediaStart::Flv:
            return "FLV";
        case MediaStart::Mxf:
            return "MXF";
        case MediaStart::MpegAudio:
            return "MPEG audio";
    }
    return "no media format";
}

bool IsReadableMediaFile(const std::string& path, std::string* refusal) {
    std::string ignored;
    if (refusal == nullptr) refusal = &ignored;
    const int fd = qn::os::OpenPlainFileToRead(path, refusal);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        *refusal = "the file's size cannot be read";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const MediaReadAt readAt = [fd](uint64_t offset, uint8_t* into, size_t count) {
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    };
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kMediaStartBytes)));
    head.resize(readAt(0, head.data(), head.size()));
    const MediaStart start = RecogniseMediaStart(head, size, readAt);
    ::close(fd);
    if (size == 0) {
        *refusal = "the file is empty";
        return false;
    }
    if (start == MediaStart::None) {
        *refusal = "no format of the open table reads the file's first bytes";
        return false;
    }
    refusal->clear();
    return true;
}

}  // namespace qn::graphs
