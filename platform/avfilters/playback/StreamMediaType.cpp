/*
 * Translates both ways between DirectShow media types and the StreamFormat that describes a stream
 * in FFmpeg terms. Going out, StreamMediaType picks a subtype from the codec and builds the
 * matching format block, with codec private data appended behind the fixed header. Coming in,
 * StreamFormatOf clears the result, checks the block against its stated size and works back to a
 * codec id, first from known subtypes and then from FOURCC and format-tag tables. The raw-picture
 * and Real tables serve both directions, so an entry added to one changes what is announced as
 * well as what is accepted. Separate builders produce the YUY2 and 16-bit PCM types.
 */
#include "platform/avfilters/playback/StreamMediaType.h"

#include <algorithm>
#include <cstring>

#include "platform/com/Catalogue.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace qn::av::filters {

namespace {

constexpr size_t kVideoInfoBytes = sizeof(VIDEOINFOHEADER);
constexpr size_t kVideoInfo2Bytes = sizeof(VIDEOINFOHEADER2);
// Codec private data of a video type is cut at 1 MiB in both directions, which bounds the size of
// a copied block.
constexpr size_t kMaxExtraBytes = 1u << 20;

// Searched by format when a type is built and by subtype when one is read. The first match wins,
// so row order matters: AV_PIX_FMT_YUYV422 is announced as YUY2, while YUY2 and YUYV are both
// understood on input.
struct RawSubtype {
    const GUID* subtype;
    AVPixelFormat format;
    WORD bits;
};

// Uncompressed pictures: the subtype, FFmpeg's pixel format and the bit count.
const RawSubtype kRawSubtypes[] = {
    {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16},    {&MEDIASUBTYPE_YUYV, AV_PIX_FMT_YUYV422, 16},
    {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16},    {&MEDIASUBTYPE_YVYU, AV_PIX_FMT_YVYU422, 16},
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24},     {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32},
    {&MEDIASUBTYPE_ARGB32, AV_PIX_FMT_BGRA, 32},     {&MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, 16},
    {&MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, 16}, {&MEDIASUBTYPE_AYUV, AV_PIX_FMT_NONE, 32},
};

// Planar layouts are kept out of the table because I420 and YV12 share one pixel format and differ
// in the order of their chroma planes. VideoFormatOf records the FOURCC to keep them apart.
const GUID kI420 = FourccGuid("I420");
const GUID kYV12 = FourccGuid("YV12");
const GUID kNV12 = FourccGuid("NV12");

// The tags are stored in upper case and must be looked up through RealCodec, which folds the case
// first. Several tags may share a codec, as RV40 and RV41 do.
struct TagCodec {
    uint32_t fourcc;
    AVCodecID codec;
};

// FOURCCs outside FFmpeg's AVI table: RealVideo and RealAudio.
const TagCodec kRealTags[] = {
    {Fourcc("RV10"), AV_CODEC_ID_RV10},   {Fourcc("RV20"), AV_CODEC_ID_RV20},   {Fourcc("RV30"), AV_CODEC_ID_RV30},
    {Fourcc("RV40"), AV_CODEC_ID_RV40},   {Fourcc("RV41"), AV_CODEC_ID_RV40},   {Fourcc("DNET"), AV_CODEC_ID_AC3},
    {Fourcc("COOK"), AV_CODEC_ID_COOK},   {Fourcc("SIPR"), AV_CODEC_ID_SIPR},   {Fourcc("ATRC"), AV_CODEC_ID_ATRAC3},
    {Fourcc("28_8"), AV_CODEC_ID_RA_288}, {Fourcc("14_4"), AV_CODEC_ID_RA_144}, {Fourcc("LPCJ"), AV_CODEC_ID_RA_144},
    {Fourcc("RAAC"), AV_CODEC_ID_AAC},    {Fourcc("RACP"), AV_CODEC_ID_AAC},
};

// Folds each of the four bytes separately and leaves digits and punctuation alone: "cook" becomes
// "COOK" and "28_8" is unchanged. It works on ASCII only and does not depend on the locale.
uint32_t Upper(uint32_t fourcc) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t c = (fourcc >> (8 * i)) & 0xFF;
        if (c >= 'a' && c <= 'z') {
            c -= 'a' - 'A';
        }
        out |= c << (8 * i);
    }
    return out;
}

AVCodecID RealCodec(uint32_t fourcc) {
    const uint32_t up = Upper(fourcc);
    for (const TagCodec& t : kRealTags) {
        if (t.fourcc == up) {
            return t.codec;
        }
    }
    return AV_CODEC_ID_NONE;
}

// A FOURCC subtype is a fixed base GUID with the code in Data1. Rebuilding the GUID from Data1 and
// comparing shows whether the rest is that base, and so whether Data1 can be read as a code.
bool IsFourccGuid(const GUID& g) { return FourccGuid(g.Data1) == g; }

AVCodecID RiffVideoCodec(uint32_t fourcc) {
    // The AVI tags are tried before the QuickTime ones, and the null entry ends the list for
    // av_codec_get_id.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
    return av_codec_get_id(tables, fourcc);
}

AVCodecID RiffAudioCodec(uint32_t tag) {
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_id(tables, tag);
}

void FillHeader(BITMAPINFOHEADER* h, int width, int height, DWORD compression, WORD bits) {
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = bits;
    h->biCompression = compression;
    // GetBitmapSize works from the header, so the fields above must be set first. A bit count of 0
    // means the picture size is unknown, and the image size is left at 0.
    h->biSizeImage = bits != 0 ? GetBitmapSize(h) : 0;
}

RECT Whole(int width, int height) { return RECT{0, 0, width, height}; }

// Builds a FORMAT_VideoInfo type with the extra bytes straight after the header. If the block
// cannot be allocated, the type comes back without one, so a caller that needs the format must
// check for it.
CMediaType VideoInfoType(const GUID& subtype, const StreamFormat& f, DWORD compression, WORD bits,
                         const std::vector<uint8_t>& extra) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetTemporalCompression(compression != 0 || f.codec != AV_CODEC_ID_RAWVIDEO);
    mt.SetVariableSize();
    const size_t extraBytes = std::min(extra.size(), kMaxExtraBytes);
    BYTE* block = mt.AllocFormatBuffer(static_cast<ULONG>(kVideoInfoBytes + extraBytes));
    if (block == nullptr) {
        return mt;
    }
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    vih->rcSource = Whole(f.width, f.height);
    vih->rcTarget = vih->rcSource;
    // The field is 32 bits wide, so a negative rate becomes 0 and a larger one is capped instead
    // of wrapping.
    vih->dwBitRate = static_cast<DWORD>(std::clamp<int64_t>(f.bitRate, 0, 0xFFFFFFFF));
    vih->AvgTimePerFrame = f.FrameDuration();
    FillHeader(&vih->bmiHeader, f.width, f.height, compression, bits);
    // Must follow FillHeader, which sets biSize to the bare header. Readers find the private data
    // by the larger value: 10 extra bytes make it 40 + 10 = 50.
    vih->bmiHeader.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + extraBytes);
    if (extraBytes > 0) {
        std::memcpy(block + kVideoInfoBytes, extra.data(), extraBytes);
    }
    if (f.codec == AV_CODEC_ID_RAWVIDEO) {
        // Raw pictures all have the same size, so this replaces the variable size set above.
        // 640x480 at 16 bits gives 614400 bytes.
        mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    }
    return mt;
}

// MPEG-2 has its own block layout, in which the sequence header travels in the trailing array and
// its length in cbSequenceHeader. Like VideoInfoType, it returns a type without a block when
// allocation fails.
CMediaType Mpeg2VideoType(const StreamFormat& f) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    mt.SetFormatType(&FORMAT_MPEG2Video);
    mt.SetTemporalCompression(TRUE);
    mt.SetVariableSize();
    const std::vector<uint8_t>& seq = f.sequenceHeader;
    BYTE* block = mt.AllocFormatBuffer(static_cast<ULONG>(Mpeg2VideoInfoSize(seq.size())));
    if (block == nullptr) {
        return mt;
    }
    auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
    info->hdr.rcSource = Whole(f.width, f.height);
    info->hdr.rcTarget = info->hdr.rcSource;
    info->hdr.dwBitRate = static_cast<DWORD>(std::clamp<int64_t>(f.bitRate, 0, 0xFFFFFFFF));
    info->hdr.AvgTimePerFrame = f.FrameDuration();
    // A negative aspect term would turn into a huge unsigned number, so it is stored as 0. Profile
    // and level get the same treatment below, where FFmpeg uses negative values for unknown.
    info->hdr.dwPictAspectRatioX = static_cast<DWORD>(std::max(f.pictureAspect.num, 0));
    info->hdr.dwPictAspectRatioY = static_cast<DWORD>(std::max(f.pictureAspect.den, 0));
    FillHeader(&info->hdr.bmiHeader, f.width, f.height, 0, 0);
    info->cbSequenceHeader = static_cast<DWORD>(seq.size());
    info->dwProfile = static_cast<DWORD>(std::max(f.profile, 0));
    info->dwLevel = static_cast<DWORD>(std::max(f.level, 0));
    if (!seq.empty()) {
        // The copy starts at the array's offset, not at sizeof the struct, because the array is
        // already part of the struct.
        std::memcpy(block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), seq.data(), seq.size());
    }
    return mt;
}

CMediaType VideoType(const StreamFormat& f) {
    switch (f.codec) {
        case AV_CODEC_ID_MPEG2VIDEO:
            return Mpeg2VideoType(f);
        case AV_CODEC_ID_MPEG1VIDEO:
            // The decoder needs the sequence header; the container's extradata stands in when none
            // was captured.
            return VideoInfoType(MEDIASUBTYPE_MPEG1Video, f, 0, 0,
                                 f.sequenceHeader.empty() ? f.extradata : f.sequenceHeader);
        case AV_CODEC_ID_RAWVIDEO:
            for (const RawSubtype& raw : kRawSubtypes) {
                if (raw.format == f.pixelFormat) {
                    // A FOURCC layout such as YUY2 repeats its code in biCompression, whereas the
                    // RGB subtypes are not FOURCC GUIDs and get 0.
                    const DWORD compression = IsFourccGuid(*raw.subtype) ? raw.subtype->Data1 : 0;
                    return VideoInfoType(*raw.subtype, f, compression, raw.bits, {});
                }
            }
            break;
        default:
            break;
    }
    // Reached by compressed codecs without a case of their own and by raw layouts missing from the
    // table, such as planar ones. Both are described by the stream's own FOURCC.
    return VideoInfoType(FourccGuid(f.fourcc), f, f.fourcc, static_cast<WORD>(f.bitsPerCodedSample), f.extradata);
}

// Known codecs come first, then a Real FOURCC, then the wave format tag, and last the bare FOURCC.
// The Real check precedes the format tag so that such streams keep the subtype their decoder looks
// for.
GUID AudioSubtype(const StreamFormat& f, bool programStream) {
    switch (f.codec) {
        case AV_CODEC_ID_AC3:
            // DNET is AC-3 under a Real tag and needs its own subtype, since the RealAudio decoder
            // profile selects by subtype.
            return f.fourcc != 0 && Upper(f.fourcc) == Fourcc("DNET") ? MEDIASUBTYPE_DNET : MEDIASUBTYPE_DOLBY_AC3;
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
            // The same MPEG audio codec is announced differently depending on whether it comes
            // from a program stream.
            return programStream ? MEDIASUBTYPE_MPEG2_AUDIO : MEDIASUBTYPE_MPEG1AudioPayload;
        case AV_CODEC_ID_MP3:
            return MEDIASUBTYPE_MP3;
        case AV_CODEC_ID_AAC:
            return MEDIASUBTYPE_AAC;
        case AV_CODEC_ID_PCM_DVD:
            return MEDIASUBTYPE_DVD_LPCM_AUDIO;
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S32LE:
            return MEDIASUBTYPE_PCM;
        default:
            break;
    }
    if (f.fourcc != 0 && RealCodec(f.fourcc) != AV_CODEC_ID_NONE) {
        // The upper-case form is used, so "cook" and "COOK" yield the same subtype.
        return FourccGuid(Upper(f.fourcc));
    }
    if (f.formatTag != 0) {
        return FourccGuid(f.formatTag);
    }
    return FourccGuid(f.fourcc);
}

CMediaType AudioType(const StreamFormat& f, bool programStream) {
    CMediaType mt(&MEDIATYPE_Audio);
    const GUID subtype = AudioSubtype(f, programStream);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    const bool pcm = subtype == MEDIASUBTYPE_PCM;
    mt.SetTemporalCompression(FALSE);
    // cbSize is a 16-bit field, so the private data is limited to keep header and extra together
    // within 0xFFFF bytes.
    const size_t extraBytes = std::min<size_t>(f.extradata.size(), 0xFFFF - sizeof(WAVEFORMATEX));
    BYTE* block = mt.AllocFormatBuffer(static_cast<ULONG>(sizeof(WAVEFORMATEX) + extraBytes));
    if (block == nullptr) {
        return mt;
    }
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(block);
    wf->wFormatTag = pcm ? WAVE_FORMAT_PCM : f.formatTag;
    wf->nChannels = static_cast<WORD>(std::clamp(f.channels, 0, 0xFFFF));
    wf->nSamplesPerSec = static_cast<DWORD>(std::max(f.sampleRate, 0));
    wf->wBitsPerSample = static_cast<WORD>(std::clamp(f.bitsPerSample, 0, 0xFFFF));
    wf->nBlockAlign = static_cast<WORD>(std::clamp(f.blockAlign, 0, 0xFFFF));
    if (pcm) {
        if (wf->wBitsPerSample == 0) {
            wf->wBitsPerSample = f.codec == AV_CODEC_ID_PCM_U8 ? 8 : 16;
        }
        // For PCM the block size and byte rate are computed, not taken from the container: 2
        // channels of 16 bits give 4 bytes, and at 48000 Hz 192000 bytes per second.
        wf->nBlockAlign = static_cast<WORD>(wf->nChannels * wf->wBitsPerSample / 8);
        wf->nAvgBytesPerSec = wf->nSamplesPerSec * wf->nBlockAlign;
        mt.SetSampleSize(wf->nBlockAlign);
    } else {
        // Compressed audio has no fixed sample size, and its byte rate comes from the bit rate:
        // 128000 bits per second become 16000 bytes.
        wf->nAvgBytesPerSec = static_cast<DWORD>(std::clamp<int64_t>(f.bitRate / 8, 0, 0xFFFFFFFF));
        mt.SetVariableSize();
    }
    wf->cbSize = static_cast<WORD>(extraBytes);
    if (extraBytes > 0) {
        std::memcpy(block + sizeof(WAVEFORMATEX), f.extradata.data(), extraBytes);
    }
    return mt;
}

std::vector<uint8_t> Bytes(const BYTE* begin, size_t count) { return std::vector<uint8_t>(begin, begin + count); }

// Reads a video type into a format that StreamFormatOf has already cleared. A false result may
// leave it partly filled, so it must then be ignored. The variable header stays 0 for MPEG-2
// blocks and otherwise holds the offset where the private data starts.
bool VideoFormatOf(const AM_MEDIA_TYPE& type, StreamFormat* f) {
    const BITMAPINFOHEADER* bmi = nullptr;
    REFERENCE_TIME frameTime = 0;
    size_t header = 0;
    // Comes before the format checks because sub-picture types are built with FORMAT_None and have
    // no block to read.
    if (type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE) {
        f->kind = StreamKind::Subpicture;
        f->codec = AV_CODEC_ID_DVD_SUBTITLE;
        return true;
    }
    if (type.formattype == FORMAT_MPEG2Video && type.cbFormat >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
        const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(type.pbFormat);
        const size_t seqBytes = info->cbSequenceHeader;
        const size_t start = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
        // The stated length comes from the block itself and is checked against the bytes present.
        // The subtraction cannot wrap, as the branch already requires cbFormat to reach the array.
        if (seqBytes > type.cbFormat - start) {
            return false;
        }
        bmi = &info->hdr.bmiHeader;
        frameTime = info->hdr.AvgTimePerFrame;
        f->sequenceHeader = Bytes(type.pbFormat + start, seqBytes);
        // The sequence header is also supplied as extradata, the place where FFmpeg decoders take
        // their setup bytes.
        f->extradata = f->sequenceHeader;
        f->pictureAspect =
            AVRational{static_cast<int>(info->hdr.dwPictAspectRatioX), static_cast<int>(info->hdr.dwPictAspectRatioY)};
        f->codec = type.subtype == MEDIASUBTYPE_MPEG1Video || type.subtype == MEDIASUBTYPE_MPEG1Payload
                       ? AV_CODEC_ID_MPEG1VIDEO
                       : AV_CODEC_ID_MPEG2VIDEO;
    } else if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= kVideoInfoBytes) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        bmi = &vih->bmiHeader;
        frameTime = vih->AvgTimePerFrame;
        header = kVideoInfoBytes;
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= kVideoInfo2Bytes) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        bmi = &vih->bmiHeader;
        frameTime = vih->AvgTimePerFrame;
        header = kVideoInfo2Bytes;
        f->pictureAspect =
            AVRational{static_cast<int>(vih->dwPictAspectRatioX), static_cast<int>(vih->dwPictAspectRatioY)};
    } else {
        return false;
    }
    f->kind = StreamKind::Video;
    f->width = bmi->biWidth;
    // A negative height marks rows stored top-down. Only the size is kept here; the sign is looked
    // at again below for RGB.
    f->height = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
    if (f->width <= 0 || f->height <= 0) {
        return false;
    }
    if (frameTime > 0) {
        // The rate is kept as a fraction of time units, so a frame time of 400000 (40 ms) means 25
        // frames per second. The cap makes the value fit the int denominator.
        f->frameRate = AVRational{static_cast<int>(kUnitsPerSecond),
                                  static_cast<int>(std::min<REFERENCE_TIME>(frameTime, 0x7FFFFFFF))};
    }
    // MPEG-2 blocks skip this part, since their codec was set above.
    if (header != 0) {
        if (type.cbFormat > header) {
            f->extradata = Bytes(type.pbFormat + header, std::min<size_t>(type.cbFormat - header, kMaxExtraBytes));
        }
        // A sequence header carried behind a plain video header is copied to its own field as
        // well, which is where VideoType looks first.
        if (type.subtype == MEDIASUBTYPE_MPEG1Video || type.subtype == MEDIASUBTYPE_MPEG1Payload) {
            f->codec = AV_CODEC_ID_MPEG1VIDEO;
            f->sequenceHeader = f->extradata;
            return true;
        }
        if (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
            f->codec = AV_CODEC_ID_MPEG2VIDEO;
            return true;
        }
        for (const RawSubtype& raw : kRawSubtypes) {
            // AYUV has no pixel format in the table, so it is passed over here and goes on to the
            // FOURCC lookup.
            if (*raw.subtype == type.subtype && raw.format != AV_PIX_FMT_NONE) {
                f->codec = AV_CODEC_ID_RAWVIDEO;
                f->pixelFormat = raw.format;
                f->bitsPerCodedSample = raw.bits;
                f->extradata.clear();
                // Uncompressed RGB rows are stored bottom-up unless the height is negative.
                if (!IsFourccGuid(type.subtype) && bmi->biHeight > 0) {
                    const char bottomUp[] = "BottomUp";
                    // sizeof counts the terminator, making 9 bytes. FFmpeg's raw video decoder
                    // expects the marker in exactly that form at the end of the extradata.
                    f->extradata.assign(bottomUp, bottomUp + sizeof(bottomUp));
                }
                return true;
            }
        }
        const AVPixelFormat planar = type.subtype == kI420   ? AV_PIX_FMT_YUV420P
                                     : type.subtype == kYV12 ? AV_PIX_FMT_YUV420P
                                     : type.subtype == kNV12 ? AV_PIX_FMT_NV12
                                                             : AV_PIX_FMT_NONE;
        if (planar != AV_PIX_FMT_NONE) {
            f->codec = AV_CODEC_ID_RAWVIDEO;
            f->pixelFormat = planar;
            f->containerTag = type.subtype.Data1;
            // I420 and YV12 both became AV_PIX_FMT_YUV420P, so only this code still tells which
            // chroma plane comes first.
            f->fourcc = type.subtype.Data1;
            f->extradata.clear();
            return true;
        }
        if (!IsFourccGuid(type.subtype)) {
            return false;
        }
        const uint32_t fourcc = type.subtype.Data1;
        f->fourcc = fourcc;
        // The header's own compression code is preferred as the container tag; the subtype's code
        // fills in when that is 0.
        f->containerTag = bmi->biCompression != 0 ? bmi->biCompression : fourcc;
        f->bitsPerCodedSample = bmi->biBitCount;
        f->codec = RiffVideoCodec(fourcc);
        if (f->codec == AV_CODEC_ID_NONE) {
            // The RealVideo tags are outside the tables searched first, so they get a second
            // lookup.
            f->codec = RealCodec(fourcc);
        }
    }
    return f->codec != AV_CODEC_ID_NONE;
}

// Reads a wave format into an already cleared StreamFormat, then derives the codec from the
// subtype and not from the format tag. As with video, the fields mean nothing when the result is
// false.
bool AudioFormatOf(const AM_MEDIA_TYPE& type, StreamFormat* f) {
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) || type.pbFormat == nullptr) {
        return false;
    }
    WAVEFORMATEX wf;
    // The header is copied out because the block is plain bytes with no promise of alignment.
    std::memcpy(&wf, type.pbFormat, sizeof(wf));
    f->kind = StreamKind::Audio;
    f->sampleRate = static_cast<int>(wf.nSamplesPerSec);
    f->channels = wf.nChannels;
    f->bitsPerSample = wf.wBitsPerSample;
    f->blockAlign = wf.nBlockAlign;
    f->bitRate = static_cast<int64_t>(wf.nAvgBytesPerSec) * 8;
    f->formatTag = wf.wFormatTag;
    // cbSize is only a claim by whoever built the type, so the smaller of it and the bytes really
    // present is used.
    const size_t extra = std::min<size_t>(wf.cbSize, type.cbFormat - sizeof(WAVEFORMATEX));
    if (extra > 0) {
        f->extradata = Bytes(type.pbFormat + sizeof(WAVEFORMATEX), extra);
    }
    if (f->sampleRate <= 0 || f->channels <= 0) {
        return false;
    }
    const GUID& s = type.subtype;
    if (s == MEDIASUBTYPE_DOLBY_AC3 || s == MEDIASUBTYPE_AC3_ALTERNATE_1 || s == MEDIASUBTYPE_AC3_ALTERNATE_2) {
        f->codec = AV_CODEC_ID_AC3;
    } else if (s == MEDIASUBTYPE_MPEG2_AUDIO || s == MEDIASUBTYPE_MPEG1AudioPayload || s == MEDIASUBTYPE_MPEG1Audio ||
               s == MEDIASUBTYPE_MPEG1Packet) {
        // The general MPEG audio subtypes do not say which layer they carry; all of them map to
        // MP2, and only MEDIASUBTYPE_MP3 selects MP3.
        f->codec = AV_CODEC_ID_MP2;
    } else if (s == MEDIASUBTYPE_MP3) {
        f->codec = AV_CODEC_ID_MP3;
    } else if (s == MEDIASUBTYPE_AAC || s == MEDIASUBTYPE_ADTS) {
        f->codec = AV_CODEC_ID_AAC;
    } else if (s == MEDIASUBTYPE_DVD_LPCM_AUDIO) {
        f->codec = AV_CODEC_ID_PCM_DVD;
    } else if (s == MEDIASUBTYPE_PCM) {
        // The sample width picks the PCM codec, and any width other than 8, 24 or 32 is read as
        // 16-bit.
        f->codec = wf.wBitsPerSample == 8    ? AV_CODEC_ID_PCM_U8
                   : wf.wBitsPerSample == 24 ? AV_CODEC_ID_PCM_S24LE
                   : wf.wBitsPerSample == 32 ? AV_CODEC_ID_PCM_S32LE
                                             : AV_CODEC_ID_PCM_S16LE;
    } else if (IsFourccGuid(s)) {
        // Real tags are tried first and keep their FOURCC, so that AudioSubtype can rebuild the
        // same subtype later.
        f->codec = RealCodec(s.Data1);
        if (f->codec != AV_CODEC_ID_NONE) {
            f->fourcc = s.Data1;
        } else if (s.Data1 <= 0xFFFF) {
            // A code that fits in 16 bits is a wave format tag in GUID form: Data1 = 0x0161 finds
            // AV_CODEC_ID_WMAV2.
            f->codec = RiffAudioCodec(s.Data1);
            f->containerTag = s.Data1;
        }
    }
    return f->codec != AV_CODEC_ID_NONE;
}

}  // namespace

// An unrecognised container becomes GUID_NULL, which OpenFileBytes then announces as the stream's
// subtype.
GUID ContainerSubtype(ContainerType type) {
    switch (type) {
        case ContainerType::Mpeg2Program:
            return MEDIASUBTYPE_MPEG2_PROGRAM;
        case ContainerType::Mpeg1System:
            return MEDIASUBTYPE_MPEG1System;
        case ContainerType::Mpeg1Video:
            return MEDIASUBTYPE_MPEG1Video;
        case ContainerType::Mpeg1VideoCd:
            return MEDIASUBTYPE_MPEG1VideoCD;
        case ContainerType::Mp4:
            return MEDIASUBTYPE_MP4;
        case ContainerType::Mpeg2Transport:
            return MEDIASUBTYPE_MPEG2_TRANSPORT;
        case ContainerType::Avi:
            return MEDIASUBTYPE_Avi;
        case ContainerType::Wave:
            return MEDIASUBTYPE_WAVE;
        case ContainerType::None:
            break;
    }
    return GUID_NULL;
}

// programStream matters only for audio, where it chooses between two MPEG audio subtypes.
// Sub-pictures carry no format block, so the type alone identifies them.
CMediaType StreamMediaType(const StreamFormat& format, bool programStream) {
    switch (format.kind) {
        case StreamKind::Video:
            return VideoType(format);
        case StreamKind::Audio:
            return AudioType(format, programStream);
        case StreamKind::Subpicture:
            break;
    }
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
    mt.SetFormatType(&FORMAT_None);
    mt.SetVariableSize();
    return mt;
}

bool StreamFormatOf(const AM_MEDIA_TYPE& type, StreamFormat* format) {
    *format = StreamFormat{};
    // The video reader dereferences pbFormat after checking only cbFormat, so a size without a
    // block has to be turned away here.
    if (type.cbFormat > 0 && type.pbFormat == nullptr) {
        return false;
    }
    if (type.majortype == MEDIATYPE_Video) {
        return VideoFormatOf(type, format);
    }
    if (type.majortype == MEDIATYPE_Audio) {
        return AudioFormatOf(type, format);
    }
    return false;
}

CMediaType Yuy2MediaType(int width, int height, REFERENCE_TIME frameTime, AVRational aspect, bool withAspect) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_YUY2);
    mt.SetTemporalCompression(FALSE);
    // YUY2 uses 2 bytes per pixel with no row padding added: 720x576 gives 829440 bytes.
    const ULONG image = static_cast<ULONG>(width) * 2u * static_cast<ULONG>(height);
    mt.SetSampleSize(image);
    if (withAspect) {
        mt.SetFormatType(&FORMAT_VideoInfo2);
        auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        if (v == nullptr) {
            return mt;
        }
        v->rcSource = Whole(width, height);
        v->rcTarget = v->rcSource;
        v->AvgTimePerFrame = frameTime;
        // Bits per picture times pictures per second, worked out in 64 bits and capped to the
        // field. 829440 bytes every 40 ms come to 165888000 bits per second; an unknown frame time
        // gives 0.
        v->dwBitRate = static_cast<DWORD>(std::min<int64_t>(
            frameTime > 0 ? static_cast<int64_t>(image) * 8 * kUnitsPerSecond / frameTime : 0, 0xFFFFFFFF));
        AVRational a = aspect;
        if (a.num <= 0 || a.den <= 0) {
            // Without a usable aspect the pixels are taken as square, so the ratio is the picture
            // size in lowest terms: 720x576 becomes 5:4.
            av_reduce(&a.num, &a.den, width, height, 1 << 20);
        }
        v->dwPictAspectRatioX = static_cast<DWORD>(a.num);
        v->dwPictAspectRatioY = static_cast<DWORD>(a.den);
        FillHeader(&v->bmiHeader, width, height, MEDIASUBTYPE_YUY2.Data1, 16);
    } else {
        mt.SetFormatType(&FORMAT_VideoInfo);
        auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (v == nullptr) {
            return mt;
        }
        v->rcSource = Whole(width, height);
        v->rcTarget = v->rcSource;
        v->AvgTimePerFrame = frameTime;
        FillHeader(&v->bmiHeader, width, height, MEDIASUBTYPE_YUY2.Data1, 16);
    }
    return mt;
}

// Describes interleaved 16-bit PCM. For 44100 Hz stereo the block size is 4 and the byte rate
// 176400. If allocation fails, the type is returned without a format block.
CMediaType PcmMediaType(int rate, int channels) {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetTemporalCompression(FALSE);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (wf == nullptr) {
        return mt;
    }
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = static_cast<WORD>(channels);
    wf->nSamplesPerSec = static_cast<DWORD>(rate);
    wf->wBitsPerSample = 16;
    wf->nBlockAlign = static_cast<WORD>(channels * 2);
    wf->nAvgBytesPerSec = wf->nSamplesPerSec * wf->nBlockAlign;
    mt.SetSampleSize(wf->nBlockAlign);
    return mt;
}

// Reads size and frame time from the two plain video headers; an MPEG-2 block is refused. The
// outputs are written only on success. pbFormat is not tested, so the type must really hold
// cbFormat bytes.
bool VideoGeometry(const AM_MEDIA_TYPE& type, int* width, int* height, REFERENCE_TIME* frameTime) {
    const BITMAPINFOHEADER* bmi = nullptr;
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= kVideoInfoBytes) {
        const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        bmi = &v->bmiHeader;
        *frameTime = v->AvgTimePerFrame;
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= kVideoInfo2Bytes) {
        const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        bmi = &v->bmiHeader;
        *frameTime = v->AvgTimePerFrame;
    } else {
        return false;
    }
    *width = bmi->biWidth;
    *height = bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight;
    return true;
}

}  // namespace qn::av::filters
