// The recorder's encoder thread: while a recording runs it takes the frames of
// the engine's filled recorder queues in turn, audio while the audio encoder
// has been given no more than the video encoder, converts each into the
// output's picture or samples buffer, hands the record back to its free queue,
// encodes and writes; and it reports in the log when the card times of the
// two streams drift apart by more than a frame. A record is taken out of its
// filled queue before it is read and exactly that record goes back, so the
// engine's writer, which drops a whole backlog when it finds no free record,
// never drops or reuses one the thread is reading.
//
// On a transport stream in memory it first aligns the two queues: it drops
// the head of the queue whose card time is earlier ("Aligning Video Drop
// Frame!!!", "Aligning Audio Drop Frame!!!") until both heads show the same
// time five times in a row, and aligns again after a drift; once a run, before
// its first encoding, it holds back while the ring is nearly full. While it
// runs the ring holds its writer (a write waits for the reader); a stop lets
// the writer go.
//
// A write of the file that fails (a full disk, a file-size limit) ends the
// thread with one log line naming the file and the error; the recorder then
// tells it (WriteFailed) with the card time of the last picture written
// before, so that its owner can stop the recording where the file stopped.
//
// The thread shares what it works on (the output and its libraries) with the
// recorder, so that a thread that does not end within the stop's bound (a
// write the file system holds up) keeps them: closing or deleting the
// recorder then frees nothing under it, and the thread frees them when it
// ends. After a stop it touches no queue again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"

class CLogWriter;
template <typename T>
class CKxQueue;

namespace qn::recorder {

class FileOutput;
class TsRing;

struct RecorderQueues {
    CKxQueue<MediaFrame>* videoFilled = nullptr;
    CKxQueue<MediaFrame>* videoFree = nullptr;
    CKxQueue<MediaFrame>* audioFilled = nullptr;
    CKxQueue<MediaFrame>* audioFree = nullptr;
};

// What the thread needs of a memory output: its ring, and the packets
// waiting above which it holds back before its first encoding.
struct EncoderMemory {
    std::shared_ptr<TsRing> ring;
    uint32_t throttleAbove = 0;
};

class EncoderThread {
public:
    // One card frame in 100 ns units: the drift the thread puts up with.
    static constexpr int64_t kFrameTime = 400000;

    EncoderThread();
    // Stops a thread still running, within the default bound.
    ~EncoderThread();
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Starts the thread on an open output and four queues; false when one runs
    // already, the output is not open, a queue is missing or no thread starts.
    bool Start(std::shared_ptr<FileOutput> output, const RecorderQueues& queues, CLogWriter* log,
               const EncoderMemory& memory = EncoderMemory{});
    // Tells the thread to stop and waits for it in `rounds` waits of `roundMs`.
    // False when no thread runs, or when it has not ended then (it is left to
    // end on its own, keeping what it uses; a log line says so).
    bool Stop(uint32_t rounds, uint32_t roundMs);
    bool Running() const { return run_ != nullptr; }
    // The video position (seconds) at the start of the thread's latest step.
    double LastVideoPosition() const;
    // Whether the latest run ended on a write of its output that failed;
    // *lastVideoTime (may be null) is then the card time of the last picture
    // written before. Safe from any thread.
    bool WriteFailed(int64_t* lastVideoTime) const;

    // Encoder threads of this process that have not ended yet, those left to
    // end on their own included.
    static uint32_t Live();

    struct Run;
    // How the runs ended, shared with each run (a run left to end on its own
    // may still report into it; only the latest run's report counts).
    struct Outcome {
        std::atomic<uint32_t> run{0};
        std::atomic<uint32_t> failedRun{0};
        std::atomic<int64_t> lastVideoTime{0};
    };

private:
    std::shared_ptr<Outcome> outcome_;
    std::shared_ptr<Run> run_;
    qn::os::Handle thread_ = qn::os::kNullHandle;
    double lastVideoPosition_ = 0.0;
};

}  // namespace qn::recorder
