/*
 * Fills the exchange table with the SDK library's real exports, for filters that run against the
 * card itself.
 */
#include "filters/common/ExchangeTable.h"

namespace qn::filters {

const ExchangeTable& LibraryExchange() {
    // Filled by position: the entries must keep the struct's order, where neighbours share a
    // signature, so a swap would compile silently.
    static constexpr ExchangeTable kLibrary{
        &Quarnel_GetDirectShowTimer,
        &Quarnel_Render0GetVideoFrameBuffer,
        &Quarnel_Render1GetVideoFrameBuffer,
        &Quarnel_RenderCaptureGetVideoFrameBuffer,
        &Quarnel_Render0RenderOneVideoFrame,
        &Quarnel_Render1RenderOneVideoFrame,
        &Quarnel_RenderCaptureRenderOneVideoFrame,
        &Quarnel_Render0GetAudioFrameBuffer,
        &Quarnel_Render1GetAudioFrameBuffer,
        &Quarnel_Render0RenderOneAudioFrame,
        &Quarnel_Render1RenderOneAudioFrame,
        &Quarnel_RecorderGetOneVideoFrame,
        &Quarnel_RecorderGetOneAudioFrame,
    };
    return kLibrary;
}

}  // namespace qn::filters
