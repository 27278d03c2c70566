/*
 * Encodes pictures and slices of audio samples and multiplexes them into a file or a ring of
 * transport packets. Both ways of opening meet in OpenOutput, which builds format, streams,
 * encoders and I/O in that order before it writes the header. The caller then fills the picture
 * and sample buffers owned here, and EncodeVideo and EncodeAudio stamp them and pass them to
 * Encode, which drains the encoder into the multiplexer. A failed opening and Close both end in
 * Free, after which the object can be opened again. No method takes a lock, so calls must not
 * overlap.
 */
#include "sdk/graphs/recorder/FileOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "sdk/base/LogWriter.h"

namespace qn::recorder {

namespace {

// One tick is one picture for video and one sample per channel for audio, so the running counts in
// `given` serve directly as presentation stamps.
constexpr AVRational kVideoTimeBase{1, FileOutput::kFrameRate};
constexpr AVRational kAudioTimeBase{1, FileOutput::kSampleRate};

}  // namespace

// The libraries must not be null, as their table is read here. The earlier output's last stamps
// are taken over so that the check in Encode also covers the seam between two outputs.
FileOutput::FileOutput(std::shared_ptr<FFmpegLibraries> libraries, CLogWriter* log, DecodingStamps previous)
    : libraries_(std::move(libraries)), api_(libraries_->Api()), log_(log) {
    video_.lastDts = previous.video;
    audio_.lastDts = previous.audio;
}

FileOutput::~FileOutput() { Close(); }

// The answer comes from the encoder context, so it is Other while nothing is open as well as for
// formats not handled here.
FileOutput::Chroma FileOutput::PictureChroma() const {
    if (video_.context == nullptr) return Chroma::Other;
    switch (video_.context->pix_fmt) {
        case AV_PIX_FMT_YUV420P:
            return Chroma::Planar420;
        case AV_PIX_FMT_YUV422P:
            return Chroma::Planar422;
        default:
            return Chroma::Other;
    }
}

// The plane pointers lead into the one picture buffer that each EncodeVideo call sends. They
// become invalid at Close, and the result is an empty PlanarPicture while no buffer exists.
PlanarPicture FileOutput::Picture() const {
    PlanarPicture p;
    if (picture_ == nullptr) return p;
    for (int i = 0; i < 3; ++i) {
        p.plane[i] = picture_->data[i];
        p.lineSize[i] = picture_->linesize[i];
    }
    return p;
}

double FileOutput::VideoPosition() const {
    return static_cast<double>(video_.given) * kVideoTimeBase.num / kVideoTimeBase.den;
}

// Counts the samples handed to the encoder, not those written: at 48 kHz, 96000 samples per
// channel give 2.0 seconds.
double FileOutput::AudioPosition() const {
    return static_cast<double>(audio_.given) * kAudioTimeBase.num / kAudioTimeBase.den;
}

bool FileOutput::Open(const std::string& path, const OutputSettings& settings) {
    if (open_) return true;
    settings_ = settings;
    name_ = path;
    return OpenOutput("dvd", path, nullptr);
}

// ring_ keeps the ring alive because the I/O context gets only a raw pointer to it. An output
// already open returns true and ignores the new ring and settings.
bool FileOutput::OpenMemory(const TsMuxOptions& mux, const OutputSettings& settings, std::shared_ptr<TsRing> ring) {
    if (open_) return true;
    if (ring == nullptr || !ring->Valid()) return false;
    settings_ = settings;
    ring_ = std::move(ring);
    // Only the name's extension counts: nothing is opened by it.
    return OpenOutput(nullptr, kMemoryName, &mux);
}

namespace {

// Reports the full size whatever the ring does with the bytes, so the multiplexer never sees a
// write error from the memory output.
int WriteToRing(void* opaque, uint8_t* data, int size) {
    if (size > 0) static_cast<TsRing*>(opaque)->Write(data, static_cast<size_t>(size));
    return size;
}

}  // namespace

// The buffer must come from av_malloc because the I/O context may replace it and Free releases it
// with av_freep. It belongs to this method only until avio_alloc_context succeeds. The custom I/O
// flag tells libavformat that pb is not its own to close. A null seek makes the stream one that
// can't be repositioned.
bool FileOutput::OpenCustomIo(void* opaque, int (*write)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)) {
    const int bytes = kMemoryIoPackets * static_cast<int>(TsRing::kPacketSize);
    auto* buffer = static_cast<unsigned char*>(api_.av_malloc(static_cast<size_t>(bytes)));
    if (buffer == nullptr) return false;
    io_ = api_.avio_alloc_context(buffer, bytes, 1, opaque, nullptr, write, seek);
    if (io_ == nullptr) {
        api_.av_free(buffer);
        return false;
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

bool FileOutput::OpenRingIo() {
    if (!OpenCustomIo(ring_.get(), &WriteToRing, nullptr)) return false;
    // Every packet written goes on into the ring at once, where the reader sees it.
    format_->flush_packets = 1;
    return true;
}

bool FileOutput::OpenFileIo(const std::string& name, std::string* refusal) {
    auto file = std::make_unique<qn::os::PlainFileReplacement>();
    if (!file->Create(name, refusal)) return false;
    // Set before the callbacks are installed, since both reach the descriptor through file_. The
    // lambdas capture nothing, as FFmpeg takes plain function pointers; the object itself travels
    // as the opaque pointer.
    file_ = std::move(file);
    // The writes of the multiplexer, and where it may move to.
    const auto write = [](void* opaque, uint8_t* data, int size) -> int {
        auto* self = static_cast<FileOutput*>(opaque);
        if (size <= 0) return size;
        // The first error sticks: later writes return it without touching the file, so no data
        // follows a gap and WriteError keeps the original cause.
        if (self->fileError_ != 0) return self->fileError_;
        const int refused = self->gate_ ? self->gate_() : 0;
        if (refused != 0) {
            self->fileError_ = AVERROR(refused);
            return self->fileError_;
        }
        if (!qn::os::WriteAllTo(self->file_->Descriptor(), data, static_cast<size_t>(size))) {
            self->fileError_ = AVERROR(errno != 0 ? errno : EIO);
            return self->fileError_;
        }
        return size;
    };
    const auto seek = [](void* opaque, int64_t offset, int whence) -> int64_t {
        const int fd = static_cast<FileOutput*>(opaque)->file_->Descriptor();
        // AVSEEK_SIZE asks for the file's size and must not move the position.
        if (whence & AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
        }
        // AVSEEK_FORCE is only a hint from FFmpeg and is masked out, because lseek accepts nothing
        // but the plain origin.
        const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
    };
    return OpenCustomIo(this, write, seek);
}

bool FileOutput::CommitFile(std::string* error) {
    // The header on disk before the file takes the name.
    api_.avio_flush(io_);
    // avio_flush returns no result, so a write refused during the flush shows only in fileError_.
    if (fileError_ != 0) {
        *error = std::strerror(AVUNERROR(fileError_));
        return false;
    }
    return file_->Commit(error);
}

// A negative AVERROR value, or 0 while no write has failed. Free clears it, so it has to be read
// before Close.
int FileOutput::WriteError() const { return fileError_; }

// Each step runs only while `failed` is null; the first that fails names itself for the log line,
// and all paths share one cleanup. Everything allocated on the way goes into members, which lets
// Free release an opening that stopped at any step. The encoders must be open before the header is
// written, because the header is built from the parameters they settle on.
bool FileOutput::OpenOutput(const char* shortName, const std::string& name, const TsMuxOptions* mux) {
    const char* failed = nullptr;
    AVDictionary* options = nullptr;
    outputFormat_ = api_.av_guess_format(shortName, name.c_str(), nullptr);
    format_ = outputFormat_ != nullptr ? api_.avformat_alloc_context() : nullptr;
    packet_ = api_.av_packet_alloc();
    if (format_ == nullptr || packet_ == nullptr) {
        failed = "the output format";
    } else {
        format_->oformat = outputFormat_;
        // A copy from FFmpeg's allocator, because avformat_free_context frees the URL together
        // with the context.
        format_->url = api_.av_strdup(name.c_str());
        if (format_->url == nullptr) failed = "the file name";
    }
    if (failed == nullptr && mux != nullptr) {
        format_->max_delay = mux->maxDelay;
        // The numbers are options that avformat_write_header hands to the multiplexer, while the
        // two names travel as metadata of the format context. The chain stops at the first setting
        // refused.
        const bool set = api_.av_dict_set_int(&options, "muxrate", mux->muxRate, 0) >= 0 &&
                         api_.av_dict_set_int(&options, "mpegts_pmt_start_pid", mux->programPid, 0) >= 0 &&
                         api_.av_dict_set_int(&options, "mpegts_transport_stream_id", mux->transportStreamId, 0) >= 0 &&
                         api_.av_dict_set_int(&options, "mpegts_service_id", mux->serviceId, 0) >= 0 &&
                         api_.av_dict_set_int(&options, "mpegts_original_network_id", mux->originalNetworkId, 0) >= 0 &&
                         api_.av_dict_set(&format_->metadata, "service_provider", mux->provider.c_str(), 0) >= 0 &&
                         api_.av_dict_set(&format_->metadata, "service_name", mux->service.c_str(), 0) >= 0;
        if (!set) failed = "the multiplexer's settings";
    }
    // The output format chooses the codecs. In memory the stream id is the PID for the transport
    // stream; a file gets 0 for video and 1 for audio.
    if (failed == nullptr && outputFormat_->video_codec != AV_CODEC_ID_NONE &&
        !AddVideoStream(outputFormat_->video_codec, mux != nullptr ? mux->videoPid : 0)) {
        failed = "the video stream";
    }
    if (failed == nullptr && outputFormat_->audio_codec != AV_CODEC_ID_NONE &&
        !AddAudioStream(outputFormat_->audio_codec, mux != nullptr ? mux->audioPid : 1)) {
        failed = "the audio stream";
    }
    if (failed == nullptr && !HasVideo() && !HasAudio()) failed = "a stream";
    if (failed == nullptr && HasVideo() && !OpenVideo()) failed = "the video encoder";
    if (failed == nullptr && HasAudio() && !OpenAudio()) failed = "the audio encoder";
    std::string why;
    if (failed == nullptr) {
        api_.av_dump_format(format_, 0, name.c_str(), 1);
        if (InMemory()) {
            if (!OpenRingIo()) failed = "the memory output";
        } else if (!(outputFormat_->flags & AVFMT_NOFILE)) {
            if (!OpenFileIo(name, &why)) failed = "the file";
        }
    }
    if (failed == nullptr && api_.avformat_write_header(format_, &options) < 0) failed = "the header";
    // Only after the header was accepted does the file take its name.
    if (failed == nullptr && file_ != nullptr && !CommitFile(&why)) failed = "the header";
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    api_.av_dict_free(&options);
    if (failed != nullptr) {
        // A header that failed through a refused write has no text yet; the cause is taken from
        // fileError_ before Free clears it.
        if (fileError_ != 0 && why.empty()) why = std::strerror(AVUNERROR(fileError_));
        if (log_ != nullptr) {
            log_->WriteFormat("FFmpegEncoderPro: \"%s\" not opened: %s failed%s%s", name.c_str(), failed,
                              why.empty() ? "" : ": ", why.c_str());
        }
        Free();
        return false;
    }
    framesEncoded_ = 0;
    open_ = true;
    return true;
}

// Stream and context are stored in `s` as soon as they exist, so a null return needs no cleanup
// here: Free releases both. The format context owns the stream, but the codec context is freed
// separately.
AVCodecContext* FileOutput::NewStream(AVCodecID codecId, int id, Stream& s) {
    const AVCodec* codec = api_.avcodec_find_encoder(codecId);
    if (codec == nullptr) return nullptr;
    s.stream = api_.avformat_new_stream(format_, nullptr);
    if (s.stream == nullptr) return nullptr;
    s.stream->id = id;
    s.context = api_.avcodec_alloc_context3(codec);
    if (s.context == nullptr) return nullptr;
    s.context->codec_id = codecId;
    s.context->codec_type = codec->type;
    // Formats with this flag want the codec headers in the container instead of in the packets.
    // The encoder reads it when it opens, so it must be set before then.
    if (outputFormat_->flags & AVFMT_GLOBALHEADER) s.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    s.context->flags |= AV_CODEC_FLAG_PASS1;
    return s.context;
}

bool FileOutput::AddVideoStream(AVCodecID codecId, int id) {
    AVCodecContext* c = NewStream(codecId, id, video_);
    if (c == nullptr) return false;
    video_.dtsStep = kVideoDtsStep;
    video_.lossLine = "\n video pts loss!!!";
    c->time_base = kVideoTimeBase;
    c->framerate = AVRational{kFrameRate, 1};
    c->width = settings_.width;
    c->height = settings_.height;
    // A constant rate: the same bit rate as the least and the most.
    const int rate = settings_.bitsPerSecond;
    c->bit_rate = rate;
    c->rc_max_rate = rate;
    c->rc_min_rate = rate;
    // The pixel aspect that gives the display aspect on this picture size.
    const float pixelAspect = settings_.aspectWidth / settings_.aspectHeight * static_cast<float>(settings_.height) /
                              static_cast<float>(settings_.width);
    // For a 4:3 display at 720 x 576 the value is 4 / 3 * 576 / 720 = 1.0667, which becomes 16/15
    // with terms limited to 255.
    c->sample_aspect_ratio = api_.av_d2q(pixelAspect, 255);
    // The stream must carry the same aspect as the encoder, since libavformat refuses a header
    // when the two differ.
    video_.stream->sample_aspect_ratio = c->sample_aspect_ratio;
    c->pix_fmt = static_cast<AVPixelFormat>(settings_.pixelFormat);
    if (InMemory()) {
        // At 4200000 bit/s this is the larger of 525000 and 168000, so 525000.
        c->bit_rate_tolerance = std::max(rate / 8, rate / 25);
        c->rc_buffer_size = kMemoryVideoBuffer;
    } else {
        c->bit_rate_tolerance = rate;
        c->rc_buffer_size = rate;
    }
    // Three fifths of the buffer: 4200000 gives 2520000. The 64-bit product keeps sizes above
    // 715827882 from overflowing when multiplied by 3.
    c->rc_initial_buffer_occupancy = static_cast<int>(static_cast<int64_t>(c->rc_buffer_size) * 3 / 5);
    c->gop_size = kGopSize;
    if (codecId == AV_CODEC_ID_MPEG2VIDEO) c->max_b_frames = kMaxBFrames;
    if (codecId == AV_CODEC_ID_MPEG1VIDEO) c->mb_decision = 2;
    // The alternate scan of interlaced pictures, an option of the encoder itself.
    if (c->priv_data != nullptr) api_.av_opt_set_int(c->priv_data, "alternate_scan", 1, 0);
    return true;
}

bool FileOutput::AddAudioStream(AVCodecID codecId, int id) {
    AVCodecContext* c = NewStream(codecId, id, audio_);
    if (c == nullptr) return false;
    audio_.dtsStep = kAudioDtsStep;
    audio_.lossLine = "\n audio pts loss!!!";
    c->bit_rate = kAudioBitsPerSecond;
    c->rc_max_rate = kAudioBitsPerSecond;
    c->rc_min_rate = kAudioBitsPerSecond;
    c->time_base = kAudioTimeBase;
    c->sample_rate = kSampleRate;
    // Interleaved 16-bit samples: OpenAudio relies on this when it sizes a single buffer for all
    // channels and sets only data[0].
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    api_.av_channel_layout_default(&c->ch_layout, kChannels);
    return true;
}

AVFrame* FileOutput::AllocPicture(AVPixelFormat format, int width, int height) {
    AVFrame* picture = api_.av_frame_alloc();
    if (picture == nullptr) return nullptr;
    // Alignment 1 packs the planes without padding: 720 x 576 in 4:2:0 takes 414720 + 2 * 103680 =
    // 622080 bytes. The planes share one block that starts at data[0], which is why CloseVideo
    // frees only that pointer.
    const int size = api_.av_image_get_buffer_size(format, width, height, 1);
    auto* data = size > 0 ? static_cast<uint8_t*>(api_.av_malloc(static_cast<size_t>(size))) : nullptr;
    if (data == nullptr ||
        api_.av_image_fill_arrays(picture->data, picture->linesize, data, format, width, height, 1) < 0) {
        api_.av_free(data);
        api_.av_frame_free(&picture);
        return nullptr;
    }
    picture->format = format;
    picture->width = width;
    picture->height = height;
    // Card frames are interlaced, the top field first.
    picture->interlaced_frame = 1;
    picture->top_field_first = 1;
    return picture;
}

bool FileOutput::OpenVideo() {
    AVCodecContext* c = video_.context;
    if (api_.avcodec_open2(c, c->codec, nullptr) < 0) return false;
    // Copied after avcodec_open2, because opening the encoder may fill in or adjust the
    // parameters.
    if (api_.avcodec_parameters_from_context(video_.stream->codecpar, c) < 0) return false;
    // The encoder's buffer and rates, which the multiplexer sizes its buffers by.
    for (int i = 0; i < c->nb_coded_side_data; ++i) {
        const AVPacketSideData& side = c->coded_side_data[i];
        uint8_t* copy = api_.av_stream_new_side_data(video_.stream, side.type, side.size);
        if (copy == nullptr) return false;
        std::memcpy(copy, side.data, side.size);
    }
    // Only a proposal: avformat_write_header may choose another time base, so Encode rescales
    // every stamp.
    video_.stream->time_base = c->time_base;
    picture_ = AllocPicture(c->pix_fmt, c->width, c->height);
    return picture_ != nullptr;
}

bool FileOutput::OpenAudio() {
    AVCodecContext* c = audio_.context;
    if (api_.avcodec_open2(c, c->codec, nullptr) < 0) return false;
    if (api_.avcodec_parameters_from_context(audio_.stream->codecpar, c) < 0) return false;
    audio_.stream->time_base = c->time_base;
    const int channels = c->ch_layout.nb_channels;
    if (channels <= 0) return false;
    if (c->frame_size > 1) {
        audioFrameSize_ = c->frame_size;
    } else {
        // Encoders without a frame size of their own (PCM) take a buffer's worth.
        audioFrameSize_ = 2304 / channels;
        // For 16-bit PCM in stereo, 2304 / 2 = 1152 is halved to 576 samples per channel, which is
        // 576 * 2 * 2 = 2304 bytes.
        if (c->codec_id >= AV_CODEC_ID_PCM_S16LE && c->codec_id <= AV_CODEC_ID_PCM_U16BE) audioFrameSize_ /= 2;
    }
    // The frame size counts samples per channel, so a layer II slice of 1152 in stereo takes 1152
    // * 2 * 2 = 4608 bytes. The caller must fill the whole slice before each EncodeAudio.
    const size_t bytes = static_cast<size_t>(audioFrameSize_) * sizeof(int16_t) * static_cast<size_t>(channels);
    samples_ = static_cast<int16_t*>(api_.av_malloc(bytes));
    audioFrame_ = api_.av_frame_alloc();
    if (samples_ == nullptr || audioFrame_ == nullptr) return false;
    audioFrame_->nb_samples = audioFrameSize_;
    audioFrame_->format = c->sample_fmt;
    audioFrame_->sample_rate = c->sample_rate;
    audioFrame_->ch_layout = c->ch_layout;
    audioFrame_->data[0] = reinterpret_cast<uint8_t*>(samples_);
    audioFrame_->linesize[0] = static_cast<int>(bytes);
    audioFrame_->extended_data = audioFrame_->data;
    return true;
}

// Sends one frame and then takes packets until the encoder wants more input or has ended. One
// picture may yield no packet while B frames are held back, or several later; a null frame starts
// the final draining. With checkOnlyWritten, a packet whose write failed does not advance the last
// stamp, so the next one written shows the gap.
int FileOutput::Encode(Stream& s, AVFrame* frame, bool checkOnlyWritten) {
    int rc = api_.avcodec_send_frame(s.context, frame);
    if (rc < 0) return rc;
    for (;;) {
        rc = api_.avcodec_receive_packet(s.context, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        packet_->stream_index = s.stream->index;
        const AVRational from = s.context->time_base;
        const AVRational to = s.stream->time_base;
        // Unset stamps are passed through, as rescaling the special value would make it look like
        // a real time. From 1/48000 to 1/90000, for example, 1152 becomes 2160.
        if (packet_->pts != AV_NOPTS_VALUE) packet_->pts = api_.av_rescale_q(packet_->pts, from, to);
        if (packet_->dts != AV_NOPTS_VALUE) packet_->dts = api_.av_rescale_q(packet_->dts, from, to);
        if (packet_->duration > 0) packet_->duration = api_.av_rescale_q(packet_->duration, from, to);
        // The stamp is read before the write takes the packet.
        const auto dts = static_cast<uint32_t>(packet_->dts);
        rc = api_.av_interleaved_write_frame(format_, packet_);
        api_.av_packet_unref(packet_);
        if (rc >= 0 || !checkOnlyWritten) {
            // The unsigned difference stays right when the 32-bit stamp wraps: from 4294966000 to
            // 864 is still a step of 2160. A mismatch is only reported and does not stop the
            // encoding.
            if (dts - s.lastDts != s.dtsStep) qn::os::OutputDebugString(s.lossLine);
            s.lastDts = dts;
        }
        if (rc < 0) return rc;
    }
}

int FileOutput::EncodeVideo() {
    if (!open_ || !HasVideo()) return AVERROR(EINVAL);
    // The count advances even if encoding fails, so later pictures keep their place in time. The
    // picture carries no buffer reference, so avcodec_send_frame copies the data and the caller
    // may overwrite it afterwards.
    picture_->pts = video_.given++;
    const int rc = Encode(video_, picture_, false);
    ++framesEncoded_;
    return rc < 0 ? rc : 0;
}

void FileOutput::EncodeAudio() {
    if (!open_ || !HasAudio()) return;
    // The stamp is the slice's first sample; the count then moves on by a full slice whatever
    // Encode returns, which keeps the audio in step after a loss.
    audioFrame_->pts = audio_.given;
    audio_.given += audioFrameSize_;
    // A failed encode or write loses this slice only.
    Encode(audio_, audioFrame_, true);
}

void FileOutput::Close() {
    if (!open_) return;
    // What the encoders still hold (the pictures kept back for B frames) goes
    // in before the end of the file.
    if (HasVideo()) Encode(video_, nullptr, false);
    if (HasAudio()) Encode(audio_, nullptr, true);
    // Writes out the packets still queued for interleaving, so it must follow the draining of both
    // encoders. The flush after it moves the last bytes out of the I/O buffer before Free discards
    // that.
    api_.av_write_trailer(format_);
    if (io_ != nullptr) api_.avio_flush(io_);
    Free();
}

void FileOutput::CloseVideo() {
    api_.avcodec_free_context(&video_.context);
    if (picture_ != nullptr) {
        api_.av_freep(&picture_->data[0]);
        api_.av_frame_free(&picture_);
    }
}

void FileOutput::CloseAudio() {
    api_.avcodec_free_context(&audio_.context);
    if (audioFrame_ != nullptr) {
        // The samples are ours, not the frame's.
        audioFrame_->data[0] = nullptr;
        // The layout was copied by plain assignment from the context freed above; clearing it
        // keeps av_frame_free away from anything the two shared.
        audioFrame_->ch_layout = AVChannelLayout{};
        api_.av_frame_free(&audioFrame_);
    }
    api_.av_freep(&samples_);
}

// Works from any stage of opening, as each part is released only if it exists. The I/O context
// goes before file_ and ring_, because its callbacks point at them.
void FileOutput::Free() {
    open_ = false;
    CloseVideo();
    CloseAudio();
    api_.av_packet_free(&packet_);
    if (format_ != nullptr) {
        if (io_ != nullptr) {
            // The context's current buffer is freed, not the pointer first allocated, since
            // libavformat may have replaced it.
            api_.av_freep(&io_->buffer);
            api_.avio_context_free(&io_);
            format_->pb = nullptr;
        }
        // Frees the streams and the file name too.
        api_.avformat_free_context(format_);
        format_ = nullptr;
    }
    // A file that never took its name goes; one that did stays as written.
    file_.reset();
    fileError_ = 0;
    ring_.reset();
    // Saved across the reset of both streams: the next opening counts pictures and samples from 0
    // again, but its first packets are still compared with these stamps.
    const DecodingStamps stamps = LastStamps();
    video_ = Stream{};
    audio_ = Stream{};
    video_.lastDts = stamps.video;
    audio_.lastDts = stamps.audio;
    audioFrameSize_ = 0;
}

}  // namespace qn::recorder
