// The play card's renderer frame exchange and recorder operations; none takes a
// section.
#include "sdk/api/SdkApi.h"

#include <utility>

// Without a section this call does not wait for a general-section operation on another thread, and
// two threads may be inside it at once. The caller's pointer goes to the engine unread.
uint32_t CPlayCardSdkApi::Render0GetVideoFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render0GetVideoFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::Render1GetVideoFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render1GetVideoFrameBuffer(frame);
}

// The frame comes by value, so the caller's own record is not changed by the call. The buffer
// request differs: it hands the engine the address of the caller's record. That a frame belongs to
// an earlier request on the same renderer is not checked here.
uint32_t CPlayCardSdkApi::Render0RenderOneVideoFrame(MediaFrame frame) {
    return playEngine_->Render0RenderOneVideoFrame(frame);
}

uint32_t CPlayCardSdkApi::Render1RenderOneVideoFrame(MediaFrame frame) {
    return playEngine_->Render1RenderOneVideoFrame(frame);
}

uint32_t CPlayCardSdkApi::Render0GetAudioFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render0GetAudioFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::Render1GetAudioFrameBuffer(MediaFrame* frame) {
    return playEngine_->Render1GetAudioFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::Render0RenderOneAudioFrame(MediaFrame frame) {
    return playEngine_->Render0RenderOneAudioFrame(frame);
}

uint32_t CPlayCardSdkApi::Render1RenderOneAudioFrame(MediaFrame frame) {
    return playEngine_->Render1RenderOneAudioFrame(frame);
}

// RenderCapture has the same four operations as Render0 and Render1. The target is chosen by the
// function's name and not by an index, so a further target would need four more forwards and
// declarations.
uint32_t CPlayCardSdkApi::RenderCaptureGetVideoFrameBuffer(MediaFrame* frame) {
    return playEngine_->RenderCaptureGetVideoFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::RenderCaptureRenderOneVideoFrame(MediaFrame frame) {
    return playEngine_->RenderCaptureRenderOneVideoFrame(frame);
}

uint32_t CPlayCardSdkApi::RenderCaptureGetAudioFrameBuffer(MediaFrame* frame) {
    return playEngine_->RenderCaptureGetAudioFrameBuffer(frame);
}

uint32_t CPlayCardSdkApi::RenderCaptureRenderOneAudioFrame(MediaFrame frame) {
    return playEngine_->RenderCaptureRenderOneAudioFrame(frame);
}

// The file name stays a raw pointer and is not turned into a string object, so a null reaches the
// engine as null.
uint32_t CPlayCardSdkApi::RecorderOpen(uint32_t mode, uint32_t channel, uint32_t reserved, const wchar_t* file) {
    return playEngine_->RecorderOpen(mode, channel, reserved, file);
}

// The channel is the second argument here and in open, start, stop and the file-length read, but
// the first in the two frame reads below. The integers share one type, so the compiler accepts
// swapped values.
uint32_t CPlayCardSdkApi::RecorderConfig(uint32_t reserved1, uint32_t channel, RecorderConfiguration* config,
                                         uint32_t reserved2, const wchar_t* text) {
    return playEngine_->RecorderConfig(reserved1, channel, config, reserved2, text);
}

uint32_t CPlayCardSdkApi::RecorderStart(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2) {
    return playEngine_->RecorderStart(mode, channel, reserved1, reserved2);
}

uint32_t CPlayCardSdkApi::RecorderStop(uint32_t mode, uint32_t channel, uint32_t reserved1, const wchar_t* reserved2) {
    return playEngine_->RecorderStop(mode, channel, reserved1, reserved2);
}

uint32_t CPlayCardSdkApi::RecorderReserved1(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return playEngine_->RecorderReserved1(a, b, c, d);
}

uint32_t CPlayCardSdkApi::RecorderReserved2(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return playEngine_->RecorderReserved2(a, b, c, d);
}

uint32_t CPlayCardSdkApi::RecorderGetCurrentFileLength(uint32_t reserved1, uint32_t channel, MediaTimeCode* length,
                                                       uint32_t reserved2, const wchar_t* reserved3) {
    return playEngine_->RecorderGetCurrentFileLength(reserved1, channel, length, reserved2, reserved3);
}

uint32_t CPlayCardSdkApi::RecorderCgEnable(uint32_t flag) { return playEngine_->RecorderCgEnable(flag); }

// The path arrives as a string object. Building a std::wstring from a null pointer is undefined,
// so a caller that holds a raw pointer has to test it before this call.
uint32_t CPlayCardSdkApi::RecorderPlaybackFrameToFile(std::wstring path) {
    return playEngine_->RecorderPlaybackFrameToFile(std::move(path));
}

// The third argument is a byte count here, while the video read below has a reserved value in the
// same place.
uint32_t CPlayCardSdkApi::RecorderGetOneAudioFrame(uint32_t channel, MediaFrame* frame, uint32_t bytes) {
    return playEngine_->RecorderGetOneAudioFrame(channel, frame, bytes);
}

uint32_t CPlayCardSdkApi::RecorderGetOneVideoFrame(uint32_t channel, MediaFrame* frame, uint32_t reserved) {
    return playEngine_->RecorderGetOneVideoFrame(channel, frame, reserved);
}
