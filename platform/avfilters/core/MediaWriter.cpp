/*
 * Turns raw pictures and PCM into encoded, interleaved packets in one container. Open allocates
 * the muxer and builds one Stream per input, and Start then attaches the output and writes the
 * header, which needs the streams complete. WriteVideo scales each picture into a reused frame,
 * while WriteAudio converts samples into a FIFO that EncodeAudio cuts into encoder-sized blocks;
 * both end in Send, which moves packets from encoder to muxer. The first accepted write fixes
 * base_ for both inputs. One mutex guards the writing calls, and a failure while writing sets
 * failed_, which refuses later writes.
 */
#include "platform/avfilters/core/MediaWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/avfilters/core/AvError.h"
#include "platform/avfilters/core/AvLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qn::av {

namespace {

constexpr int kMaxInputSide = 4096;
constexpr int kPcmBlockSamples = 1920;  // one 25 fps frame at 48 kHz
constexpr int kMuxRateSd = 10080000;
constexpr int kMuxRateHd = 25000000;

// Quality 0..100 as a fixed quantiser 31..2.
int QuantiserFor(int quality) { return 31 - std::clamp(quality, 0, 100) * 29 / 100; }

// Pictures of 576 lines and fewer are shown at 4:3, larger ones at 16:9.
AVRational SampleAspect(int width, int height) {
    // The display shape divided by the picture shape gives the pixel shape: 720x576 gives 4*576 :
    // 3*720 = 16:15, and 1920x1080 gives 16*1080 : 9*1920 = 1:1.
    const int dw = height > 576 ? 16 : 4;
    const int dh = height > 576 ? 9 : 3;
    AVRational r{1, 1};
    av_reduce(&r.num, &r.den, static_cast<int64_t>(dw) * height, static_cast<int64_t>(dh) * width, 1 << 16);
    return r;
}

}  // namespace

// What one input needs on its way to the muxer. The AVStream belongs to output_ and is not freed
// here; the other pointers are owned. The free calls accept null, so a stream abandoned halfway
// through its setup can simply be destroyed.
struct MediaWriter::Stream {
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* converter = nullptr;
    AVAudioFifo* fifo = nullptr;
    int inWidth = 0;
    int inHeight = 0;
    int inChannels = 0;
    // Samples per channel in each frame handed to the encoder.
    int blockSamples = 0;
    // In encoder time base units, so it serves directly as the pts of the next frame.
    int64_t next = 0;     // next picture slot or sample
    int64_t written = 0;  // pictures or samples taken in
    int64_t trim = 0;     // audio samples still to drop before the base
    // The first audio call has been placed against the base; later audio stamps no longer move
    // anything.
    bool seen = false;
    bool ended = false;

    ~Stream() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        sws_freeContext(scaler);
        swr_free(&converter);
        if (fifo != nullptr) {
            av_audio_fifo_free(fifo);
        }
    }
};

MediaWriter::MediaWriter() = default;

// The order matters: finishing still needs the encoders, the muxer and the output, so it comes
// first. The encoders go next, then the muxer, then the I/O context it wrote through, and the file
// last.
MediaWriter::~MediaWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (started_ && !finished_) {
            FinishLocked();
        }
    }
    video_.reset();
    audio_.reset();
    if (output_ != nullptr) {
        // The I/O context belongs to io_, which releases it below.
        output_->pb = nullptr;
        avformat_free_context(output_);
    }
    io_.reset();
    if (file_) {
        file_->Close();
    }
}

std::unique_ptr<MediaWriter> MediaWriter::Create(const WriterSettings& settings, const VideoInputFormat* video,
                                                 const AudioInputFormat* audio, ByteSink* sink, std::string* error) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    std::unique_ptr<MediaWriter> w(new MediaWriter());
    if (sink == nullptr) {
        *error = "no output";
        return nullptr;
    }
    if (!w->Open(settings, video, audio, error) || !w->Start(sink, error)) {
        return nullptr;
    }
    return w;
}

std::unique_ptr<MediaWriter> MediaWriter::CreateFile(const WriterSettings& settings, const VideoInputFormat* video,
                                                     const AudioInputFormat* audio, const std::string& path,
                                                     std::string* error, int* code) {
    std::string ignored;
    int ignoredCode = 0;
    if (error == nullptr) {
        error = &ignored;
    }
    if (code == nullptr) {
        code = &ignoredCode;
    }
    *code = 0;
    std::unique_ptr<MediaWriter> w(new MediaWriter());
    // The encoders open before the path is touched, so refused settings create no file.
    if (!w->Open(settings, video, audio, error)) {
        *code = EINVAL;
        return nullptr;
    }
    std::string refusal;
    w->file_ = FileByteSink::CreateUncommitted(path, code, &refusal);
    if (!w->file_) {
        *error = path.empty() ? "no file name" : "cannot create " + path + ": " + refusal;
        return nullptr;
    }
    // A file whose header could not be written goes (it is the one made
    // here); the name keeps what it held.
    std::string committed;
    // Commit runs only after a successful Start. When Start fails, committed stays empty and the
    // message Start left in error is kept.
    if (!w->Start(w->file_.get(), error) || !w->file_->Commit(&committed)) {
        if (!committed.empty()) *error = "cannot create " + path + ": " + committed;
        *code = EIO;
        return nullptr;
    }
    return w;
}

bool MediaWriter::Open(const WriterSettings& settings, const VideoInputFormat* video, const AudioInputFormat* audio,
                       std::string* error) {
    if (video == nullptr && audio == nullptr) {
        *error = "no input";
        return false;
    }
    RouteAvLog();
    const int rc = avformat_alloc_output_context2(&output_, nullptr, settings.container.c_str(), nullptr);
    if (rc < 0 || output_ == nullptr) {
        *error = "no muxer " + settings.container;
        return false;
    }
    if (video != nullptr && !AddVideo(settings, *video, error)) {
        return false;
    }
    if (audio != nullptr && !AddAudio(settings, *audio, error)) {
        return false;
    }
    // The rate is a private option of the muxer and has to be set before the header is written. It
    // follows the encoded height, not the input's: 576 lines take the SD rate, 720 or more the HD
    // rate, and a recording without video counts as height 0 and takes SD.
    if (settings.container == "dvd") {
        const int height = video_ ? video_->encoder->height : 0;
        av_opt_set_int(output_->priv_data, "muxrate", height >= 720 ? kMuxRateHd : kMuxRateSd, 0);
    }
    return true;
}

// Allocates the parts both kinds of stream share. The new AVStream is attached to output_ at once
// and stays there until the muxer context is freed, even when the rest fails.
std::unique_ptr<MediaWriter::Stream> MediaWriter::NewStream(AVCodecID id, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec == nullptr) {
        *error = std::string("no encoder for ") + avcodec_get_name(id);
        return nullptr;
    }
    auto s = std::make_unique<Stream>();
    s->encoder = avcodec_alloc_context3(codec);
    s->stream = avformat_new_stream(output_, nullptr);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (s->encoder == nullptr || s->stream == nullptr || s->frame == nullptr || s->packet == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    return s;
}

bool MediaWriter::AddVideo(const WriterSettings& settings, const VideoInputFormat& input, std::string* error) {
    const VideoEncoding& e = settings.video;
    // YUY2 stores two pixels in four bytes sharing their chroma, so an odd width is refused.
    if (input.width <= 0 || input.height <= 0 || input.width > kMaxInputSide || input.height > kMaxInputSide ||
        (input.width & 1) || input.frameRate.num <= 0 || input.frameRate.den <= 0) {
        *error = "video input refused";
        return false;
    }
    std::unique_ptr<Stream> s = NewStream(e.codec, error);
    if (!s) {
        return false;
    }
    const AVCodec* codec = s->encoder->codec;
    s->inWidth = input.width;
    s->inHeight = input.height;
    AVCodecContext* c = s->encoder;
    // An output size of zero or less means the input's size.
    c->width = e.width > 0 ? e.width : input.width;
    c->height = e.height > 0 ? e.height : input.height;
    c->pix_fmt = e.pixelFormat;
    // One tick is one frame, so a picture's pts is simply its slot number.
    c->time_base = av_inv_q(input.frameRate);
    c->framerate = input.frameRate;
    c->sample_aspect_ratio = SampleAspect(c->width, c->height);
    c->gop_size = e.gop;
    c->max_b_frames = e.maxBFrames;
    c->bit_rate = e.bitRate;
    c->rc_max_rate = e.maxRate;
    c->rc_buffer_size = e.bufferSize;
    c->profile = e.profile;
    c->level = e.level;
    if (e.constantQuality) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality 50 gives 31 - 50*29/100 = 31 - 14 = 17, which FF_QP2LAMBDA scales to the lambda
        // units global_quality is held in.
        c->global_quality = FF_QP2LAMBDA * QuantiserFor(e.quality);
    }
    // Such containers keep the codec headers in their own header rather than in the packets. The
    // flag has to be set before the encoder opens.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        *error = std::string("video encoder ") + codec->name + ": " + AvErrorText(rc);
        return false;
    }
    // Copied after opening, because the encoder fills in its extradata and final parameters only
    // then.
    avcodec_parameters_from_context(s->stream->codecpar, c);
    if (e.codecTag != 0) {
        s->stream->codecpar->codec_tag = e.codecTag;
    }
    // Only a hint: writing the header may replace it with the muxer's own time base, which is why
    // Send rescales each packet.
    s->stream->time_base = c->time_base;
    s->stream->avg_frame_rate = input.frameRate;
    s->stream->sample_aspect_ratio = c->sample_aspect_ratio;
    s->frame->format = c->pix_fmt;
    s->frame->width = c->width;
    s->frame->height = c->height;
    if (av_frame_get_buffer(s->frame, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    // One pass changes both the size and the pixel format.
    s->scaler = sws_getContext(input.width, input.height, AV_PIX_FMT_YUYV422, c->width, c->height, c->pix_fmt,
                               SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (s->scaler == nullptr) {
        *error = "no picture converter";
        return false;
    }
    video_ = std::move(s);
    return true;
}

bool MediaWriter::AddAudio(const WriterSettings& settings, const AudioInputFormat& input, std::string* error) {
    if (input.sampleRate < 8000 || input.sampleRate > 192000 || input.channels < 1 || input.channels > 2) {
        *error = "audio input refused";
        return false;
    }
    std::unique_ptr<Stream> s = NewStream(settings.audio.codec, error);
    if (!s) {
        return false;
    }
    const AVCodec* codec = s->encoder->codec;
    s->inChannels = input.channels;
    AVCodecContext* c = s->encoder;
    c->sample_rate = input.sampleRate;
    c->time_base = AVRational{1, input.sampleRate};
    av_channel_layout_default(&c->ch_layout, input.channels);
    // Takes 16-bit interleaved samples when the encoder lists them, otherwise its first listed
    // format; an encoder without a list is given 16-bit too.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) {
            c->sample_fmt = *f;
        }
    }
    c->bit_rate = settings.audio.bitRate;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        *error = std::string("audio encoder ") + codec->name + ": " + AvErrorText(rc);
        return false;
    }
    avcodec_parameters_from_context(s->stream->codecpar, c);
    s->stream->time_base = c->time_base;
    const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // Encoders with a fixed frame size must get blocks of exactly that size, for example 1152
    // samples. PCM encoders report 0 or accept varying sizes and get kPcmBlockSamples.
    s->blockSamples = c->frame_size > 0 && !variable ? c->frame_size : kPcmBlockSamples;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, input.channels);
    // Rate and channel count are the same on both sides, so only the sample format changes and no
    // resampling takes place.
    rc = swr_alloc_set_opts2(&s->converter, &c->ch_layout, c->sample_fmt, c->sample_rate, &layout, AV_SAMPLE_FMT_S16,
                             input.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc < 0 || swr_init(s->converter) < 0) {
        *error = "no sample converter";
        return false;
    }
    // Four blocks is the starting capacity; av_audio_fifo_write enlarges the FIFO when a larger
    // chunk arrives.
    s->fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, s->blockSamples * 4);
    if (s->fifo == nullptr) {
        *error = "out of memory";
        return false;
    }
    audio_ = std::move(s);
    return true;
}

bool MediaWriter::Start(ByteSink* sink, std::string* error) {
    io_ = SinkIo::Create(sink);
    if (!io_) {
        *error = "out of memory";
        return false;
    }
    output_->pb = io_->Context();
    const int rc = avformat_write_header(output_, nullptr);
    // The header on its way to the sink now, so that one that cannot be
    // written fails the start.
    if (rc >= 0) {
        avio_flush(output_->pb);
    }
    if (rc < 0 || io_->Error() != 0) {
        *error = "cannot write the header: " + AvErrorText(rc < 0 ? rc : AVERROR(EIO));
        return false;
    }
    // Set only once the header is out, since a trailer may be written only after a header;
    // FinishLocked relies on this.
    started_ = true;
    return true;
}

// The first caller decides for both inputs: its stamp becomes the zero point, or 0 if it has none.
// Call it with lock_ held.
MediaTime MediaWriter::Base(MediaTime time) {
    if (base_ == kNoTime) {
        base_ = time == kNoTime ? 0 : time;
    }
    return base_;
}

// Hands the encoder s.frame, or null to start draining, then writes out packets until it wants
// more input (EAGAIN) or is empty (EOF). One frame may yield no packet or several, because
// encoders can delay and reorder.
bool MediaWriter::Send(Stream& s, bool flush) {
    int rc = avcodec_send_frame(s.encoder, flush ? nullptr : s.frame);
    // EOF on a flush means the encoder was already drained, which is no failure.
    if (rc < 0 && !(flush && rc == AVERROR_EOF)) {
        return false;
    }
    for (;;) {
        rc = avcodec_receive_packet(s.encoder, s.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
        // An audio encoder's priming (its first packet before zero) cannot be
        // told in these containers; starting it at zero keeps the other
        // streams from being shifted by it.
        if (s.encoder->codec_type == AVMEDIA_TYPE_AUDIO && s.encoder->initial_padding > 0) {
            s.packet->pts += s.encoder->initial_padding;
            s.packet->dts += s.encoder->initial_padding;
        }
        // From encoder ticks to the time base the muxer settled on: pts 25 at 1/25 becomes 90000
        // at 1/90000.
        av_packet_rescale_ts(s.packet, s.encoder->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank for the next round.
        // It may hold packets back to order the streams by dts, so an output error can show up on
        // a later call; the sink's own error is checked as well.
        rc = av_interleaved_write_frame(output_, s.packet);
        if (rc < 0 || io_->Error() != 0) {
            return false;
        }
    }
}

bool MediaWriter::WriteVideo(const uint8_t* yuy2, std::ptrdiff_t stride, MediaTime time) {
    std::lock_guard<std::mutex> hold(lock_);
    // A YUY2 row takes two bytes a pixel, so a shorter or negative stride is refused.
    if (!video_ || finished_ || failed_ || video_->ended || yuy2 == nullptr || stride < video_->inWidth * 2) {
        return false;
    }
    Stream& s = *video_;
    const MediaTime base = Base(time);
    // The picture's place on the frame grid; a place already taken moves on.
    const AVRational step = av_inv_q(s.encoder->framerate);
    int64_t slot = s.next;
    if (time != kNoTime) {
        // At 25 fps a slot is 400000 units, so 1200000 after the base is slot 3; if next is
        // already 5, the picture goes to 5. Taking the larger keeps pts strictly rising, as
        // encoders require, and covers stamps before the base. A late picture leaves empty slots
        // behind it.
        slot = std::max(s.next, av_rescale_q_rnd(time - base, kMediaTimeBase, step, AV_ROUND_NEAR_INF));
    }
    // The encoder may still hold the previous picture, for B-frames for instance; in that case the
    // frame gets a new buffer instead of being overwritten.
    if (av_frame_make_writable(s.frame) < 0) {
        failed_ = true;
        return false;
    }
    const uint8_t* planes[4] = {yuy2, nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(s.scaler, planes, strides, 0, s.inHeight, s.frame->data, s.frame->linesize);
    s.frame->pts = slot;
    s.next = slot + 1;
    ++s.written;
    if (!Send(s, false)) {
        failed_ = true;
        return false;
    }
    return true;
}

// Encodes the whole blocks waiting in the FIFO and, with last set, the remainder too. With 5000
// samples and blocks of 1152, four frames go out and 392 samples wait for the next call; as the
// last block these are sent as 392, or padded with 760 of silence where the encoder needs full
// frames.
bool MediaWriter::EncodeAudio(bool last) {
    Stream& s = *audio_;
    const bool shortLast =
        s.encoder->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    while (av_audio_fifo_size(s.fifo) >= s.blockSamples || (last && av_audio_fifo_size(s.fifo) > 0)) {
        const int available = av_audio_fifo_size(s.fifo);
        const int take = std::min(available, s.blockSamples);
        // Each block gets fresh buffers, since the encoder may still refer to the last one. Unref
        // also clears the format fields, so they are set again.
        av_frame_unref(s.frame);
        s.frame->format = s.encoder->sample_fmt;
        s.frame->sample_rate = s.encoder->sample_rate;
        av_channel_layout_copy(&s.frame->ch_layout, &s.encoder->ch_layout);
        s.frame->nb_samples = take < s.blockSamples && !shortLast ? s.blockSamples : take;
        if (av_frame_get_buffer(s.frame, 0) < 0) {
            return false;
        }
        if (take < s.frame->nb_samples) {
            // The last block, padded with silence for encoders of fixed blocks.
            av_samples_set_silence(s.frame->extended_data, take, s.frame->nb_samples - take,
                                   s.frame->ch_layout.nb_channels, s.encoder->sample_fmt);
        }
        if (av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(s.frame->extended_data), take) != take) {
            return false;
        }
        s.frame->pts = s.next;
        // Counts real samples, not the padding.
        s.next += take;
        if (!Send(s, false)) {
            return false;
        }
    }
    return true;
}

bool MediaWriter::WriteAudio(const uint8_t* pcm, size_t bytes, MediaTime time) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!audio_ || finished_ || failed_ || audio_->ended || pcm == nullptr) {
        return false;
    }
    Stream& s = *audio_;
    const size_t frameBytes = static_cast<size_t>(s.inChannels) * 2;
    // A partial sample frame would swap or split the channels from there on, so the whole chunk is
    // refused.
    if (bytes % frameBytes != 0) {
        return false;
    }
    auto count = static_cast<int64_t>(bytes / frameBytes);
    const MediaTime base = Base(time);
    if (!s.seen) {
        s.seen = true;
        // Audio that starts after the base starts there; audio stamped before
        // it loses what lies before.
        const int64_t offset =
            time == kNoTime ? 0
                            : av_rescale_q_rnd(time - base, kMediaTimeBase, s.encoder->time_base, AV_ROUND_NEAR_INF);
        // At 48 kHz, audio stamped 500000 (50 ms) after the base starts at sample 2400. Stamped
        // 200000 before it, the offset is -960 and the first 960 samples are to be dropped.
        if (offset >= 0) {
            s.next = offset;
        } else {
            s.trim = -offset;
        }
    }
    // The trim may span several calls: with 960 to drop and chunks of 400, two chunks go whole and
    // the third loses 160. A chunk dropped whole still counts as accepted.
    const int64_t drop = std::min(count, s.trim);
    s.trim -= drop;
    pcm += drop * frameBytes;
    count -= drop;
    if (count == 0) {
        return true;
    }
    // An upper bound on what the converter can return, used only to size the buffer; n below is
    // the true count.
    const int room = swr_get_out_samples(s.converter, static_cast<int>(count));
    uint8_t** converted = nullptr;
    if (room < 0) {
        failed_ = true;
        return false;
    }
    if (av_samples_alloc_array_and_samples(&converted, nullptr, s.encoder->ch_layout.nb_channels, room,
                                           s.encoder->sample_fmt, 0) < 0) {
        failed_ = true;
        return false;
    }
    const uint8_t* in[1] = {pcm};
    const int n = swr_convert(s.converter, converted, room, in, static_cast<int>(count));
    bool ok = n >= 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), n) == n;
    // The samples of all planes share one allocation at converted[0], and the pointer array is a
    // second one, so both are freed. The FIFO has its own copy by now.
    av_freep(&converted[0]);
    av_freep(&converted);
    s.written += count;
    ok = ok && EncodeAudio(false);
    if (!ok) {
        failed_ = true;
    }
    return ok;
}

// Only marks the input as ended and refuses further pictures; draining is left to FinishLocked. An
// input that was never set up counts as ended, so a video-only recording returns true here.
bool MediaWriter::EndVideo() {
    std::lock_guard<std::mutex> hold(lock_);
    if (video_) {
        video_->ended = true;
    }
    return (!video_ || video_->ended) && (!audio_ || audio_->ended);
}

bool MediaWriter::EndAudio() {
    std::lock_guard<std::mutex> hold(lock_);
    if (audio_) {
        audio_->ended = true;
    }
    return (!video_ || video_->ended) && (!audio_ || audio_->ended);
}

bool MediaWriter::Ended() const {
    std::lock_guard<std::mutex> hold(lock_);
    return (!video_ || video_->ended) && (!audio_ || audio_->ended);
}

bool MediaWriter::Finish() {
    std::lock_guard<std::mutex> hold(lock_);
    return FinishLocked();
}

bool MediaWriter::Finished() const {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_;
}

// Runs with lock_ held. Setting finished_ first makes a repeated call return the first result
// without writing a second trailer.
bool MediaWriter::FinishLocked() {
    if (finished_ || !started_) {
        return !failed_;
    }
    finished_ = true;
    bool ok = !failed_;
    if (audio_) {
        // The call stands before ok in each of these lines, so every step runs even after an
        // earlier failure and the container is still closed as far as possible.
        ok = EncodeAudio(true) && ok;
        ok = Send(*audio_, true) && ok;
    }
    if (video_) {
        ok = Send(*video_, true) && ok;
    }
    // Goes after both drains, as no packet may follow the trailer.
    ok = av_write_trailer(output_) >= 0 && ok;
    // Pushes out buffered bytes before the error is read; otherwise a failure on the final bytes
    // would be missed.
    avio_flush(output_->pb);
    ok = io_->Error() == 0 && ok;
    if (file_) {
        // Closing can fail as well, and that counts against the result.
        ok = file_->Close() == 0 && ok;
    }
    failed_ = !ok;
    return ok;
}

// Counts the pictures taken in, not grid slots, so gaps in the video do not raise it.
int64_t MediaWriter::VideoFrames() const {
    std::lock_guard<std::mutex> hold(lock_);
    return video_ ? video_->written : 0;
}

int MediaWriter::WriteErrno() const {
    std::lock_guard<std::mutex> hold(lock_);
    // The bridge keeps the error as a negative code; negating it gives the errno value. Before
    // Start there is no bridge and the result is 0.
    return io_ ? -io_->Error() : 0;
}

// Samples per channel, without those trimmed before the base or added as final padding.
int64_t MediaWriter::AudioSamples() const {
    std::lock_guard<std::mutex> hold(lock_);
    return audio_ ? audio_->written : 0;
}

}  // namespace qn::av
