// Renderer frame exchange, card clock and recorder.
#include "sdk/api/ExportFrame.h"

// out is not passed on, so the record it points to stays as the caller left it. A caller cannot
// take its contents as a frame delivered by this call.
uint32_t QN_STDCALL Quarnel_Render0GetVideoFrameBuffer(MediaFrame* out, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_Render1GetVideoFrameBuffer(MediaFrame* out, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// MediaFrame arrives by value, which makes its size and layout part of this export's binary
// interface. Changing the struct means rebuilding the callers. The copy is dropped on return,
// without being read.
uint32_t QN_STDCALL Quarnel_Render0RenderOneVideoFrame(MediaFrame frame, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_Render1RenderOneVideoFrame(MediaFrame frame, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The audio variant has the same shape as the video one: the callback yields 0 and the record is
// not written.
uint32_t QN_STDCALL Quarnel_Render0GetAudioFrameBuffer(MediaFrame* out, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_Render1GetAudioFrameBuffer(MediaFrame* out, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_Render0RenderOneAudioFrame(MediaFrame frame, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_Render1RenderOneAudioFrame(MediaFrame frame, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The capture renderer has its own set of four exports instead of an index argument, and they
// follow the same pattern as those of renderers 0 and 1.
uint32_t QN_STDCALL Quarnel_RenderCaptureGetVideoFrameBuffer(MediaFrame* out, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_RenderCaptureRenderOneVideoFrame(MediaFrame frame, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_RenderCaptureGetAudioFrameBuffer(MediaFrame* out, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_RenderCaptureRenderOneAudioFrame(MediaFrame frame, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// time is left unwritten, so a caller that wants a defined value has to initialise the variable
// first.
uint32_t QN_STDCALL Quarnel_GetDirectShowTimer(uint64_t* time, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Neither the file name nor the mode is looked at, so no file is created or opened by the
// callback.
uint32_t QN_STDCALL Quarnel_RecorderOpen(const wchar_t* file, uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The configuration is neither read nor altered, and no pointer to it is kept after the call.
uint32_t QN_STDCALL Quarnel_RecorderConfig(RecorderConfiguration* config, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Start does not depend on an earlier open or configure call, because none of these callbacks
// records any state.
uint32_t QN_STDCALL Quarnel_RecorderStart(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_RecorderStop(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// length stays as it was on entry; the 0 from the callback comes without a time code.
uint32_t QN_STDCALL Quarnel_RecorderGetCurrentFileLength(MediaTimeCode* length, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_RecorderCgEnable(uint32_t flag, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_RecorderPlaybackFrameToFile(const wchar_t* path, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// bytes is not compared with the record, and frame is not filled.
uint32_t QN_STDCALL Quarnel_RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// This takes the same three-argument form as the audio variant, and none but card is used.
uint32_t QN_STDCALL Quarnel_RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t ignored, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}
