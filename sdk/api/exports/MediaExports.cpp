// Media playback: the on-air file (Quarnel_Media...) and the cued file (Quarnel_MediaNext...).
//
// Most exports pass their arguments on unchanged. Time codes cross this
// boundary packed into one word and the engine's side as four values; the
// file-information exports copy the cells the caller knows out of the engine's
// larger record. Every pointer an export writes through is named to the frame
// (ExportFrame.h). The peeks, the time code and the file information write
// their outputs for an opened card always: a failed query leaves zeros, never
// the caller's old values.
#include "sdk/api/ExportFrame.h"
#include "sdk/api/MediaTranslations.h"

namespace {

using qn::api::CallApi;
using qn::api::Optional;
using qn::api::Out;
using qn::api::Store;
using Api = CVq8800playSdkApi;

using SeekOperation = uint32_t (CPlayCardSdkApi::*)(MediaTimeCode, MediaTimeCode);
using PeekOperation = uint32_t (CPlayCardSdkApi::*)(MediaTimeCode*, MediaTimeCode*);
using FileInformationOperation = uint32_t (CPlayCardSdkApi::*)(GraphFileInformation*);

// One body serves both seeks; the caller picks the file by the member pointer. The operation is
// typed on CPlayCardSdkApi and applied to an Api object, which works because Api derives from that
// class. Start and stop are not compared here, so a stop ahead of the start is left to the engine
// to judge.
uint32_t Seek(SeekOperation operation, PackedTimeCode start, PackedTimeCode stop, uint32_t card) {
    return CallApi(card, [&](Api& api) {
        // The parentheses around api.*operation are needed, since a call binds tighter than the
        // member pointer operator. Each word is unpacked inside the lambda, so nothing is
        // converted if CallApi does not run it.
        return (api.*operation)(qn::api::UnpackTimeCode(start), qn::api::UnpackTimeCode(stop));
    });
}

// Shared body of the two peeks. Out names both words to the frame first, because the lambda writes
// through them at once, before the engine has been asked anything.
uint32_t Peek(PeekOperation operation, uint32_t* start, uint32_t* stop, uint32_t card) {
    return CallApi(card, Out(start, stop), [&](Api& api) -> uint32_t {
        *start = 0;
        *stop = 0;
        // The engine fills four-value time codes, which cannot go into the caller's single words.
        // These locals take them, and the caller's words change only when a complete pair is there
        // to be packed.
        MediaTimeCode in{};
        MediaTimeCode out{};
        // On a 0 the locals are dropped, even if the engine had already filled one of them, and
        // the caller keeps the zeros written above.
        if ((api.*operation)(&in, &out) == 0) return 0;
        *start = qn::api::PackTimeCode(in);
        *stop = qn::api::PackTimeCode(out);
        // The engine's result is narrowed to 1: a 5 from the operation would reach CallApi as 1.
        return 1;
    });
}

// Shared body of the on-air and cued file queries; the analysis export has its own, since it
// allows missing outputs and reports a failure in another way.
uint32_t GetFileInformation(FileInformationOperation operation, MediaFileInformation* info, uint32_t card) {
    return CallApi(card, Out(info), [&](Api& api) -> uint32_t {
        // The clearing has to stay ahead of the query. The early return then leaves a cleared
        // structure, and so does an operation that throws.
        qn::api::ClearFileInformation(info);
        // The engine writes its larger record here, never straight into info, where it would run
        // past the end of the caller's structure. The braces zero the record, so cells the engine
        // does not set are copied as zeros.
        GraphFileInformation record{};
        if ((api.*operation)(&record) == 0) return 0;
        // The last argument is false here and true in the analysis export. The two callers differ
        // in it on purpose of the copy, so a merged helper would have to keep it as a parameter.
        qn::api::FillFileInformation(record.cells, info, false);
        return 1;
    });
}

}  // namespace

uint32_t QN_STDCALL Quarnel_InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event, uint32_t card) {
    // The event slot is an output, so it is named to the frame; the name is input and is not.
    return CallApi(card, Out(event), [&](Api& api) {
        // The engine gets the name that WithApplicationName hands to the inner lambda, not the
        // caller's own string. The scoped pointer is used only inside that lambda, and it should
        // not be kept beyond it. The result travels back through both lambdas.
        return qn::api::WithApplicationName(
            name, [&](const wchar_t* scoped) { return api.InitialEndOfFilePlaybackEvent(scoped, event); });
    });
}

// 0 when the card's close ended the wait: the caller holds nothing then.
uint32_t QN_STDCALL Quarnel_VideoPlayLock(uint32_t card) {
    // This call can block while another holder has the lock, and it counts as a call of the card
    // under way. Quarnel_CloseCard therefore cancels such waits before it waits for the calls to
    // leave; otherwise a blocked thread could use up the whole waiting time and the close would be
    // refused.
    return CallApi(card, [](Api& api) { return api.VideoPlayLock(); });
}

// A thread that does not hold the lock releases nothing (the engine checks the holder).
uint32_t QN_STDCALL Quarnel_VideoPlayUnlock(uint32_t card) {
    // The 1 says that the call reached the engine, not that a lock was released: a thread that
    // held nothing gets 1 as well.
    return CallApi(card, [](Api& api) -> uint32_t {
        api.VideoPlayUnlock();
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_EnableMediaFilePlayback(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.EnableMediaFilePlayback(); });
}

uint32_t QN_STDCALL Quarnel_DisableMediaFilePlayback(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.DisableMediaFilePlayback(); });
}

// Once the card and the entry are accepted the result is 1; *failed tells
// whether the analysis gave a record. Either output may be left out.
uint32_t QN_STDCALL Quarnel_GetAnalyzedMediaFileInformation(const wchar_t* path, uint32_t entry, uint32_t* failed,
                                                            MediaFileInformation* info, uint32_t card) {
    // Optional is used in place of Out because a null is allowed for either pointer. With failed
    // left out, the caller can only tell a failed analysis from a good one by the cleared
    // structure.
    return CallApi(card, Optional(failed, info), [&](Api& api) -> uint32_t {
        // The limit itself is accepted and the next number up is refused. The test comes before
        // the first write, so a refused entry leaves *failed and *info as the caller had them.
        if (entry > qn::api::kMaxAnalysisEntry) return 0;
        // Failure is written first and withdrawn only after a good analysis, so the paths in
        // between need no write of their own. Store is given failed untested, while info is tested
        // for null before its use.
        Store(failed, 1u);
        if (info != nullptr) qn::api::ClearFileInformation(info);
        GraphFileInformation record{};
        uint32_t result = 0;
        // An exception from the path conversion or from the analysis is turned into a failed
        // analysis here. If it left the lambda, the caller would lose the promised 1 for an
        // accepted entry.
        try {
            result = api.GetAnalyzedMediaFileInformation(qn::api::ToApiString(path), entry, &record);
        } catch (...) {
            result = 0;
        }
        // A good analysis ends with result 1, *failed 0 and a filled structure; a failed one with
        // result 1, *failed 1 and a cleared structure.
        if (result != 0) {
            Store(failed, 0u);
            if (info != nullptr) qn::api::FillFileInformation(record.cells, info, true);
        }
        return 1;
    });
}

// The path is converted inside the lambda, so an exception from the conversion passes through
// CallApi like one from the engine, and no work is done for a call that CallApi refuses.
uint32_t QN_STDCALL Quarnel_MediaNextOpen(const wchar_t* path, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextOpen(qn::api::ToApiString(path)); });
}

// MediaNextSeek and MediaSeek have the same pointer type, so naming the wrong one here would
// compile and move the wrong file.
uint32_t QN_STDCALL Quarnel_MediaNextSeek(PackedTimeCode start, PackedTimeCode stop, uint32_t card) {
    return Seek(&CPlayCardSdkApi::MediaNextSeek, start, stop, card);
}

uint32_t QN_STDCALL Quarnel_MediaSeek(PackedTimeCode start, PackedTimeCode stop, uint32_t card) {
    return Seek(&CPlayCardSdkApi::MediaSeek, start, stop, card);
}

// As with the seeks, only the member pointer tells the cued file from the on-air one.
uint32_t QN_STDCALL Quarnel_MediaNextPeek(uint32_t* start, uint32_t* stop, uint32_t card) {
    return Peek(&CPlayCardSdkApi::MediaNextPeek, start, stop, card);
}

uint32_t QN_STDCALL Quarnel_MediaPeek(uint32_t* start, uint32_t* stop, uint32_t card) {
    return Peek(&CPlayCardSdkApi::MediaPeek, start, stop, card);
}

// The rate is not limited here; 0.0 or a negative value reaches the engine as given.
uint32_t QN_STDCALL Quarnel_MediaNextSetRate(double rate, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetRate(rate); });
}

uint32_t QN_STDCALL Quarnel_MediaSetRate(double rate, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetRate(rate); });
}

uint32_t QN_STDCALL Quarnel_MediaEnableAutoSwitch(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaEnableAutoSwitch(); });
}

uint32_t QN_STDCALL Quarnel_MediaDisableAutoSwitch(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaDisableAutoSwitch(); });
}

uint32_t QN_STDCALL Quarnel_MediaSwitch(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaSwitch(); });
}

uint32_t QN_STDCALL Quarnel_MediaPlay(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaPlay(); });
}

uint32_t QN_STDCALL Quarnel_MediaPause(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaPause(); });
}

uint32_t QN_STDCALL Quarnel_MediaStop(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaStop(); });
}

uint32_t QN_STDCALL Quarnel_MediaEnableFirstFramePause(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaEnableFirstFramePause(); });
}

uint32_t QN_STDCALL Quarnel_MediaDisableFirstFramePause(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaDisableFirstFramePause(); });
}

// The pointer goes straight to the engine. Unlike the peeks, this export does not zero the word
// first, so what *state holds after a 0 depends on the engine.
uint32_t QN_STDCALL Quarnel_MediaGetStatus(uint32_t* state, uint32_t card) {
    return CallApi(card, Out(state), [&](Api& api) { return api.MediaGetStatus(state); });
}

uint32_t QN_STDCALL Quarnel_MediaNextGetStatus(uint32_t* state, uint32_t card) {
    return CallApi(card, Out(state), [&](Api& api) { return api.MediaNextGetStatus(state); });
}

uint32_t QN_STDCALL Quarnel_MediaEnablePlaybackDve(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaEnablePlaybackDve(); });
}

uint32_t QN_STDCALL Quarnel_MediaDisablePlaybackDve(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaDisablePlaybackDve(); });
}

uint32_t QN_STDCALL Quarnel_MediaEnableWindowRatioAutoAdjust(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaEnableWindowRatioAutoAdjust(); });
}

uint32_t QN_STDCALL Quarnel_MediaDisableWindowRatioAutoAdjust(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaDisableWindowRatioAutoAdjust(); });
}

// The picture is input, so it is not named with Out. No size goes with it, and none is checked at
// this level.
uint32_t QN_STDCALL Quarnel_MediaSetBackgroundPicture(const void* picture, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetBackgroundPicture(picture); });
}

uint32_t QN_STDCALL Quarnel_MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                  uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetDveDestWindow(x, y, width, height); });
}

uint32_t QN_STDCALL Quarnel_MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                    uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetDveSourceWindow(x, y, width, height); });
}

// The cued file's window is set through its own engine method, so it can be prepared without a
// call to the on-air one.
uint32_t QN_STDCALL Quarnel_MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                      uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetDveDestWindow(x, y, width, height); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                        uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetDveSourceWindow(x, y, width, height); });
}

uint32_t QN_STDCALL Quarnel_MediaSetAudioVolumn(uint32_t volume, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetAudioVolumn(volume); });
}

uint32_t QN_STDCALL Quarnel_MediaSetBaseAudioVolumn(uint32_t volume, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetBaseAudioVolumn(volume); });
}

uint32_t QN_STDCALL Quarnel_MediaGetBaseAudioVolumn(uint32_t* volume, uint32_t card) {
    return CallApi(card, Out(volume), [&](Api& api) { return api.MediaGetBaseAudioVolumn(volume); });
}

uint32_t QN_STDCALL Quarnel_MediaEnableAudioMute(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaEnableAudioMute(); });
}

uint32_t QN_STDCALL Quarnel_MediaDisableAudioMute(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaDisableAudioMute(); });
}

uint32_t QN_STDCALL Quarnel_MediaSetAudioChannel(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetAudioChannel(mode); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetAudioVolumn(uint32_t volume, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetAudioVolumn(volume); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetAudioChannel(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetAudioChannel(mode); });
}

uint32_t QN_STDCALL Quarnel_MediaEnableAudioVolumnAutoAdjust(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaEnableAudioVolumnAutoAdjust(); });
}

uint32_t QN_STDCALL Quarnel_MediaDisableAudioVolumnAutoAdjust(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.MediaDisableAudioVolumnAutoAdjust(); });
}

uint32_t QN_STDCALL Quarnel_MediaSetContrast(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetContrast(value); });
}

uint32_t QN_STDCALL Quarnel_MediaSetBrightness(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetBrightness(value); });
}

uint32_t QN_STDCALL Quarnel_MediaSetHue(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetHue(value); });
}

uint32_t QN_STDCALL Quarnel_MediaSetSaturation(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetSaturation(value); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetContrast(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetContrast(value); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetBrightness(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetBrightness(value); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetHue(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetHue(value); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetSaturation(uint32_t value, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetSaturation(value); });
}

uint32_t QN_STDCALL Quarnel_MediaSetDvdAudioIndex(uint32_t index, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetDvdAudioIndex(index); });
}

uint32_t QN_STDCALL Quarnel_MediaSetDvdSubPictureIndex(uint32_t index, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetDvdSubPictureIndex(index); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDvdAudioIndex(uint32_t index, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetDvdAudioIndex(index); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDvdSubPictureIndex(uint32_t index, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetDvdSubPictureIndex(index); });
}

// The flag is not reduced to 0 or 1: a caller's 2 arrives at the engine as 2.
uint32_t QN_STDCALL Quarnel_MediaSetDVDSubEnable(uint32_t flag, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetDVDSubEnable(flag); });
}

uint32_t QN_STDCALL Quarnel_MediaGetFileInformation(MediaFileInformation* info, uint32_t card) {
    return GetFileInformation(&CPlayCardSdkApi::MediaGetFileInformation, info, card);
}

uint32_t QN_STDCALL Quarnel_MediaNextGetFileInformation(MediaFileInformation* info, uint32_t card) {
    return GetFileInformation(&CPlayCardSdkApi::MediaNextGetFileInformation, info, card);
}

uint32_t QN_STDCALL Quarnel_MediaGetTimeCode(uint32_t* timecode, uint32_t card) {
    return CallApi(card, Out(timecode), [&](Api& api) -> uint32_t {
        *timecode = 0;
        // The position is taken in a local for the same reason as in Peek: the engine's four
        // values do not fit the caller's one word.
        MediaTimeCode position{};
        if (api.MediaGetTimeCode(&position) == 0) return 0;
        *timecode = qn::api::PackTimeCode(position);
        // A packed value of 0 can also be a real position, so callers should tell success from
        // failure by this result and not by *timecode.
        return 1;
    });
}

// The array is passed as input and is not named with Out. Its count is not checked against
// anything, so the caller must have that many rectangles behind the pointer.
uint32_t QN_STDCALL Quarnel_MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetMosaicRectangles(rectangles, count); });
}

uint32_t QN_STDCALL Quarnel_MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaSetVolumnShowBarMode(display, mode, window); });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDemultiplexerNumber(uint32_t number, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.MediaNextSetDemultiplexerNumber(number); });
}

// The engine writes both levels directly; they are not cleared beforehand, so they should be read
// only after a nonzero result.
uint32_t QN_STDCALL Quarnel_MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second, uint32_t card) {
    return CallApi(card, Out(first, second), [&](Api& api) { return api.MediaGetAudioPlaybackVolumn(first, second); });
}
