// One demultiplexer over libavformat for every container the playback graphs
// open: it lists the streams (video, then audio, then DVD sub-pictures, each
// kind ordered by stream id), and one reader thread fills a bounded queue per
// stream that the stream's consumer (an output pin's thread) empties.
//
// Every run of the reader starts with a Segment item on each enabled stream,
// then the stream's packets, then an End item (at the end of the file, at the
// segment's stop position, or early with the failed flag when the file is
// broken). Files are untrusted: whatever can be read is delivered, and
// nothing a file says can make the demultiplexer open another file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/avfilters/core/AvioBridge.h"
#include "platform/avfilters/core/ByteSource.h"
#include "platform/avfilters/core/ContainerProbe.h"
#include "platform/avfilters/core/MediaTime.h"
#include "platform/avfilters/core/StreamFormat.h"
#include "platform/avfilters/core/StreamQueues.h"

struct AVFormatContext;
struct AVInputFormat;
struct AVPacket;

namespace qn::av {

struct DemuxerOptions {
    // The kinds of stream to list; the others are skipped.
    bool video = true;
    bool audio = true;
    bool subpictures = true;
    QueueLimits queues;
    // The container as the file source recognised it: libavformat opens it with
    // that container's reader rather than probing every one it has (and probes
    // when that reader refuses the file).
    ContainerType container = ContainerType::None;
    // A live stream (a transport stream pushed by a source, StreamPipe.h):
    // read once, in order. It is never positioned: Seek refuses, and a Start
    // after a Stop goes on where the reader stood.
    bool live = false;
};

struct DemuxedStream {
    int index = -1;      // libavformat's stream index
    uint32_t id = 0;     // the container's stream id (MPEG stream id, PID, track), else the index
    std::string idText;  // the id as eight hexadecimal digits, so text order is numeric order
    StreamFormat format;
    MediaTime duration = 0;
    // The numbers of the programs that list the stream (a transport stream's
    // program map tables), in the order the container gives its programs.
    std::vector<int> programs;
};

struct SeekRequest {
    MediaTime start = 0;
    MediaTime stop = kNoTime;  // none: to the end
    double rate = 1.0;         // above 0
    // Start at the key frame at or before `start`; otherwise the segment
    // starts at `start` and the pictures from that key frame up to it are
    // marked preroll (decoded and dropped).
    bool toKeyFrame = true;
};

class Demuxer {
public:
    // Null with a message in `error` when the data is no container that
    // libavformat knows, or holds no stream of the kinds asked for.
    static std::unique_ptr<Demuxer> Open(std::shared_ptr<ByteSource> source, const DemuxerOptions& options,
                                         std::string* error);
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    const std::vector<DemuxedStream>& Streams() const { return streams_; }
    // The first listed stream of a kind, or -1.
    int FirstOf(StreamKind kind) const;
    MediaTime Duration() const { return duration_; }
    std::string FormatName() const;

    // Streams that are not enabled are read past and dropped; all are enabled
    // at first. Only enable streams that are consumed: a full queue that
    // nobody empties stops the reader.
    void SetEnabled(size_t stream, bool enabled);
    bool Enabled(size_t stream) const;

    // Starts (or, after Stop, restarts at the current segment) the reader.
    void Start();
    // Stops the reader, drops what is queued and makes Next return false until
    // the next Start. The next Start begins the current segment again.
    void Stop();
    bool Running() const;

    // The next item of a stream, waiting for it; false when stopped.
    bool Next(size_t stream, DemuxItem* item);
    bool TryNext(size_t stream, DemuxItem* item);

    // Moves to a new segment (running or not): drops what is queued and, when
    // running, goes on with a Segment item on each enabled stream. False when
    // the request is invalid or the file cannot be positioned (a live stream).
    bool Seek(const SeekRequest& request, MediaTime* actualStart = nullptr);
    Segment CurrentSegment() const;

    // True once reading met damaged data or a read error.
    bool Broken() const { return broken_.load(); }

private:
    struct StreamState {
        bool enabled = true;
        bool ended = false;
        bool gate = true;    // packets go through (false after a seek until the first that belongs)
        bool timed = false;  // a bare video stream's first picture of the segment has been timed
    };
    struct Pending {
        size_t stream = 0;
        DemuxItem item;
    };

    Demuxer() = default;
    bool OpenInput(std::shared_ptr<ByteSource> source, const DemuxerOptions& options, std::string* error);
    // A new context over io_ opened with `reader` (null: probed); libavformat's result.
    int OpenContext(const AVInputFormat* reader);
    void ListStreams(const DemuxerOptions& options);
    void FillMissingSequenceHeaders();
    void CountBareVideoDuration();

    void ReaderLoop();
    void Step();
    AvPacketPtr NextPacket();
    void Route(AvPacketPtr packet);
    bool TrimPcmFront(const StreamFormat& format, int sampleBytes, AVPacket* packet, Packet* p) const;
    void EndStream(size_t stream, bool failed);
    void EndAll();
    bool AllEnded() const;

    // With the reader parked (or not started).
    void ParkReader(std::unique_lock<std::mutex>& hold);
    bool Reposition(const SeekRequest& request, MediaTime* start);
    bool SeekFile(MediaTime target);
    void BeginSegment(MediaTime start, const SeekRequest& request);
    void PushSegmentMarkers();

    std::unique_ptr<SourceIo> io_;
    AVFormatContext* context_ = nullptr;
    std::vector<DemuxedStream> streams_;
    std::vector<int> byIndex_;  // libavformat index -> listed stream, or -1
    MediaTime duration_ = 0;
    int64_t origin_ = 0;     // the file's start time, AV_TIME_BASE units
    bool rawVideo_ = false;  // a bare video stream without time stamps
    bool live_ = false;
    std::unique_ptr<StreamQueues> queues_;

    // Reader state: touched by the reader thread, or by a caller while the
    // reader is parked under lock_.
    std::vector<StreamState> state_;
    std::deque<AvPacketPtr> backlog_;
    MediaTime keyTime_ = kNoTime;  // the key frame the last repositioning chose
    std::optional<Pending> pending_;
    int readErrors_ = 0;
    bool allEnded_ = false;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool running_ = false;
    bool parked_ = true;
    bool quit_ = false;
    bool positioned_ = true;  // the file stands at the current segment's start
    Segment segment_;
    SeekRequest request_;
    std::thread reader_;
    std::atomic<bool> broken_{false};
};

}  // namespace qn::av
