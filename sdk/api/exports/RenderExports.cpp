// Renderer frame exchange, card clock and recorder.
//
// The renderers hand frame records back by value; the record goes on to the
// engine as it came, word for word. None of these exports takes a section of
// the API object but the card clock, which takes only the clock section.
#include "sdk/api/ExportFrame.h"
#include "sdk/api/MediaTranslations.h"

namespace {

using qn::api::CallApi;
using qn::api::Out;
using Api = CVq8800playSdkApi;

}  // namespace

// The pointer goes to CallApi wrapped in Out as well as to the API method, so CallApi knows about
// the output before the callback fills it. The other exports that fill a caller's record follow
// this pattern.
uint32_t QN_STDCALL Quarnel_Render0GetVideoFrameBuffer(MediaFrame* out, uint32_t card) {
    return CallApi(card, Out(out), [&](Api& api) { return api.Render0GetVideoFrameBuffer(out); });
}

uint32_t QN_STDCALL Quarnel_Render1GetVideoFrameBuffer(MediaFrame* out, uint32_t card) {
    return CallApi(card, Out(out), [&](Api& api) { return api.Render1GetVideoFrameBuffer(out); });
}

// The callback refers to this function's own copy of the record, which lives until the call
// returns. Changes the caller makes to its original meanwhile do not show.
uint32_t QN_STDCALL Quarnel_Render0RenderOneVideoFrame(MediaFrame frame, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.Render0RenderOneVideoFrame(frame); });
}

// The renderer is chosen by method name and not by an index, so a record has to be handed back
// through the export that belongs to the renderer it came from.
uint32_t QN_STDCALL Quarnel_Render1RenderOneVideoFrame(MediaFrame frame, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.Render1RenderOneVideoFrame(frame); });
}

uint32_t QN_STDCALL Quarnel_Render0GetAudioFrameBuffer(MediaFrame* out, uint32_t card) {
    return CallApi(card, Out(out), [&](Api& api) { return api.Render0GetAudioFrameBuffer(out); });
}

uint32_t QN_STDCALL Quarnel_Render1GetAudioFrameBuffer(MediaFrame* out, uint32_t card) {
    return CallApi(card, Out(out), [&](Api& api) { return api.Render1GetAudioFrameBuffer(out); });
}

uint32_t QN_STDCALL Quarnel_Render0RenderOneAudioFrame(MediaFrame frame, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.Render0RenderOneAudioFrame(frame); });
}

uint32_t QN_STDCALL Quarnel_Render1RenderOneAudioFrame(MediaFrame frame, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.Render1RenderOneAudioFrame(frame); });
}

// The capture renderer uses the same get and render pairing as renderers 0 and 1, through API
// methods of its own.
uint32_t QN_STDCALL Quarnel_RenderCaptureGetVideoFrameBuffer(MediaFrame* out, uint32_t card) {
    return CallApi(card, Out(out), [&](Api& api) { return api.RenderCaptureGetVideoFrameBuffer(out); });
}

uint32_t QN_STDCALL Quarnel_RenderCaptureRenderOneVideoFrame(MediaFrame frame, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.RenderCaptureRenderOneVideoFrame(frame); });
}

uint32_t QN_STDCALL Quarnel_RenderCaptureGetAudioFrameBuffer(MediaFrame* out, uint32_t card) {
    return CallApi(card, Out(out), [&](Api& api) { return api.RenderCaptureGetAudioFrameBuffer(out); });
}

uint32_t QN_STDCALL Quarnel_RenderCaptureRenderOneAudioFrame(MediaFrame frame, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.RenderCaptureRenderOneAudioFrame(frame); });
}

// Out wraps a 64-bit integer here instead of a frame record, and the API writes the time straight
// into the caller's variable.
uint32_t QN_STDCALL Quarnel_GetDirectShowTimer(uint64_t* time, uint32_t card) {
    return CallApi(card, Out(time), [&](Api& api) { return api.GetDirectShowTimer(time); });
}

// The recorder exports address recorder channel 0 and fill the arguments that
// the caller does not give with fixed values.
using qn::api::kEmptyText;
using qn::api::kRecorderChannel;
using qn::api::kRecorderFixedFlag;

// The API order differs from the export's: mode, channel, fixed flag, then file. The file pointer
// goes on as the caller gave it, while Quarnel_RecorderPlaybackFrameToFile converts its path with
// ToApiString first.
uint32_t QN_STDCALL Quarnel_RecorderOpen(const wchar_t* file, uint32_t mode, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.RecorderOpen(mode, kRecorderChannel, kRecorderFixedFlag, file); });
}

// The first argument, which carries the mode in open, start and stop, is a constant 0 here because
// the caller gives none. config is passed without the Out wrapper, so CallApi is not told of it as
// an output.
uint32_t QN_STDCALL Quarnel_RecorderConfig(RecorderConfiguration* config, uint32_t card) {
    return CallApi(card, [&](Api& api) {
        return api.RecorderConfig(0, kRecorderChannel, config, kRecorderFixedFlag, kEmptyText);
    });
}

// Start and stop pass the same argument list, with kEmptyText in the place where RecorderOpen
// takes the file name. The file is therefore named only at open.
uint32_t QN_STDCALL Quarnel_RecorderStart(uint32_t mode, uint32_t card) {
    return CallApi(card,
                   [&](Api& api) { return api.RecorderStart(mode, kRecorderChannel, kRecorderFixedFlag, kEmptyText); });
}

uint32_t QN_STDCALL Quarnel_RecorderStop(uint32_t mode, uint32_t card) {
    return CallApi(card,
                   [&](Api& api) { return api.RecorderStop(mode, kRecorderChannel, kRecorderFixedFlag, kEmptyText); });
}

// The fourth argument is a literal 0 and not kRecorderFixedFlag as in the calls above, so the two
// should not be merged without checking the API method. length is wrapped in Out because the API
// fills it.
uint32_t QN_STDCALL Quarnel_RecorderGetCurrentFileLength(MediaTimeCode* length, uint32_t card) {
    return CallApi(card, Out(length), [&](Api& api) {
        return api.RecorderGetCurrentFileLength(0, kRecorderChannel, length, 0, kEmptyText);
    });
}

// This is one of the recorder calls that pass no channel; the flag is forwarded without being
// reduced to 0 or 1.
uint32_t QN_STDCALL Quarnel_RecorderCgEnable(uint32_t flag, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.RecorderCgEnable(flag); });
}

// The path is converted inside the callback, so no conversion takes place unless CallApi runs it.
uint32_t QN_STDCALL Quarnel_RecorderPlaybackFrameToFile(const wchar_t* path, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.RecorderPlaybackFrameToFile(qn::api::ToApiString(path)); });
}

// The channel comes first in this API method, whereas open, start and stop put it second. bytes is
// forwarded unchecked.
uint32_t QN_STDCALL Quarnel_RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t card) {
    return CallApi(card, Out(frame),
                   [&](Api& api) { return api.RecorderGetOneAudioFrame(kRecorderChannel, frame, bytes); });
}

// Despite its name, the third argument is still forwarded to the API, so callers' values do reach
// it.
uint32_t QN_STDCALL Quarnel_RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t ignored, uint32_t card) {
    return CallApi(card, Out(frame),
                   [&](Api& api) { return api.RecorderGetOneVideoFrame(kRecorderChannel, frame, ignored); });
}
