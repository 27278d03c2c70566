#include "platform/avfilters/core/Demuxer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/avfilters/core/AvError.h"
#include "platform/avfilters/core/AvLog.h"
#include "platform/avfilters/core/MpegVideoHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

namespace qn::av {

namespace {

// How far the search for a key frame at or before a seek target reads, and
// how often it steps back.
constexpr int kKeySearchPackets = 4096;
constexpr int kKeySearchSteps = 10;
constexpr MediaTime kKeySearchStep = kUnitsPerSecond;
// Packets read when a MPEG video stream's sequence header is not in its
// extradata.
constexpr int kHeaderSearchPackets = 256;
// How far before a segment's start a packet of unknown length still goes
// through after a seek.
constexpr MediaTime kUnknownEndMargin = kUnitsPerSecond;
// How much of a bare video stream is read to count its pictures.
constexpr int64_t kCountBytes = 256 << 20;
// Consecutive read errors after which the file counts as ended.
constexpr int kMaxReadErrors = 32;
// How long before a segment's start compressed sound begins after a seek, so
// that its decoder (a bit reservoir, an overlapping transform) is primed by
// the segment's first sample; the decoder drops what comes before it.
constexpr MediaTime kAudioPreroll = 3000000;  // 300 ms

// Nothing a file says may open another file or a URL (playlists, references
// to external media): every nested open is refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// libavformat's reader of a container the probe recognises beyond doubt, or
// null (libavformat probes).
const AVInputFormat* ReaderOf(ContainerType container) {
    switch (container) {
        case ContainerType::Mp4:
            return av_find_input_format("mov");
        case ContainerType::Avi:
            return av_find_input_format("avi");
        case ContainerType::Mpeg2Program:
        case ContainerType::Mpeg1System:
            return av_find_input_format("mpeg");
        case ContainerType::Mpeg2Transport:
            return av_find_input_format("mpegts");
        default:
            return nullptr;
    }
}

// Demultiplexers of bare video streams, whose packets carry no time stamps
// of the file's own.
bool IsBareVideo(const char* format) {
    static const char* const kBare[] = {"mpegvideo", "m4v",  "h264",  "hevc", "cavsvideo", "vc1",
                                        "h261",      "h263", "dirac", "avs2", "mjpeg",     "vvc"};
    for (const char* name : kBare) {
        if (std::strcmp(format, name) == 0) {
            return true;
        }
    }
    return false;
}

// Bytes of one sample of one channel of the interleaved PCM that may go from
// a demultiplexer straight to a renderer; 0 for any other codec.
int PlainPcmSampleBytes(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_PCM_U8:
            return 1;
        case AV_CODEC_ID_PCM_S16LE:
            return 2;
        case AV_CODEC_ID_PCM_S24LE:
            return 3;
        case AV_CODEC_ID_PCM_S32LE:
            return 4;
        default:
            return 0;
    }
}

int KindOrder(StreamKind kind) {
    switch (kind) {
        case StreamKind::Video:
            return 0;
        case StreamKind::Audio:
            return 1;
        case StreamKind::Subpicture:
            return 2;
    }
    return 3;
}

// Whether the header of an MP4 file, as libavformat's reader has read it,
// tells all that the streams to be listed need: codec, picture size and frame
// rate of each picture stream, sample rate and channels of each sound
// stream. The stream-information pass would otherwise decode the first
// pictures and sound of every stream to learn the same again (and the raw
// pixel format, which only uncompressed pictures need). Any other container,
// or a stream the header leaves open, takes the pass.
bool HeaderTellsEnough(const AVFormatContext& context, const DemuxerOptions& options) {
    if (options.container != ContainerType::Mp4 || context.nb_streams == 0) {
        return false;
    }
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* st = context.streams[i];
        const AVCodecParameters* p = st->codecpar;
        switch (p->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                if (!options.video || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
                    break;
                }
                if (p->codec_id == AV_CODEC_ID_NONE || p->codec_id == AV_CODEC_ID_RAWVIDEO || p->width <= 0 ||
                    p->height <= 0 || st->avg_frame_rate.num <= 0 || st->avg_frame_rate.den <= 0) {
                    return false;
                }
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (!options.audio) {
                    break;
                }
                if (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0) {
                    return false;
                }
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (options.subpictures && p->codec_id == AV_CODEC_ID_DVD_SUBTITLE) {
                    return false;  // its picture size comes from the pass
                }
                break;
            default:
                break;
        }
    }
    return true;
}

// The file's start as the stream-information pass would set it: the earliest
// start of its streams.
int64_t EarliestStreamStart(const AVFormatContext& context) {
    int64_t start = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* st = context.streams[i];
        if (st->start_time == AV_NOPTS_VALUE || st->time_base.den <= 0) {
            continue;
        }
        const int64_t s = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        start = start == AV_NOPTS_VALUE ? s : std::min(start, s);
    }
    return start;
}

std::string HexId(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIX32, id);
    return text;
}

}  // namespace

std::unique_ptr<Demuxer> Demuxer::Open(std::shared_ptr<ByteSource> source, const DemuxerOptions& options,
                                       std::string* error) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    std::unique_ptr<Demuxer> d(new Demuxer());
    RouteAvLog();
    if (!d->OpenInput(std::move(source), options, error)) {
        return nullptr;
    }
    d->queues_ = std::make_unique<StreamQueues>(d->streams_.size(), options.queues);
    d->state_.resize(d->streams_.size());
    d->queues_->Close();
    return d;  // the reader thread starts with the first Start
}

bool Demuxer::OpenInput(std::shared_ptr<ByteSource> source, const DemuxerOptions& options, std::string* error) {
    live_ = options.live;
    io_ = SourceIo::Create(std::move(source));
    if (!io_) {
        *error = "no byte source";
        return false;
    }
    const AVInputFormat* reader = ReaderOf(options.container);
    int rc = OpenContext(reader);
    if (rc < 0 && rc != AVERROR(ENOMEM) && reader != nullptr && avio_seek(io_->Context(), 0, SEEK_SET) == 0) {
        rc = OpenContext(nullptr);  // not what its start looked like: every reader is asked
    }
    if (rc == AVERROR(ENOMEM)) {
        *error = "out of memory";
        return false;
    }
    if (rc < 0) {
        *error = "not a known container: " + AvErrorText(rc);
        return false;  // avformat_open_input freed the context
    }
    if (HeaderTellsEnough(*context_, options)) {
        origin_ = EarliestStreamStart(*context_);
    } else {
        rc = avformat_find_stream_info(context_, nullptr);
        if (rc < 0) {
            *error = "no stream information: " + AvErrorText(rc);
            return false;
        }
        origin_ = context_->start_time;
    }
    if (origin_ == AV_NOPTS_VALUE) {
        origin_ = 0;
    }
    ListStreams(options);
    if (streams_.empty()) {
        *error = "no stream to play";
        return false;
    }
    if (context_->duration != AV_NOPTS_VALUE && context_->duration > 0) {
        duration_ = ToMediaTime(context_->duration, AV_TIME_BASE_Q);
    }
    for (DemuxedStream& s : streams_) {
        const AVStream* st = context_->streams[s.index];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            s.duration = ToMediaTime(st->duration, st->time_base);
        } else {
            s.duration = duration_;
        }
        if (duration_ == 0) {
            duration_ = std::max(duration_, s.duration);
        }
    }
    rawVideo_ = IsBareVideo(context_->iformat->name);
    if (rawVideo_) {
        CountBareVideoDuration();
    }
    FillMissingSequenceHeaders();
    return true;
}

int Demuxer::OpenContext(const AVInputFormat* reader) {
    context_ = avformat_alloc_context();
    if (context_ == nullptr) {
        return AVERROR(ENOMEM);
    }
    context_->pb = io_->Context();
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    context_->io_open = RefuseNestedOpen;
    return avformat_open_input(&context_, "", reader, nullptr);  // frees the context when it fails
}

// A bare video stream tells no duration (libavformat guesses one from a bit
// rate): its pictures are counted, through the first kCountBytes of the file
// and scaled up for the rest, and the file goes back to its start.
void Demuxer::CountBareVideoDuration() {
    const int video = FirstOf(StreamKind::Video);
    if (video < 0 || streams_[video].format.FrameDuration() <= 0) {
        return;
    }
    const int index = streams_[video].index;
    int64_t pictures = 0;
    bool capped = false;
    AvPacketPtr packet(av_packet_alloc());
    while (packet && av_read_frame(context_, packet.get()) >= 0) {
        pictures += packet->stream_index == index ? 1 : 0;
        av_packet_unref(packet.get());
        if (avio_tell(context_->pb) > kCountBytes) {
            capped = true;
            break;
        }
    }
    MediaTime duration = pictures * streams_[video].format.FrameDuration();
    const int64_t size = avio_size(context_->pb);
    if (capped && size > 0) {
        duration = static_cast<MediaTime>(static_cast<double>(duration) * size / avio_tell(context_->pb));
    }
    if (duration > 0) {
        duration_ = duration;
        streams_[video].duration = duration;
    }
    SeekFile(0);
}

void Demuxer::ListStreams(const DemuxerOptions& options) {
    byIndex_.assign(context_->nb_streams, -1);
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        AVStream* st = context_->streams[i];
        const AVCodecParameters* p = st->codecpar;
        bool wanted = false;
        switch (p->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                wanted = options.video && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
                break;
            case AVMEDIA_TYPE_AUDIO:
                wanted = options.audio;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                wanted = options.subpictures && p->codec_id == AV_CODEC_ID_DVD_SUBTITLE;
                break;
            default:
                break;
        }
        if (!wanted || p->codec_id == AV_CODEC_ID_NONE) {
            st->discard = AVDISCARD_ALL;
            continue;
        }
        DemuxedStream s;
        s.index = static_cast<int>(i);
        s.id = st->id != 0 ? static_cast<uint32_t>(st->id) : i;
        s.idText = HexId(s.id);
        s.format = DescribeStream(*st);
        streams_.push_back(std::move(s));
    }
    std::stable_sort(streams_.begin(), streams_.end(), [](const DemuxedStream& a, const DemuxedStream& b) {
        const int ka = KindOrder(a.format.kind);
        const int kb = KindOrder(b.format.kind);
        return ka != kb ? ka < kb : a.id < b.id;
    });
    for (size_t n = 0; n < streams_.size(); ++n) {
        byIndex_[streams_[n].index] = static_cast<int>(n);
    }
    for (unsigned p = 0; p < context_->nb_programs; ++p) {
        const AVProgram* program = context_->programs[p];
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
            const unsigned index = program->stream_index[k];
            if (index < byIndex_.size() && byIndex_[index] >= 0) {
                streams_[byIndex_[index]].programs.push_back(program->id);
            }
        }
    }
}

// MPEG video whose sequence header did not come with the stream information
// takes it from its first packet; the packets read for it are kept and
// delivered first.
void Demuxer::FillMissingSequenceHeaders() {
    auto missing = [&] {
        return std::any_of(streams_.begin(), streams_.end(), [](const DemuxedStream& s) {
            return (s.format.codec == AV_CODEC_ID_MPEG1VIDEO || s.format.codec == AV_CODEC_ID_MPEG2VIDEO) &&
                   s.format.sequenceHeader.empty() && s.format.width > 0;
        });
    };
    std::vector<bool> looked(streams_.size(), false);
    for (int n = 0; n < kHeaderSearchPackets && missing(); ++n) {
        AvPacketPtr packet(av_packet_alloc());
        if (!packet || av_read_frame(context_, packet.get()) < 0) {
            break;
        }
        const int s = packet->stream_index < static_cast<int>(byIndex_.size()) ? byIndex_[packet->stream_index] : -1;
        if (s >= 0 && !looked[s]) {
            StreamFormat& f = streams_[s].format;
            if ((f.codec == AV_CODEC_ID_MPEG1VIDEO || f.codec == AV_CODEC_ID_MPEG2VIDEO) && f.sequenceHeader.empty()) {
                looked[s] = true;
                f.sequenceHeader = ExtractSequenceHeader({packet->data, static_cast<size_t>(packet->size)});
                if (const int chroma = SequenceChromaFormat(f.sequenceHeader); chroma != 0) {
                    f.chromaFormat = chroma;
                }
            }
        }
        backlog_.push_back(std::move(packet));
    }
}

Demuxer::~Demuxer() {
    if (reader_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
            running_ = false;
            wake_.notify_all();
        }
        queues_->Halt();
        queues_->Close();
        reader_.join();
    }
    backlog_.clear();
    pending_.reset();
    if (context_ != nullptr) {
        avformat_close_input(&context_);
    }
    io_.reset();
}

int Demuxer::FirstOf(StreamKind kind) const {
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (streams_[i].format.kind == kind) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string Demuxer::FormatName() const { return context_->iformat->name; }

void Demuxer::SetEnabled(size_t stream, bool enabled) {
    std::unique_lock<std::mutex> hold(lock_);
    if (stream >= state_.size()) {
        return;
    }
    const bool wasRunning = running_;
    ParkReader(hold);
    state_[stream].enabled = enabled;
    if (!enabled) {
        state_[stream].ended = true;
        if (pending_ && pending_->stream == stream) {
            pending_.reset();
        }
    } else if (!wasRunning) {
        // Not read yet in this segment: the stream takes part from its start.
        state_[stream].ended = false;
    }
    queues_->SetActive(stream, enabled && wasRunning);
    allEnded_ = AllEnded();
    if (wasRunning) {
        queues_->Resume();
        running_ = true;
        wake_.notify_all();
    }
}

bool Demuxer::Enabled(size_t stream) const {
    std::lock_guard<std::mutex> hold(lock_);
    return stream < state_.size() && state_[stream].enabled;
}

bool Demuxer::Running() const {
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

void Demuxer::ParkReader(std::unique_lock<std::mutex>& hold) {
    running_ = false;
    queues_->Halt();
    wake_.notify_all();
    wake_.wait(hold, [&] { return parked_; });
}

void Demuxer::Start() {
    std::unique_lock<std::mutex> hold(lock_);
    if (running_) {
        return;
    }
    ParkReader(hold);
    if (!positioned_ && !live_) {
        MediaTime start = 0;
        if (Reposition(request_, &start)) {
            BeginSegment(start, request_);
        }
    }
    queues_->Open();
    PushSegmentMarkers();
    positioned_ = false;
    queues_->Resume();
    if (!reader_.joinable()) {
        // Many files are opened only to be looked at: the thread costs a
        // file's open nothing until it is played.
        reader_ = std::thread([this] { ReaderLoop(); });
    }
    running_ = true;
    wake_.notify_all();
}

void Demuxer::Stop() {
    std::unique_lock<std::mutex> hold(lock_);
    ParkReader(hold);
    queues_->Close();
    queues_->Clear();
    pending_.reset();
    positioned_ = false;
}

bool Demuxer::Next(size_t stream, DemuxItem* item) {
    if (stream >= streams_.size()) {
        return false;
    }
    return queues_->Pop(stream, item);
}

bool Demuxer::TryNext(size_t stream, DemuxItem* item) {
    if (stream >= streams_.size()) {
        return false;
    }
    return queues_->TryPop(stream, item);
}

Segment Demuxer::CurrentSegment() const {
    std::lock_guard<std::mutex> hold(lock_);
    return segment_;
}

bool Demuxer::Seek(const SeekRequest& request, MediaTime* actualStart) {
    if (live_ || !(request.rate > 0.0) || !std::isfinite(request.rate) || request.start < 0 ||
        request.start == kNoTime) {
        return false;
    }
    std::unique_lock<std::mutex> hold(lock_);
    const bool wasRunning = running_;
    ParkReader(hold);
    queues_->Clear();
    pending_.reset();
    MediaTime start = 0;
    const bool ok = Reposition(request, &start);
    if (ok) {
        BeginSegment(start, request);
        positioned_ = true;
        if (actualStart != nullptr) {
            *actualStart = start;
        }
    }
    if (wasRunning) {
        PushSegmentMarkers();
        positioned_ = false;
        queues_->Resume();
        running_ = true;
        wake_.notify_all();
    }
    return ok;
}

void Demuxer::BeginSegment(MediaTime start, const SeekRequest& request) {
    request_ = request;
    segment_.start = start;
    segment_.stop = request.stop;
    segment_.rate = request.rate;
    segment_.number += 1;
    // A segment from the file's start lets everything through (audio priming
    // included); a later one drops what lies wholly before it.
    for (StreamState& s : state_) {
        s.ended = !s.enabled;
        s.gate = start <= 0;
        s.timed = false;
    }
    readErrors_ = 0;
    allEnded_ = AllEnded();
}

void Demuxer::PushSegmentMarkers() {
    for (size_t i = 0; i < state_.size(); ++i) {
        queues_->SetActive(i, state_[i].enabled);
        if (!state_[i].enabled) {
            continue;
        }
        DemuxItem marker;
        marker.type = DemuxItem::Type::Segment;
        marker.segment = segment_;
        queues_->PushNow(i, std::move(marker));
        if (state_[i].ended) {
            EndStream(i, false);
        }
    }
}

bool Demuxer::SeekFile(MediaTime target) {
    const int64_t ts = av_rescale_q(std::max<MediaTime>(target, 0), kMediaTimeBase, AV_TIME_BASE_Q) + origin_;
    if (avformat_seek_file(context_, -1, INT64_MIN, ts, ts, 0) >= 0) {
        return true;
    }
    if (av_seek_frame(context_, -1, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        return true;
    }
    // Formats without time stamps to seek by still go back to their start.
    return target <= 0 && av_seek_frame(context_, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
}

// Positions the file for `request` and leaves the packets read while looking
// for the key frame in the backlog; `start` is where the segment begins.
bool Demuxer::Reposition(const SeekRequest& request, MediaTime* start) {
    backlog_.clear();
    keyTime_ = kNoTime;
    int video = -1;
    bool audio = false;
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (!state_[i].enabled) {
            continue;
        }
        audio = audio || streams_[i].format.kind == StreamKind::Audio;
        if (video < 0 && streams_[i].format.kind == StreamKind::Video) {
            video = static_cast<int>(i);
        }
    }
    // The file is read from before the target when sound plays, so that the
    // packet holding the target's first sample (and the compressed sound's
    // preroll) is read too; the segment's gates drop what lies before.
    const MediaTime readFrom = audio ? std::max<MediaTime>(0, request.start - kAudioPreroll) : request.start;
    if (video < 0) {
        *start = request.start;
        return SeekFile(readFrom);
    }
    const AVStream* st = context_->streams[streams_[video].index];
    // A key frame without a presentation time is placed after its decode time
    // by the reordering delay, so that it is never taken for earlier than it is.
    const MediaTime reorder = st->codecpar->video_delay > 0 ? 3 * streams_[video].format.FrameDuration() : 0;
    const MediaTime origin = ToMediaTime(origin_, AV_TIME_BASE_Q);
    auto keyTimeOf = [&](const AVPacket& packet) {
        if (packet.pts != AV_NOPTS_VALUE) {
            return ToMediaTime(packet.pts, st->time_base) - origin;
        }
        if (packet.dts != AV_NOPTS_VALUE) {
            return ToMediaTime(packet.dts, st->time_base) + reorder - origin;
        }
        return kNoTime;
    };
    // Seek at or before the target and read on to the first key frame after
    // it; the last key frame on the way is where the segment starts. When
    // the seek landed past every key frame at or before the target, step back.
    MediaTime target = readFrom;
    for (int step = 0; step < kKeySearchSteps; ++step) {
        if (!SeekFile(target)) {
            return false;
        }
        std::deque<AvPacketPtr> read;
        int chosen = -1;
        MediaTime chosenTime = kNoTime;
        for (int n = 0; n < kKeySearchPackets; ++n) {
            AvPacketPtr packet(av_packet_alloc());
            if (!packet || av_read_frame(context_, packet.get()) < 0) {
                break;
            }
            const bool key = packet->stream_index == st->index && (packet->flags & AV_PKT_FLAG_KEY);
            const MediaTime keyTime = key ? keyTimeOf(*packet) : kNoTime;
            read.push_back(std::move(packet));
            if (keyTime == kNoTime) {
                continue;
            }
            if (keyTime > request.start) {
                break;
            }
            chosen = static_cast<int>(read.size()) - 1;
            chosenTime = keyTime;
        }
        if (chosen >= 0 || target <= 0) {
            // The video before the chosen key frame goes; the other streams'
            // packets stay for the segment's gates to judge.
            if (chosen > 0) {
                std::deque<AvPacketPtr> kept;
                for (int i = 0; i < static_cast<int>(read.size()); ++i) {
                    if (i >= chosen || read[i]->stream_index != st->index) {
                        kept.push_back(std::move(read[i]));
                    }
                }
                read = std::move(kept);
            }
            backlog_ = std::move(read);
            keyTime_ = chosen >= 0 ? chosenTime : kNoTime;
            *start = request.toKeyFrame && chosen >= 0 ? std::max<MediaTime>(chosenTime, 0) : request.start;
            return true;
        }
        target = std::max<MediaTime>(0, readFrom - (kKeySearchStep << step));
    }
    *start = request.start;
    return SeekFile(request.start);
}

bool Demuxer::AllEnded() const {
    return std::all_of(state_.begin(), state_.end(), [](const StreamState& s) { return s.ended; });
}

void Demuxer::ReaderLoop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        while (!quit_ && (!running_ || allEnded_)) {
            parked_ = true;
            wake_.notify_all();
            wake_.wait(hold);
        }
        if (quit_) {
            parked_ = true;
            wake_.notify_all();
            return;
        }
        parked_ = false;
        hold.unlock();
        Step();
        hold.lock();
    }
}

void Demuxer::Step() {
    if (pending_) {
        if (queues_->Push(pending_->stream, pending_->item)) {
            pending_.reset();
        }
        return;
    }
    AvPacketPtr packet = NextPacket();
    if (packet) {
        Route(std::move(packet));
    }
}

AvPacketPtr Demuxer::NextPacket() {
    if (!backlog_.empty()) {
        AvPacketPtr packet = std::move(backlog_.front());
        backlog_.pop_front();
        return packet;
    }
    AvPacketPtr packet(av_packet_alloc());
    if (!packet) {
        broken_ = true;
        EndAll();
        return nullptr;
    }
    const int rc = av_read_frame(context_, packet.get());
    if (rc >= 0) {
        readErrors_ = 0;
        return packet;
    }
    if (rc == AVERROR(EAGAIN)) {
        // A live stream's read was cut short with nothing to read (the filter
        // stops): the I/O context forgets it, so that the next read waits again.
        context_->pb->eof_reached = 0;
        context_->pb->error = 0;
        return nullptr;
    }
    if (rc != AVERROR_EOF) {
        broken_ = true;
        if (++readErrors_ < kMaxReadErrors && !avio_feof(context_->pb)) {
            return nullptr;  // damaged data: try to read past it
        }
    }
    if (io_->Failed()) {
        broken_ = true;
    }
    EndAll();
    return nullptr;
}

void Demuxer::EndStream(size_t stream, bool failed) {
    state_[stream].ended = true;
    DemuxItem end;
    end.type = DemuxItem::Type::End;
    end.failed = failed;
    queues_->PushNow(stream, std::move(end));
}

void Demuxer::EndAll() {
    for (size_t i = 0; i < state_.size(); ++i) {
        if (!state_[i].ended) {
            EndStream(i, broken_.load());
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    allEnded_ = true;
}

void Demuxer::Route(AvPacketPtr packet) {
    const int index = packet->stream_index;
    const int s = index >= 0 && index < static_cast<int>(byIndex_.size()) ? byIndex_[index] : -1;
    if (s < 0 || state_[s].ended) {
        return;
    }
    StreamState& state = state_[s];
    const AVStream* st = context_->streams[index];
    const StreamKind kind = streams_[s].format.kind;
    const MediaTime origin = ToMediaTime(origin_, AV_TIME_BASE_Q);
    Packet p;
    p.start = ToMediaTime(packet->pts, st->time_base);
    p.decodeTime = ToMediaTime(packet->dts, st->time_base);
    if (p.start != kNoTime) {
        p.start -= origin;
    }
    if (p.decodeTime != kNoTime) {
        p.decodeTime -= origin;
    }
    if (p.start != kNoTime && packet->duration > 0) {
        p.stop = p.start + ToMediaTime(packet->duration, st->time_base);
    }
    p.keyFrame = packet->flags & AV_PKT_FLAG_KEY;
    p.corrupt = packet->flags & AV_PKT_FLAG_CORRUPT;
    if (p.corrupt) {
        broken_ = true;
    }
    const StreamFormat& format = streams_[s].format;
    if (kind == StreamKind::Audio && p.stop != kNoTime && format.sampleRate > 0) {
        // The encoder's padding at the stream's end (MP3's, say), which
        // FFmpeg tells beside the packet: the sound ends before the packet does.
        size_t size = 0;
        const uint8_t* skip = av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
        const uint32_t discard = skip != nullptr && size >= 8 ? AV_RL32(skip + 4) : 0;
        if (discard > 0) {
            p.soundEnd = std::max(p.start, p.stop - av_rescale(discard, kUnitsPerSecond, format.sampleRate));
        }
    }
    const int pcmBytes = kind == StreamKind::Audio ? PlainPcmSampleBytes(format.codec) : 0;

    // The stop position ends each stream; video by decode time, so that the
    // pictures shown before the stop (B pictures come after their reference)
    // still reach the decoder.
    if (segment_.HasStop()) {
        const MediaTime t = kind == StreamKind::Video && p.decodeTime != kNoTime ? p.decodeTime : p.start;
        if (t != kNoTime && t >= segment_.stop) {
            EndStream(s, false);
            std::lock_guard<std::mutex> hold(lock_);
            allEnded_ = AllEnded();
            return;
        }
    }
    // After a seek video starts at a key frame, the other streams at the
    // first packet that reaches into the segment.
    if (!state.gate) {
        if (kind == StreamKind::Video) {
            if (!p.keyFrame) {
                return;
            }
            // A key frame that carries only a decode time stands where the
            // seek found it, so that the pictures before the segment are
            // told apart from the ones in it.
            if (p.start == kNoTime) {
                p.start = keyTime_;
            }
        } else {
            // What ends before the segment goes (compressed sound: before its
            // preroll); a packet of unknown length that starts shortly before
            // may reach into it (the decoder trims it to the sample).
            const MediaTime from =
                kind == StreamKind::Audio && pcmBytes == 0 ? segment_.start - kAudioPreroll : segment_.start;
            if (p.stop != kNoTime ? p.stop <= from : (p.start != kNoTime && p.start < from - kUnknownEndMargin)) {
                return;
            }
        }
        state.gate = true;
        p.discontinuity = true;
    }
    if (pcmBytes > 0 && segment_.start > 0 && p.start != kNoTime && p.start < segment_.start &&
        !TrimPcmFront(format, pcmBytes, packet.get(), &p)) {
        return;  // no sample of it lies in the segment
    }
    if (rawVideo_ && kind == StreamKind::Video) {
        // A bare video stream has no time stamps of its own: its first picture
        // in a segment stands at the segment's start, the decoder counts on
        // from there at the frame rate.
        p.start = state.timed ? kNoTime : (segment_.start > 0 ? segment_.start : std::max<MediaTime>(p.decodeTime, 0));
        p.decodeTime = kNoTime;
        p.stop = kNoTime;
        state.timed = true;
    }
    p.preroll = p.start != kNoTime &&
                (kind == StreamKind::Video ? p.start < segment_.start : p.stop != kNoTime && p.stop <= segment_.start);
    p.segment = segment_.number;
    p.payload = std::move(packet);
    DemuxItem item;
    item.type = DemuxItem::Type::Packet;
    item.packet = std::move(p);
    if (!queues_->Push(static_cast<size_t>(s), item)) {
        pending_ = Pending{static_cast<size_t>(s), std::move(item)};
    }
}

// PCM that goes to a renderer as it stands begins at the segment's start:
// the samples of the packet before it are cut away, to the sample.
bool Demuxer::TrimPcmFront(const StreamFormat& format, int sampleBytes, AVPacket* packet, Packet* p) const {
    const int64_t frameBytes = static_cast<int64_t>(sampleBytes) * std::max(format.channels, 1);
    if (format.sampleRate <= 0) {
        return true;
    }
    const int64_t skip = av_rescale_rnd(segment_.start - p->start, format.sampleRate, kUnitsPerSecond, AV_ROUND_UP);
    const int64_t bytes = skip * frameBytes;
    if (bytes >= packet->size) {
        return false;
    }
    packet->data += bytes;
    packet->size -= static_cast<int>(bytes);
    p->start += av_rescale(skip, kUnitsPerSecond, format.sampleRate);
    return true;
}

}  // namespace qn::av
