// The time-stamp analysis: AnalyseFile and the scans behind it, which pass
// every video (and audio) time stamp of the walk through the two-second rule.
// A file below 20 MiB, or any file at 100 percent, is scanned whole; a larger
// one is sampled in chunks spread over its length.
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "sdk/graphs/analyser/PackWalk.h"
#include "sdk/graphs/analyser/StampRules.h"
#include "sdk/graphs/analyser/StreamBytes.h"

using namespace qn::analyser;

namespace {

constexpr uint64_t kWholeScanBelow = 20 * kMiB;
// No step is shorter than a middle chunk (3 MiB) or the first one (4 MiB), so the chunks at 0,
// step, 2 x step and so on never overlap one another.
constexpr uint64_t kSmallestStep = 4 * kMiB;
constexpr uint64_t kLargestStep = 50 * kMiB;
constexpr uint32_t kEndChunk = 4 * 1048576;     // the first and the last chunk
constexpr uint32_t kMiddleChunk = 3 * 1048576;  // every other one; a shorter read is passed over
constexpr uint64_t kStampGap = kMiB;            // the most bytes without a video stamp
constexpr uint64_t kGapTail = 10 * kMiB;        // ... except in the last 10 MiB of the file
constexpr uint64_t kVobBytesPerSecond = 174762;
constexpr int64_t kStreamsApart = 100000000;  // 10 s

// One stream's stamps in a scan.
struct StreamStamps {
    // State of this stream alone. Each ScanTimeStamps call builds a new visitor, so no rule
    // carries over from one chunk to the next; SampleTimeStamps compares the chunks itself.
    TwoSecondRule rule;
    // Starts as the scan's start, so the gap before the first stamp is measured too.
    uint64_t lastPack;  // the pack of its last time stamp
    bool found = false;
    int64_t* first;
    int64_t* last;
    uint32_t failure;  // the status of unusable stamps
};

// Sorts the packets of one walk into video and audio and feeds their stamps to the stream's rule.
// Packet answers kWalkOn to go on, kWalkStop when a scan for first stamps has what it needs, or a
// failure status.
class StampScanVisitor : public PacketVisitor {
public:
    // `stamps` holds first video, last video, first audio, last audio. Packet writes through these
    // pointers during the walk, so they must outlive it, and values may already be stored when a
    // later packet fails the scan.
    StampScanVisitor(PackWalk& walk, uint64_t start, int64_t* stamps[4], bool stopAtFirst, bool recordFirst,
                     bool withAudio)
        : walk_(walk),
          video_{{}, start, false, stamps[0], stamps[1], kAnalysisBadVideoStamps},
          audio_{{}, start, false, stamps[2], stamps[3], kAnalysisBadAudioStamps},
          stopAtFirst_(stopAtFirst),
          recordFirst_(recordFirst),
          withAudio_(withAudio) {}

    uint32_t Packet(const PacketHead& head) override {
        // Tested for packets of any stream, before the sorting below, so audio alone cannot carry
        // a walk past a stretch without video stamps. In a 30 MiB file a last video stamp at 5 MiB
        // fails a packet more than 1 MiB further on; from 20 MiB onwards the same gap is let pass.
        if (head.position - video_.lastPack > kStampGap && walk_.Length() - head.position > kGapTail) {
            return kAnalysisLostSync;
        }
        StreamStamps* stream = nullptr;
        if (IsVideoStream(head.id)) {
            stream = &video_;
        } else if (withAudio_ && walk_.Syntax().IsAudioStream(head.id)) {
            stream = &audio_;
        } else {
            return kWalkOn;
        }
        bool has = false;
        int64_t stamp = 0;
        if (const uint32_t status = walk_.Stamp(head, &has, &stamp); status != 0) {
            return status;
        }
        if (!has) {
            return kWalkOn;
        }
        // Noted before the rule judges the stamp: one that is not accepted still ends the gap.
        stream->lastPack = head.pack;
        const TwoSecondRule::Verdict v = stream->rule.Take(stamp);
        if (v.failed) {
            return stream->failure;
        }
        // The first stamp is the one at which the rule locks, not the first one met. Samples after
        // the first chunk pass recordFirst as false, which keeps the stamps of the file's
        // beginning.
        if (v.lockedNow && recordFirst_) {
            *stream->first = stamp;
        }
        if (v.accepted && stopAtFirst_) {
            *stream->last = stamp;
            stream->found = true;
            // Without audio a video stamp is enough to stop. With audio both streams must have an
            // accepted one; until then the stream found first goes on taking stamps.
            const bool otherFound = stream == &video_ ? (!withAudio_ || audio_.found) : video_.found;
            if (otherFound) {
                return kWalkStop;
            }
        }
        return kWalkOn;
    }

    const StreamStamps& Video() const { return video_; }
    const StreamStamps& Audio() const { return audio_; }

private:
    PackWalk& walk_;
    StreamStamps video_;
    StreamStamps audio_;
    bool stopAtFirst_;
    bool recordFirst_;
    bool withAudio_;
};

}  // namespace

// Walks from `start`, which callers place on a pack, and stores the last accepted stamps only when
// the whole scan passes its checks. Callers give an `end` of 0 for a stretch that reaches the end
// of the file.
uint32_t CMpegStreamAnalyser::ScanTimeStamps(bool mpeg2, int64_t* firstVideo, int64_t* lastVideo, int64_t* firstAudio,
                                             int64_t* lastAudio, uint64_t start, uint64_t end, bool stopAtFirst,
                                             bool recordFirst, bool withAudio) {
    if (firstVideo == nullptr || lastVideo == nullptr || firstAudio == nullptr || lastAudio == nullptr) {
        return kAnalysisShortRead;
    }
    if (mpeg2 && !Opened()) {
        return kAnalysisNotOpened;
    }
    m_fileLength = m_file->Length();
    if (m_fileLength == 0) {
        return kAnalysisEmptyFile;
    }
    PackWalk walk(*this, SyntaxOf(mpeg2), WalkKind::TimeStamps, m_fileLength);
    if (!walk.Begin(start)) {
        return kAnalysisShortRead;
    }
    int64_t* stamps[4] = {firstVideo, lastVideo, firstAudio, lastAudio};
    StampScanVisitor visitor(walk, start, stamps, stopAtFirst, recordFirst, withAudio);
    const uint32_t status = walk.Run(end, visitor);
    if (status != 0) {
        return status;
    }
    const StreamStamps& video = visitor.Video();
    const StreamStamps& audio = visitor.Audio();
    // A last accepted stamp of 0 counts as none accepted. Video must have one in every scan.
    if (video.rule.LastAccepted() == 0) {
        return kAnalysisBadVideoStamps;
    }
    // Audio fails only if a stamp was seen in a pack behind the start and none was accepted. With
    // no audio stamps at all lastPack is still `start`, and the scan passes with a last audio
    // stamp of 0.
    if (withAudio && audio.lastPack > start && audio.rule.LastAccepted() == 0) {
        return kAnalysisBadAudioStamps;
    }
    *lastVideo = video.rule.LastAccepted();
    *lastAudio = audio.rule.LastAccepted();
    return kAnalysisPassed;
}

uint32_t CMpegStreamAnalyser::ScanMpeg2TimeStamps(int64_t* firstVideo, int64_t* lastVideo, int64_t* firstAudio,
                                                  int64_t* lastAudio, uint64_t start, uint64_t end, bool stopAtFirst,
                                                  bool recordFirst, bool withAudio) {
    return ScanTimeStamps(true, firstVideo, lastVideo, firstAudio, lastAudio, start, end, stopAtFirst, recordFirst,
                          withAudio);
}

uint32_t CMpegStreamAnalyser::ScanMpeg1TimeStamps(int64_t* firstVideo, int64_t* lastVideo, int64_t* firstAudio,
                                                  int64_t* lastAudio, uint64_t start, uint64_t end, bool stopAtFirst,
                                                  bool recordFirst, bool withAudio) {
    return ScanTimeStamps(false, firstVideo, lastVideo, firstAudio, lastAudio, start, end, stopAtFirst, recordFirst,
                          withAudio);
}

// Chunks at 0, step, 2 x step, ... and the file's last 4 MiB; each scanned
// from its first pack, the middle ones only to their first trusted stamps.
// stamps: first video, last video, first audio, last audio.
uint32_t CMpegStreamAnalyser::SampleTimeStamps(bool mpeg2, uint64_t length, uint64_t step, bool withAudio,
                                               int64_t stamps[4]) {
    // The index runs up to and including `chunks`, whose turn is the end chunk. For 100 MiB and a
    // step of 10 MiB that is 11: chunks at 0, 10, ... 90 MiB, an empty read at 100 MiB that is
    // passed over, then the end chunk at 96 MiB. The step must not be 0.
    const uint64_t chunks = length / step + 1;
    uint8_t* b = m_workBuffer.get();
    for (uint64_t i = 0; i <= chunks; ++i) {
        const bool first = i == 0;
        const bool last = i == chunks;
        // The subtraction needs a file of at least 4 MiB; AnalyseFile samples none below 20 MiB.
        const uint64_t at = first ? 0 : (last ? length - kEndChunk : i * step);
        const uint32_t n = ReadFile(at, b, first || last ? kEndChunk : kMiddleChunk);
        if (n < kMiddleChunk) {
            continue;
        }
        const size_t pack = FindCode(b, n, 0, kPackCode);
        if (pack == kNotFound) {
            return kAnalysisLostSync;
        }
        const uint64_t start = (last ? length - n : at) + pack;
        const uint64_t end = last ? 0 : at + n - 1;
        int64_t chunkVideo = 0;
        int64_t chunkAudio = 0;
        // The first and last chunks are scanned through, the middle ones stop early. Only the
        // first chunk records into stamps[0] and stamps[2], from which the spans are later
        // measured.
        const uint32_t status = ScanTimeStamps(mpeg2, &stamps[0], &chunkVideo, &stamps[2], &chunkAudio, start, end,
                                               !first && !last, first, withAudio);
        if (status != 0) {
            return status;
        }
        // Stamps may stand still from chunk to chunk but not go back.
        if (chunkVideo < stamps[1]) {
            return kAnalysisBadVideoStamps;
        }
        // A file without audio stamps compares 0 with 0 and passes; a chunk without them after one
        // that had some gives 0 and fails here.
        if (withAudio && chunkAudio < stamps[3]) {
            return kAnalysisBadAudioStamps;
        }
        stamps[1] = chunkVideo;
        stamps[3] = chunkAudio;
    }
    return kAnalysisPassed;
}

// Detects the pack type, makes sure a frame rate can be read, scans or samples, then judges the
// spans. Once the file has opened, *duration is set whatever the status, from the stamps stored by
// then; a null pointer or a failed opening returns before that.
uint32_t CMpegStreamAnalyser::AnalyseFile(std::string_view extension, uint32_t scanPercent, int64_t* duration) {
    if (duration == nullptr) {
        return kAnalysisCannotOpen;
    }
    const bool withAudio = extension != "m2v" && extension != "mpv";
    // Widened to signed first, so a percentage above 100 gives a negative skip, which means a
    // whole scan, instead of wrapping round.
    int64_t skip = 100 - static_cast<int64_t>(scanPercent);
    int64_t stamps[4] = {0, 0, 0, 0};  // first video, last video, first audio, last audio
    if (!OpenFile()) {
        return kAnalysisCannotOpen;
    }
    const uint64_t length = m_file->Length();
    if (length < kWholeScanBelow) {
        skip = 0;
    }
    uint64_t step = 0;
    if (skip > 0) {
        // Half the skipped share of the length, cut to whole MiB before halving, then held within
        // 4 to 50 MiB. For 100 MiB at 80 percent: 1 MiB x 20 = 20 MiB, halved to a step of 10 MiB.
        // Dividing first keeps the product small.
        step = length / 100 * static_cast<uint64_t>(skip);
        step -= step % kMiB;
        step /= 2;
        step = step < kSmallestStep ? kSmallestStep : (step > kLargestStep ? kLargestStep : step);
    }

    uint32_t status = kAnalysisPassed;
    PackType type = kPackTypeNone;
    uint64_t offset = 0;
    if (!DetectPackType(&type, &offset)) {
        status = kAnalysisNoPackHeader;
    } else {
        float rate = 0.0f;
        if (type == kPackTypeMpeg2) {
            GetMpeg2FrameRate(&rate);
        } else {
            GetMpeg1FrameRate(&rate);
        }
        // The rate serves only as a test: it stays 0.0 when none was read, and nothing below uses
        // it.
        if (rate == 0.0f) {
            status = kAnalysisNoFrameRate;
        }
    }
    const bool mpeg2 = type == kPackTypeMpeg2;
    if (status == kAnalysisPassed && skip <= 0) {
        status =
            ScanTimeStamps(mpeg2, &stamps[0], &stamps[1], &stamps[2], &stamps[3], offset, 0, false, true, withAudio);
    }
    if (status == kAnalysisPassed && skip > 0) {
        status = SampleTimeStamps(mpeg2, length, step, withAudio, stamps);
    }
    CloseFile();

    const int64_t videoSpan = TicksTo100ns(stamps[1] - stamps[0]);
    *duration = videoSpan;
    if (extension == "vob" && status == kAnalysisPassed) {
        // Whole seconds, and none at all skips the test, which also avoids a division by zero. A
        // span of 100 s in 17,000,000 bytes gives 170,000 bytes a second and is too thin.
        const int64_t seconds = videoSpan / 10000000;
        if (seconds > 0 && length / static_cast<uint64_t>(seconds) < kVobBytesPerSecond) {
            status = kAnalysisVobTooThin;
        }
    }
    if (withAudio) {
        const int64_t audioSpan = TicksTo100ns(stamps[3] - stamps[2]);
        const int64_t apart = videoSpan > audioSpan ? videoSpan - audioSpan : audioSpan - videoSpan;
        // An audio span of 0, as in a file without audio stamps, is not compared. Video of 60 s
        // with audio of 45 s lies 150,000,000 units apart and fails; exactly 10 s passes.
        if (audioSpan > 0 && status == kAnalysisPassed && apart > kStreamsApart) {
            status = kAnalysisBadVideoStamps;
        }
    }
    return status;
}
