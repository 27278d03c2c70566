/*
 * Describes the playback filters as constant data: each profile ties a class id to what that
 * filter handles. A demultiplexer profile says whether it loads its own file and which stream
 * kinds it exposes, while a decoder profile carries a predicate that takes a stream's parsed
 * format and its subtype. Most predicates look at the FFmpeg codec id; a few need the subtype
 * because the codec id alone is too coarse. Decoders that are media objects stay private here and
 * are reached through a lookup by class id and category. The initialisers are positional, so their
 * order must follow the profile structs.
 */
#include "platform/avfilters/playback/FilterProfiles.h"

#include <initializer_list>

namespace qn::av::filters {

namespace {

// Linear search over a short braced list; an empty list matches nothing.
bool OneOf(AVCodecID codec, std::initializer_list<AVCodecID> family) {
    for (AVCodecID c : family) {
        if (c == codec) {
            return true;
        }
    }
    return false;
}

bool OneOf(const GUID& subtype, std::initializer_list<GUID> family) {
    for (const GUID& g : family) {
        if (g == subtype) {
            return true;
        }
    }
    return false;
}

// The predicates share one signature so that a profile can hold any of them as a function pointer,
// which is why many leave the subtype unnamed.
bool MpegVideo(const StreamFormat& f, const GUID&) {
    return OneOf(f.codec, {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO});
}
bool DvVideo(const StreamFormat& f, const GUID&) { return f.codec == AV_CODEC_ID_DVVIDEO; }
// Accepts whatever codec was identified; only a stream with no known codec is refused.
bool AnyVideo(const StreamFormat& f, const GUID&) { return f.codec != AV_CODEC_ID_NONE; }
bool RealVideo(const StreamFormat& f, const GUID&) {
    return OneOf(f.codec, {AV_CODEC_ID_RV10, AV_CODEC_ID_RV20, AV_CODEC_ID_RV30, AV_CODEC_ID_RV40});
}
// Uncompressed pictures other than YUY2 itself.
bool RawVideo(const StreamFormat& f, const GUID& subtype) {
    // The subtype has to be checked too, because YUY2 and other raw layouts share the codec id
    // AV_CODEC_ID_RAWVIDEO.
    return f.codec == AV_CODEC_ID_RAWVIDEO && subtype != MEDIASUBTYPE_YUY2;
}
bool Mpeg4Video(const StreamFormat& f, const GUID&) { return f.codec == AV_CODEC_ID_MPEG4; }
bool Mp43Video(const StreamFormat& f, const GUID&) { return f.codec == AV_CODEC_ID_MSMPEG4V3; }
bool Mp42Video(const StreamFormat& f, const GUID&) {
    return OneOf(f.codec, {AV_CODEC_ID_MSMPEG4V1, AV_CODEC_ID_MSMPEG4V2});
}
bool WindowsMediaVideo(const StreamFormat& f, const GUID&) {
    return OneOf(f.codec, {AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMV3, AV_CODEC_ID_VC1});
}

bool Ac3Audio(const StreamFormat& f, const GUID&) { return OneOf(f.codec, {AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3}); }
bool MpegAudio(const StreamFormat& f, const GUID&) {
    // DVD linear PCM is accepted along with MPEG layers 1 to 3.
    return OneOf(f.codec, {AV_CODEC_ID_PCM_DVD, AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3});
}
bool AacAudio(const StreamFormat& f, const GUID&) { return f.codec == AV_CODEC_ID_AAC; }
// Tested by subtype, since RAAC and RACP decode as plain AAC and DNET as AC-3. A codec test would
// also claim ordinary AAC and AC-3 streams.
bool RealAudio(const StreamFormat&, const GUID& subtype) {
    return OneOf(subtype, {MEDIASUBTYPE_14_4, MEDIASUBTYPE_28_8, MEDIASUBTYPE_ATRC, MEDIASUBTYPE_COOK,
                           MEDIASUBTYPE_DNET, MEDIASUBTYPE_SIPR, MEDIASUBTYPE_RAAC, MEDIASUBTYPE_RACP});
}
bool AnyAudio(const StreamFormat& f, const GUID&) { return f.codec != AV_CODEC_ID_NONE; }
bool WindowsMediaAudio(const StreamFormat& f, const GUID&) {
    return OneOf(f.codec, {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO, AV_CODEC_ID_WMAVOICE,
                           AV_CODEC_ID_WMALOSSLESS});
}

// These belong to the two demultiplexers whose rule is SubpictureRule::Setting; the other profiles
// pass nullptr.
constexpr wchar_t kElecardSetting[] = L"Software\\Elecard\\Elecard MPEG Demultiplexer\\";
constexpr wchar_t kMainConceptSetting[] = L"Software\\MainConcept\\MainConcept MPEG Demultiplexes\\Default";

// The five media-object decoders have internal linkage. MediaObjectProfile is the way to get at
// them, so a new one must also be added to its list.
const DecoderProfile kMp4sObject{&CLSID_Mp4sDecoderDmo, StreamKind::Video, Mpeg4Video, false, false};
const DecoderProfile kMp43Object{&CLSID_Mp43DecoderDmo, StreamKind::Video, Mp43Video, false, false};
const DecoderProfile kMp4Object{&CLSID_Mp4DecoderDmo, StreamKind::Video, Mp42Video, false, false};
const DecoderProfile kAsfVideoObject{&CLSID_AsfVideoDecoderDmo, StreamKind::Video, WindowsMediaVideo, false, false};
const DecoderProfile kAsfAudioObject{&CLSID_AsfAudioDecoderDmo, StreamKind::Audio, WindowsMediaAudio, false, false};

}  // namespace

// clsid, file source, video, audio, sub-pictures, setting
const DemuxProfile kAviSplitter{&CLSID_AviSplitter, false, true, true, SubpictureRule::Never, nullptr};
const DemuxProfile kMpeg1StreamSplitter{&CLSID_Mpeg1StreamSplitter, false, true, true, SubpictureRule::Never, nullptr};
const DemuxProfile kWaveParser{&CLSID_WaveParser, false, true, true, SubpictureRule::Never, nullptr};
const DemuxProfile kMainConceptStreamParser{&CLSID_MainConceptStreamParser, false,  true, true,
                                            SubpictureRule::Never,          nullptr};
const DemuxProfile kMxfDemuxer{&CLSID_MxfDemuxer, false, true, true, SubpictureRule::Never, nullptr};
const DemuxProfile kFlvSplitter{&CLSID_FlvSplitter, false, true, true, SubpictureRule::Never, nullptr};
const DemuxProfile kQuarnelMpegDemultiplexer{&CLSID_QuarnelMpegDemultiplexer, false,  true, true,
                                             SubpictureRule::Never,           nullptr};
// Video and audio are both off and the rule is Always, so sub-pictures are all this one exposes.
const DemuxProfile kQuarnelVobDemux{&CLSID_QuarnelVobDemux, false, false, false, SubpictureRule::Always, nullptr};
const DemuxProfile kElecardMpegDemultiplexer{&CLSID_ElecardMpegDemultiplexer, false,          true, true,
                                             SubpictureRule::Setting,         kElecardSetting};
const DemuxProfile kMpegSplitter{&CLSID_MpegSplitter, false, true, true, SubpictureRule::Setting, kMainConceptSetting};
// From here the second field is true: these three open the file themselves instead of sitting
// behind the file source.
const DemuxProfile kAsfReader{&CLSID_AsfReader, true, true, true, SubpictureRule::Never, nullptr};
const DemuxProfile kRealMediaSource{&CLSID_RealMediaSource, true, true, true, SubpictureRule::Never, nullptr};
const DemuxProfile kContainerSource{&CLSID_ContainerSource, true, true, true, SubpictureRule::Never, nullptr};
// ..., pushed transport stream
const DemuxProfile kTsDemultiplexer{&CLSID_TsDemultiplexer, false, true, true, SubpictureRule::Never, nullptr, true};

// clsid, kind, accepts, settings and sub-picture input, media-object wrapper
const DecoderProfile kQuarnelMpegVideoDecoder{&CLSID_QuarnelMpegVideoDecoder, StreamKind::Video, MpegVideo, true,
                                              false};
// Accepts the same codecs as kQuarnelMpegVideoDecoder but has the settings and sub-picture input
// switched off.
const DecoderProfile kQuarnelMpegVideoDecoder422{&CLSID_QuarnelMpegVideoDecoder422, StreamKind::Video, MpegVideo, false,
                                                 false};
const DecoderProfile kDvVideoDecoder{&CLSID_DvVideoDecoder, StreamKind::Video, DvVideo, false, false};
const DecoderProfile kCanopusDvDecoder{&CLSID_CanopusDvDecoder, StreamKind::Video, DvVideo, false, false};
// This profile and kH264Decoder use the catch-all predicate, so neither narrows the choice by
// codec. The H.264 one accepts other known codecs too, whatever its name suggests.
const DecoderProfile kAviDecompressor{&CLSID_AviDecompressor, StreamKind::Video, AnyVideo, false, false};
const DecoderProfile kH264Decoder{&CLSID_H264Decoder, StreamKind::Video, AnyVideo, false, false};
const DecoderProfile kRealVideoDecoder{&CLSID_RealVideoDecoder, StreamKind::Video, RealVideo, false, false};
// Takes raw pictures that are not YUY2 yet; a YUY2 input is refused by RawVideo.
const DecoderProfile kYuvTransform{&CLSID_YuvTransform, StreamKind::Video, RawVideo, false, false};
// The predicate is null because the wrapper has no codec of its own. Code that calls a profile's
// predicate must allow for that here.
const DecoderProfile kDmoWrapper{&CLSID_DMOWrapperFilter, StreamKind::Video, nullptr, false, true};
const DecoderProfile kAc3Filter{&CLSID_Ac3Filter, StreamKind::Audio, Ac3Audio, false, false};
const DecoderProfile kElecardAudioDecoder{&CLSID_ElecardAudioDecoder, StreamKind::Audio, MpegAudio, false, false};
const DecoderProfile kCoreAacAudioDecoder{&CLSID_CoreAacAudioDecoder, StreamKind::Audio, AacAudio, false, false};
const DecoderProfile kRealAudioDecoder{&CLSID_RealAudioDecoder, StreamKind::Audio, RealAudio, false, false};
// Accepts audio of any identified codec, so it overlaps with the narrower audio decoders above.
const DecoderProfile kFfdsAudioDecoder{&CLSID_FfdsAudioDecoder, StreamKind::Audio, AnyAudio, false, false};

// Finds the profile of a media object, or null when the class id is unknown. The result points at
// a static constant, so the caller must not free it.
const DecoderProfile* MediaObjectProfile(REFCLSID dmo, REFCLSID category) {
    const DecoderProfile* const objects[] = {&kMp4sObject, &kMp43Object, &kMp4Object, &kAsfVideoObject,
                                             &kAsfAudioObject};
    for (const DecoderProfile* p : objects) {
        if (*p->clsid == dmo) {
            const GUID& expected = p->kind == StreamKind::Video ? DMOCATEGORY_VIDEO_DECODER : DMOCATEGORY_AUDIO_DECODER;
            // The category must agree with the profile's kind. The audio object asked for under
            // DMOCATEGORY_VIDEO_DECODER gives null, and the search ends there because the class id
            // has already matched.
            return category == expected ? p : nullptr;
        }
    }
    return nullptr;
}

}  // namespace qn::av::filters
