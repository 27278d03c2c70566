// An MSB-first bit reader over a byte buffer it does not own, with the
// Exp-Golomb readers of H.264-style headers, and the start-code search of
// MPEG video (00 00 01 xx). Reading past the end of the buffer gives 0 bits
// rather than an error. Nothing here allocates or takes a lock.
#pragma once

#include <cstdint>

class BitReader {
public:
    // The most bits one ReadBits serves: the cache holds 64 and fills a byte
    // at a time.
    static constexpr int kMaxBits = 57;

    BitReader(const uint8_t* data, int32_t size) { Attach(data, size); }
    ~BitReader() = default;

    // Takes another buffer and starts at its first bit.
    void Attach(const uint8_t* data, int32_t size);
    // Back to the first bit of the buffer.
    void Reset();

    // The next n bits, most significant first; with `peek` they stay unread.
    // 0 with nothing consumed when the buffer holds fewer, and for an n
    // above kMaxBits (or below 0).
    uint64_t ReadBits(int n, bool peek = false);
    // ue(v): 2^z - 1 + the z bits after z zero bits and a one bit; 0 when the
    // data run out before the one bit and for more than kMaxBits zero bits.
    uint64_t ReadUnsignedExpGolomb();
    // se(v): k of ue(v) as 0, 1, -1, 2, -2, ...
    int64_t ReadSignedExpGolomb();
    // Drops what is left of a partly read byte.
    void AlignToByte() { m_buffered -= m_buffered % 8; }
    // The index of the next whole unread byte.
    int32_t GetBytePosition() const { return m_position - m_buffered / 8; }
    // Every bit of the buffer has been read.
    bool Exhausted() const { return m_buffered == 0 && m_position >= m_size; }
    // Copies up to n bytes from the byte position (what is buffered is not
    // looked at: use it on a reader with nothing buffered) and moves past them.
    BitReader& ReadBytes(uint8_t* destination, int32_t n);
    // Moves the byte position on by n bytes, dropping what is buffered.
    void SkipBytes(int32_t n);

private:
    const uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_position = 0;  // next byte not yet in the cache
    int32_t m_buffered = 0;  // valid bits at the low end of the cache
    uint64_t m_cache = 0;
};

// Scans from the next whole byte for 00 00 01 xx, looking at no more than
// `limit` bytes: 1 with *code = xx and the reader after it, else 0.
int FindStartCode(BitReader& reader, uint8_t* code, uint64_t limit);
