/*
 * Builds small media files for tests from a recipe: synthetic pictures, tones or beeps and
 * sub-picture boxes are generated, encoded and muxed through FFmpeg. WriteMuxRecipe hands the
 * recipe to a Writer, which adds one Track per stream, writes the header, and then repeatedly lets
 * the track whose next unit is earliest encode that one unit, until every track is flushed and the
 * trailer is written. The time functions and the generators share a track's unit counter, so the
 * content of a frame and its time stamp follow from the same number. The recipe builders at the
 * end only fill in settings and open no file.
 */
#include "tests/support/FixtureMuxer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <numbers>

#include "tests/support/FrameCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qn::test {

namespace {

// FFmpeg puts a generic text in the buffer for a code it doesn't know, so the result is readable
// for any error code.
std::string AvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The three deleters let unique_ptr own FFmpeg objects. The free functions take the address of a
// pointer so that they can null it; here that is the deleter's own parameter.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

enum class Kind { Video, Audio, Subpicture };

// The state of one stream while it is written. The encoder and frame belong to the track, while
// the stream belongs to the output context. Units are counted in frames for video, in samples of
// data for audio and in boxes for sub-pictures, so next and total are comparable only within one
// track.
struct Track {
    Kind kind = Kind::Video;
    AVStream* stream = nullptr;
    std::unique_ptr<AVCodecContext, CodecFree> encoder;
    std::unique_ptr<AVFrame, FrameFree> frame;
    int64_t next = 0;   // next unit to encode: frame, sample or sub-picture
    int64_t total = 0;  // units in the file
    int frameSamples = 0;
    int toneHz = 0;                  // audio: the tone's frequency
    int beepMs = 0;                  // audio: above 0, a burst of the tone at each second of the stamps
    int64_t offset = 0;              // audio: the stamp of the first sample, in samples
    double stretch = 1.0;            // audio: samples of data per sample of stamps
    int placement = 0;               // sub-pictures: where the stream's box is drawn
    // Set from the first packet, and only when the Writer shifts streams to zero; otherwise it
    // keeps the "no value" mark.
    int64_t first = AV_NOPTS_VALUE;  // the encoder's first time stamp
    bool done = false;
};

// Boxes start at 500, 1500, 2500 ms and so on. Each is shown for 800 ms, which must stay below the
// spacing so that one box ends before the next begins.
constexpr int kSubpictureSpacingMs = 1000;
constexpr int kSubpictureFirstMs = 500;
constexpr int kSubpictureShowMs = 800;

// The time of a track's next unit, in the track's own time base.
AVRational TrackBase(const Track& t) {
    switch (t.kind) {
        case Kind::Video:
            return t.encoder->time_base;
        case Kind::Audio:
            return AVRational{1, t.encoder->sample_rate};
        case Kind::Subpicture:
            return AVRational{1, 1000};
    }
    return AVRational{1, 1};
}

// Audio counts data samples, which drift makes more or fewer than the samples of stamped time.
// With a stretch of 1.001 and no offset, data sample 48048 is stamped 48000.
int64_t TrackTime(const Track& t) {
    if (t.kind == Kind::Subpicture) {
        return kSubpictureFirstMs + t.next * kSubpictureSpacingMs;
    }
    if (t.kind == Kind::Audio) {
        // The stamp of the next sample of data.
        return t.offset + std::llround(static_cast<double>(t.next) / t.stretch);
    }
    return t.next;
}

// The value (of full scale 1) of data sample `s` of an audio track.
double AudioValue(const Track& t, int64_t s, int rate) {
    // The phase is worked out from the absolute sample number, not carried from call to call, so
    // the tone runs on without a break across frame boundaries.
    const double tau = 2.0 * std::numbers::pi * t.toneHz / rate;
    if (t.beepMs <= 0) {
        return std::sin(tau * static_cast<double>(s)) * kToneAmplitude;
    }
    // The beeps at the data samples stamped at whole seconds of the file's time.
    const double perSecond = rate * t.stretch;
    const double stamp = static_cast<double>(t.offset) / rate;  // of sample 0, in seconds
    // The data sample at which second k begins; it is negative when that second lies before the
    // track's first sample. A track starting at 0.5 s at 48000 without drift has onset(1) = 24000
    // and onset(0) = -24000.
    const auto onset = [&](int64_t k) { return std::llround((static_cast<double>(k) - stamp) * perSecond); };
    // Rounding up starts the search at or just after the wanted second, and the loop steps back to
    // the last onset not after s. At 48000 from time zero, sample 1 gives k = 1, whose onset 48000
    // is too late, so k becomes 0 and the sample lies 1 into the beep.
    auto k = static_cast<int64_t>(std::ceil(stamp + static_cast<double>(s) / perSecond));
    while (onset(k) > s) --k;
    const int64_t into = s - onset(k);
    // The beep's length is counted in data samples at the nominal rate: 20 ms at 48000 is 960
    // samples. The tone restarts at phase zero with each beep, so they all begin alike.
    if (into >= static_cast<int64_t>(t.beepMs) * rate / 1000) {
        return 0.0;
    }
    return std::sin(tau * static_cast<double>(into)) * kToneAmplitude;
}

// Samples from `count` to the end of the frame get the value 0.0, which is how a short last frame
// is padded. Every channel carries the same signal. Planar formats have one buffer per channel,
// reached through extended_data because data holds only a limited number of pointers; packed ones
// interleave the channels in the first buffer.
void FillAudioFrame(AVFrame* frame, int64_t first, int count, const Track& t) {
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int size = av_get_bytes_per_sample(format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        double v = 0.0;
        if (i < count) {
            v = AudioValue(t, first + i, frame->sample_rate);
        }
        for (int ch = 0; ch < channels; ++ch) {
            uint8_t* p = planar ? frame->extended_data[ch] + static_cast<std::size_t>(i) * size
                                : frame->extended_data[0] + (static_cast<std::size_t>(i) * channels + ch) * size;
            // Reducing the format to its packed form lets one case serve both layouts, as only the
            // address of the sample differs between them.
            switch (av_get_packed_sample_fmt(format)) {
                // Unsigned 8-bit audio is centred on 128, so silence has to be written as 128, not
                // as 0.
                case AV_SAMPLE_FMT_U8:
                    *p = static_cast<uint8_t>(std::lround(v * 127.0 + 128.0));
                    break;
                case AV_SAMPLE_FMT_S16: {
                    const auto s = static_cast<int16_t>(std::lround(v * 32767.0));
                    std::memcpy(p, &s, sizeof s);
                    break;
                }
                case AV_SAMPLE_FMT_S32: {
                    const auto s = static_cast<int32_t>(std::lround(v * 2147483647.0));
                    std::memcpy(p, &s, sizeof s);
                    break;
                }
                case AV_SAMPLE_FMT_FLT: {
                    const auto s = static_cast<float>(v);
                    std::memcpy(p, &s, sizeof s);
                    break;
                }
                case AV_SAMPLE_FMT_DBL:
                    std::memcpy(p, &v, sizeof v);
                    break;
                default:
                    break;
            }
        }
    }
}

// Bits of a hash of a texture position, for detail that moves with the picture.
uint32_t TextureHash(uint32_t x, uint32_t y) {
    // Unsigned arithmetic wraps by definition, so large positions need no range check. The same
    // position gives the same bits in every picture, which is what makes the detail travel with
    // the pan.
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// A triangle wave of period 2 * half, 0 .. half.
int Triangle(int v, int half) {
    // The remainder of a negative number is negative in C++, so a period is added and the
    // remainder taken again. With half = 64 and v = -2: -2, then 126, which is past the peak and
    // gives 128 - 126 = 2.
    const int m = ((v % (2 * half)) + 2 * half) % (2 * half);
    return m < half ? m : 2 * half - m;
}

// Panning gradients with fine detail and a little noise of its own in every
// picture; chroma drifts the other way.
void FillMovingPicture(AVFrame* frame, const AVPixFmtDescriptor* d, int number) {
    for (int y = 0; y < frame->height; ++y) {
        uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            // Adding to the position as the number grows moves the texture 3 pixels left and 1 up
            // per picture. The second hash below is taken at a place that jumps with the number,
            // so its two bits change from picture to picture instead of following the pan.
            const int tx = x + 3 * number;
            const int ty = y + number;
            const uint32_t h = TextureHash(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty));
            const uint32_t n = TextureHash(static_cast<uint32_t>(x + 7919 * number), static_cast<uint32_t>(y));
            // The terms reach at most 80, 96, 15 and 3 above the base of 40, so luma runs from 40
            // to 234. Any change to them has to keep the sum within the cap below, or the peaks
            // flatten.
            const int v = 40 + Triangle(tx, 160) / 2 + Triangle(ty + tx / 3, 96) + static_cast<int>(h & 15) +
                          static_cast<int>(n & 3);
            row[x] = static_cast<uint8_t>(std::min(v, 235));
        }
    }
    // One byte is written per sample and one plane is taken per component, so the pixel format has
    // to be planar with 8 bits. Chroma sizes round up, which covers the last column or row of an
    // odd-sized picture.
    for (int plane = 1; plane < d->nb_components && plane < 4; ++plane) {
        const int h = AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
        const int w = AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
            for (int x = 0; x < w; ++x) {
                row[x] = static_cast<uint8_t>(96 + Triangle(plane == 1 ? x - 2 * number : y + number, 64));
            }
        }
    }
}

// A moving picture ignores the fills, the checker and the flash. Otherwise the chroma planes are
// flat, and luma is a checker when one is set, else a flat level.
void FillVideoFrame(AVFrame* frame, int number, const VideoRecipe& recipe) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (recipe.moving) {
        FillMovingPicture(frame, d, number);
    } else {
        for (int plane = 1; plane < d->nb_components && plane < 4; ++plane) {
            const int h = AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
            const int w = AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w);
            const uint8_t value = plane == 1 ? recipe.fillU : plane == 2 ? recipe.fillV : 128;
            for (int y = 0; y < h; ++y) {
                std::memset(frame->data[plane] + y * frame->linesize[plane], value, w);
            }
        }
        // With flashEvery = 25, pictures 0, 25 and 50 are white (235) and those between are black
        // (16); at 0 or below the recipe's own level is used. A checker takes precedence over
        // either.
        const uint8_t fillY = recipe.flashEvery <= 0 ? recipe.fillY : number % recipe.flashEvery == 0 ? 235 : 16;
        for (int y = 0; y < frame->height; ++y) {
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            if (recipe.checker <= 0) {
                std::memset(row, fillY, frame->width);
                continue;
            }
            for (int x = 0; x < frame->width; ++x) {
                row[x] = CheckerLuma(x, y, recipe.checker);
            }
        }
    }
    // The number is painted last, over the finished luma, since the fills above would wipe it out.
    // A flashing recipe gets no number even when it asks for one, so its pictures stay uniform.
    if (recipe.numbered && recipe.flashEvery <= 0) {
        PaintFrameNumber(frame->data[0], frame->linesize[0], 1, frame->width, frame->height, number, recipe.moving);
    }
}

// A given encoder name decides alone and the id is then not consulted, so a recipe that names an
// encoder should name one for its codec.
const AVCodec* FindEncoder(AVCodecID id, const std::string& name) {
    return name.empty() ? avcodec_find_encoder(id) : avcodec_find_encoder_by_name(name.c_str());
}

bool SetOptions(void* target, const CodecOptions& options, std::string* error) {
    for (const auto& [key, value] : options) {
        // Searching the children also reaches the options private to a muxer or encoder, not just
        // the general ones. The first option that fails ends the loop.
        const int rc = av_opt_set(target, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (rc < 0) {
            *error = "option " + key + ": " + AvText(rc);
            return false;
        }
    }
    return true;
}

// Owns the output context and the tracks for one file. Write is meant to be called once per
// object, since it allocates the context and appends to the track list without clearing either.
class Writer {
public:
    // AVI counts video time in whole frames: an audio encoder's negative start
    // (its priming delay) would shift every video frame by a fraction and leave
    // a gap in the frame index, so each stream starts at zero there instead.
    explicit Writer(const MuxRecipe& recipe) : recipe_(recipe), shiftToZero_(recipe.muxer == "avi") {}
    // Also runs after a failed Write. Freeing the context doesn't close the file, so that comes
    // first, except for muxers that do no file output of their own through pb. The streams go with
    // the context, and the tracks' pointers to them are not used after that.
    ~Writer() {
        if (out_ != nullptr) {
            if (out_->pb != nullptr && !(out_->oformat->flags & AVFMT_NOFILE)) {
                avio_closep(&out_->pb);
            }
            avformat_free_context(out_);
        }
    }

    // All encoders are opened before the file is, so a recipe with an unusable codec fails without
    // creating one. A failure after the file is opened leaves a partial file on disk.
    bool Write(const std::string& path, std::string* error) {
        int rc = avformat_alloc_output_context2(&out_, nullptr, recipe_.muxer.c_str(), path.c_str());
        if (rc < 0 || out_ == nullptr) {
            return Fail(error, "muxer " + recipe_.muxer, rc);
        }
        if (!SetOptions(out_, recipe_.muxerOptions, error)) {
            return false;
        }
        if (recipe_.hasVideo && !AddVideo(error)) {
            return false;
        }
        for (const AudioRecipe& a : recipe_.audio) {
            if (!AddAudio(a, error)) {
                return false;
            }
        }
        // Asking for sub-pictures gives at least one stream, even with a stream count of 0.
        for (int n = 0; recipe_.subpictures && n < std::max(1, recipe_.subpictureStreams); ++n) {
            if (!AddSubpictures(n, error)) {
                return false;
            }
        }
        // Programs refer to streams by index, so this has to follow the calls that create them.
        // Indexes run in the order of creation: video if present, then the audio streams, then the
        // sub-pictures.
        for (const ProgramRecipe& p : recipe_.programs) {
            if (av_new_program(out_, p.number) == nullptr) {
                *error = "program " + std::to_string(p.number);
                return false;
            }
            for (const int stream : p.streams) {
                av_program_add_stream_index(out_, p.number, static_cast<unsigned>(stream));
            }
        }
        rc = avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            return Fail(error, "open " + path, rc);
        }
        // Writing the header may replace the time bases asked for on the streams, so packets are
        // converted only later, with whatever base the stream has by then.
        rc = avformat_write_header(out_, nullptr);
        if (rc < 0) {
            return Fail(error, "header", rc);
        }
        for (;;) {
            Track* t = NextTrack();
            if (t == nullptr) {
                break;
            }
            if (!Step(*t, error)) {
                return false;
            }
        }
        // The trailer also writes out packets still held for interleaving, so it must come after
        // every encoder has been flushed.
        rc = av_write_trailer(out_);
        if (rc < 0) {
            return Fail(error, "trailer", rc);
        }
        return true;
    }

private:
    static bool Fail(std::string* error, const std::string& what, int rc) {
        *error = what + ": " + AvText(rc);
        return false;
    }

    bool OpenEncoder(Track& t, const AVCodec* codec, const CodecOptions& options, std::string* error) {
        // Formats such as MP4 keep the codec's headers in the container instead of in the packets.
        // The encoder has to know this before it is opened.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) {
            t.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        t.encoder->thread_count = 1;
        AVDictionary* dict = nullptr;
        for (const auto& [key, value] : options) {
            av_dict_set(&dict, key.c_str(), value.c_str(), 0);
        }
        const int rc = avcodec_open2(t.encoder.get(), codec, &dict);
        // Opening replaces the dictionary with whatever entries it didn't use, so it is freed
        // here, ahead of the error check, on both paths.
        av_dict_free(&dict);
        if (rc < 0) {
            return Fail(error, std::string("encoder ") + codec->name, rc);
        }
        // Done after opening because the encoder fills in its headers and other parameters only
        // then.
        const int prc = avcodec_parameters_from_context(t.stream->codecpar, t.encoder.get());
        if (prc < 0) {
            return Fail(error, "parameters", prc);
        }
        t.stream->time_base = TrackBase(t);
        return true;
    }

    // A track's stream and encoder context; the encoder, or null.
    const AVCodec* NewTrack(Kind kind, AVCodecID id, const std::string& name, Track* t, std::string* error) {
        const AVCodec* codec = FindEncoder(id, name);
        if (codec == nullptr) {
            *error = "no encoder " + (name.empty() ? std::string(avcodec_get_name(id)) : name);
            return nullptr;
        }
        t->kind = kind;
        // The output context owns the stream and frees it in the destructor; the track just
        // borrows the pointer, which stays valid when the track is moved into the list.
        t->stream = avformat_new_stream(out_, nullptr);
        t->encoder.reset(avcodec_alloc_context3(codec));
        if (t->stream == nullptr || !t->encoder) {
            *error = "out of memory";
            return nullptr;
        }
        return codec;
    }

    bool AddVideo(std::string* error) {
        const VideoRecipe& v = recipe_.video;
        Track t;
        const AVCodec* codec = NewTrack(Kind::Video, v.codec, v.encoder, &t, error);
        if (codec == nullptr) {
            return false;
        }
        t.stream->id = v.id;
        AVCodecContext* c = t.encoder.get();
        c->width = v.width;
        c->height = v.height;
        c->pix_fmt = v.pixelFormat;
        // The time base is the inverse of the frame rate, so a picture's stamp is simply its
        // number. A rate of 30000 over 1001 gives ticks of 1001/30000 s.
        c->time_base = AVRational{recipe_.frameRateBase, recipe_.frameRate};
        c->framerate = AVRational{recipe_.frameRate, recipe_.frameRateBase};
        c->sample_aspect_ratio = AVRational{1, 1};
        c->gop_size = v.gop;
        c->max_b_frames = v.maxBFrames;
        if (v.bitRate > 0) {
            c->bit_rate = v.bitRate;
        }
        t.stream->avg_frame_rate = c->framerate;
        t.stream->sample_aspect_ratio = c->sample_aspect_ratio;
        if (!SetOptions(c, {}, error) || !OpenEncoder(t, codec, v.options, error)) {
            return false;
        }
        // The tag is set after OpenEncoder, which copies the encoder's parameters over the
        // stream's and would overwrite it.
        if (v.codecTag != 0) {
            t.stream->codecpar->codec_tag = v.codecTag;
        }
        t.frame.reset(av_frame_alloc());
        t.frame->format = c->pix_fmt;
        t.frame->width = c->width;
        t.frame->height = c->height;
        if (av_frame_get_buffer(t.frame.get(), 0) < 0) {
            *error = "video frame";
            return false;
        }
        // Rounds to the nearest whole picture: 10 s at 30000/1001 is 299.7, so 300 pictures.
        t.total = std::lround(recipe_.seconds * recipe_.frameRate / recipe_.frameRateBase);
        tracks_.push_back(std::move(t));
        return true;
    }

    bool AddAudio(const AudioRecipe& a, std::string* error) {
        Track t;
        t.toneHz = a.toneHz;
        t.beepMs = a.beepMs;
        t.offset = std::llround(a.startSeconds * a.sampleRate);
        t.stretch = 1.0 + a.drift;
        const AVCodec* codec = NewTrack(Kind::Audio, a.codec, a.encoder, &t, error);
        if (codec == nullptr) {
            return false;
        }
        t.stream->id = a.id;
        AVCodecContext* c = t.encoder.get();
        c->sample_rate = a.sampleRate;
        c->time_base = AVRational{1, a.sampleRate};
        av_channel_layout_default(&c->ch_layout, a.channels);
        // 16-bit packed samples are used where the encoder lists them, else the first format it
        // lists. An encoder without a list is given 16-bit as well.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == AV_SAMPLE_FMT_S16) {
                c->sample_fmt = *f;
            }
        }
        if (a.bitRate > 0) {
            c->bit_rate = a.bitRate;
        }
        if (!OpenEncoder(t, codec, {}, error)) {
            return false;
        }
        const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        t.frame.reset(av_frame_alloc());
        t.frame->format = c->sample_fmt;
        t.frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&t.frame->ch_layout, &c->ch_layout);
        // The encoder's frame size is known only once it is open. One that accepts any size, as
        // PCM does, is fed 1024 samples at a time. The format, channel layout and sample count
        // must all be set before the buffer call, which sizes the buffer from them.
        t.frameSamples = (c->frame_size > 0 && !variable) ? c->frame_size : 1024;
        t.frame->nb_samples = t.frameSamples;
        if (av_frame_get_buffer(t.frame.get(), 0) < 0) {
            *error = "audio frame";
            return false;
        }
        // Without a length of its own, a track runs from its start to the end of the file. In a 10
        // s file, a start at 2 s with a drift of 0.001 at 48000 gives 8 * 48000 * 1.001 = 384384
        // data samples.
        const double seconds = a.seconds > 0.0 ? a.seconds : recipe_.seconds - a.startSeconds;
        t.total = std::llround(seconds * a.sampleRate * t.stretch);
        tracks_.push_back(std::move(t));
        return true;
    }

    bool AddSubpictures(int placement, std::string* error) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
        if (codec == nullptr) {
            *error = "no dvdsub encoder";
            return false;
        }
        Track t;
        t.kind = Kind::Subpicture;
        t.placement = placement;
        t.stream = avformat_new_stream(out_, nullptr);
        t.encoder.reset(avcodec_alloc_context3(codec));
        t.encoder->time_base = AVRational{1, 1000};
        t.encoder->width = recipe_.video.width;
        t.encoder->height = recipe_.video.height;
        if (!OpenEncoder(t, codec, {}, error)) {
            return false;
        }
        const auto shown = static_cast<int64_t>(recipe_.seconds * 1000) - kSubpictureFirstMs;
        // Rounds up, counting the boxes that start before the end of the file. 3 s leaves 2500 ms
        // after the first start, so 3 boxes, at 500, 1500 and 2500 ms; 3.5 s also gives 3, as a
        // fourth would start exactly at the end.
        t.total = shown > 0 ? (shown + kSubpictureSpacingMs - 1) / kSubpictureSpacingMs : 0;
        tracks_.push_back(std::move(t));
        return true;
    }

    // Picks the unfinished track with the earliest next unit, comparing across different time
    // bases, or null when all are done. On a tie the track added first wins. Going in time order
    // keeps the muxer from queueing long runs of one stream while it waits for another.
    Track* NextTrack() {
        Track* best = nullptr;
        for (Track& t : tracks_) {
            if (t.done) {
                continue;
            }
            if (best == nullptr || av_compare_ts(TrackTime(t), TrackBase(t), TrackTime(*best), TrackBase(*best)) < 0) {
                best = &t;
            }
        }
        return best;
    }

    // Takes every packet the encoder has ready and passes it to the muxer. "Again" means it wants
    // more input and "end of file" that a flush is complete; both are normal ends. One frame sent
    // may yield no packet or several.
    bool Drain(Track& t, std::string* error) {
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        for (;;) {
            const int rc = avcodec_receive_packet(t.encoder.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                return Fail(error, "encode", rc);
            }
            if (shiftToZero_ && t.first == AV_NOPTS_VALUE) {
                t.first = packet->pts;
            }
            // Only a negative start is moved. If the first stamp is -1152, that packet goes to 0
            // and the one at 0 goes to 1152, so the spacing is kept. The shift is in the encoder's
            // units and so must come before the rescale.
            if (shiftToZero_ && t.first < 0) {
                packet->pts -= t.first;
                packet->dts -= t.first;
            }
            av_packet_rescale_ts(packet.get(), t.encoder->time_base, t.stream->time_base);
            packet->stream_index = t.stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same
            // object can receive the next one.
            const int wrc = av_interleaved_write_frame(out_, packet.get());
            if (wrc < 0) {
                return Fail(error, "write", wrc);
            }
        }
    }

    // Advances one track by one unit. A track that has reached its total is picked once more, to
    // be flushed, and is then marked done so that NextTrack passes over it.
    bool Step(Track& t, std::string* error) {
        if (t.next >= t.total) {
            t.done = true;
            if (t.kind == Kind::Subpicture) {
                return true;
            }
            // A null frame tells the encoder that no more input follows, and Drain then collects
            // the packets it was holding back, such as those delayed by B-frames. Sub-pictures are
            // encoded whole, so they have nothing to flush.
            const int rc = avcodec_send_frame(t.encoder.get(), nullptr);
            return rc < 0 ? Fail(error, "flush", rc) : Drain(t, error);
        }
        if (t.kind == Kind::Subpicture) {
            return WriteSubpicture(t, error);
        }
        // The encoder may still hold a reference to the frame sent before. This gives the track a
        // buffer of its own again; without it, painting the next unit could change a picture still
        // waiting to be encoded.
        if (av_frame_make_writable(t.frame.get()) < 0) {
            *error = "frame";
            return false;
        }
        AVFrame* f = t.frame.get();
        if (t.kind == Kind::Video) {
            FillVideoFrame(f, static_cast<int>(t.next), recipe_.video);
            f->pts = t.next;
            t.next += 1;
        } else {
            // The last frame is short where the encoder allows it, else padded with silence.
            const auto left = static_cast<int>(std::min<int64_t>(t.frameSamples, t.total - t.next));
            const bool shortLast =
                t.encoder->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
            // With 2500 samples and frames of 1152, the counts are 1152, 1152 and 196; the last is
            // sent as 196 samples or filled up to 1152.
            f->nb_samples = shortLast ? left : t.frameSamples;
            FillAudioFrame(f, t.next, left, t);
            // The stamp is derived from the counter, so it must be taken before the counter moves
            // on. Only real samples are counted below, not the padding, so the counter ends
            // exactly on the total.
            f->pts = TrackTime(t);
            t.next += left;
        }
        const int rc = avcodec_send_frame(t.encoder.get(), f);
        if (rc < 0) {
            return Fail(error, "send", rc);
        }
        return Drain(t, error);
    }

    // A sub-picture: a 4-colour box with a white band, drawn in the lower half.
    bool WriteSubpicture(Track& t, std::string* error) {
        // Sizes are held to a minimum and made even by clearing the lowest bit. A picture of 720 x
        // 576 gives a box of 180 x 72, at (270, 432) for the first stream and (44, 324) for the
        // others.
        const int w = std::max(16, recipe_.video.width / 4) & ~1;
        const int h = std::max(8, recipe_.video.height / 8) & ~1;
        std::vector<uint8_t> bitmap(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                bitmap[static_cast<std::size_t>(y) * w + x] = (y < 2 || y >= h - 2) ? 2 : 1;
            }
        }
        // Alpha is in the top byte: entry 0 is transparent, 1 opaque white, 2 opaque black and 3
        // grey. The bitmap uses 2 for its top and bottom two rows and 1 for the rows between.
        uint32_t palette[4] = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
        AVSubtitleRect rect{};
        // The first stream's box in the middle of the lower quarter, the
        // others' to its left, higher up (clear of it and of the frame number).
        rect.x = t.placement == 0 ? (recipe_.video.width - w) / 2 : (recipe_.video.width / 16) & ~1;
        rect.y = t.placement == 0 ? recipe_.video.height * 3 / 4 : (recipe_.video.height * 9 / 16) & ~1;
        rect.w = w;
        rect.h = h;
        rect.nb_colors = 4;
        rect.type = SUBTITLE_BITMAP;
        rect.data[0] = bitmap.data();
        rect.linesize[0] = w;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        rect.linesize[1] = sizeof palette;
        AVSubtitleRect* rects[1] = {&rect};
        // The subtitle only points at the local rectangle, bitmap and palette, which must outlive
        // the encode call. None of it comes from FFmpeg's allocator, so it must not be passed to
        // FFmpeg's function for freeing subtitles.
        AVSubtitle sub{};
        sub.format = 0;
        sub.start_display_time = 0;
        sub.end_display_time = kSubpictureShowMs;
        sub.num_rects = 1;
        sub.rects = rects;
        const int64_t ms = TrackTime(t);
        // The subtitle's own stamp is in microseconds, while the packet's below is in the stream's
        // time base; both come from the same millisecond value.
        sub.pts = av_rescale(ms, AV_TIME_BASE, 1000);
        std::vector<uint8_t> buffer(1 << 16);
        const int size = avcodec_encode_subtitle(t.encoder.get(), buffer.data(), static_cast<int>(buffer.size()), &sub);
        if (size < 0) {
            return Fail(error, "sub-picture", size);
        }
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        if (av_new_packet(packet.get(), size) < 0) {
            *error = "sub-picture packet";
            return false;
        }
        // This encode call returns bare bytes, not a packet, so the stamps, duration, stream index
        // and key flag are all set by hand. Nothing is reordered here, so the decoding and
        // presentation stamps are equal.
        std::memcpy(packet->data, buffer.data(), size);
        packet->pts = av_rescale_q(ms, AVRational{1, 1000}, t.stream->time_base);
        packet->dts = packet->pts;
        packet->duration = av_rescale_q(kSubpictureShowMs, AVRational{1, 1000}, t.stream->time_base);
        packet->stream_index = t.stream->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        t.next += 1;
        const int rc = av_interleaved_write_frame(out_, packet.get());
        return rc < 0 ? Fail(error, "write sub-picture", rc) : true;
    }

    // Held by reference, so the recipe must outlive the Writer.
    const MuxRecipe& recipe_;
    const bool shiftToZero_;
    AVFormatContext* out_ = nullptr;
    // Filled before the writing loop and not grown during it, which keeps the pointers from
    // NextTrack valid.
    std::vector<Track> tracks_;
};

}  // namespace

bool WriteMuxRecipe(const MuxRecipe& recipe, const std::string& path, std::string* error) {
    std::string ignored;
    // The methods of Writer write through the error pointer without checking it, so a caller's
    // null is replaced here by a local string.
    if (error == nullptr) {
        error = &ignored;
    }
    Writer writer(recipe);
    return writer.Write(path, error);
}

namespace {

// `frames` pictures of 720 x 576 at 25 a second in `muxer`, one sound stream.
MuxRecipe OutputRecipe(const char* muxer, AVCodecID video, long videoRate, AVCodecID audio, long audioRate, int frames,
                       uint8_t fillY, int toneHz) {
    MuxRecipe m;
    m.muxer = muxer;
    // AddVideo turns the length back into a count by rounding, so at 25 pictures a second the
    // exact number asked for is encoded.
    m.seconds = frames / 25.0;
    m.hasVideo = true;
    m.video.codec = video;
    m.video.width = 720;
    m.video.height = 576;
    m.video.bitRate = videoRate;
    m.video.fillY = fillY;
    AudioRecipe a;
    a.codec = audio;
    a.bitRate = audioRate;
    a.toneHz = toneHz;
    m.audio.push_back(a);
    return m;
}

}  // namespace

MuxRecipe OutputProgramStream(int frames, uint8_t fillY, int toneHz) {
    return OutputRecipe("vob", AV_CODEC_ID_MPEG2VIDEO, 6000000, AV_CODEC_ID_MP2, 224000, frames, fillY, toneHz);
}

MuxRecipe OutputMp4(int frames, uint8_t fillY, int toneHz) {
    return OutputRecipe("mp4", AV_CODEC_ID_MPEG4, 4000000, AV_CODEC_ID_AAC, 128000, frames, fillY, toneHz);
}

}  // namespace qn::test

namespace qn::test {

MuxRecipe TwoProgramTransportStream(int frames, int width, int height) {
    MuxRecipe m;
    m.muxer = "mpegts";
    m.seconds = frames / 25.0;
    m.hasVideo = true;
    m.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    m.video.width = width;
    m.video.height = height;
    m.video.id = kTwoProgramVideoPid;
    AudioRecipe first;
    first.codec = AV_CODEC_ID_MP2;
    first.bitRate = 128000;
    first.id = kTwoProgramFirstAudioPid;
    // Copied after the codec, bit rate and id are set, so the two sounds differ only in id and in
    // pitch. The second tone is twice as high, which lets a test tell which one it hears.
    AudioRecipe second = first;
    second.id = kTwoProgramSecondAudioPid;
    second.toneHz = 2 * kToneHz;
    m.audio = {first, second};
    // The numbers in the inner lists are stream indexes: 0 is the video, 1 and 2 the sounds in the
    // order of m.audio. The second program has sound only. Adding or reordering streams means
    // changing these lists too.
    m.programs = {{kTwoProgramFirst, {0, 1}}, {kTwoProgramSecond, {2}}};
    return m;
}

}  // namespace qn::test
