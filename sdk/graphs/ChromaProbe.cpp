// The chroma format of the MPEG-2 video a demultiplexer announces: the
// sequence header in the MPEG2VIDEOINFO of its free video outputs, and the
// sequence extension after it.
#include <cstddef>

#include "sdk/graphs/BitReader.h"
#include "sdk/graphs/FilterGraph.h"
#include "sdk/graphs/PinWalk.h"

namespace {

constexpr uint8_t kExtensionStartCode = 0xB5;

// The chroma format of one MPEG2VIDEOINFO block: 0..3, -1 when it holds no
// sequence extension, VFW_E_TYPE_NOT_ACCEPTED when its sequence header does
// not start with a start-code prefix. The header's own length is trusted
// only as far as the block reaches.
int32_t ChromaOfBlock(const BYTE* block, ULONG blockBytes) {
    constexpr ULONG kHeaderBytes = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    if (block == nullptr || blockBytes < kHeaderBytes) {
        return -1;
    }
    const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(block);
    const ULONG held = blockBytes - kHeaderBytes;
    const ULONG length = info->cbSequenceHeader < held ? info->cbSequenceHeader : held;
    if (length == 0) {
        return -1;
    }
    const BYTE* header = block + kHeaderBytes;
    if (length < 3 || header[0] != 0 || header[1] != 0 || header[2] != 1) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // A format block never approaches 2 GiB; the reader counts in 32 bits.
    const auto size = static_cast<int32_t>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length);
    BitReader reader(header, size);
    uint8_t code = 0;
    while (reader.GetBytePosition() < size && code != kExtensionStartCode) {
        if (!FindStartCode(reader, &code, static_cast<uint64_t>(size))) {
            break;
        }
    }
    if (code != kExtensionStartCode) {
        return -1;
    }
    reader.ReadBits(4);  // extension identifier
    reader.ReadBits(1);  // profile and level
    reader.ReadBits(3);
    reader.ReadBits(4);
    reader.ReadBits(1);  // progressive sequence
    return static_cast<int32_t>(reader.ReadBits(2));
}

}  // namespace

int32_t CFilterGraph::ProbeMpegChromaFormat(IBaseFilter* filter) {
    if (filter == nullptr) {
        return E_POINTER;
    }
    int32_t result = 0;
    // A walk ended early (a type listing that fails, a header without its
    // prefix) gives S_FALSE: the result so far stands.
    const HRESULT walked = qn::graphs::WalkPins(filter, [&](IPin* pin) {
        if (!qn::graphs::HasDirection(pin, PINDIR_OUTPUT) || !qn::graphs::IsFree(pin)) {
            return qn::graphs::PinVerdict::Pass;
        }
        bool video = false;
        CMediaType type;
        if (FAILED(qn::graphs::OffersType(
                pin, [](const CMediaType& t) { return *t.Type() == MEDIATYPE_Video; }, &video, &type))) {
            return qn::graphs::PinVerdict::Fail;
        }
        if (video && *type.FormatType() == FORMAT_MPEG2Video) {
            const int32_t chroma = ChromaOfBlock(type.Format(), type.FormatLength());
            if (chroma == VFW_E_TYPE_NOT_ACCEPTED) {
                result = chroma;
                return qn::graphs::PinVerdict::Fail;
            }
            if (chroma >= 0) {
                result = chroma;
            }
        }
        return qn::graphs::PinVerdict::Pass;
    }, nullptr, S_FALSE);
    return FAILED(walked) ? walked : result;
}
