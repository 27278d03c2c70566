// Scripted stand-ins for the media graph manager and the encoder, and the
// factory that hands them to engines built while it is installed.
//
// Every call they take goes into one journal ("manager.Init 3 8192 mode 4096",
// "encoder.CloseOutputFile", "manager.deleted", ...). The manager fails Init on
// request, answers CheckMediaEndOfFile and the position queries from scripts,
// and flips its on-air index on SwapMediaGraphs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

    // What RecorderConfig answers.
    uint32_t recorderConfigResult = 1;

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

class FakeEncoder : public CFFmpegEncoderPro {
public:
    FakeEncoder(CLogWriter* log, CallJournal* journal) : CFFmpegEncoderPro(log), journal_(journal) {
        journal_->Add(log != nullptr ? "encoder.created with log" : "encoder.created");
    }
    ~FakeEncoder() override { journal_->Add("encoder.deleted"); }
    uint32_t CloseOutputFile() override {
        journal_->Add("encoder.CloseOutputFile");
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

private:
    CallJournal* journal_;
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
    CFFmpegEncoderPro* CreateEncoder(CLogWriter* log) override { return new FakeEncoder(log, &journal); }

    CallJournal journal;
    bool failInit = false;
    // Runs when a manager's CloseAll is called.
    std::function<void()> onCloseAll;
    // The manager made last (owned by the engine that asked for it).
    FakeMediaGraphManager* lastManager = nullptr;
};

}  // namespace qn::test
