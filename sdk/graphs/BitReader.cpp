// The bit reader and the start-code search.
#include "sdk/graphs/BitReader.h"

#include <algorithm>
#include <cstring>

// Reads big-endian bit fields, Exp-Golomb numbers and start codes from a buffer it does not copy,
// so the data must outlive the reading. Bytes move one at a time into a cache whose low m_buffered
// bits are the unread ones; m_position is already past them. Reads that run out of data return 0,
// so callers tell the end from a zero value by Exhausted.
void BitReader::Attach(const uint8_t* data, int32_t size) {
    m_data = data;
    m_size = data != nullptr && size > 0 ? size : 0;
    Reset();
}

void BitReader::Reset() {
    m_position = 0;
    m_buffered = 0;
    m_cache = 0;
}

uint64_t BitReader::ReadBits(int n, bool peek) {
    if (n <= 0 || n > kMaxBits) {
        return 0;
    }
    while (m_buffered < n) {
        if (m_position >= m_size) {
            return 0;
        }
        m_cache = (m_cache << 8) | m_data[m_position++];
        m_buffered += 8;
    }
    const int rest = m_buffered - n;  // below 64: n is at least 1
    // With 8 bits 10110101 buffered and n = 3, rest is 5: the value is 101 (5) and 10101 stays. A
    // peek leaves all 8.
    const uint64_t value = (m_cache >> rest) & ((uint64_t{1} << n) - 1);
    if (!peek) {
        m_cache &= (uint64_t{1} << rest) - 1;
        m_buffered = rest;
    }
    return value;
}

uint64_t BitReader::ReadUnsignedExpGolomb() {
    int zeros = 0;
    for (;;) {
        if (Exhausted()) {
            return 0;  // the data ran out before the one bit
        }
        if (ReadBits(1) == 1) {
            break;
        }
        if (++zeros > kMaxBits) {
            return 0;
        }
    }
    // Bits 00101: two zeros, the one bit, then 01 gives 4 - 1 + 1 = 4.
    return (uint64_t{1} << zeros) - 1 + ReadBits(zeros);
}

int64_t BitReader::ReadSignedExpGolomb() {
    const uint64_t k = ReadUnsignedExpGolomb();
    const auto half = static_cast<int64_t>((k + 1) / 2);
    // Odd k is positive, even k negative or zero: 3 gives 2, 4 gives -2.
    return (k % 2) == 1 ? half : -half;
}

BitReader& BitReader::ReadBytes(uint8_t* destination, int32_t n) {
    // Copies from m_position, so bits still in the cache are not part of the copy.
    const int32_t count = std::min(std::max(n, 0), std::max(m_size - m_position, 0));
    if (count > 0 && destination != nullptr) {
        std::memcpy(destination, m_data + m_position, static_cast<size_t>(count));
        m_position += count;
    }
    return *this;
}

void BitReader::SkipBytes(int32_t n) {
    if (n > 0) {
        // Compares with the bytes left, so a large n cannot overflow the sum.
        m_position = n > m_size - m_position ? m_size : m_position + n;
    }
    m_buffered = 0;
    m_cache = 0;
}

int FindStartCode(BitReader& reader, uint8_t* code, uint64_t limit) {
    reader.AlignToByte();
    // Starts as all ones so that the zeros of a prefix must come from the data.
    uint32_t window = 0xFFFFFFFF;
    for (uint64_t i = 0; i < limit; ++i) {
        if (reader.Exhausted()) {
            return 0;  // zero bits never complete a prefix
        }
        window = (window << 8) | static_cast<uint32_t>(reader.ReadBits(8));
        if ((window & 0xFFFFFF00u) == 0x00000100u) {
            if (code != nullptr) {
                *code = static_cast<uint8_t>(window & 0xFF);
            }
            return 1;
        }
    }
    return 0;
}
