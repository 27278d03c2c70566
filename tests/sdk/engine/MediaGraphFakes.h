// Scripted stand-ins for the media graph manager and the encoder, and the
// factory that hands them to engines built while it is installed.
//
// Every call they take goes into one journal ("manager.Init 3 8192 mode 4096",
// "encoder.CloseFile", "manager.deleted", "manager.MediaSetHue 7", ...).
// The manager fails Init on request, answers CheckMediaEndOfFile and the
// position queries from scripts, holds scripted files (frames, tag, file
// information, positions) in its two playback graphs, flips its on-air index
// on SwapMediaGraphs (unless told not to), signals and resets the end-of-file
// handle it was given, and, when a renderer is plugged in, runs one renderer
// thread per graph that hands the file's frames in from MediaNextRun on and
// queues the graph's completion once the last one is in and it is on air.
// Operations that only forward answer from a table of results (1 by default).
// The encoder's thread takes the filled records of the recorder queues it was
// given, keeps their hash and time, and gives them back.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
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

    // A file the cued graph can open.
    struct File {
        std::string tag;
        uint32_t frames = 0;
        GraphFileInformation info{};
        Positions positions;
        bool completes = true;  // the graph reports its completion after the last frame
    };
    // Hands frame k of the file in through graph g's renderer exchange; false
    // when no frame buffer was lent.
    using RenderFrame = std::function<bool(uint32_t graph, const File& file, uint32_t k)>;

    FakeMediaGraphManager(CallJournal* journal, uint32_t initResult, std::function<void()> onCloseAll)
        : journal_(journal), initResult_(initResult), onCloseAll_(std::move(onCloseAll)) {}
    ~FakeMediaGraphManager() override {
        StopRenderer(0);
        StopRenderer(1);
        journal_->Add("manager.deleted");
    }

    uint32_t Init(uint32_t cardIndex, uint32_t graphOptions) override {
        journal_->Add("manager.Init " + std::to_string(cardIndex) + " " + std::to_string(graphOptions) + " mode " +
                      std::to_string(m_nRendererMode));
        return initResult_;
    }
    uint32_t CloseAll() override {
        if (onCloseAll_) onCloseAll_();
        rendererStop_[0] = rendererStop_[1] = true;
        return Record("manager.CloseAll", 1);
    }
    uint32_t MediaStop() override { return Record("manager.MediaStop", Result("MediaStop")); }
    uint32_t MediaPlay() override { return Record("manager.MediaPlay", Result("MediaPlay")); }
    uint32_t MediaPause() override { return Record("manager.MediaPause", Result("MediaPause")); }
    // The engine hands the handle over and withdraws it under its media-switch
    // lock, which is held around these two calls.
    uint32_t SetEndOfFileEvent() override {
        if (m_hEndOfFileEvent == qn::os::kNullHandle) return Record("manager.SetEndOfFileEvent none", 0);
        qn::os::SetEvent(m_hEndOfFileEvent);
        return Record("manager.SetEndOfFileEvent", 1);
    }
    uint32_t ResetEndOfFileEvent() override {
        if (m_hEndOfFileEvent == qn::os::kNullHandle) return Record("manager.ResetEndOfFileEvent none", 0);
        qn::os::ResetEvent(m_hEndOfFileEvent);
        return Record("manager.ResetEndOfFileEvent", 1);
    }
    uint32_t SetStartTime(int64_t cardTime) override {
        return Record("manager.SetStartTime " + std::to_string(cardTime), 1);
    }
    uint32_t PrepareMediaNextSwitch() override { return Record("manager.PrepareMediaNextSwitch", 1); }
    uint32_t MediaNextSetVideoStandard(uint32_t mode) override {
        return Record("manager.MediaNextSetVideoStandard " + std::to_string(mode), Result("MediaNextSetVideoStandard"));
    }
    uint32_t MediaNextOpen(const wchar_t* path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::wstring name(path);
        const auto it = files_.find(name);
        journal_->Add("manager.MediaNextOpen " + std::string(name.begin(), name.end()));
        if (it == files_.end()) return 0;
        graph_[Cued()] = it->second;
        opened_[Cued()] = true;
        cued_ = it->second.positions;
        return 1;
    }
    uint32_t IsMediaOpened() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_[m_nOnAirIndex] ? 1 : 0;
    }
    uint32_t IsMediaNextOpened() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_[Cued()] ? 1 : 0;
    }
    uint32_t MediaGetFileInformation(GraphFileInformation* info) override { return Info(m_nOnAirIndex, info); }
    uint32_t MediaNextGetFileInformation(GraphFileInformation* info) override { return Info(Cued(), info); }
    uint32_t MediaNextRun() override {
        journal_->Add("manager.MediaNextRun");
        StartRenderer();
        return 1;
    }
    uint32_t MediaNextPause() override { return Record("manager.MediaNextPause", 1); }
    uint32_t MediaNextStopAndReset() override {
        journal_->Add("manager.MediaNextStopAndReset");
        std::lock_guard<std::mutex> lock(mutex_);
        opened_[Cued()] = false;
        return 1;
    }
    uint32_t MediaSeek(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                       uint32_t h) override {
        return Record("manager.MediaSeek " + Args({a, b, c, d, e, f, g, h}), Result("MediaSeek"));
    }
    uint32_t MediaNextSeek(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                           uint32_t h) override {
        return Record("manager.MediaNextSeek " + Args({a, b, c, d, e, f, g, h}), Result("MediaNextSeek"));
    }
    uint32_t MediaPeek(MediaTimeCode* start, MediaTimeCode* stop) override {
        return Record("manager.MediaPeek " + Ptrs(start, stop), Result("MediaPeek"));
    }
    uint32_t MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop) override {
        return Record("manager.MediaNextPeek " + Ptrs(start, stop), Result("MediaNextPeek"));
    }
    uint32_t MediaSetRate(double rate) override {
        return Record("manager.MediaSetRate " + std::to_string(rate), Result("MediaSetRate"));
    }
    uint32_t MediaNextSetRate(double rate) override {
        return Record("manager.MediaNextSetRate " + std::to_string(rate), Result("MediaNextSetRate"));
    }
    uint32_t MediaGetStatus(uint32_t* s) override {
        return Record("manager.MediaGetStatus " + Ptrs(s), Result("MediaGetStatus"));
    }
    uint32_t MediaNextGetStatus(uint32_t* s) override {
        return Record("manager.MediaNextGetStatus " + Ptrs(s), Result("MediaNextGetStatus"));
    }
    uint32_t GetAnalyzedMediaFileInformation(const wchar_t* path, uint32_t scanPercent,
                                             GraphFileInformation* info) override {
        const std::wstring name(path);
        return Record("manager.GetAnalyzedMediaFileInformation " + std::string(name.begin(), name.end()) + " " +
                          std::to_string(scanPercent) + " " + Ptrs(info),
                      Result("GetAnalyzedMediaFileInformation"));
    }
    uint32_t MediaGetTimeCode(MediaTimeCode* t) override {
        return Record("manager.MediaGetTimeCode " + Ptrs(t), Result("MediaGetTimeCode"));
    }
#define QN_FAKE_FORWARD_1(Name) \
    uint32_t Name(uint32_t v) override { return Record("manager." #Name " " + std::to_string(v), Result(#Name)); }
#define QN_FAKE_FORWARD_4(Name)                                                  \
    uint32_t Name(uint32_t x, uint32_t y, uint32_t w, uint32_t h) override {     \
        return Record("manager." #Name " " + Args({x, y, w, h}), Result(#Name)); \
    }
    QN_FAKE_FORWARD_1(MediaSetAudioVolumn)
    QN_FAKE_FORWARD_1(MediaNextSetAudioVolumn)
    QN_FAKE_FORWARD_1(MediaSetAudioChannel)
    QN_FAKE_FORWARD_1(MediaNextSetAudioChannel)
    QN_FAKE_FORWARD_1(MediaSetContrast)
    QN_FAKE_FORWARD_1(MediaSetBrightness)
    QN_FAKE_FORWARD_1(MediaSetHue)
    QN_FAKE_FORWARD_1(MediaSetSaturation)
    QN_FAKE_FORWARD_1(MediaNextSetContrast)
    QN_FAKE_FORWARD_1(MediaNextSetBrightness)
    QN_FAKE_FORWARD_1(MediaNextSetHue)
    QN_FAKE_FORWARD_1(MediaNextSetSaturation)
    QN_FAKE_FORWARD_1(MediaSetDvdAudioIndex)
    QN_FAKE_FORWARD_1(MediaSetDvdSubPictureIndex)
    QN_FAKE_FORWARD_1(MediaNextSetDvdAudioIndex)
    QN_FAKE_FORWARD_1(MediaNextSetDvdSubPictureIndex)
    QN_FAKE_FORWARD_1(MediaSetDVDSubEnable)
    QN_FAKE_FORWARD_1(MediaNextSetDemultiplexerNumber)
    QN_FAKE_FORWARD_4(MediaSetDveDestWindow)
    QN_FAKE_FORWARD_4(MediaSetDveSourceWindow)
    QN_FAKE_FORWARD_4(MediaNextSetDveDestWindow)
    QN_FAKE_FORWARD_4(MediaNextSetDveSourceWindow)
#undef QN_FAKE_FORWARD_1
#undef QN_FAKE_FORWARD_4
    uint32_t MediaGetRendererPosition(int32_t* streaming, int64_t* lastFrameTime) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *streaming = rendererStreaming_;
        *lastFrameTime = rendererFrameTime_;
        return 1;
    }
    uint32_t MediaNextSetMosaicRectangles(const MosaicRectangle*, uint32_t count) override {
        return Record("manager.MediaNextSetMosaicRectangles " + std::to_string(count),
                      Result("MediaNextSetMosaicRectangles"));
    }
    uint32_t CaptureGraphStart(const wchar_t* device, uint32_t width, uint32_t height) override {
        const std::wstring name(device);
        return Record(
            "manager.CaptureGraphStart " + std::string(name.begin(), name.end()) + " " + Args({width, height}),
            Result("CaptureGraphStart"));
    }
    uint32_t CaptureGraphStop() override { return Record("manager.CaptureGraphStop", Result("CaptureGraphStop")); }
    uint32_t CaptureShowCrossbarProperty() override {
        return Record("manager.CaptureShowCrossbarProperty", Result("CaptureShowCrossbarProperty"));
    }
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
    // Not journalled: the graph monitor asks every 40 ms while a recording runs.
    uint32_t RecorderFailed(uint32_t) override { return recorderFailed.load(); }
    uint32_t RecorderStop(uint32_t channel) override {
        journal_->Add("manager.RecorderStop " + std::to_string(channel));
        return 1;
    }
    // The renderer of the graph on air is told to stop and waited for (at most
    // a second, so a stuck renderer cannot hold the switch for ever) before the
    // graphs change places.
    uint32_t SwapMediaGraphs() override {
        journal_->Add("manager.SwapMediaGraphs");
        if (!swapFlips) return 1;
        const uint32_t leaving = m_nOnAirIndex;
        rendererStop_[leaving] = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (rendererRunning_[leaving] && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        m_nOnAirIndex ^= 1;
        std::swap(onAir_, cued_);
        return 1;
    }

    // ---- scripts
    void ScriptGraphEvents(std::initializer_list<GraphEvent> events) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.insert(events_.end(), events);
    }
    // What MediaGetRendererPosition reports from now on.
    void ScriptRendererPosition(bool streaming, int64_t lastFrameTime) {
        std::lock_guard<std::mutex> lock(mutex_);
        rendererStreaming_ = streaming ? 1 : 0;
        rendererFrameTime_ = lastFrameTime;
    }
    void ScriptPositions(Positions onAir, Positions cued) {
        std::lock_guard<std::mutex> lock(mutex_);
        onAir_ = onAir;
        cued_ = cued;
    }

    void ScriptFile(const std::wstring& path, File file) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[path] = std::move(file);
    }
    // What the forwarding operation `name` answers from now on.
    void SetResult(const std::string& name, uint32_t result) {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[name] = result;
    }
    // Set before the first MediaNextRun.
    void SetRenderer(RenderFrame render) { render_ = std::move(render); }
    // Frames graph g's renderer has still to hand in (0 once it ended or stopped).
    uint32_t FramesToRender(uint32_t g) const { return framesToRender_[g & 1u].load(); }
    uint32_t OnAirIndex() {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_nOnAirIndex;
    }

    // What RecorderConfig and RecorderStart answer.
    uint32_t recorderConfigResult = 1;
    uint32_t recorderStartResult = 1;
    // What RecorderFailed answers: the writer could not write.
    std::atomic<uint32_t> recorderFailed{0};
    // SwapMediaGraphs flips the on-air index (a broken swap does not).
    std::atomic<bool> swapFlips{true};

private:
    int32_t rendererStreaming_ = 0;
    int64_t rendererFrameTime_ = 0;
    uint32_t Record(const std::string& call, uint32_t result) {
        journal_->Add(call);
        return result;
    }
    uint32_t Result(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = results_.find(name);
        return it == results_.end() ? 1 : it->second;
    }
    static std::string Args(std::initializer_list<uint32_t> values) {
        std::string out;
        for (const uint32_t v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
        return out;
    }
    template <typename... P>
    static std::string Ptrs(P*... p) {
        std::string out;
        ((out += (out.empty() ? "" : " ") + std::to_string(reinterpret_cast<uintptr_t>(p))), ...);
        return out;
    }
    uint32_t Cued() const { return m_nOnAirIndex ^ 1; }
    uint32_t Info(uint32_t graph, GraphFileInformation* info) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_[graph]) {
            *info = GraphFileInformation{};
            return 0;
        }
        *info = graph_[graph].info;
        return 1;
    }
    void StartRenderer() {
        if (!render_) return;
        uint32_t g = 0;
        File file;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            g = Cued();
            if (!opened_[g]) return;
            file = graph_[g];
        }
        StopRenderer(g);
        rendererStop_[g] = false;
        rendererRunning_[g] = true;
        framesToRender_[g] = file.frames;
        renderer_[g] = std::thread([this, g, file] {
            for (uint32_t k = 0; k < file.frames && !rendererStop_[g]; ++k) {
                while (!rendererStop_[g] && !render_(g, file, k))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                framesToRender_[g] = file.frames - k - 1;
            }
            framesToRender_[g] = 0;
            // The completion goes into the events of the graph on air.
            while (file.completes && !rendererStop_[g]) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (m_nOnAirIndex == g) {
                        events_.push_back(GraphEvent::Completion);
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            rendererRunning_[g] = false;
        });
    }
    void StopRenderer(uint32_t g) {
        rendererStop_[g] = true;
        if (renderer_[g].joinable()) renderer_[g].join();
    }

    CallJournal* journal_;
    uint32_t initResult_;
    std::function<void()> onCloseAll_;
    std::mutex mutex_;
    std::deque<GraphEvent> events_;
    Positions onAir_;
    Positions cued_;
    std::map<std::wstring, File> files_;
    std::map<std::string, uint32_t> results_;
    File graph_[2];
    bool opened_[2] = {false, false};
    RenderFrame render_;
    std::thread renderer_[2];
    std::atomic<bool> rendererStop_[2] = {false, false};
    std::atomic<bool> rendererRunning_[2] = {false, false};
    std::atomic<uint32_t> framesToRender_[2] = {0, 0};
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
    // Once set, the thread takes nothing more and WriteFailed reports the
    // time of the last video frame it took.
    std::atomic<bool> writeFails{false};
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
    uint32_t OpenFile(const wchar_t* name) override {
        journal_->Add("encoder.OpenFile " + Narrow(name));
        return script_->openResult;
    }
    uint32_t CloseFile() override {
        journal_->Add(running_ ? "encoder.CloseFile while running" : "encoder.CloseFile");
        return 1;
    }
    uint32_t UnloadFFmpeg() override {
        journal_->Add(running_ ? "encoder.UnloadFFmpeg while running" : "encoder.UnloadFFmpeg");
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
    // Records the four values the recorder takes: bits per second, pixel-format
    // code, aspect width and height.
    uint32_t SetConfig(const EncoderVideoConfig* config) override {
        if (config == nullptr) return 0;
        char line[128];
        std::snprintf(line, sizeof line, "encoder.SetConfig %d %d %.1f %.1f", config->bitsPerSecond,
                      config->pixelFormat, config->aspectWidth, config->aspectHeight);
        journal_->Add(line);
        return 1;
    }

    uint32_t WriteFailed(int64_t* lastVideoTime) override {
        if (!script_->writeFails) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (lastVideoTime != nullptr) *lastVideoTime = video_.empty() ? 0 : video_.back().time;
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
    // Takes what is filled out, keeps its hash and time, gives the record back.
    bool TakeOne(CKxQueue<MediaFrame>* filled, CKxQueue<MediaFrame>* free, uint32_t bytes,
                 std::vector<EncodedFrame>* out) {
        MediaFrame record;
        if (filled == nullptr || !filled->PopHead(&record)) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            out->push_back(EncodedFrame{hasher_(record.data, bytes), record.time});
        }
        free->Push(record);
        return true;
    }
    void Run() {
        while (!stop_) {
            bool took = false;
            if (!script_->hold && !script_->writeFails) {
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

// The calls of a journal without the graph monitor's polls, which come every
// 40 ms from the engine's monitor thread.
inline std::vector<std::string> WithoutPolls(std::vector<std::string> calls) {
    calls.erase(std::remove(calls.begin(), calls.end(), std::string("manager.CheckMediaEndOfFile")), calls.end());
    return calls;
}
inline std::vector<std::string> CallsBesidesPolls(CallJournal& journal) { return WithoutPolls(journal.Calls()); }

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
        // The real recorder on Debian's FFmpeg, for runs that read a file back.
        if (realEncoder) return new CFFmpegEncoderPro(log);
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
    // Engines made from now on get the real recorder (lastEncoder stays null).
    bool realEncoder = false;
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
