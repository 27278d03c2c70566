// Scripted stand-ins for the media graph manager and the encoder, and the
// factory that hands them to engines built while it is installed.
//
// Every call they take goes into one journal ("manager.Init 3 8192 mode 4096",
// "encoder.CloseOutputFile", "manager.deleted", ...). The manager fails Init on
// request, answers CheckMediaEndOfFile and the position queries from scripts,
// and flips its on-air index on SwapMediaGraphs. The encoder's thread takes the
// filled records of the recorder queues it was given, keeps their hash and
// time, and gives them back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/base/KxQueue.h"
#include "sdk/graphs/MediaGraphs.h"
#include "tests/support/CallJournal.h"

namespace qn::test {

class FakeMediaGraphManager : public CMediaGraphManager {
public:
    // What one CheckMediaEndOfFile finds: no event, an event of another kind,
    // or the graph's completion.
    enum class GraphEvent { None, Other, Completion };
    struct Positions {
        int64_t start = 0;
        int64_t stop = 0;
        int64_t current = 0;
    };

    FakeMediaGraphManager(CallJournal* journal, uint32_t initResult, std::function<void()> onCloseAll)
        : journal_(journal), initResult_(initResult), onCloseAll_(std::move(onCloseAll)) {}
    ~FakeMediaGraphManager() override { journal_->Add("manager.deleted"); }

    uint32_t Init(uint32_t cardIndex, uint32_t graphOptions) override {
        journal_->Add("manager.Init " + std::to_string(cardIndex) + " " + std::to_string(graphOptions) + " mode " +
                      std::to_string(m_nRendererMode));
        return initResult_;
    }
    uint32_t CloseAll() override {
        if (onCloseAll_) onCloseAll_();
        return Record("manager.CloseAll", 1);
    }
    uint32_t MediaStop() override { return Record("manager.MediaStop", 1); }
    uint32_t MediaPlay() override { return Record("manager.MediaPlay", 1); }
    uint32_t MediaPause() override { return Record("manager.MediaPause", 1); }
    uint32_t SetEndOfFileEvent() override { return Record("manager.SetEndOfFileEvent", 1); }
    uint32_t CheckMediaEndOfFile(uint32_t* endOfFile) override {
        std::lock_guard<std::mutex> lock(mutex_);
        journal_->Add("manager.CheckMediaEndOfFile");
        *endOfFile = 0;
        if (events_.empty()) return 0;
        const GraphEvent event = events_.front();
        events_.pop_front();
        if (event == GraphEvent::None) return 0;
        if (event == GraphEvent::Completion) *endOfFile = 1;
        return 1;
    }
    uint32_t MediaGetPositions(int64_t* start, int64_t* stop) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *start = onAir_.start;
        *stop = onAir_.stop;
        return 1;
    }
    uint32_t MediaNextGetPositions(int64_t* start, int64_t* stop) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *start = cued_.start;
        *stop = cued_.stop;
        return 1;
    }
    uint32_t MediaGetCurrentPosition(int64_t* position) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *position = onAir_.current;
        return 1;
    }
    uint32_t MediaNextGetCurrentPosition(int64_t* position) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *position = cued_.current;
        return 1;
    }
    uint32_t RecorderConfig(uint32_t bitsPerSecond, uint32_t quality, uint32_t width, uint32_t height,
                            uint32_t channel) override {
        journal_->Add("manager.RecorderConfig " + std::to_string(bitsPerSecond) + " " + std::to_string(quality) + " " +
                      std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(channel));
        return recorderConfigResult;
    }
    uint32_t RecorderOpen(const wchar_t*, uint32_t kind, uint32_t width, uint32_t height, uint32_t channel) override {
        journal_->Add("manager.RecorderOpen " + std::to_string(kind) + " " + std::to_string(width) + " " +
                      std::to_string(height) + " " + std::to_string(channel));
        return 1;
    }
    uint32_t RecorderStart(uint32_t channel) override {
        journal_->Add("manager.RecorderStart " + std::to_string(channel));
        return recorderStartResult;
    }
    uint32_t RecorderStop(uint32_t channel) override {
        journal_->Add("manager.RecorderStop " + std::to_string(channel));
        return 1;
    }
    uint32_t SwapMediaGraphs() override {
        std::lock_guard<std::mutex> lock(mutex_);
        journal_->Add("manager.SwapMediaGraphs");
        m_nOnAirIndex ^= 1;
        std::swap(onAir_, cued_);
        return 1;
    }

    // ---- scripts
    void ScriptGraphEvents(std::initializer_list<GraphEvent> events) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.insert(events_.end(), events);
    }
    void ScriptPositions(Positions onAir, Positions cued) {
        std::lock_guard<std::mutex> lock(mutex_);
        onAir_ = onAir;
        cued_ = cued;
    }

    // What RecorderConfig and RecorderStart answer.
    uint32_t recorderConfigResult = 1;
    uint32_t recorderStartResult = 1;

private:
    uint32_t Record(const char* call, uint32_t result) {
        journal_->Add(call);
        return result;
    }

    CallJournal* journal_;
    uint32_t initResult_;
    std::function<void()> onCloseAll_;
    std::mutex mutex_;
    std::deque<GraphEvent> events_;
    Positions onAir_;
    Positions cued_;
};

// What the encoder's thread took out of a recorder queue.
struct EncodedFrame {
    uint64_t hash;  // of the record's first `hashBytes` bytes (HashCardFrame)
    int64_t time;
};

// How the fake encoder answers and what its thread does.
struct FakeEncoderScript {
    uint32_t loadResult = 1;
    uint32_t openResult = 1;
    uint32_t startResult = 1;
    // While set, the thread takes nothing (the recorder falls behind).
    std::atomic<bool> hold{false};
    // Bytes of a video and an audio record that the thread hashes.
    uint32_t videoHashBytes = 829440;
    uint32_t audioHashBytes = 7680;
};

class FakeEncoder : public CFFmpegEncoderPro {
public:
    using Hasher = uint64_t (*)(const void*, uint32_t);

    FakeEncoder(CLogWriter* log, CallJournal* journal, FakeEncoderScript* script, Hasher hasher)
        : CFFmpegEncoderPro(log), journal_(journal), script_(script), hasher_(hasher) {
        journal_->Add(log != nullptr ? "encoder.created with log" : "encoder.created");
    }
    ~FakeEncoder() override {
        EndThread();
        journal_->Add("encoder.deleted");
    }
    uint32_t LoadFFmpeg(const wchar_t* format, const wchar_t* codec, const wchar_t* utility) override {
        journal_->Add("encoder.LoadFFmpeg " + Narrow(format) + " " + Narrow(codec) + " " + Narrow(utility));
        return script_->loadResult;
    }
    uint32_t SetVideoSize(uint32_t width, uint32_t height) override {
        journal_->Add("encoder.SetVideoSize " + std::to_string(width) + " " + std::to_string(height));
        return 1;
    }
    uint32_t OpenOutputFile(const wchar_t* name) override {
        journal_->Add("encoder.OpenOutputFile " + Narrow(name));
        return script_->openResult;
    }
    uint32_t CloseOutputFile() override {
        journal_->Add(running_ ? "encoder.CloseOutputFile while running" : "encoder.CloseOutputFile");
        return 1;
    }
    uint32_t SetVideoQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) override {
        journal_->Add("encoder.SetVideoQueues");
        videoFilled_ = filled;
        videoFree_ = free;
        return filled != nullptr && free != nullptr ? 1 : 0;
    }
    uint32_t SetAudioQueues(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free) override {
        journal_->Add("encoder.SetAudioQueues");
        audioFilled_ = filled;
        audioFree_ = free;
        return filled != nullptr && free != nullptr ? 1 : 0;
    }
    uint32_t StartEncoderThread() override {
        journal_->Add("encoder.StartEncoderThread");
        if (!script_->startResult || running_) return 0;
        stop_ = false;
        running_ = true;
        thread_ = std::thread([this] { Run(); });
        return 1;
    }
    uint32_t StopEncoderThread() override {
        journal_->Add("encoder.StopEncoderThread");
        EndThread();
        return 1;
    }
    // Records the four values the encoder takes: bits per second, format code,
    // aspect numerator and denominator.
    uint32_t SetConfiguration(const float* configuration) override {
        if (configuration == nullptr) return 0;
        char line[128];
        std::snprintf(line, sizeof line, "encoder.SetConfiguration %.0f %.0f %.1f %.1f", configuration[0],
                      configuration[1], configuration[2], configuration[3]);
        journal_->Add(line);
        return 1;
    }

    std::vector<EncodedFrame> Video() {
        std::lock_guard<std::mutex> lock(mutex_);
        return video_;
    }
    std::vector<EncodedFrame> Audio() {
        std::lock_guard<std::mutex> lock(mutex_);
        return audio_;
    }

private:
    static std::string Narrow(const wchar_t* text) {
        std::string out;
        for (; text != nullptr && *text != L'\0'; ++text) out += static_cast<char>(*text);
        return out;
    }
    void EndThread() {
        if (!running_) return;
        stop_ = true;
        thread_.join();
        running_ = false;
    }
    // Takes what is filled, keeps its hash and time, gives the record back.
    bool TakeOne(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free, uint32_t bytes,
                 std::vector<EncodedFrame>* out) {
        MediaFrame record;
        if (filled == nullptr || !filled->Peek(&record, 0)) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            out->push_back(EncodedFrame{hasher_(record.data, bytes), record.time});
        }
        filled->RemoveHead();
        free->Push(record);
        return true;
    }
    void Run() {
        while (!stop_) {
            bool took = false;
            if (!script_->hold) {
                took = TakeOne(videoFilled_, videoFree_, script_->videoHashBytes, &video_);
                took = TakeOne(audioFilled_, audioFree_, script_->audioHashBytes, &audio_) || took;
            }
            if (!took) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    CallJournal* journal_;
    FakeEncoderScript* script_;
    Hasher hasher_;
    CKxQueue<MediaFrame>* videoFilled_ = nullptr;
    CKxQueue<MediaFrame>* videoFree_ = nullptr;
    CKxQueue<MediaFrame>* audioFilled_ = nullptr;
    CKxQueue<MediaFrame>* audioFree_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::vector<EncodedFrame> video_;
    std::vector<EncodedFrame> audio_;
};

// Installed from construction to destruction.
class FakeMediaGraphFactory : public CMediaGraphFactory {
public:
    FakeMediaGraphFactory() { SetMediaGraphFactory(this); }
    ~FakeMediaGraphFactory() override { SetMediaGraphFactory(nullptr); }
    FakeMediaGraphFactory(const FakeMediaGraphFactory&) = delete;
    FakeMediaGraphFactory& operator=(const FakeMediaGraphFactory&) = delete;

    CMediaGraphManager* CreateMediaGraphManager() override {
        journal.Add("manager.created");
        lastManager = new FakeMediaGraphManager(&journal, failInit ? 0 : 1, onCloseAll);
        return lastManager;
    }
    CFFmpegEncoderPro* CreateEncoder(CLogWriter* log) override {
        lastEncoder = new FakeEncoder(log, &journal, &encoderScript, hasher);
        return lastEncoder;
    }

    CallJournal journal;
    bool failInit = false;
    // Runs when a manager's CloseAll is called.
    std::function<void()> onCloseAll;
    // The manager made last (owned by the engine that asked for it).
    FakeMediaGraphManager* lastManager = nullptr;
    // The encoder made last (owned likewise), how it answers and how its
    // thread hashes what it takes.
    FakeEncoder* lastEncoder = nullptr;
    FakeEncoderScript encoderScript;
    FakeEncoder::Hasher hasher = &PlainHash;

    // A plain hash for tests that do not compare with the card.
    static uint64_t PlainHash(const void* data, uint32_t bytes) {
        uint64_t sum = 0;
        const auto* p = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < bytes; ++i) sum = sum * 1099511628211ull + p[i];
        return sum;
    }
};

}  // namespace qn::test
