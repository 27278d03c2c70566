#include "sdk/graphs/recorder/EncoderThread.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "sdk/base/KxQueue.h"
#include "sdk/base/LogWriter.h"
#include "sdk/graphs/recorder/FileOutput.h"
#include "sdk/graphs/recorder/FrameConversion.h"
#include "sdk/graphs/recorder/TsRing.h"

namespace qn::recorder {

namespace {

std::atomic<uint32_t> g_live{0};

constexpr uint32_t kDefaultStopRounds = 10;
constexpr uint32_t kDefaultStopRoundMs = 1000;

// Waits for the head of a filled queue in 1 ms polls and looks at it (it
// stays queued); false once the stop flag is set.
bool WaitForHead(CKxQueue<MediaFrame>& filled, const std::atomic<bool>& stop, MediaFrame* head) {
    while (!filled.Peek(head, 0)) {
        if (stop.load(std::memory_order_acquire)) return false;
        qn::os::Sleep(1);
    }
    return true;
}

// Waits the same way for the head and takes it out of the queue: the
// engine's writer, which may drop the whole filled queue meanwhile, cannot
// reach a record the thread is reading.
bool TakeHead(CKxQueue<MediaFrame>& filled, const std::atomic<bool>& stop, MediaFrame* record) {
    while (!filled.PopHead(record)) {
        if (stop.load(std::memory_order_acquire)) return false;
        qn::os::Sleep(1);
    }
    return true;
}

// Drops the head of a filled queue into the free queue: whichever record is
// the head by now (the writer may have dropped the one looked at).
void DropHead(CKxQueue<MediaFrame>& filled, CKxQueue<MediaFrame>& free) {
    MediaFrame record{};
    if (filled.PopHead(&record)) free.Push(record);
}

}  // namespace

struct EncoderThread::Run final : AudioFrameSource {
    Run(std::shared_ptr<FileOutput> o, const RecorderQueues& q, CLogWriter* l, const EncoderMemory& m,
        std::shared_ptr<Outcome> r, uint32_t n)
        : output(std::move(o)), queues(q), log(l), memory(m), outcome(std::move(r)), number(n) {}

    bool Take(MediaFrame* frame) override { return TakeHead(*queues.audioFilled, stop, frame); }
    void GiveBack(const MediaFrame& frame) override { queues.audioFree->Push(frame); }

    // The next frame taken out into the picture, its time into *time, and the
    // frame back to its free queue. False when a stop came while waiting for
    // it (the picture keeps what it had).
    bool GetVideoFrame(int64_t* time) {
        MediaFrame frame{};
        if (!TakeHead(*queues.videoFilled, stop, &frame)) return false;
        const auto* pixels = static_cast<const uint8_t*>(frame.data);
        switch (output->PictureChroma()) {
            case FileOutput::Chroma::Planar420:
                YuyvToPlanar420(pixels, output->Width(), output->Height(), output->Picture());
                break;
            case FileOutput::Chroma::Planar422:
                YuyvToPlanar422(pixels, output->Width(), output->Height(), output->Picture());
                break;
            case FileOutput::Chroma::Other:
                break;
        }
        *time = frame.time;
        queues.videoFree->Push(frame);
        return true;
    }

    // One video step: the next frame, encoded. 0, or the FFmpeg code of a
    // failed encoding or write; a stop while waiting for the frame encodes
    // nothing.
    int WriteVideoFrame() {
        int64_t time = 0;
        if (!GetVideoFrame(&time)) return 0;
        videoTime = time;
        const int rc = output->EncodeVideo();
        if (rc == 0 && output->WriteError() == 0) writtenVideoTime = time;
        return rc;
    }

    // The output could not be written: one line naming the file and the
    // error, and the report for the owner.
    void Failed(int error) {
        if (log != nullptr) {
            const int code = AVUNERROR(error);
            const std::string text =
                code > 0 && code < 4096 ? std::strerror(code) : "FFmpeg error " + std::to_string(error);
            log->WriteFormat("FFmpegEncoderPro: writing \"%s\" failed: %s; the recording stopped after %u pictures",
                             output->Name().c_str(), text.c_str(), output->FramesEncoded());
        }
        if (outcome->run.load(std::memory_order_acquire) == number) {
            outcome->lastVideoTime.store(writtenVideoTime, std::memory_order_release);
            outcome->failedRun.store(number, std::memory_order_release);
        }
    }

    // One audio step: the next slice of samples, encoded when it is whole.
    void WriteAudioFrame() {
        int64_t time = 0;
        if (!slicer.GetAudioFrame(*this, output->Samples(), &time)) return;
        audioTime = time;
        output->EncodeAudio();
    }

    // The card times of the two streams more than a frame apart: one line;
    // true then.
    bool CheckDrift() {
        const char* line = nullptr;
        int64_t apart = 0;
        if (audioTime - videoTime > kFrameTime) {
            line = " Audiostamp > VideoStamp  %d ";
            apart = audioTime - videoTime;
        } else if (videoTime - audioTime > kFrameTime) {
            line = " Audiostamp < VideoStamp  %d ";
            apart = videoTime - audioTime;
        } else {
            return false;
        }
        if (log != nullptr) log->WriteFormat(line, static_cast<int>(apart / kFrameTime));
        return true;
    }

    void Log(const char* line) {
        if (log != nullptr) log->WriteLineUtf8(line);
    }

    // One step of the alignment of a memory output: the heads of both filled
    // queues, the earlier one dropped. True once both heads have shown the
    // same time five times in a row (they stay queued, the first encoded);
    // false for another pass (also after a stop).
    bool Align() {
        if (!haveAudio) {
            if (!qn::recorder::WaitForHead(*queues.audioFilled, stop, &audioHead)) return false;
            audioTime = audioHead.time;
            haveAudio = true;
        }
        if (!haveVideo) {
            if (!qn::recorder::WaitForHead(*queues.videoFilled, stop, &videoHead)) return false;
            videoTime = videoHead.time;
            haveVideo = true;
        }
        if (audioTime > videoTime) {
            DropHead(*queues.videoFilled, *queues.videoFree);
            Log("Aligning Video Drop Frame!!!");
            haveVideo = false;
            return false;
        }
        if (audioTime < videoTime) {
            DropHead(*queues.audioFilled, *queues.audioFree);
            // What is left of a frame sliced before goes as well.
            slicer.Reset();
            Log("Aligning Audio Drop Frame!!!");
            haveAudio = false;
            return false;
        }
        if (equalCount > 3) aligned = true;
        ++equalCount;
        return aligned;
    }

    // Before the first encoding of a run: waits while the ring is nearly full.
    void Throttle() {
        for (;;) {
            const uint32_t waiting = memory.ring->Waiting();
            if (waiting <= memory.throttleAbove || stop.load(std::memory_order_acquire)) break;
            qn::os::OutputDebugString("\n FFmpegEncoderPro,EncoderHandler wait TsFillBuffer " +
                                      std::to_string(waiting));
            qn::os::Sleep(1);
        }
        throttleDone = true;
    }

    void EncoderHandler() {
        const bool video = output->HasVideo();
        const bool audio = output->HasAudio();
        const bool inMemory = memory.ring != nullptr;
        while (!stop.load(std::memory_order_acquire)) {
            if (inMemory && !aligned && !Align()) continue;
            if (inMemory && !throttleDone) {
                Throttle();
                continue;
            }
            const double audioPosition = audio ? output->AudioPosition() : 0.0;
            const double videoPosition = video ? output->VideoPosition() : 0.0;
            int error = 0;
            if (!video || (audio && audioPosition <= videoPosition)) {
                WriteAudioFrame();
            } else {
                error = WriteVideoFrame();
            }
            // A file that cannot be written ends the recording, whichever
            // stream's write found it.
            if (error == 0) error = output->WriteError();
            if (error != 0) {
                Failed(error);
                return;
            }
            if (CheckDrift() && inMemory) {
                // Aligned again from fresh heads.
                aligned = false;
                equalCount = 0;
                haveAudio = false;
                haveVideo = false;
            }
            lastVideoPosition.store(videoPosition, std::memory_order_release);
        }
    }

    std::atomic<bool> stop{false};
    std::shared_ptr<FileOutput> output;
    RecorderQueues queues;
    CLogWriter* log;
    EncoderMemory memory;
    std::shared_ptr<Outcome> outcome;
    uint32_t number;
    // The card time of the last picture written.
    int64_t writtenVideoTime = 0;
    AudioSlicer slicer;
    // The alignment of a memory output.
    MediaFrame audioHead{};
    MediaFrame videoHead{};
    bool haveAudio = false;
    bool haveVideo = false;
    bool aligned = false;
    int equalCount = 0;
    bool throttleDone = false;
    // The card times of the last frames taken.
    int64_t audioTime = 0;
    int64_t videoTime = 0;
    std::atomic<double> lastVideoPosition{0.0};
};

namespace {

uint32_t EncoderThreadProc(void* arg) {
    auto* holder = static_cast<std::shared_ptr<EncoderThread::Run>*>(arg);
    {
        std::shared_ptr<EncoderThread::Run> run = std::move(*holder);
        delete holder;
        run->EncoderHandler();
        // A thread left to end on its own is the last to hold the output: it
        // is closed here then.
    }
    g_live.fetch_sub(1, std::memory_order_acq_rel);
    return 0;
}

}  // namespace

EncoderThread::EncoderThread() : outcome_(std::make_shared<Outcome>()) {}

EncoderThread::~EncoderThread() {
    if (Running()) Stop(kDefaultStopRounds, kDefaultStopRoundMs);
}

bool EncoderThread::Start(std::shared_ptr<FileOutput> output, const RecorderQueues& queues, CLogWriter* log,
                          const EncoderMemory& memory) {
    if (Running() || output == nullptr || !output->IsOpen()) return false;
    if (queues.videoFilled == nullptr || queues.videoFree == nullptr || queues.audioFilled == nullptr ||
        queues.audioFree == nullptr) {
        return false;
    }
    const uint32_t number = outcome_->run.load(std::memory_order_acquire) + 1;
    outcome_->run.store(number, std::memory_order_release);
    auto run = std::make_shared<Run>(std::move(output), queues, log, memory, outcome_, number);
    auto* holder = new (std::nothrow) std::shared_ptr<Run>(run);
    if (holder == nullptr) return false;
    g_live.fetch_add(1, std::memory_order_acq_rel);
    // A write into a full ring waits for the reader while the thread runs.
    if (memory.ring != nullptr) memory.ring->HoldWriter(true);
    thread_ = qn::os::CreateThread(&EncoderThreadProc, holder);
    if (thread_ == qn::os::kNullHandle) {
        if (memory.ring != nullptr) memory.ring->HoldWriter(false);
        g_live.fetch_sub(1, std::memory_order_acq_rel);
        delete holder;
        return false;
    }
    run_ = std::move(run);
    return true;
}

bool EncoderThread::Stop(uint32_t rounds, uint32_t roundMs) {
    if (!Running()) return false;
    run_->stop.store(true, std::memory_order_release);
    // A write waiting for room gives up: what does not fit is dropped.
    if (run_->memory.ring != nullptr) run_->memory.ring->HoldWriter(false);
    bool ended = false;
    for (uint32_t round = 0; round < rounds && !ended; ++round) {
        ended = qn::os::WaitForSingleObject(thread_, roundMs) == qn::os::WaitResult::Signaled;
    }
    lastVideoPosition_ = run_->lastVideoPosition.load(std::memory_order_acquire);
    if (!ended && run_->log != nullptr) {
        run_->log->WriteFormat(
            "FFmpegEncoderPro: the encoder thread did not end within %u ms; it is left to end on its own",
            rounds * roundMs);
    }
    // The handle goes either way: an ended thread is joined, a running one
    // goes on detached with what it holds.
    qn::os::CloseHandle(thread_);
    thread_ = qn::os::kNullHandle;
    run_.reset();
    return ended;
}

double EncoderThread::LastVideoPosition() const {
    return run_ != nullptr ? run_->lastVideoPosition.load(std::memory_order_acquire) : lastVideoPosition_;
}

bool EncoderThread::WriteFailed(int64_t* lastVideoTime) const {
    const uint32_t run = outcome_->run.load(std::memory_order_acquire);
    if (run == 0 || outcome_->failedRun.load(std::memory_order_acquire) != run) return false;
    if (lastVideoTime != nullptr) *lastVideoTime = outcome_->lastVideoTime.load(std::memory_order_acquire);
    return true;
}

uint32_t EncoderThread::Live() { return g_live.load(std::memory_order_acquire); }

}  // namespace qn::recorder
