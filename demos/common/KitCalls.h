// The kit call table of the demo programs: every export of the kit as a
// function pointer, so that a program reaches the card only through one
// table. The library's own exports fill the default table; tests put a table
// of their own in its place (one that records each call and forwards it).
#pragma once

#include "sdk/api/Vq8800play.h"

namespace qn::demo {

// X(name) for every export of sdk/api/Vq8800play.h, in the header's order.
#define QN_KIT_CALLS(X)                                                                   \
    /* Cards and the library */                                                           \
    X(Quarnel_GetTotalCardNumber)                                                         \
    X(Quarnel_GetSdkVersion)                                                              \
    X(Quarnel_OpenCard)                                                                   \
    X(Quarnel_CloseCard)                                                                  \
    /* Card settings, versions, tests, field events, overlay buffer access and the log */ \
    X(Quarnel_GetCardTypeNumber)                                                          \
    X(Quarnel_RestoreDefault)                                                             \
    X(Quarnel_InitialFieldEvent)                                                          \
    X(Quarnel_CloseEndOfFilePlaybackEvent)                                                \
    X(Quarnel_CloseFieldEvent)                                                            \
    X(Quarnel_GetFieldNumber)                                                             \
    X(Quarnel_GetVideoMode)                                                               \
    X(Quarnel_SetVideoMode)                                                               \
    X(Quarnel_GetVideoRelayMode)                                                          \
    X(Quarnel_SetVideoRelayMode)                                                          \
    X(Quarnel_GetAudioRelayMode)                                                          \
    X(Quarnel_SetAudioRelayMode)                                                          \
    X(Quarnel_GetInnerOrExtraSync)                                                        \
    X(Quarnel_SetInnerOrExtraSync)                                                        \
    X(Quarnel_GetVideoSource)                                                             \
    X(Quarnel_GetVideoOutput)                                                             \
    X(Quarnel_GetVideoInputStatus)                                                        \
    X(Quarnel_SetVideoBlackLevel)                                                         \
    X(Quarnel_GetVideoBlackLevel)                                                         \
    X(Quarnel_GetVideoInputLockMode)                                                      \
    X(Quarnel_SetVideoInputLockMode)                                                      \
    X(Quarnel_GetVideoInputContrast)                                                      \
    X(Quarnel_SetVideoInputContrast)                                                      \
    X(Quarnel_GetVideoInputBrightness)                                                    \
    X(Quarnel_SetVideoInputBrightness)                                                    \
    X(Quarnel_GetVideoInputHue)                                                           \
    X(Quarnel_SetVideoInputHue)                                                           \
    X(Quarnel_GetVideoInputSaturation)                                                    \
    X(Quarnel_SetVideoInputSaturation)                                                    \
    X(Quarnel_CgGetBufferAddress)                                                         \
    X(Quarnel_CgGetRectangle)                                                             \
    X(Quarnel_CgSetRectangle)                                                             \
    X(Quarnel_GetSerialNumber)                                                            \
    X(Quarnel_Test)                                                                       \
    X(Quarnel_GetBoardVersion)                                                            \
    X(Quarnel_GetFPGAVersion)                                                             \
    X(Quarnel_GetDriverVersion)                                                           \
    X(Quarnel_SetWriteFlag)                                                               \
    X(Quarnel_SetWriteLogFileName)                                                        \
    /* Media playback (on-air file: Quarnel_Media..., cued file: Quarnel_MediaNext...) */ \
    X(Quarnel_InitialEndOfFilePlaybackEvent)                                              \
    X(Quarnel_VideoPlayLock)                                                              \
    X(Quarnel_VideoPlayUnlock)                                                            \
    X(Quarnel_EnableMediaFilePlayback)                                                    \
    X(Quarnel_DisableMediaFilePlayback)                                                   \
    X(Quarnel_GetAnalyzedMediaFileInformation)                                            \
    X(Quarnel_MediaNextOpen)                                                              \
    X(Quarnel_MediaNextSeek)                                                              \
    X(Quarnel_MediaSeek)                                                                  \
    X(Quarnel_MediaNextPeek)                                                              \
    X(Quarnel_MediaPeek)                                                                  \
    X(Quarnel_MediaNextSetRate)                                                           \
    X(Quarnel_MediaSetRate)                                                               \
    X(Quarnel_MediaEnableAutoSwitch)                                                      \
    X(Quarnel_MediaDisableAutoSwitch)                                                     \
    X(Quarnel_MediaSwitch)                                                                \
    X(Quarnel_MediaPlay)                                                                  \
    X(Quarnel_MediaPause)                                                                 \
    X(Quarnel_MediaStop)                                                                  \
    X(Quarnel_MediaEnableFirstFramePause)                                                 \
    X(Quarnel_MediaDisableFirstFramePause)                                                \
    X(Quarnel_MediaGetStatus)                                                             \
    X(Quarnel_MediaNextGetStatus)                                                         \
    X(Quarnel_MediaEnablePlaybackDve)                                                     \
    X(Quarnel_MediaDisablePlaybackDve)                                                    \
    X(Quarnel_MediaEnableWindowRatioAutoAdjust)                                           \
    X(Quarnel_MediaDisableWindowRatioAutoAdjust)                                          \
    X(Quarnel_MediaSetBackgroundPicture)                                                  \
    X(Quarnel_MediaSetDveDestWindow)                                                      \
    X(Quarnel_MediaSetDveSourceWindow)                                                    \
    X(Quarnel_MediaNextSetDveDestWindow)                                                  \
    X(Quarnel_MediaNextSetDveSourceWindow)                                                \
    X(Quarnel_MediaSetAudioVolumn)                                                        \
    X(Quarnel_MediaSetBaseAudioVolumn)                                                    \
    X(Quarnel_MediaGetBaseAudioVolumn)                                                    \
    X(Quarnel_MediaEnableAudioMute)                                                       \
    X(Quarnel_MediaDisableAudioMute)                                                      \
    X(Quarnel_MediaSetAudioChannel)                                                       \
    X(Quarnel_MediaNextSetAudioVolumn)                                                    \
    X(Quarnel_MediaNextSetAudioChannel)                                                   \
    X(Quarnel_MediaEnableAudioVolumnAutoAdjust)                                           \
    X(Quarnel_MediaDisableAudioVolumnAutoAdjust)                                          \
    X(Quarnel_MediaSetContrast)                                                           \
    X(Quarnel_MediaSetBrightness)                                                         \
    X(Quarnel_MediaSetHue)                                                                \
    X(Quarnel_MediaSetSaturation)                                                         \
    X(Quarnel_MediaNextSetContrast)                                                       \
    X(Quarnel_MediaNextSetBrightness)                                                     \
    X(Quarnel_MediaNextSetHue)                                                            \
    X(Quarnel_MediaNextSetSaturation)                                                     \
    X(Quarnel_MediaSetDvdAudioIndex)                                                      \
    X(Quarnel_MediaSetDvdSubPictureIndex)                                                 \
    X(Quarnel_MediaNextSetDvdAudioIndex)                                                  \
    X(Quarnel_MediaNextSetDvdSubPictureIndex)                                             \
    X(Quarnel_MediaSetDVDSubEnable)                                                       \
    X(Quarnel_MediaGetFileInformation)                                                    \
    X(Quarnel_MediaNextGetFileInformation)                                                \
    X(Quarnel_MediaGetTimeCode)                                                           \
    X(Quarnel_MediaSetMosaicRectangles)                                                   \
    X(Quarnel_MediaSetVolumnShowBarMode)                                                  \
    X(Quarnel_MediaNextSetDemultiplexerNumber)                                            \
    X(Quarnel_MediaGetAudioPlaybackVolumn)                                                \
    /* Captured stream and previews */                                                    \
    X(Quarnel_EnableCapturedStreamPlayback)                                               \
    X(Quarnel_DisableCapturedStreamPlayback)                                              \
    X(Quarnel_CapturedStreamEnableDelay)                                                  \
    X(Quarnel_CapturedStreamDisableDelay)                                                 \
    X(Quarnel_CapturedStreamSetDelayTime)                                                 \
    X(Quarnel_CapturedStreamEnablePlaybackDve)                                            \
    X(Quarnel_CapturedStreamDisablePlaybackDve)                                           \
    X(Quarnel_CapturedStreamSetDveDestWindow)                                             \
    X(Quarnel_CapturedStreamSetDveSourceWindow)                                           \
    X(Quarnel_CapturedStreamSetAudioVolumn)                                               \
    X(Quarnel_CapturedStreamSetBaseAudioVolumn)                                           \
    X(Quarnel_CapturedStreamGetBaseAudioVolumn)                                           \
    X(Quarnel_CapturedStreamSetAudioChannel)                                              \
    X(Quarnel_CapturedStreamEnableAudioMute)                                              \
    X(Quarnel_CapturedStreamDisableAudioMute)                                             \
    X(Quarnel_CapturedStreamEnableAudioVolumnAutoAdjust)                                  \
    X(Quarnel_CapturedStreamDisableAudioVolumnAutoAdjust)                                 \
    X(Quarnel_CapturedStreamSetVolumnShowBarMode)                                         \
    X(Quarnel_CapturedStreamGetAudioVolumn)                                               \
    X(Quarnel_CapturedStreamSetVideoBufferNumber)                                         \
    X(Quarnel_CapturedStreamGetVideoBufferNumber)                                         \
    X(Quarnel_CapturedStreamSetAudioBufferNumber)                                         \
    X(Quarnel_CapturedStreamGetAudioBufferNumber)                                         \
    X(Quarnel_CapturedStreamSetVideoMattingParam)                                         \
    X(Quarnel_CapturedStreamSetVideoKeyingParam)                                          \
    X(Quarnel_CapturedStreamEnableVideoMatting)                                           \
    X(Quarnel_CapturedStreamDisableVideoMatting)                                          \
    X(Quarnel_EnableVideoPreviewWindow)                                                   \
    X(Quarnel_DisableVideoPreviewWindow)                                                  \
    X(Quarnel_VideoPreviewWindowSet)                                                      \
    X(Quarnel_EnableShowSafeMargins)                                                      \
    X(Quarnel_DisableShowSafeMargins)                                                     \
    /* Overlay graphics */                                                                \
    X(Quarnel_EnableCgOverlay)                                                            \
    X(Quarnel_DisableCgOverlay)                                                           \
    X(Quarnel_CgClearScreen)                                                              \
    X(Quarnel_CgSetOverlayMode)                                                           \
    X(Quarnel_CgGetOverlayMode)                                                           \
    X(Quarnel_CgUpdateOneFrame)                                                           \
    X(Quarnel_CgUpdateOneField)                                                           \
    X(Quarnel_EnableCGUpdateField)                                                        \
    X(Quarnel_DisableCGUpdateField)                                                       \
    /* Renderer frame exchange, card clock and recorder */                                \
    X(Quarnel_Render0GetVideoFrameBuffer)                                                 \
    X(Quarnel_Render1GetVideoFrameBuffer)                                                 \
    X(Quarnel_Render0RenderOneVideoFrame)                                                 \
    X(Quarnel_Render1RenderOneVideoFrame)                                                 \
    X(Quarnel_Render0GetAudioFrameBuffer)                                                 \
    X(Quarnel_Render1GetAudioFrameBuffer)                                                 \
    X(Quarnel_Render0RenderOneAudioFrame)                                                 \
    X(Quarnel_Render1RenderOneAudioFrame)                                                 \
    X(Quarnel_RenderCaptureGetVideoFrameBuffer)                                           \
    X(Quarnel_RenderCaptureRenderOneVideoFrame)                                           \
    X(Quarnel_RenderCaptureGetAudioFrameBuffer)                                           \
    X(Quarnel_RenderCaptureRenderOneAudioFrame)                                           \
    X(Quarnel_GetDirectShowTimer)                                                         \
    X(Quarnel_RecorderOpen)                                                               \
    X(Quarnel_RecorderConfig)                                                             \
    X(Quarnel_RecorderStart)                                                              \
    X(Quarnel_RecorderStop)                                                               \
    X(Quarnel_RecorderGetCurrentFileLength)                                               \
    X(Quarnel_RecorderCgEnable)                                                           \
    X(Quarnel_RecorderPlaybackFrameToFile)                                                \
    X(Quarnel_RecorderGetOneAudioFrame)                                                   \
    X(Quarnel_RecorderGetOneVideoFrame)                                                   \
    /* Output sources, modes and transition effects */                                    \
    X(Quarnel_SetVideoSource)                                                             \
    X(Quarnel_SetVideoSourceEx)                                                           \
    X(Quarnel_SetVideoOutput)                                                             \
    X(Quarnel_SetVideoOverlayMode)                                                        \
    X(Quarnel_SetAudioPlayBackMode)                                                       \
    X(Quarnel_VideoStreamSetTransformEffect)                                              \
    X(Quarnel_VideoStreamSetTransformMode)                                                \
    X(Quarnel_VideoStreamSetTransformEffectDuration)                                      \
    X(Quarnel_VideoStreamTriggerTransform)                                                \
    X(Quarnel_HDMICaptureShowCrossbarProperty)                                            \
    X(Quarnel_SetPlayBackWriteCardEnable)                                                 \
    X(Quarnel_SetPlayBackWriteCardDisable)

// The members come from QN_KIT_CALLS, the same list LibraryKitCalls expands into assignments, so
// an export added to or dropped from the list changes the struct and the default table together.
// Each member bears its export's name, so a call through a table reads like a direct one:
// kit.Quarnel_CgUpdateOneFrame(card). The struct is a plain set of pointers and can be copied, so
// a table with a few calls replaced can start as a copy of the library's. PublishOverlayFrame and
// UpdateUntilTaken call their members without a null check, so a table given to them must have
// those set.
struct KitCalls {
// Quarnel_OpenCard, for example, becomes decltype(&::Quarnel_OpenCard) Quarnel_OpenCard = nullptr;
// so the pointer's type is taken from the export's own declaration and follows it when the
// signature changes. A replacement function with a signature that does not match is then refused
// by the compiler. The leading :: names the global export, not the member of the same name being
// declared. The semicolon belongs to the macro because the list puts nothing between its entries.
// The nullptr default leaves a member that nobody assigned at a known value instead of an
// indeterminate one.
#define QN_KIT_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    // Members are laid out in the order of the list, so reordering it changes the struct's layout,
    // and code that shares a table must be built against the same list. A listed name that the kit
    // header does not declare stops the compilation here. The helper macro is needed for this one
    // expansion and is undefined right after it, so it does not reach the files that include this
    // header; QN_KIT_CALLS stays defined for others to expand with a macro of their own, as
    // KitCalls.cpp does.
    QN_KIT_CALLS(QN_KIT_CALL_MEMBER)
#undef QN_KIT_CALL_MEMBER
};

// The table of the library's exports.
const KitCalls& LibraryKitCalls();

}  // namespace qn::demo
