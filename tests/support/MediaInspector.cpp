/*
 * Opens a media file, decodes its video, audio and subtitle streams where a decoder is found, and
 * gathers what came out for tests to compare. Packets are read once in file order and handed to
 * their stream's decoder; at the end each decoder is drained for the frames it held back. Pictures
 * yield their painted number, type, time and mean chroma, sound the samples of its first channel.
 * Times count 100 ns units from the file's start. A file that cannot be opened ends in an error
 * text, while decoding errors are counted and reading goes on.
 */
#include "tests/support/MediaInspector.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/support/FrameCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace qn::test {

namespace {

constexpr int64_t kHundredNs = 10000000;

// Owns the codec context and the converter, and borrows the stream and the result record, which
// must both outlive it. The two free functions accept null, so an instance that was only partly
// set up can be destroyed as well.
struct Decoder {
    AVStream* stream = nullptr;
    AVCodecContext* context = nullptr;
    InspectedStream* out = nullptr;
    SwsContext* gray = nullptr;
    std::vector<uint8_t> luma;
    int64_t origin = 0;  // the file's start in this stream's time base

    ~Decoder() {
        avcodec_free_context(&context);
        sws_freeContext(gray);
    }
};

std::string TypeName(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return "video";
        case AVMEDIA_TYPE_AUDIO:
            return "audio";
        case AVMEDIA_TYPE_SUBTITLE:
            return "subtitle";
        default:
            return "data";
    }
}

// The mean chroma of the bottom half (below the frame number's grid).
void TakeChroma(InspectedStream& s, const AVFrame* f) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // The loop below reads one byte per sample from planes 1 and 2, so RGB, packed, grey and
    // deeper formats are left out. They add no entry at all, which means the chroma lists can be
    // shorter than the list of pictures.
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_RGB) || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        desc->nb_components < 3 || desc->comp[0].depth != 8) {
        return;
    }
    // Chroma sizes are rounded up so that an odd picture keeps its last row and column. A 4:2:0
    // picture of 576 rows has 288 chroma rows, of which 144 to 287 are averaged.
    const int rows = AV_CEIL_RSHIFT(f->height, desc->log2_chroma_h);
    const int columns = AV_CEIL_RSHIFT(f->width, desc->log2_chroma_w);
    double means[2] = {0.0, 0.0};
    for (int plane = 1; plane <= 2; ++plane) {
        double sum = 0.0;
        for (int y = rows / 2; y < rows; ++y) {
            const uint8_t* row = f->data[plane] + static_cast<std::ptrdiff_t>(y) * f->linesize[plane];
            for (int x = 0; x < columns; ++x) {
                sum += row[x];
            }
        }
        means[plane - 1] = sum / (static_cast<double>(rows - rows / 2) * columns);
    }
    s.meanCb.push_back(means[0]);
    s.meanCr.push_back(means[1]);
}

// The first channel of a decoded audio frame as 16-bit samples.
void TakePcm(Decoder& d, const AVFrame* f) {
    InspectedStream& s = *d.out;
    // Frames without a stamp are passed over, and once the start is zero or more, later frames
    // leave it alone.
    if (s.audioStart < 0 && f->best_effort_timestamp != AV_NOPTS_VALUE) {
        s.audioStart =
            av_rescale_q(f->best_effort_timestamp - d.origin, d.stream->time_base, AVRational{1, kHundredNs});
    }
    const int channels = f->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format)) != 0;
    // In a planar format plane 0 is the first channel alone; interleaved samples of that channel
    // lie one channel count apart. With 6 channels, sample 2 is at index 12 when interleaved and
    // at 2 when planar.
    const int step = planar ? 1 : channels;
    for (int i = 0; i < f->nb_samples; ++i) {
        const int at = i * step;
        int16_t value = 0;
        // Asking for the packed counterpart lets one case serve both the planar and the
        // interleaved form of a sample type.
        switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f->format))) {
            case AV_SAMPLE_FMT_S16:
                value = reinterpret_cast<const int16_t*>(f->extended_data[0])[at];
                break;
            case AV_SAMPLE_FMT_S32:
                value = static_cast<int16_t>(reinterpret_cast<const int32_t*>(f->extended_data[0])[at] >> 16);
                break;
            case AV_SAMPLE_FMT_FLT: {
                const float v = reinterpret_cast<const float*>(f->extended_data[0])[at];
                // Decoded float sound can go past full scale, and without the clamp such a peak
                // would not fit into 16 bits.
                value = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
                break;
            }
            // Other sample types leave the PCM list as it is, though Decode still counts their
            // samples.
            default:
                return;
        }
        s.pcm.push_back(value);
    }
}

void TakePicture(Decoder& d, const AVFrame* f) {
    InspectedStream& s = *d.out;
    // The converter is kept from picture to picture and replaced only when size or format changes.
    // Source and target sizes are equal, so this only turns the format into 8-bit grey for the
    // number reader.
    d.gray = sws_getCachedContext(d.gray, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                  f->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
    // Without a converter the picture still gets an entry, with the same -1 as an unreadable one,
    // so numbers and pictures stay aligned.
    int number = -1;
    if (d.gray != nullptr) {
        d.luma.resize(static_cast<std::size_t>(f->width) * f->height);
        uint8_t* planes[4] = {d.luma.data(), nullptr, nullptr, nullptr};
        int strides[4] = {f->width, 0, 0, 0};
        sws_scale(d.gray, f->data, f->linesize, 0, f->height, planes, strides);
        number = ReadFrameNumber(d.luma.data(), f->width, 1, f->width, f->height);
    }
    if (f->pict_type == AV_PICTURE_TYPE_I || f->key_frame) {
        // The counter goes up only at the end of this function, so here it is still the zero-based
        // index of the current picture.
        s.keyFrames.push_back(s.frames);
    }
    const char type = av_get_picture_type_char(f->pict_type);
    s.pictureTypes.push_back(type);
    if (f->interlaced_frame && f->top_field_first) {
        ++s.topFieldFirst;
    }
    TakeChroma(s, f);
    const int64_t pts = f->best_effort_timestamp;
    s.times.push_back(
        pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(pts - d.origin, d.stream->time_base, AVRational{1, kHundredNs}));
    s.numbers.push_back(number);
    ++s.frames;
    s.width = f->width;
    s.height = f->height;
}

// Sends one packet (null: drain) and takes every frame it gives.
void Decode(Decoder& d, const AVPacket* packet, AVFrame* frame, int* errors) {
    // Subtitles go through a separate call that takes a packet and returns at most one subtitle,
    // so there is nothing to drain here.
    if (d.context->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (packet == nullptr) {
            return;
        }
        AVSubtitle sub{};
        int got = 0;
        if (avcodec_decode_subtitle2(d.context, &sub, &got, const_cast<AVPacket*>(packet)) < 0) {
            ++*errors;
        } else if (got) {
            ++d.out->frames;
            avsubtitle_free(&sub);
        }
        return;
    }
    // A null packet puts the decoder into draining. The loop below takes out all waiting frames
    // after each packet, which makes room for the next one.
    if (avcodec_send_packet(d.context, packet) < 0) {
        ++*errors;
        return;
    }
    for (;;) {
        const int rc = avcodec_receive_frame(d.context, frame);
        // Both codes are the normal way out: the first asks for more input, the second says that
        // draining is complete.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return;
        }
        if (rc < 0) {
            ++*errors;
            return;
        }
        if (d.context->codec_type == AVMEDIA_TYPE_VIDEO) {
            TakePicture(d, frame);
        } else {
            TakePcm(d, frame);
            d.out->samples += frame->nb_samples;
            ++d.out->frames;
            d.out->channels = frame->ch_layout.nb_channels;
            d.out->sampleRate = frame->sample_rate;
        }
        av_frame_unref(frame);
    }
}

}  // namespace

// The pointer leads into the stream list, so it is valid only while this inspection lives and its
// list is not resized.
const InspectedStream* MediaInspection::First(const std::string& type) const {
    for (const InspectedStream& s : streams) {
        if (s.type == type) {
            return &s;
        }
    }
    return nullptr;
}

int MediaInspection::Count(const std::string& type) const {
    int n = 0;
    for (const InspectedStream& s : streams) {
        n += s.type == type ? 1 : 0;
    }
    return n;
}

// An empty list passes, so a caller has to check the number of pictures separately. With first =
// 2, the numbers 2, 3, 4 pass and 2, 4 fail at the second; an unreadable -1 fails for any first
// from 0 up.
bool RisesByOne(const std::vector<int>& numbers, int first) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != first + static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}

MediaInspection InspectMedia(const std::string& path) {
    MediaInspection result;
    AVFormatContext* input = nullptr;
    int rc = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        result.error = text;
        return result;
    }
    // Closes the input on every return below. It is declared before the decoders and so destroyed
    // after them, which keeps their borrowed stream pointers valid to the end.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> hold(
        input, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(input, nullptr) < 0) {
        result.error = "no stream information";
        return result;
    }
    result.opened = true;
    result.format = input->iformat->name;
    if (input->duration != AV_NOPTS_VALUE) {
        // FFmpeg gives the duration in microseconds, so 3 s arrive as 3000000 and are stored as
        // 30000000.
        result.duration = av_rescale(input->duration, kHundredNs, AV_TIME_BASE);
    }
    const int64_t start = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    // The list gets its full size before any decoder is made, because decoders keep pointers to
    // its elements; growing it later would leave them dangling.
    result.streams.resize(input->nb_streams);
    // One slot per stream index; a slot stays null when the stream is not decoded.
    std::vector<std::unique_ptr<Decoder>> decoders(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* st = input->streams[i];
        InspectedStream& s = result.streams[i];
        s.type = TypeName(st->codecpar->codec_type);
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        s.id = st->id;
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        s.bitRate = st->codecpar->bit_rate;
        if (s.bitRate == 0) {
            // MPEG video gives the sequence header's rate as the coded picture buffer's.
            size_t size = 0;
            const auto* cpb = reinterpret_cast<const AVCPBProperties*>(
                av_stream_get_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, &size));
            if (cpb != nullptr && size >= sizeof(AVCPBProperties)) s.bitRate = cpb->max_bitrate;
        }
        const AVRational sar = st->codecpar->sample_aspect_ratio;
        s.aspectNum = sar.num;
        s.aspectDen = sar.den != 0 ? sar.den : 1;
        switch (st->codecpar->field_order) {
            case AV_FIELD_PROGRESSIVE:
                s.fieldOrder = "progressive";
                break;
            case AV_FIELD_TT:
                s.fieldOrder = "tt";
                break;
            case AV_FIELD_BB:
                s.fieldOrder = "bb";
                break;
            case AV_FIELD_TB:
                s.fieldOrder = "tb";
                break;
            case AV_FIELD_BT:
                s.fieldOrder = "bt";
                break;
            default:
                s.fieldOrder = "unknown";
                break;
        }
        if (st->codecpar->format >= 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            s.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
        }
        // The average rate is preferred and the other used only when it is unset. A zero
        // denominator gives 0.0 instead of a division by zero.
        const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        s.frameRate = rate.den ? av_q2d(rate) : 0.0;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        // A skipped stream keeps what the container says about it, with no decoded frames.
        if (codec == nullptr || s.type == "data") {
            continue;
        }
        auto d = std::make_unique<Decoder>();
        d->stream = st;
        d->out = &s;
        // The file's start is in microseconds and is converted to the stream's own units, so that
        // it can be subtracted from frame stamps. At a time base of 1/90000, a start of 500000
        // becomes 45000.
        d->origin = av_rescale_q(start, AV_TIME_BASE_Q, st->time_base);
        d->context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(d->context, st->codecpar);
        d->context->pkt_timebase = st->time_base;
        d->context->thread_count = 1;
        if (avcodec_open2(d->context, codec, nullptr) < 0) {
            ++result.decodeErrors;
            continue;
        }
        decoders[i] = std::move(d);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(input, packet) >= 0) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        // Some demuxers add streams while reading, so an index can lie beyond the slots made at
        // the start; such packets are dropped.
        if (index < decoders.size() && decoders[index]) {
            Decode(*decoders[index], packet, frame, &result.decodeErrors);
        }
        // Each read hands over a new reference to packet data, which would leak if it were not
        // released before the next read.
        av_packet_unref(packet);
    }
    for (auto& d : decoders) {
        if (d) {
            // Decoders hold pictures back to reorder B frames, so without this step the last ones
            // would be missing from the count and the numbers.
            Decode(*d, nullptr, frame, &result.decodeErrors);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return result;
}

}  // namespace qn::test
