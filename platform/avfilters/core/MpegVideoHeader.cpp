#include "platform/avfilters/core/MpegVideoHeader.h"

namespace qn::av {

namespace {

constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kUserData = 0xB2;
constexpr int kSequenceExtensionId = 1;

// The offset of the next 00 00 01 prefix at or after `from`, or data.size().
size_t NextStartCode(std::span<const uint8_t> data, size_t from) {
    for (size_t i = from; i + 2 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return data.size();
}

}  // namespace

std::vector<uint8_t> ExtractSequenceHeader(std::span<const uint8_t> data) {
    size_t start = NextStartCode(data, 0);
    while (start + 3 < data.size() && data[start + 3] != kSequenceHeader) {
        start = NextStartCode(data, start + 3);
    }
    if (start + 3 >= data.size()) {
        return {};
    }
    // Walk the start codes after the header; keep extensions and user data.
    size_t end = NextStartCode(data, start + 4);
    size_t kept = end;  // end of the last part that fits the bound
    if (kept - start > kMaxSequenceHeaderBytes) {
        return {};
    }
    while (end + 3 < data.size() && (data[end + 3] == kExtension || data[end + 3] == kUserData)) {
        const size_t next = NextStartCode(data, end + 4);
        if (next - start > kMaxSequenceHeaderBytes) {
            break;
        }
        kept = next;
        end = next;
    }
    return {data.begin() + static_cast<std::ptrdiff_t>(start), data.begin() + static_cast<std::ptrdiff_t>(kept)};
}

int SequenceChromaFormat(std::span<const uint8_t> header) {
    size_t at = NextStartCode(header, 0);
    while (at + 3 < header.size()) {
        // Sequence extension: 4 bits identifier, 8 bits profile and level,
        // 1 bit progressive_sequence, then 2 bits chroma_format.
        if (header[at + 3] == kExtension && at + 5 < header.size() && (header[at + 4] >> 4) == kSequenceExtensionId) {
            return (header[at + 5] >> 1) & 0x03;
        }
        at = NextStartCode(header, at + 3);
    }
    return 0;
}

}  // namespace qn::av
