/* Vq8800play: the software kit of the Vq8800 broadcast video card.
 *
 * The card is reached only through these functions. Every function returns a
 * 32-bit result: nonzero for success, 0 for failure, a refused argument, a card
 * index of 16 or more, or a card that is not open. A function that concerns a
 * card takes the card index (0..15) as its last argument. Values come back
 * through pointer arguments:
 *
 * - A refused call writes nothing: a card index of 16 or more, a card that is
 *   not open, and a null pointer where the function would write (result 0).
 *   The functions whose result is fixed at 1 for an opened card keep it with a
 *   null output and skip that output: Quarnel_GetCardTypeNumber,
 *   Quarnel_GetVideoBlackLevel, Quarnel_CgGetBufferAddress,
 *   Quarnel_CgGetOverlayMode and Quarnel_GetAnalyzedMediaFileInformation.
 * - Always written for an opened card: Quarnel_GetCardTypeNumber (0 when the
 *   register cannot be read), Quarnel_GetVideoBlackLevel (0),
 *   Quarnel_CgGetBufferAddress (NULL without an overlay buffer) and
 *   Quarnel_CgGetOverlayMode (0).
 * - Cleared on failure: Quarnel_MediaPeek and Quarnel_MediaNextPeek (both 0),
 *   Quarnel_MediaGetTimeCode (0), Quarnel_MediaGetFileInformation and
 *   Quarnel_MediaNextGetFileInformation (every field 0 but demultiplexer,
 *   which is left as it was); Quarnel_GetAnalyzedMediaFileInformation, once
 *   its entry is accepted, sets *failed to 1 and clears the record the same way
 *   when the analysis fails.
 * - Every other function writes its outputs only when it succeeds; a failed
 *   one leaves them as they were.
 * - These take pointers only to read through them and write nothing:
 *   Quarnel_CgSetRectangle, Quarnel_MediaSetBackgroundPicture,
 *   Quarnel_MediaSetMosaicRectangles, Quarnel_CapturedStreamSetVideoMattingParam,
 *   Quarnel_CapturedStreamSetVideoKeyingParam and Quarnel_RecorderConfig; name,
 *   path and window arguments are only read as well.
 *
 * Event names given to Quarnel_InitialFieldEvent and
 * Quarnel_InitialEndOfFilePlaybackEvent are the application's own: they never
 * meet the library's internal objects, and the same name gives the same event
 * in every process of the user. Field events still registered when a card is
 * closed are closed with it; their handles are not to be used afterwards.
 *
 * Plain C (C99) and C++.
 */
#ifndef QN_VQ8800PLAY_H
#define QN_VQ8800PLAY_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32) && !defined(_WIN64)
#define QN_STDCALL __stdcall
#else
#define QN_STDCALL
#endif

#if defined(QN_BUILDING_VQ8800PLAY)
#define QN_API __attribute__((visibility("default")))
#else
#define QN_API
#endif

#ifdef __cplusplus
#define QN_STATIC_ASSERT(cond, tag) static_assert(cond, #tag)
extern "C" {
#else
#define QN_STATIC_ASSERT(cond, tag) typedef char qn_static_assert_##tag[(cond) ? 1 : -1]
#endif

/* Open argument: the low byte is the open mode, the flags lie above it. */
#define QN_OPEN_BOTH 0u             /* owner and overlay client in one process */
#define QN_OPEN_OWNER 1u            /* plays out: frame pools, threads, overlay section */
#define QN_OPEN_OVERLAY_CLIENT 2u   /* draws overlay graphics for an owner elsewhere */
#define QN_OPEN_KEEP_RELAYS 0x4000u /* leave the video and audio relays as they are */
#define QN_OPEN_NO_HARDWARE 0x8000u /* run without the card */

/* A kernel-object handle (events) as the library hands it out. */
typedef uintptr_t QnHandle;
/* Where previews and level bars are drawn: a pointer to the application's
 * QnPreviewTarget record (sdk/api/Vq8800playPreview.h). */
typedef void* QnWindow;

/* A rectangle: left, top, right, bottom. */
typedef struct QnRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} QnRect;

/* The frame record of the renderer exchange and the recorder. */
typedef struct MediaFrame {
    void* data;              /* the frame memory (the library's; keep it as given) */
    uint32_t size;           /* its size in bytes */
    uint32_t reserved;       /* keeps the time 8-byte aligned */
    int64_t time;            /* presentation time, 100 ns units */
    uint32_t rebase;         /* nonzero: first frame after a start, seek or switch */
    uint32_t end;            /* set by a video renderer when its streaming stops */
    int64_t firstSampleTime; /* stream time of the first sample after the last start */
    QnRect source;           /* part of the picture used */
    QnRect destination;      /* where the picture goes */
    int32_t sourceWidth;     /* width of the picture written into data */
    int32_t sourceHeight;    /* its height */
    uint32_t volume;         /* audio volume 0..255 */
    uint32_t channelMode;    /* 0 stereo, 1 left, 2 right, 3 mixed */
} MediaFrame;

QN_STATIC_ASSERT(offsetof(MediaFrame, data) == 0, mf_data);
QN_STATIC_ASSERT(offsetof(MediaFrame, size) == sizeof(void*), mf_size);
QN_STATIC_ASSERT(offsetof(MediaFrame, time) == 16, mf_time);
QN_STATIC_ASSERT(offsetof(MediaFrame, rebase) == 24, mf_rebase);
QN_STATIC_ASSERT(offsetof(MediaFrame, end) == 28, mf_end);
QN_STATIC_ASSERT(offsetof(MediaFrame, firstSampleTime) == 32, mf_first);
QN_STATIC_ASSERT(offsetof(MediaFrame, source) == 40, mf_source);
QN_STATIC_ASSERT(offsetof(MediaFrame, destination) == 56, mf_destination);
QN_STATIC_ASSERT(offsetof(MediaFrame, sourceWidth) == 72, mf_width);
QN_STATIC_ASSERT(offsetof(MediaFrame, sourceHeight) == 76, mf_height);
QN_STATIC_ASSERT(offsetof(MediaFrame, volume) == 80, mf_volume);
QN_STATIC_ASSERT(offsetof(MediaFrame, channelMode) == 84, mf_mode);
QN_STATIC_ASSERT(sizeof(MediaFrame) == 88, mf_sizeof);

/* Bytes of the buffer behind every video frame the Render0, Render1 and
 * RenderCapture exchanges lend: room for a 1920x1088 packed 4:2:2 picture.
 * (The size word of those records stays that of one 720x576 frame, 829,440.) */
#define QN_VIDEO_FRAME_CAPACITY 4177920u

/* A time code packed into one word: hours in bits 31..24, minutes 23..16,
 * seconds 15..8, frames 7..0. */
typedef uint32_t PackedTimeCode;

/* A time code as four values. */
typedef struct MediaTimeCode {
    uint32_t hours;
    uint32_t minutes;
    uint32_t seconds;
    uint32_t frames;
} MediaTimeCode;
QN_STATIC_ASSERT(sizeof(MediaTimeCode) == 16, mtc_sizeof);
QN_STATIC_ASSERT(offsetof(MediaTimeCode, frames) == 12, mtc_frames);

/* What the file-information functions report of a media file. */
typedef struct MediaFileInformation {
    PackedTimeCode duration;
    uint32_t width;
    uint32_t height;
    float framesPerSecond; /* 0.0 when the frame time is 0 */
    float frameTime;       /* 100 ns units */
    uint32_t streamKind;
    uint32_t fileKind;
    uint32_t dvdAudioStreams;
    uint32_t dvdSubPictureStreams;
    uint32_t demultiplexer; /* written only by the analysing function */
} MediaFileInformation;
QN_STATIC_ASSERT(sizeof(MediaFileInformation) == 40, mfi_sizeof);
QN_STATIC_ASSERT(offsetof(MediaFileInformation, framesPerSecond) == 12, mfi_fps);
QN_STATIC_ASSERT(offsetof(MediaFileInformation, demultiplexer) == 36, mfi_demux);

/* A mosaic block over the played picture. */
typedef struct MosaicRectangle {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t strength; /* 0..255 */
} MosaicRectangle;
QN_STATIC_ASSERT(sizeof(MosaicRectangle) == 20, mr_sizeof);

/* A mosaic block as the library keeps it and hands it to the video renderer:
 * inclusive pixel bounds on the 720x576 output and the cell size. */
typedef struct MosaicBlock {
    uint32_t top;    /* first row */
    uint32_t bottom; /* last row (inclusive) */
    uint32_t left;   /* first column */
    uint32_t right;  /* last column (inclusive) */
    uint32_t cellWidth;
    uint32_t cellHeight;
} MosaicBlock;
QN_STATIC_ASSERT(sizeof(MosaicBlock) == 24, mb_sizeof);

/* Settings of the recorder. */
typedef struct RecorderConfiguration {
    uint32_t recorderType; /* 1 MPEG-2 program stream (FFmpeg "dvd" format), 2 none, 3 recording graph */
    uint32_t bitRate;      /* kbit/s */
    uint32_t videoFormat;  /* 0 or 1 */
    uint32_t aspect;       /* 1 for 4:3, 2 for 16:9 */
    uint32_t quality;
    uint32_t height;
    uint32_t width;
} RecorderConfiguration;
QN_STATIC_ASSERT(sizeof(RecorderConfiguration) == 28, rc_sizeof);
QN_STATIC_ASSERT(offsetof(RecorderConfiguration, width) == 24, rc_width);

/* ---- Cards and the library */
QN_API uint32_t QN_STDCALL Quarnel_GetTotalCardNumber(uint32_t* count);
QN_API uint32_t QN_STDCALL Quarnel_GetSdkVersion(uint32_t* version);
QN_API uint32_t QN_STDCALL Quarnel_OpenCard(uint32_t mode, uint32_t card);
/* A close may come while other threads of the process are inside functions of
 * the card: from the moment it begins, a new call of the card returns 0 at once;
 * calls waiting inside (Quarnel_CgUpdateOneFrame for the owner's answer,
 * Quarnel_VideoPlayLock, a Get...FrameBuffer for a free frame, the recorder's
 * frame getters) stop waiting and return 0; the close then waits up to 10 s
 * for every call to leave before it closes the card. A call that has not left by
 * then keeps the card open: the close returns 0 and may be tried again. A
 * thread that holds the video-play lock when the card closes holds nothing
 * afterwards (its Quarnel_VideoPlayUnlock returns 0, the card being closed). */
QN_API uint32_t QN_STDCALL Quarnel_CloseCard(uint32_t card);

/* ---- Card settings, versions, tests, field events, overlay buffer access and the log */
QN_API uint32_t QN_STDCALL Quarnel_GetCardTypeNumber(uint32_t* type, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RestoreDefault(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_InitialFieldEvent(const wchar_t* name, QnHandle* event, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CloseEndOfFilePlaybackEvent(QnHandle event, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CloseFieldEvent(QnHandle event, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetFieldNumber(uint32_t* value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoMode(uint32_t* mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoMode(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoRelayMode(uint32_t* mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoRelayMode(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetAudioRelayMode(uint32_t* mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetAudioRelayMode(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetInnerOrExtraSync(uint32_t* sync, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetInnerOrExtraSync(uint32_t sync, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoSource(uint32_t* source, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoOutput(uint32_t* output, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoInputStatus(uint32_t* status, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoBlackLevel(uint32_t level, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoBlackLevel(uint32_t* level, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoInputLockMode(uint32_t* mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoInputLockMode(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoInputContrast(uint32_t* value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoInputContrast(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoInputBrightness(uint32_t* value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoInputBrightness(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoInputHue(uint32_t* value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoInputHue(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetVideoInputSaturation(uint32_t* value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoInputSaturation(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgGetBufferAddress(void** address, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                  uint32_t* pixels, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                  const uint32_t* pixels, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetSerialNumber(uint32_t* serial, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Test(uint32_t command, uint32_t argument, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetBoardVersion(uint32_t* version, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetFPGAVersion(uint32_t* version, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetDriverVersion(uint32_t* version, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetWriteFlag(uint32_t flag, uint32_t card);
/* The log goes on in "Logfile/<name>_<time stamp>.log". A name whose file cannot
 * be made (not a plain file name, a control character in it, or too long for the
 * file system) is refused: the log stays where it was and a line in it says why.
 * The result is 1 either way. */
QN_API uint32_t QN_STDCALL Quarnel_SetWriteLogFileName(const wchar_t* name, uint32_t card);

/* ---- Media playback (on-air file: Quarnel_Media..., cued file: Quarnel_MediaNext...) */
QN_API uint32_t QN_STDCALL Quarnel_InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event, uint32_t card);
/* Waits until the video output is between two frames and holds it there; 0 when
 * the card's close ended the wait. */
QN_API uint32_t QN_STDCALL Quarnel_VideoPlayLock(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_VideoPlayUnlock(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_EnableMediaFilePlayback(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_DisableMediaFilePlayback(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetAnalyzedMediaFileInformation(const wchar_t* path, uint32_t entry,
                                                                   uint32_t* failed, MediaFileInformation* info,
                                                                   uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextOpen(const wchar_t* path, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSeek(PackedTimeCode start, PackedTimeCode stop, uint32_t card);
/* A seek that fails leaves the file on air and its time base as they were. */
QN_API uint32_t QN_STDCALL Quarnel_MediaSeek(PackedTimeCode start, PackedTimeCode stop, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextPeek(uint32_t* start, uint32_t* stop, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaPeek(uint32_t* start, uint32_t* stop, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetRate(double rate, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetRate(double rate, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaEnableAutoSwitch(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaDisableAutoSwitch(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSwitch(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaPlay(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaPause(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaStop(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaEnableFirstFramePause(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaDisableFirstFramePause(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaGetStatus(uint32_t* state, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextGetStatus(uint32_t* state, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaEnablePlaybackDve(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaDisablePlaybackDve(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaEnableWindowRatioAutoAdjust(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaDisableWindowRatioAutoAdjust(uint32_t card);
/* The picture is a whole output frame of 32-bit BGRA pixels, rows top-down and
 * no padding: 720 x 576 pixels (1,658,880 bytes) in the 25 frames/s video mode,
 * 720 x 480 (1,382,400 bytes) in the 30000/1001 mode. That many bytes are read. */
QN_API uint32_t QN_STDCALL Quarnel_MediaSetBackgroundPicture(const void* picture, uint32_t card);
/* The DVE windows: x, y, width and height inside the output frame. A window that
 * reaches beyond the frame is refused (0) and the window in force stays. */
QN_API uint32_t QN_STDCALL Quarnel_MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                         uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                           uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                             uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                               uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetAudioVolumn(uint32_t volume, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetBaseAudioVolumn(uint32_t volume, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaGetBaseAudioVolumn(uint32_t* volume, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaEnableAudioMute(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaDisableAudioMute(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetAudioChannel(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetAudioVolumn(uint32_t volume, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetAudioChannel(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaEnableAudioVolumnAutoAdjust(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaDisableAudioVolumnAutoAdjust(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetContrast(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetBrightness(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetHue(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetSaturation(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetContrast(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetBrightness(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetHue(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetSaturation(uint32_t value, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetDvdAudioIndex(uint32_t index, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetDvdSubPictureIndex(uint32_t index, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetDvdAudioIndex(uint32_t index, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetDvdSubPictureIndex(uint32_t index, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetDVDSubEnable(uint32_t flag, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaGetFileInformation(MediaFileInformation* info, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextGetFileInformation(MediaFileInformation* info, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaGetTimeCode(uint32_t* timecode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count, uint32_t card);
/* The level-bar and preview functions need the preview thread of an owner: in
 * an overlay-client open (mode 2) they return 0. */
QN_API uint32_t QN_STDCALL Quarnel_MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window,
                                                             uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaNextSetDemultiplexerNumber(uint32_t number, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second, uint32_t card);

/* ---- Captured stream and previews */
QN_API uint32_t QN_STDCALL Quarnel_EnableCapturedStreamPlayback(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_DisableCapturedStreamPlayback(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamEnableDelay(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamDisableDelay(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamEnablePlaybackDve(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamDisablePlaybackDve(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width,
                                                                  uint32_t height, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width,
                                                                    uint32_t height, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioVolumn(uint32_t volume, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetBaseAudioVolumn(uint32_t volume, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamGetBaseAudioVolumn(uint32_t* volume, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioChannel(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamEnableAudioMute(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamDisableAudioMute(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamEnableAudioVolumnAutoAdjust(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamDisableAudioVolumnAutoAdjust(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window,
                                                                      uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoBufferNumber(uint32_t count, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamGetVideoBufferNumber(uint32_t* count, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioBufferNumber(uint32_t count, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamGetAudioBufferNumber(uint32_t* count, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoMattingParam(const void* parameters, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoKeyingParam(const float* parameters, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamEnableVideoMatting(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CapturedStreamDisableVideoMatting(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_EnableVideoPreviewWindow(uint32_t index, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_DisableVideoPreviewWindow(uint32_t index, uint32_t card);
/* The drawing area (x, y, width, height) lies in the window's client area: a
 * width or height that is negative or reaches beyond the client area (or
 * beyond 3,000 x 2,000) becomes what the client area has room for from (x, y). */
QN_API uint32_t QN_STDCALL Quarnel_VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y,
                                                         int32_t width, int32_t height, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_EnableShowSafeMargins(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_DisableShowSafeMargins(uint32_t card);

/* ---- Overlay graphics */
QN_API uint32_t QN_STDCALL Quarnel_EnableCgOverlay(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_DisableCgOverlay(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgClearScreen(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgSetOverlayMode(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgGetOverlayMode(uint32_t* mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgUpdateOneFrame(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_CgUpdateOneField(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_EnableCGUpdateField(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_DisableCGUpdateField(uint32_t card);

/* ---- Renderer frame exchange, card clock and recorder
 *
 * Each stream (Render0, Render1, RenderCapture; video and audio) takes one
 * producer thread. Get...FrameBuffer lends the stream's next free frame (a
 * second Get before a Render lends the same one again); Render...Frame hands
 * the lent frame back as filled, once: a Render with no frame lent, or one
 * already handed back, returns 0 and queues nothing. A frame whose time (after
 * the stream's time base for Render0 and Render1) lies beyond 2^62 x 100 ns
 * either side of the card clock's zero can never be due: it is refused (0) and
 * the frame stays lent. */
QN_API uint32_t QN_STDCALL Quarnel_Render0GetVideoFrameBuffer(MediaFrame* out, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Render1GetVideoFrameBuffer(MediaFrame* out, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Render0RenderOneVideoFrame(MediaFrame frame, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Render1RenderOneVideoFrame(MediaFrame frame, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Render0GetAudioFrameBuffer(MediaFrame* out, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Render1GetAudioFrameBuffer(MediaFrame* out, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Render0RenderOneAudioFrame(MediaFrame frame, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_Render1RenderOneAudioFrame(MediaFrame frame, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RenderCaptureGetVideoFrameBuffer(MediaFrame* out, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RenderCaptureRenderOneVideoFrame(MediaFrame frame, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RenderCaptureGetAudioFrameBuffer(MediaFrame* out, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RenderCaptureRenderOneAudioFrame(MediaFrame frame, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_GetDirectShowTimer(uint64_t* time, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RecorderOpen(const wchar_t* file, uint32_t mode, uint32_t card);
/* A recorder type other than 1, 2 or 3 is refused (0) and nothing is stored. */
QN_API uint32_t QN_STDCALL Quarnel_RecorderConfig(RecorderConfiguration* config, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RecorderStart(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RecorderStop(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RecorderGetCurrentFileLength(MediaTimeCode* length, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RecorderCgEnable(uint32_t flag, uint32_t card);
/* Asks for the next output frame as a 32-bit bitmap file. The path must name a
 * new file in an existing folder, or an existing regular file that may be
 * written: a symbolic link, a folder, a FIFO, a device, a read-only file, a
 * name the system cannot take and a missing folder are refused (0) at once.
 * The file is written with the next frame and replaces the old one in one
 * step; a failure then (a full disk) is logged. */
QN_API uint32_t QN_STDCALL Quarnel_RecorderPlaybackFrameToFile(const wchar_t* path, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t ignored, uint32_t card);

/* ---- Output sources, modes and transition effects */
QN_API uint32_t QN_STDCALL Quarnel_SetVideoSource(uint32_t source, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoSourceEx(uint32_t source, const wchar_t* deviceName, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoOutput(uint32_t output, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetVideoOverlayMode(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetAudioPlayBackMode(uint32_t mode, uint32_t source, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformEffect(uint32_t effect, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformMode(uint32_t mode, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformEffectDuration(uint32_t duration, uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_VideoStreamTriggerTransform(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_HDMICaptureShowCrossbarProperty(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetPlayBackWriteCardEnable(uint32_t card);
QN_API uint32_t QN_STDCALL Quarnel_SetPlayBackWriteCardDisable(uint32_t card);

#ifdef __cplusplus
}
#endif

#endif /* QN_VQ8800PLAY_H */
