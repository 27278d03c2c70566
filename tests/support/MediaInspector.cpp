#include "tests/support/MediaInspector.h"

#include <memory>

#include "tests/support/FrameCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qn::test {

namespace {

constexpr int64_t kHundredNs = 10000000;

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

void TakePicture(Decoder& d, const AVFrame* f) {
    InspectedStream& s = *d.out;
    d.gray = sws_getCachedContext(d.gray, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                  f->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
    int number = -1;
    if (d.gray != nullptr) {
        d.luma.resize(static_cast<std::size_t>(f->width) * f->height);
        uint8_t* planes[4] = {d.luma.data(), nullptr, nullptr, nullptr};
        int strides[4] = {f->width, 0, 0, 0};
        sws_scale(d.gray, f->data, f->linesize, 0, f->height, planes, strides);
        number = ReadFrameNumber(d.luma.data(), f->width, 1, f->width, f->height);
    }
    if (f->pict_type == AV_PICTURE_TYPE_I || f->key_frame) {
        s.keyFrames.push_back(s.frames);
    }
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
    if (avcodec_send_packet(d.context, packet) < 0) {
        ++*errors;
        return;
    }
    for (;;) {
        const int rc = avcodec_receive_frame(d.context, frame);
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
            d.out->samples += frame->nb_samples;
            ++d.out->frames;
            d.out->channels = frame->ch_layout.nb_channels;
            d.out->sampleRate = frame->sample_rate;
        }
        av_frame_unref(frame);
    }
}

}  // namespace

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
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> hold(
        input, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(input, nullptr) < 0) {
        result.error = "no stream information";
        return result;
    }
    result.opened = true;
    result.format = input->iformat->name;
    if (input->duration != AV_NOPTS_VALUE) {
        result.duration = av_rescale(input->duration, kHundredNs, AV_TIME_BASE);
    }
    const int64_t start = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    result.streams.resize(input->nb_streams);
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
        if (st->codecpar->format >= 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            s.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
        }
        const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        s.frameRate = rate.den ? av_q2d(rate) : 0.0;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (codec == nullptr || s.type == "data") {
            continue;
        }
        auto d = std::make_unique<Decoder>();
        d->stream = st;
        d->out = &s;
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
        if (index < decoders.size() && decoders[index]) {
            Decode(*decoders[index], packet, frame, &result.decodeErrors);
        }
        av_packet_unref(packet);
    }
    for (auto& d : decoders) {
        if (d) {
            Decode(*d, nullptr, frame, &result.decodeErrors);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return result;
}

}  // namespace qn::test
