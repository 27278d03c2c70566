/*
 * Translates between FFmpeg's stream parameters and the neutral StreamFormat, in both directions.
 * DescribeStream copies the common fields, settles the kind, then fills that kind's fields,
 * deriving tags, aspect ratio and chroma format through the local helpers. ToCodecParameters goes
 * the other way and allocates a structure that the caller must free.
 */
#include "platform/avfilters/core/StreamFormat.h"

#include <cctype>
#include <cstring>

#include "platform/avfilters/core/MpegVideoHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace qn::av {

namespace {

// The first character is the low byte, and all four must lie in 0x20..0x7E, so a numeric tag such
// as 0x55 fails on its zero second byte.
bool Printable(uint32_t tag) {
    for (int i = 0; i < 4; ++i) {
        const int c = static_cast<int>((tag >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

uint32_t RiffVideoTag(AVCodecID codec) {
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_tag(tables, codec);
}

uint16_t RiffAudioTag(AVCodecID codec, uint32_t containerTag) {
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    // The container's tag when it is a WAVE tag of this codec (AVI, WAVE, ASF).
    if (containerTag != 0 && containerTag <= 0xFFFF && av_codec_get_id(tables, containerTag) == codec) {
        return static_cast<uint16_t>(containerTag);
    }
    // FOURCCs, which exceed 16 bits, and tags of another codec end up here; the result is 0 for a
    // codec the table lacks.
    return static_cast<uint16_t>(av_codec_get_tag(tables, codec));
}

// The log2 values are the chroma planes' shifts: 1 and 1 halve both directions (4:2:0), 1 and 0
// only the width (4:2:2). RGB, formats with fewer than three components and other layouts such as
// 4:1:1 give 0.
int ChromaFormatOf(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (d == nullptr || d->nb_components < 3 || (d->flags & AV_PIX_FMT_FLAG_RGB)) {
        return 0;
    }
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 1) {
        return 1;
    }
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0) {
        return 2;
    }
    return d->log2_chroma_w == 0 && d->log2_chroma_h == 0 ? 3 : 0;
}

// Zero or negative input yields 0/1, the unknown marker. Otherwise each term ends up at most 1 <<
// 20: 720x576 with sample aspect 16:15 arrives as 11520/8640 and leaves as 4/3.
AVRational Reduced(int64_t num, int64_t den) {
    AVRational r{0, 1};
    if (num > 0 && den > 0) {
        av_reduce(&r.num, &r.den, num, den, 1 << 20);
    }
    return r;
}

}  // namespace

MediaTime StreamFormat::FrameDuration() const {
    if (frameRate.num <= 0 || frameRate.den <= 0) {
        return 0;
    }
    // Rounded to nearest; a rate of 25/1 gives a twenty-fifth of a second.
    return av_rescale(kUnitsPerSecond, frameRate.den, frameRate.num);
}

std::string StreamFormat::CodecName() const { return avcodec_get_name(codec); }

std::string FourccText(uint32_t fourcc) {
    if (fourcc == 0 || !Printable(fourcc)) {
        return {};
    }
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // Low byte first, so 0x34363248 reads H264.
        s[i] = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    }
    return s;
}

StreamFormat DescribeStream(const AVStream& stream) {
    const AVCodecParameters& p = *stream.codecpar;
    StreamFormat f;
    f.codec = p.codec_id;
    f.containerTag = p.codec_tag;
    f.bitRate = p.bit_rate;
    if (p.extradata != nullptr && p.extradata_size > 0) {
        f.extradata.assign(p.extradata, p.extradata + p.extradata_size);
    }
    f.profile = p.profile;
    f.level = p.level;
    switch (p.codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            f.kind = StreamKind::Audio;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            f.kind = StreamKind::Subpicture;
            break;
        // Any type other than audio and subtitle, data streams included, is described as video.
        default:
            f.kind = StreamKind::Video;
            break;
    }
    if (f.kind == StreamKind::Audio) {
        f.sampleRate = p.sample_rate;
        f.channels = p.ch_layout.nb_channels;
        f.bitsPerSample = p.bits_per_coded_sample;
        f.blockAlign = p.block_align;
        f.formatTag = RiffAudioTag(p.codec_id, p.codec_tag);
        // Unlike video, audio gets no FOURCC looked up from the codec: a numeric WAVE tag leaves
        // this 0 and shows in formatTag.
        f.fourcc = Printable(p.codec_tag) ? p.codec_tag : 0;
        return f;
    }
    if (f.kind == StreamKind::Subpicture) {
        f.width = p.width;
        f.height = p.height;
        return f;
    }
    f.width = p.width;
    f.height = p.height;
    f.fourcc = Printable(p.codec_tag) ? p.codec_tag : RiffVideoTag(p.codec_id);
    f.pixelFormat = static_cast<AVPixelFormat>(p.format);
    f.bitsPerCodedSample = p.bits_per_coded_sample;
    f.frameRate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (f.frameRate.num <= 0 || f.frameRate.den <= 0) {
        f.frameRate = AVRational{0, 1};
    }
    // The stream's pixel shape outranks the codec parameters' one; with neither given, pixels
    // count as square.
    AVRational sar = stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio : p.sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) {
        sar = AVRational{1, 1};
    }
    f.pictureAspect = Reduced(static_cast<int64_t>(p.width) * sar.num, static_cast<int64_t>(p.height) * sar.den);
    f.chromaFormat = ChromaFormatOf(f.pixelFormat);
    if (p.codec_id == AV_CODEC_ID_MPEG1VIDEO || p.codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        f.sequenceHeader = ExtractSequenceHeader(f.extradata);
        const int chroma = SequenceChromaFormat(f.sequenceHeader);
        // 0 means no sequence extension was found, so the pixel format's answer stands.
        if (chroma != 0) {
            f.chromaFormat = chroma;
        }
    }
    return f;
}

AVCodecParameters* ToCodecParameters(const StreamFormat& format) {
    AVCodecParameters* p = avcodec_parameters_alloc();
    if (p == nullptr) {
        return nullptr;
    }
    p->codec_id = format.codec;
    // The container's own tag goes first because fourcc may only be a RIFF tag looked up from the
    // codec.
    p->codec_tag = format.containerTag != 0 ? format.containerTag : format.fourcc;
    p->bit_rate = format.bitRate;
    p->profile = format.profile;
    p->level = format.level;
    if (!format.extradata.empty()) {
        // FFmpeg's readers may run past the end of the extradata, so it needs zeroed padding,
        // which extradata_size leaves out. The buffer must come from FFmpeg's allocator because
        // avcodec_parameters_free releases it.
        p->extradata = static_cast<uint8_t*>(av_mallocz(format.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (p->extradata == nullptr) {
            avcodec_parameters_free(&p);
            return nullptr;
        }
        std::memcpy(p->extradata, format.extradata.data(), format.extradata.size());
        p->extradata_size = static_cast<int>(format.extradata.size());
    }
    switch (format.kind) {
        case StreamKind::Audio:
            p->codec_type = AVMEDIA_TYPE_AUDIO;
            p->sample_rate = format.sampleRate;
            // StreamFormat keeps only a channel count, so the speaker layout is FFmpeg's default
            // for it; an unknown count becomes stereo.
            av_channel_layout_default(&p->ch_layout, format.channels > 0 ? format.channels : 2);
            p->bits_per_coded_sample = format.bitsPerSample;
            p->block_align = format.blockAlign;
            break;
        case StreamKind::Subpicture:
            p->codec_type = AVMEDIA_TYPE_SUBTITLE;
            p->width = format.width;
            p->height = format.height;
            break;
        case StreamKind::Video:
            p->codec_type = AVMEDIA_TYPE_VIDEO;
            p->width = format.width;
            p->height = format.height;
            p->format = format.pixelFormat;
            p->bits_per_coded_sample = format.bitsPerCodedSample;
            break;
    }
    return p;
}

}  // namespace qn::av
