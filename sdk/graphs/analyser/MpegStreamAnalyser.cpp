// The analyser object: its file access (open and close, the windowed reader,
// the big-endian field reader, the start-code finder), the pack-type
// detection, the frame rate and the picture-start-code count.
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"

#include <cstring>
#include <new>

#include "sdk/graphs/analyser/StreamBytes.h"

using namespace qn::analyser;

CMpegStreamAnalyser::CMpegStreamAnalyser(IAnalyserFile& file) : m_file(&file) {}

CMpegStreamAnalyser::~CMpegStreamAnalyser() {
    // The file object closes an open file when it goes; a borrowed one is the caller's.
    if (m_ownedFile) {
        m_ownedFile->Close();
    }
}

uint32_t CMpegStreamAnalyser::OpenFile() {
    if (!m_windowBuffer) {
        m_windowBuffer.reset(new (std::nothrow) uint8_t[kWindowBytes]);
    }
    if (!m_workBuffer) {
        m_workBuffer.reset(new (std::nothrow) uint8_t[kWorkBytes]);
    }
    if (!m_windowBuffer || !m_workBuffer) {
        return 0;
    }
    if (!m_file->Open()) {
        return 0;
    }
    // The windowed reader goes by this length until a scan reads it again.
    m_fileLength = m_file->Length();
    return 1;
}

uint32_t CMpegStreamAnalyser::CloseFile() {
    m_windowBuffer.reset();
    m_workBuffer.reset();
    m_file->Close();
    // The window's bytes went with its buffer.
    m_windowLoaded = 0;
    m_endOfFile = 0;
    m_nextWindowPos = m_windowStart = m_windowEnd = 0;
    return 1;
}

uint32_t CMpegStreamAnalyser::ReadFile(uint64_t position, void* destination, uint32_t count) {
    if (destination == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(m_file->Read(position, destination, count));
}

uint32_t CMpegStreamAnalyser::LoadNextWindow() {
    if (!m_windowBuffer || m_nextWindowPos >= m_fileLength) {
        return 0;
    }
    const uint32_t n = ReadFile(m_nextWindowPos, m_windowBuffer.get(), kWindowBytes);
    if (n == 0) {
        // The file ends before its recorded length (it was shortened while read).
        m_endOfFile = 1;
        return 0;
    }
    m_windowStart = m_nextWindowPos;
    m_nextWindowPos += n;
    m_windowEnd = m_nextWindowPos - 1;
    m_windowLoaded = 1;
    if (m_nextWindowPos >= m_fileLength) {
        m_endOfFile = 1;
    }
    return 1;
}

uint32_t CMpegStreamAnalyser::ReadAt(void* destination, uint64_t position, uint32_t count) {
    if (destination == nullptr || !m_windowBuffer || count == 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    if (!m_windowLoaded) {
        LoadNextWindow();
        if (!m_windowLoaded) {
            return 0;
        }
    }
    if (position < m_windowStart) {
        return ReadFile(position, out, count);
    }
    if (m_windowEnd - m_windowStart + 1 < count) {
        return 0;
    }
    while (position > m_windowEnd && !m_endOfFile) {
        if (!LoadNextWindow()) {
            return 0;
        }
    }
    if (position > m_windowEnd) {
        return 0;
    }
    if (position < m_windowStart) {
        // The duration scans moved the next load past the position: the
        // window now lies behind it, and the bytes come straight from the file.
        return ReadFile(position, out, count);
    }
    const uint8_t* window = m_windowBuffer.get();
    if (position + count - 1 <= m_windowEnd) {
        std::memcpy(out, window + (position - m_windowStart), count);
        return count;
    }
    const auto copied = static_cast<uint32_t>(m_windowEnd - position + 1);
    std::memcpy(out, window + (position - m_windowStart), copied);
    const uint64_t expected = m_windowEnd + 1;
    if (!LoadNextWindow()) {
        return copied;
    }
    const uint32_t missing = count - copied;
    if (m_windowStart != expected) {
        // The duration scans moved the next load elsewhere: the rest comes
        // straight from the file, so the bytes stay in file order.
        return copied + ReadFile(expected, out + copied, missing);
    }
    if (m_windowEnd - m_windowStart + 1 < missing) {
        return copied;
    }
    std::memcpy(out + copied, m_windowBuffer.get(), missing);
    return count;
}

uint32_t CMpegStreamAnalyser::ReadBigEndian(const uint8_t* bytes, uint32_t width) {
    if (bytes == nullptr || width < 1 || width > 4) {
        return 0xFFFFFFFF;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

uint32_t CMpegStreamAnalyser::FindNextStartCode(uint64_t* position, uint64_t* filePosition, uint8_t* id,
                                                uint32_t blockSize) {
    if (position == nullptr || filePosition == nullptr || id == nullptr) {
        return 0;
    }
    *id = 0xFF;
    if (!m_workBuffer) {
        return 0;
    }
    // Reads are positional: the block is read at *position itself.
    const uint32_t n = ReadFile(*position, m_workBuffer.get(), blockSize < kWorkBytes ? blockSize : kWorkBytes);
    if (n < 14) {
        return 0;
    }
    *filePosition = *position + n;
    const uint8_t* b = m_workBuffer.get();
    for (uint32_t i = 0; i < n - 14; ++i) {
        if (IsPrefix(b + i)) {
            *position += i;
            *id = b[i + 3];
            return 1;
        }
    }
    return 0;
}

uint32_t CMpegStreamAnalyser::DetectPackType(PackType* type, uint64_t* offset) {
    if (type == nullptr || offset == nullptr) {
        return 0;
    }
    *type = kPackTypeNone;
    *offset = 0;
    const uint32_t n = ReadStart(kDetectionBytes);
    const uint8_t* b = m_workBuffer.get();
    // The byte after the first pack start code must have been read too.
    const size_t i = n > 0 ? FindCode(b, n - 1, 0, kPackCode) : kNotFound;
    if (i == kNotFound) {
        return 0;
    }
    const uint8_t marker = b[i + 4];
    if ((marker >> 6) == 1) {
        *type = kPackTypeMpeg2;
    } else if ((marker >> 4) == 2) {
        *type = kPackTypeMpeg1;
    } else {
        return 0;
    }
    *offset = i;
    return 1;
}

uint32_t CMpegStreamAnalyser::GetFrameRate(float* rate) {
    if (rate == nullptr) {
        return 0;
    }
    *rate = 0.0f;
    const uint32_t n = ReadStart(kWindowBytes);
    if (n == 0) {
        return 0;
    }
    const uint8_t* b = m_workBuffer.get();
    // Only the first sequence header counts; one cut before its eighth byte gives none.
    const size_t i = FindCode(b, n, 0, kSequenceHeaderCode);
    if (i != kNotFound && i + 7 < n) {
        *rate = FrameRateOfCode(b[i + 7] & 0x0F);
    }
    return 1;
}

uint32_t CMpegStreamAnalyser::GetMpeg2FrameRate(float* rate) { return GetFrameRate(rate); }

uint32_t CMpegStreamAnalyser::GetMpeg1FrameRate(float* rate) { return GetFrameRate(rate); }

uint32_t CMpegStreamAnalyser::CountPictureStartCodes(uint32_t* count) {
    if (count == nullptr) {
        return 0;
    }
    uint32_t found = 0;
    if (m_workBuffer) {
        uint8_t* b = m_workBuffer.get();
        for (uint64_t pos = 0;;) {
            const uint32_t n = ReadFile(pos, b, kWindowBytes);
            // A code that starts in the block's last three bytes is read on
            // from the file, and counted with this block only.
            const uint32_t tail = n == kWindowBytes ? ReadFile(pos + n, b + n, 3) : 0;
            for (size_t i = FindCode(b, n + tail, 0, n, kPictureCode); i != kNotFound;
                 i = FindCode(b, n + tail, i + 1, n, kPictureCode)) {
                ++found;
            }
            if (n < kWindowBytes) {
                break;
            }
            pos += n;
        }
    }
    *count = found;
    return 1;
}
