// The media graph manager of a card: the two playback graphs (render channels
// 0 and 1) with their on-air and cued roles, the two recording graphs, the
// analysis graph and, from the first capture start on, the capture graph.
// Almost every operation holds the manager's lock for its whole run and hands
// the call to the graph its role names; the switch (prepare, run the cued
// graph, swap the roles, stop and empty the graph that left the air) is the
// one piece of logic of its own, with the end-of-file check and the choice of
// the volume and destination rectangle that follow a file onto the air.
//
// Every wait of the switch is bounded: the cued graph gets kRunWaitMs to
// report running, each renderer of the leaving graph kBusyWaitMs to report
// idle (then the swap goes on, logged), the stop its graph's own bound. How
// long each step held the lock can be recorded (LockHolds.h, off by default).
//
// What is read or written without the lock (the roles, the on-air channel,
// the end-of-file handle, the schedule mode, the capture graph) is atomic.
//
// The analysed file information and the capture operations do not take the
// manager's lock (an analysis reads the file for a while, a capture graph
// plays beside the files); each has a lock of its own, so that two callers
// never share the analysis graph or the capture graph half built.
//
// Files: CardGraphManager.cpp (life, set-up, closing), ManagerSwitch.cpp (the
// switch, end of file, renderer position), ManagerPlayback.cpp (the on-air and
// cued operations), ManagerStreams.cpp (picture, sound channels, DVD streams,
// file information), ManagerDevices.cpp (capture and recording graphs).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/Os.h"
#include "sdk/graphs/FilterGraph.h"
#include "sdk/graphs/LockHolds.h"
#include "sdk/graphs/MediaGraphs.h"

class CCardGraphManager : public CMediaGraphManager {
public:
    // The longest wait for the cued graph to report running.
    static constexpr uint32_t kRunWaitMs = 2000;
    // The longest wait for one renderer of the leaving graph to report idle.
    static constexpr uint32_t kBusyWaitMs = 1000;
    // Where the volume and destination rectangle of the next switch come from.
    static constexpr uint32_t kFromOnAir = 1;
    static constexpr uint32_t kFromCued = 2;

    CCardGraphManager();
    ~CCardGraphManager() override;

    uint32_t Init(uint32_t cardIndex, uint32_t graphOptions) override;
    uint32_t CloseAll() override;
    uint32_t CheckMediaEndOfFile(uint32_t* endOfFile) override;
    uint32_t SetEndOfFileEvent() override;
    uint32_t ResetEndOfFileEvent() override;
    uint32_t SetStartTime(int64_t cardTime) override;

    uint32_t MediaNextSetVideoStandard(uint32_t videoMode) override;
    uint32_t MediaNextOpen(const wchar_t* path) override;
    uint32_t IsMediaOpened() override;
    uint32_t IsMediaNextOpened() override;
    uint32_t PrepareMediaNextSwitch() override;

    uint32_t MediaGetPositions(int64_t* start, int64_t* stop) override;
    uint32_t MediaNextGetPositions(int64_t* start, int64_t* stop) override;
    uint32_t MediaGetCurrentPosition(int64_t* position) override;
    uint32_t MediaNextGetCurrentPosition(int64_t* position) override;

    uint32_t MediaNextRun() override;
    uint32_t MediaNextPause() override;
    uint32_t SwapMediaGraphs() override;
    uint32_t MediaNextStopAndReset() override;
    uint32_t MediaPlay() override;
    uint32_t MediaPause() override;
    uint32_t MediaStop() override;

    uint32_t MediaSeek(uint32_t startHours, uint32_t startMinutes, uint32_t startSeconds, uint32_t startFrames,
                       uint32_t stopHours, uint32_t stopMinutes, uint32_t stopSeconds, uint32_t stopFrames) override;
    uint32_t MediaNextSeek(uint32_t startHours, uint32_t startMinutes, uint32_t startSeconds, uint32_t startFrames,
                           uint32_t stopHours, uint32_t stopMinutes, uint32_t stopSeconds,
                           uint32_t stopFrames) override;
    uint32_t MediaSetPosition(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames) override;
    uint32_t MediaPeek(MediaTimeCode* start, MediaTimeCode* stop) override;
    uint32_t MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop) override;
    uint32_t MediaSetRate(double rate) override;
    uint32_t MediaNextSetRate(double rate) override;
    uint32_t MediaGetStatus(uint32_t* status) override;
    uint32_t MediaNextGetStatus(uint32_t* status) override;
    uint32_t MediaGetTimeCode(MediaTimeCode* timeCode) override;
    uint32_t MediaGetRendererPosition(int32_t* streaming, int64_t* lastFrameTime) override;
    uint32_t MediaNextSetMosaicRectangles(const MosaicRectangle* rectangles, uint32_t count) override;

    uint32_t MediaSetAudioVolumn(uint32_t volume) override;
    uint32_t MediaNextSetAudioVolumn(uint32_t volume) override;
    uint32_t MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
    uint32_t MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
    uint32_t MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
    uint32_t MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
    uint32_t MediaSetDVDSubEnable(uint32_t flag) override;

    uint32_t MediaSetAudioChannel(uint32_t mode) override;
    uint32_t MediaNextSetAudioChannel(uint32_t mode) override;
    uint32_t MediaSetContrast(uint32_t value) override;
    uint32_t MediaSetBrightness(uint32_t value) override;
    uint32_t MediaSetHue(uint32_t value) override;
    uint32_t MediaSetSaturation(uint32_t value) override;
    uint32_t MediaNextSetContrast(uint32_t value) override;
    uint32_t MediaNextSetBrightness(uint32_t value) override;
    uint32_t MediaNextSetHue(uint32_t value) override;
    uint32_t MediaNextSetSaturation(uint32_t value) override;
    uint32_t MediaSetDvdAudioIndex(uint32_t index) override;
    uint32_t MediaSetDvdSubPictureIndex(uint32_t index) override;
    uint32_t MediaNextSetDvdAudioIndex(uint32_t index) override;
    uint32_t MediaNextSetDvdSubPictureIndex(uint32_t index) override;
    uint32_t MediaNextSetDemultiplexerNumber(uint32_t number) override;
    uint32_t MediaGetFileInformation(GraphFileInformation* info) override;
    uint32_t MediaNextGetFileInformation(GraphFileInformation* info) override;
    uint32_t GetAnalyzedMediaFileInformation(const wchar_t* path, uint32_t scanPercent,
                                             GraphFileInformation* info) override;

    uint32_t CaptureGraphStart(const wchar_t* deviceName, uint32_t width, uint32_t height) override;
    uint32_t CaptureGraphStop() override;
    uint32_t CaptureShowCrossbarProperty() override;

    uint32_t RecorderOpen(const wchar_t* fileName, uint32_t kind, uint32_t width, uint32_t height,
                          uint32_t channel) override;
    uint32_t RecorderConfig(uint32_t bitsPerSecond, uint32_t quality, uint32_t width, uint32_t height,
                            uint32_t channel) override;
    uint32_t RecorderStart(uint32_t channel) override;
    uint32_t RecorderStop(uint32_t channel) override;
    uint32_t RecorderFailed(uint32_t channel) override;

    // The lock's holds in the steps of the last switch (LockHolds.h), recorded
    // only once enabled.
    void RecordSwitchLockHolds(bool on) { m_SwitchHolds.Enable(on); }
    qn::graphs::SwitchHolds SwitchLockHolds() const { return m_SwitchHolds.Last(); }

protected:
    // Tests reach the graphs and the stored choices (tests/support/graphs/ManagerAccess.h).
    friend struct CCardGraphManagerTestAccess;

    CFilterGraph& OnAir() { return *m_pOnAir.load(); }
    CFilterGraph& Cued() { return *m_pCued.load(); }
    // The recorder graph of a recording channel; null for any other channel.
    CFilterGraph* Recorder(uint32_t channel);
    // Suspends both renderers of `graph`, then waits for each to report idle
    // (at most kBusyWaitMs each).
    void DrainRenderers(CFilterGraph& graph);
    // The time base handed to a graph before it runs.
    void HandStartTime(CFilterGraph& graph);
    // A stored rectangle as the graph's destination or source window.
    static BOOL SendDestWindow(CFilterGraph& graph, const RECT& rect);
    static BOOL SendSourceWindow(CFilterGraph& graph, const RECT& rect);
    // The blocks of at most kMosaicCapacity rectangles (the cell size from
    // the strength); false for a null list, too many or a strength above 255.
    static constexpr uint32_t kMosaicCapacity = CFilterGraph::kMaxMosaicBlocks;
    static bool MakeMosaicBlocks(const MosaicRectangle* rectangles, uint32_t count, MosaicBlock* blocks);
    // A stream change of the on-air graph (`change` on it): a graph that was
    // running runs on with the stored start time. 1 when the change succeeded.
    uint32_t ChangeOnAirStream(BOOL (CFilterGraph::*change)(uint32_t), uint32_t index);
    // Writes "Subpicture support" = 1 under the key; false when it cannot.
    static bool WriteSubpictureSupport(const wchar_t* key);

    // The bound of each renderer's idle wait (tests lengthen it).
    uint32_t m_nBusyWaitMs = kBusyWaitMs;
    qn::os::Handle m_hEvents[4]{};
    qn::os::CriticalSection m_cs;
    qn::graphs::LockHolds m_SwitchHolds;
    uint32_t m_nCardIndex = 0;
    CFilterGraph m_Playback0{0, 0};
    CFilterGraph m_Playback1{0, 1};
    std::atomic<CFilterGraph*> m_pOnAir{&m_Playback0};
    std::atomic<CFilterGraph*> m_pCued{&m_Playback1};
    CFilterGraph m_Recorder0{0, 0};
    CFilterGraph m_Recorder1{0, 1};
    // The capture graph object, once made, lives as long as the manager; the
    // view names it only while it holds a built graph, for the device name
    // and size kept beside it.
    qn::os::CriticalSection m_csCapture;
    std::unique_ptr<CFilterGraph> m_pCapture;
    std::atomic<CFilterGraph*> m_pCaptureView{nullptr};
    std::wstring m_sCaptureDevice;
    uint32_t m_nCaptureWidth = 0;
    uint32_t m_nCaptureHeight = 0;
    qn::os::CriticalSection m_csAnalysis;
    CFilterGraph m_Analysis{0, 0};
    std::atomic<int64_t> m_llStartTime{0};
    uint32_t m_nOnAirVolume = 255;
    uint32_t m_nCuedVolume = 255;
    uint32_t m_nVolumeSource = kFromOnAir;
    RECT m_rcOnAirSource{0, 0, 720, 576};
    RECT m_rcOnAirDest{0, 0, 720, 576};
    RECT m_rcCuedSource{0, 0, 720, 576};
    RECT m_rcCuedDest{0, 0, 720, 576};
    uint32_t m_nRectSource = kFromOnAir;
};
