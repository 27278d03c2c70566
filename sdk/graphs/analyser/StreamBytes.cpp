/*
 * Finds start codes in a block of bytes and reads fields at fixed offsets behind them. FindCode,
 * and through it the sequence extension search, builds on FindPrefix, which keeps the code byte
 * inside the block. Nothing is kept between calls, so a code split across two blocks is found only
 * if the caller joins them.
 */
#include "sdk/graphs/analyser/StreamBytes.h"

#include <cstring>

namespace qn::analyser {

size_t FindPrefix(const uint8_t* b, size_t size, size_t from, size_t limit) {
    if (size < 4) {
        return kNotFound;
    }
    // Leaves room for the fourth byte, which FindCode reads at i + 3: in 10 bytes the last index
    // tried is 6.
    if (limit > size - 3) {
        limit = size - 3;
    }
    size_t i = from;
    while (i < limit) {
        // memchr finds the candidates for the 01 byte quickly; the two zeros go before it.
        const void* hit = std::memchr(b + i + 2, 1, limit - i);
        if (hit == nullptr) {
            return kNotFound;
        }
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - b) - 2;
        if (b[at] == 0 && b[at + 1] == 0) {
            return at;
        }
        i = at + 1;
    }
    return kNotFound;
}

size_t FindCode(const uint8_t* b, size_t size, size_t from, size_t limit, uint8_t code) {
    for (size_t i = FindPrefix(b, size, from, limit); i != kNotFound; i = FindPrefix(b, size, i + 1, limit)) {
        if (b[i + 3] == code) {
            return i;
        }
    }
    return kNotFound;
}

// Joins 3, 15 and 15 bits into the 33-bit stamp and shifts the marker bits out. The bytes 21 00 05
// BF 21 give 65536 + 24448 + 16 = 90000, one second at 90 kHz.
int64_t ReadTimeStamp(const uint8_t* p) {
    return (static_cast<int64_t>((p[0] >> 1) & 7) << 30) | (static_cast<int64_t>(p[1]) << 22) |
           (static_cast<int64_t>(p[2] >> 1) << 15) | (static_cast<int64_t>(p[3]) << 7) | (p[4] >> 1);
}

Mpeg1PacketHeader ParseMpeg1PacketHeader(const uint8_t* b, size_t size) {
    Mpeg1PacketHeader h;
    size_t i = 0;
    while (i < size && b[i] == 0xFF) {
        ++i;
    }
    if (i >= kMpeg1StuffingLimit) {
        h.result = Mpeg1PacketHeader::TooMuchStuffing;
        return h;
    }
    if (i < size && (b[i] & 0xC0) == 0x40) {
        i += 2;  // STD buffer scale and size
    }
    if (i >= size) {
        return h;  // Short
    }
    const uint32_t marker = b[i] >> 4;
    h.result = Mpeg1PacketHeader::Complete;
    if (marker == 2 || marker == 3) {
        // The length counts the stamps even when the buffer cuts them. Two stuffing bytes, two STD
        // bytes and marker 2 give stampIndex 4 and length 9, and hasStamp needs 9 bytes.
        h.length = static_cast<uint32_t>(i) + (marker == 2 ? 5 : 10);
        h.stampIndex = static_cast<uint32_t>(i);
        h.hasStamp = i + 5 <= size;
        h.stampCut = !h.hasStamp;
    } else {
        h.length = static_cast<uint32_t>(i) + 1;
    }
    return h;
}

float FrameRateOfCode(uint32_t code) {
    static constexpr float kRates[9] = {0.0f, 23.976f, 24.0f, 25.0f, 29.97f, 30.0f, 50.0f, 59.94f, 60.0f};
    return code < 9 ? kRates[code] : 0.0f;
}

size_t FindSequenceExtension(const uint8_t* b, size_t size, size_t header) {
    if (header + 11 >= size) {
        return kNotFound;
    }
    size_t from = header + 12;
    // One quantiser matrix moves the start of the search from 12 to 76 bytes behind the header,
    // two move it to 140.
    const uint32_t matrices = b[header + 11] & 3;
    if (matrices == 3) {
        from += 128;
    } else if (matrices != 0) {
        from += 64;
    }
    return FindCode(b, size, from, kExtensionCode);
}

bool IsProgressiveSequence(const uint8_t* b, size_t size, size_t extension) {
    return extension + 5 < size && (b[extension + 5] & 0x08) != 0;
}

CodingExtension FindCodingExtension(const uint8_t* b, size_t size, size_t picture) {
    CodingExtension e;
    for (size_t j = 8; j <= 24; ++j) {
        // Running out is kept apart from not finding the extension, so that ForEachCodedPicture
        // leaves the picture for the next payload instead of passing it over.
        if (picture + j + 4 > size) {
            e.result = CodingExtension::RunsOut;
            return e;
        }
        if (IsCode(b + picture + j, kExtensionCode)) {
            e.result = CodingExtension::Found;
            e.index = picture + j;
            return e;
        }
    }
    return e;
}

}  // namespace qn::analyser
