// The settings a graph passes on to its filters: the MPEG video decoder's
// picture adjustments, the audio renderer's volume and channel mode, the video
// renderer's rectangles, mosaic blocks and output path, suspension and the
// renderers' busy and streaming reports; and the file-information record.
#include <cstring>

#include "sdk/graphs/FilterGraph.h"

namespace {

// Serves as the top of the picture adjustments and also as the full volume.
constexpr uint32_t kMaxAdjustment = 255;
constexpr uint32_t kOutputWidth = 720;
constexpr uint32_t kOutputHeight = 576;

uint32_t Clamped(uint32_t value) { return value > kMaxAdjustment ? kMaxAdjustment : value; }

// Turns an origin and a size into edges, with right and bottom lying one past the area: 10, 20,
// 100, 50 gives left 10, top 20, right 110, bottom 70.
RECT RectOf(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                static_cast<LONG>(y + height)};
}

}  // namespace

// ------------------------------------------------------------------ picture adjustments

float CFilterGraph::BrightnessValue(uint32_t value) {
    // Maps 0 to -255 and 128 to 0. The divisor is 256, so the top value 255 gives about 253, not
    // 255.
    return static_cast<float>(static_cast<double>(Clamped(value)) / 256.0 * 510.0 - 255.0);
}

// Two straight lines that meet at 128: 0 gives 0.0, 64 gives 0.5, 128 gives 1.0 and 255 gives
// 10.0. The upper half is much steeper, so a change to one line must keep the value 1.0 at the
// joint.
float CFilterGraph::ContrastValue(uint32_t value) {
    const double v = Clamped(value);
    return static_cast<float>(v <= 128.0 ? v / 128.0 : (v - 128.0) / 127.0 * 9.0 + 1.0);
}

float CFilterGraph::HueValue(uint32_t value) {
    // Maps 0 to -180 and 128 to 0; 255 gives about 178.6, so the two ends of the scale never meet
    // at the same angle.
    return static_cast<float>(static_cast<double>(Clamped(value)) / 256.0 * 360.0 - 180.0);
}

// Nothing is stored here: without a decoder control the call answers 0 and the value must be sent
// again once there is one. Only S_OK counts as success. The other three adjustments work alike.
BOOL CFilterGraph::SetBrightness(uint32_t value) {
    return m_pDecoderControl && m_pDecoderControl->SetBrightness(BrightnessValue(value)) == S_OK ? 1 : 0;
}

BOOL CFilterGraph::SetContrast(uint32_t value) {
    return m_pDecoderControl && m_pDecoderControl->SetContrast(ContrastValue(value)) == S_OK ? 1 : 0;
}

BOOL CFilterGraph::SetHue(uint32_t value) {
    return m_pDecoderControl && m_pDecoderControl->SetHue(HueValue(value)) == S_OK ? 1 : 0;
}

BOOL CFilterGraph::SetSaturation(uint32_t value) {
    // Saturation shares the contrast curve, so a change to ContrastValue alters both settings.
    return m_pDecoderControl && m_pDecoderControl->SetSaturation(ContrastValue(value)) == S_OK ? 1 : 0;
}

// ------------------------------------------------------------------ audio renderer

BOOL CFilterGraph::SetAudioVolume(int volume) {
    // A value outside 0 to 255 becomes full volume, not the nearest limit: -1 gives 255, not
    // silence. The result is kept even with no audio renderer, and Play sends it again.
    m_nVolume =
        volume < 0 || volume > static_cast<int>(kMaxAdjustment) ? kMaxAdjustment : static_cast<uint32_t>(volume);
    if (m_pAudioRendererControl) {
        m_pAudioRendererControl->SetVolume(m_nVolume);
    }
    return 1;
}

// The mode is not remembered: with no audio renderer it is dropped, though the answer is still 1.
BOOL CFilterGraph::SetAudioChannel(uint32_t mode) {
    if (m_pAudioRendererControl) {
        m_pAudioRendererControl->SetAudioChannel(static_cast<int32_t>(mode));
    }
    return 1;
}

BOOL CFilterGraph::SetDemultiplexerNumber(uint32_t number) {
    // Only 0 and 1 are accepted; a refused number leaves the earlier choice in place.
    if (number > 1) {
        return 0;
    }
    m_nDemuxNumber = number;
    return 1;
}

// ------------------------------------------------------------------ video renderer

BOOL CFilterGraph::SetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    m_rcDest = RectOf(x, y, width, height);
    if (m_pVideoRendererControl) {
        m_pVideoRendererControl->SetDestRect(m_rcDest);
    }
    return 1;
}

BOOL CFilterGraph::SetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    m_rcSource = RectOf(x, y, width, height);
    // The rectangle is already stored at this point, so 0 means only that no renderer received it.
    // The destination window answers 1 in the same case.
    if (!m_pVideoRendererControl) {
        return 0;
    }
    m_pVideoRendererControl->SetSourceRect(m_rcSource);
    return 1;
}

BOOL CFilterGraph::SetRenderSuspended(uint32_t suspended) {
    if (m_pVideoRendererControl) {
        m_pVideoRendererControl->SetRenderSuspended(static_cast<int32_t>(suspended));
    }
    if (m_pAudioRendererControl) {
        m_pAudioRendererControl->SetRenderSuspended(static_cast<int32_t>(suspended));
    }
    return 1;
}

// With no video renderer the flag stays 0, so the graph reads as not busy and the call still
// succeeds.
BOOL CFilterGraph::GetVideoRenderBusy(int* busy) {
    int32_t flag = 0;
    if (m_pVideoRendererControl) {
        m_pVideoRendererControl->GetRenderBusy(&flag);
    }
    if (busy != nullptr) {
        *busy = flag;
    }
    return 1;
}

BOOL CFilterGraph::GetAudioRenderBusy(int* busy) {
    int32_t flag = 0;
    if (m_pAudioRendererControl) {
        m_pAudioRendererControl->GetRenderBusy(&flag);
    }
    if (busy != nullptr) {
        *busy = flag;
    }
    return 1;
}

// Without a video renderer both outputs are left unwritten. Otherwise they are filled whatever the
// renderer answers, and that answer is returned, so callers should check it before using them.
BOOL CFilterGraph::GetRendererPosition(int* streaming, int64_t* lastFrameTime) {
    if (!m_pVideoRendererControl) {
        return 0;
    }
    int32_t flag = 0;
    int64_t last = 0;
    const uint32_t answer = m_pVideoRendererControl->GetStreamingState(&flag, &last);
    if (streaming != nullptr) {
        *streaming = flag;
    }
    if (lastFrameTime != nullptr) {
        *lastFrameTime = last;
    }
    return static_cast<BOOL>(answer);
}

bool CFilterGraph::IsValidMosaicBlock(const MosaicBlock& b) {
    // The order of the tests matters: top < bottom and left < right come before the unsigned
    // subtractions, which would otherwise wrap to huge sizes and let any cell pass. A block from
    // 100 to 149 has a span of 49, so a cell of 50 is refused.
    return b.top <= kOutputHeight && b.bottom <= kOutputHeight && b.left <= kOutputWidth && b.right <= kOutputWidth &&
           b.top < b.bottom && b.left < b.right && b.cellWidth <= kOutputWidth && b.cellHeight <= kOutputHeight &&
           b.cellWidth <= b.right - b.left && b.cellHeight <= b.bottom - b.top;
}

BOOL CFilterGraph::SetMosaicRectangles(const MosaicBlock* blocks, uint32_t count) {
    if (blocks == nullptr || count > kMaxMosaicBlocks || !m_pVideoRendererControl) {
        return 0;
    }
    // Every block is checked before the renderer is called, so one bad block leaves the renderer's
    // present mosaic as it was.
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsValidMosaicBlock(blocks[i])) {
            return 0;
        }
    }
    m_pVideoRendererControl->SetMosaicRectangles(blocks, count);
    return 1;
}

BOOL CFilterGraph::SetOutputPath(uint32_t path) {
    return m_pVideoRendererControl && m_pVideoRendererControl->SetOutputPath(path) == qn::filters::kSettingAccepted ? 1
                                                                                                                    : 0;
}

// ------------------------------------------------------------------ file information

BOOL CFilterGraph::GetFileInformation(GraphFileInformation* info) {
    if (info == nullptr) {
        return 0;
    }
    // With no opened file the caller gets a zeroed record along with the 0, never the cells of an
    // earlier file.
    if (!m_bOpened) {
        std::memset(info, 0, sizeof *info);
        return 0;
    }
    *info = m_FileInfo;
    return 1;
}
