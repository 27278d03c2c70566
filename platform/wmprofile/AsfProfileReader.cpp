/*
 * Turns a profile into the settings the ASF writer records with. ReadAsfRecording walks the
 * streams, looks up the codec table entry of each and passes both to ReadVideo or ReadAudio, which
 * check the format block and add their values to one shared Collected. The writer settings are
 * made only after the loop, once both kinds of stream are present. The caller's recording is
 * assigned last, so a failure leaves it untouched.
 */
#include "platform/wmprofile/AsfProfileReader.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/wmprofile/CodecTable.h"
#include "platform/wmprofile/StreamConfig.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace qn::wm {

namespace {

// One second in the 100-nanosecond units of AvgTimePerFrame; the key-frame spacing is converted
// with it too.
constexpr int64_t kUnitsPerSecond = 10000000;

// Returns the refusal code so that a check can store its reason and leave in one statement; `why`
// may be null.
HRESULT Refuse(std::string* why, const std::string& reason) {
    if (why != nullptr) {
        *why = reason;
    }
    return NS_E_INCOMPATIBLE_PROFILE;
}

std::string StreamText(const StreamValues& s) { return "stream " + std::to_string(s.number); }

// What the streams give before the writer settings are made of it.
struct Collected {
    // Its stream numbers start at 0, which doubles as "not seen yet" for the duplicate and
    // missing-stream checks.
    AsfRecording recording;
    av::AsfProfileSettings asf;
    // Stays 0 for the other rate controls, which leaves the writer's own peak settings in place.
    int64_t peakBitRate = 0;  // constrained variable bit rate
    int64_t peakBufferBits = 0;
};

HRESULT ReadVideo(const StreamValues& s, const CodecFormat& f, Collected* c, std::string* why) {
    AsfRecording* r = &c->recording;
    const AM_MEDIA_TYPE& t = s.mediaType;
    // The format tag and block size must be checked before pbFormat is cast to a video header
    // below.
    if (t.subtype != f.subtype || t.formattype != FORMAT_VideoInfo || t.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return Refuse(why, StreamText(s) + ": not a wmv2 type with a video header");
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(t.pbFormat);
    const LONG width = info->bmiHeader.biWidth;
    const LONG height = info->bmiHeader.biHeight;
    // AvgTimePerFrame becomes a denominator, so zero must not pass. A negative height, which marks
    // a top-down picture, is refused as well.
    if (width <= 0 || height <= 0 || info->AvgTimePerFrame <= 0) {
        return Refuse(why, StreamText(s) + ": no picture size or frame rate");
    }
    // 400000 units per frame give 25/1. The limit is large enough to keep 333333 exact as
    // 10000000/333333 instead of rounding it to 30.
    av_reduce(&r->frameRate.num, &r->frameRate.den, kUnitsPerSecond, info->AvgTimePerFrame, kUnitsPerSecond);

    av::AsfProfileSettings& p = c->asf;
    p.width = width;
    p.height = height;
    p.videoBitRate = s.bitrate;
    // The spacing in pictures at the profile's rate (none: the writer's own).
    const int64_t spacing = av_rescale(s.keyFrameSpacing, r->frameRate.num, r->frameRate.den * kUnitsPerSecond);
    // 80000000 units at 25/1 make 200 pictures. A spacing that rounds to no pictures becomes 0,
    // and a huge one is clamped to the int range.
    p.keyFrameSpacing = spacing > 0 ? static_cast<int>(std::min<int64_t>(spacing, INT32_MAX)) : 0;
    if (s.vbr) {
        switch (s.vbrMode) {
            case VBR_QUALITYBASED:
                p.constantQuality = true;
                p.quality = static_cast<int>(s.vbrQuality);
                break;
            case VBR_CONSTRAINED:
                c->peakBitRate = s.peakBitrate;
                // The window is in milliseconds: 4000000 bit/s over 3000 ms is 12000000 bits.
                // Widening first matters, as the product before the division exceeds 32 bits.
                c->peakBufferBits = int64_t{s.peakBitrate} * s.peakBufferWindow / 1000;
                break;
            // Needs nothing more: the stream's bit rate was already stored above.
            case VBR_UNCONSTRAINED:
                break;
            default:
                return Refuse(why, StreamText(s) + ": variable bit rate without a mode");
        }
    }
    // Constant quality is the one mode that may come without a bit rate.
    if (!p.constantQuality && s.bitrate == 0) {
        return Refuse(why, StreamText(s) + ": no bit rate");
    }
    // Set only once the stream has passed its checks; from here on a second video stream is
    // refused.
    r->videoStream = s.number;
    return S_OK;
}

HRESULT ReadAudio(const StreamValues& s, const CodecFormat& f, Collected* c, std::string* why) {
    AsfRecording* r = &c->recording;
    const AM_MEDIA_TYPE& t = s.mediaType;
    if (s.vbr || t.subtype != f.subtype || t.formattype != FORMAT_WaveFormatEx || t.cbFormat < sizeof(WAVEFORMATEX)) {
        return Refuse(why, StreamText(s) + ": not a constant-rate wmav2 type with a wave format");
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(t.pbFormat);
    // The table entry and the stream's own wave header must agree, because the recording takes its
    // rate and channels from the table.
    if (wave->nSamplesPerSec != f.sampleRate || wave->nChannels != f.channels) {
        return Refuse(why, StreamText(s) + ": a wave format its codec format does not give");
    }
    r->sampleRate = static_cast<int>(f.sampleRate);
    r->channels = f.channels;
    // A stream that states no bit rate gets that of its table entry, such as 128000.
    c->asf.audioBitRate = s.bitrate != 0 ? s.bitrate : f.bitrate;
    r->audioStream = s.number;
    return S_OK;
}

}  // namespace

HRESULT ReadAsfRecording(IWMProfile* profile, AsfRecording* recording, std::string* why) {
    if (profile == nullptr) {
        return E_INVALIDARG;
    }
    if (recording == nullptr) {
        return E_POINTER;
    }
    DWORD count = 0;
    HRESULT hr = profile->GetStreamCount(&count);
    if (FAILED(hr)) {
        return hr;
    }
    Collected c;
    // A view of the same object the readers fill through `c`, so the checks below see each stream
    // number as soon as it is set.
    const AsfRecording& r = c.recording;
    for (DWORD i = 0; i < count; ++i) {
        StreamValues s;
        hr = ReadProfileStream(profile, i, &s);
        // A failing profile call is passed on as it came, and `why` is not written.
        if (FAILED(hr)) {
            return hr;
        }
        const bool video = s.type == MEDIATYPE_Video;
        if (!video && s.type != MEDIATYPE_Audio) {
            return Refuse(why, StreamText(s) + ": a stream of type " + com::GuidToUtf8(s.type));
        }
        if ((video ? r.videoStream : r.audioStream) != 0) {
            return Refuse(why, StreamText(s) + ": a second " + (video ? "video" : "audio") + " stream");
        }
        const CodecFormat* f = FindCodecFormat(s.type, s.codecIndex, s.formatIndex);
        if (f == nullptr) {
            return Refuse(why, StreamText(s) + ": no codec at index " + std::to_string(s.codecIndex) + ", format " +
                                   std::to_string(s.formatIndex));
        }
        hr = video ? ReadVideo(s, *f, &c, why) : ReadAudio(s, *f, &c, why);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (r.videoStream == 0 || r.audioStream == 0) {
        return Refuse(why, r.videoStream == 0 ? "no video stream" : "no audio stream");
    }
    // Must come before the peak values, since this assignment replaces the settings as a whole.
    c.recording.settings = av::AsfWriterSettings(c.asf);
    if (c.peakBitRate > 0) {
        c.recording.settings.video.maxRate = c.peakBitRate;
        // The buffer size is an int, so a larger bit count is capped instead of wrapping.
        c.recording.settings.video.bufferSize = static_cast<int>(std::min<int64_t>(c.peakBufferBits, INT32_MAX));
    }
    *recording = std::move(c.recording);
    return S_OK;
}

}  // namespace qn::wm
