// The on-air and cued operations of the card's media graph manager: opening,
// state, running, ranges and positions, rate, volume and windows.
#include "sdk/graphs/CardGraphManager.h"
#include "sdk/graphs/TimeCode.h"

namespace {

constexpr double kSlowestRate = 0.1;

// Keeps windows as edges; SendDestWindow and SendSourceWindow turn them back into an origin and a
// size for the graph.
RECT MakeRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                static_cast<LONG>(y + height)};
}

}  // namespace

// The MediaNext methods act on the cued graph, their counterparts on the one on air. Both are
// looked up under m_cs, so the choice of graph and the work on it belong to one hold of the lock.
uint32_t CCardGraphManager::MediaNextSetVideoStandard(uint32_t videoMode) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().SetVideoStandard(videoMode) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextOpen(const wchar_t* path) {
    if (path == nullptr) {
        return 0;
    }
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph& cued = Cued();
    // A failed open returns before the demultiplexer number goes back to 0, so a second try still
    // uses the number that was chosen.
    if (!cued.Open(path)) {
        return 0;
    }
    // The file information keeps the demultiplexer the open used.
    cued.m_nDemuxNumber = 0;
    return 1;
}

uint32_t CCardGraphManager::IsMediaOpened() {
    qn::os::ScopedLock lock(m_cs);
    return OnAir().m_bOpened != 0 ? 1 : 0;
}

uint32_t CCardGraphManager::IsMediaNextOpened() {
    qn::os::ScopedLock lock(m_cs);
    return Cued().m_bOpened != 0 ? 1 : 0;
}

// Takes no lock, so a status poll does not wait behind a longer operation. A status of 0 covers
// both no opened file and a state that could not be read; the call itself still answers 1.
uint32_t CCardGraphManager::MediaGetStatus(uint32_t* status) {
    if (status == nullptr) {
        return 0;
    }
    *status = 0;
    CFilterGraph& onAir = OnAir();
    int state = 0;
    if (onAir.m_bOpened != 0 && onAir.GetState(&state)) {
        *status = static_cast<uint32_t>(state);
    }
    return 1;
}

// Tells only whether a file is opened, 1 or 0, and not the graph's running state as MediaGetStatus
// does.
uint32_t CCardGraphManager::MediaNextGetStatus(uint32_t* status) {
    if (status == nullptr) {
        return 0;
    }
    *status = Cued().m_bOpened != 0 ? 1 : 0;
    return 1;
}

uint32_t CCardGraphManager::MediaSetDVDSubEnable(uint32_t flag) {
    // Both playback graphs get the flag, so it holds whichever of them is on air. The capture view
    // is null until a capture graph has been built, hence the test.
    for (CFilterGraph* graph : {&m_Playback0, &m_Playback1, &m_Recorder0, &m_Recorder1, m_pCaptureView.load()}) {
        if (graph != nullptr) {
            graph->m_bSubpictureEnabled = flag;
        }
    }
    return 1;
}

uint32_t CCardGraphManager::MediaPlay() {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph& onAir = OnAir();
    if (!onAir.m_bOpened) {
        return 0;
    }
    // The start time is handed over first because Play gives the renderers the time base the graph
    // holds at that moment.
    HandStartTime(onAir);
    return onAir.Play() ? 1 : 0;
}

uint32_t CCardGraphManager::MediaStop() {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph& onAir = OnAir();
    if (!onAir.m_bOpened) {
        return 0;
    }
    // The result of Stop is not passed on: 1 means that a file was open and the stop was asked
    // for.
    onAir.Stop();
    return 1;
}

uint32_t CCardGraphManager::MediaPause() {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph& onAir = OnAir();
    if (!onAir.m_bOpened) {
        return 0;
    }
    onAir.Pause();
    return 1;
}

uint32_t CCardGraphManager::MediaNextPause() {
    qn::os::ScopedLock lock(m_cs);
    Cued().Pause();
    return 1;
}

// Sets a new range on the graph on air and carries on playing only if it was playing. A refused
// range, such as an out point before the in point, answers 0 and does not reach the restart.
uint32_t CCardGraphManager::MediaSeek(uint32_t inH, uint32_t inM, uint32_t inS, uint32_t inF, uint32_t outH,
                                      uint32_t outM, uint32_t outS, uint32_t outF) {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph& onAir = OnAir();
    // Read before PlayRange, so the restart depends on the state at the call and not on what the
    // repositioning leaves behind.
    const bool wasRunning = onAir.IsRunning() != 0;
    if (!onAir.PlayRange(inH, inM, inS, inF, outH, outM, outS, outF)) {
        return 0;
    }
    if (wasRunning) {
        HandStartTime(onAir);
        onAir.Play();
    }
    return 1;
}

// An out point of all zeros means up to the end of the file. The graph is only positioned, not
// run.
uint32_t CCardGraphManager::MediaNextSeek(uint32_t inH, uint32_t inM, uint32_t inS, uint32_t inF, uint32_t outH,
                                          uint32_t outM, uint32_t outS, uint32_t outF) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().PlayRange(inH, inM, inS, inF, outH, outM, outS, outF) ? 1 : 0;
}

// The time code is a distance forward from the current position, not a place in the file: at 10
// seconds, 0:0:5:0 leads to 15 seconds. A target past the duration is refused and the position
// stays.
uint32_t CCardGraphManager::MediaSetPosition(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    qn::os::ScopedLock lock(m_cs);
    return OnAir().SeekForward(hours, minutes, seconds, frames) ? 1 : 0;
}

// Gives the range set by the last seek, not the playing position, counted in frames of the file's
// own average frame time. Either pointer may be null.
uint32_t CCardGraphManager::MediaPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    qn::os::ScopedLock lock(m_cs);
    OnAir().GetRangeTimeCodes(start, stop);
    return 1;
}

uint32_t CCardGraphManager::MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    qn::os::ScopedLock lock(m_cs);
    Cued().GetRangeTimeCodes(start, stop);
    return 1;
}

uint32_t CCardGraphManager::MediaGetPositions(int64_t* start, int64_t* stop) {
    qn::os::ScopedLock lock(m_cs);
    OnAir().GetRangePositions(start, stop);
    return 1;
}

uint32_t CCardGraphManager::MediaNextGetPositions(int64_t* start, int64_t* stop) {
    qn::os::ScopedLock lock(m_cs);
    Cued().GetRangePositions(start, stop);
    return 1;
}

// Takes no lock. The graph limits the answer to the out point, or to the duration, so a clock that
// has run past the range is not reported; a null pointer answers 0.
uint32_t CCardGraphManager::MediaGetCurrentPosition(int64_t* position) {
    return OnAir().GetCurrentPosition(position) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextGetCurrentPosition(int64_t* position) {
    return Cued().GetCurrentPosition(position) ? 1 : 0;
}

// Counts frames with the default frame time, where MediaPeek uses the file's average, so the frame
// fields of the two can differ for the same position. On failure the caller gets a zeroed time
// code.
uint32_t CCardGraphManager::MediaGetTimeCode(MediaTimeCode* timeCode) {
    if (timeCode == nullptr) {
        return 0;
    }
    qn::os::ScopedLock lock(m_cs);
    int64_t position = 0;
    if (!OnAir().GetCurrentPosition(&position)) {
        *timeCode = MediaTimeCode{};
        return 0;
    }
    *timeCode = qn::graphs::UnitsToTimeCode(position, qn::graphs::kDefaultFrameTime);
    return 1;
}

uint32_t CCardGraphManager::MediaSetRate(double rate) {
    qn::os::ScopedLock lock(m_cs);
    // Written as a negated comparison so that NaN is refused too; rate < kSlowestRate would be
    // false for it and let it through.
    if (!(rate >= kSlowestRate)) {
        return 0;
    }
    OnAir().SetRate(rate);
    return 1;
}

uint32_t CCardGraphManager::MediaNextSetRate(double rate) {
    qn::os::ScopedLock lock(m_cs);
    if (!(rate >= kSlowestRate)) {
        return 0;
    }
    Cued().SetRate(rate);
    return 1;
}

// Undoes MakeRect: left 10 and right 110 go out as x 10 and width 100.
BOOL CCardGraphManager::SendDestWindow(CFilterGraph& graph, const RECT& rect) {
    return graph.SetDveDestWindow(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                                  static_cast<uint32_t>(rect.right - rect.left),
                                  static_cast<uint32_t>(rect.bottom - rect.top));
}

BOOL CCardGraphManager::SendSourceWindow(CFilterGraph& graph, const RECT& rect) {
    return graph.SetDveSourceWindow(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                                    static_cast<uint32_t>(rect.right - rect.left),
                                    static_cast<uint32_t>(rect.bottom - rect.top));
}

uint32_t CCardGraphManager::MediaSetAudioVolumn(uint32_t volume) {
    qn::os::ScopedLock lock(m_cs);
    // The value is kept as given, while the graph limits it: 300 is stored as 300 but plays at
    // 255. m_nVolumeSource notes which of the two volumes was set last.
    m_nOnAirVolume = volume;
    m_nVolumeSource = kFromOnAir;
    OnAir().SetAudioVolume(static_cast<int>(volume));
    return 1;
}

uint32_t CCardGraphManager::MediaNextSetAudioVolumn(uint32_t volume) {
    qn::os::ScopedLock lock(m_cs);
    m_nCuedVolume = volume;
    m_nVolumeSource = kFromCued;
    Cued().SetAudioVolume(static_cast<int>(volume));
    return 1;
}

uint32_t CCardGraphManager::MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(m_cs);
    m_rcOnAirDest = MakeRect(x, y, width, height);
    // One marker serves both the destination and the source rectangle, so setting either makes
    // this side the latest for both.
    m_nRectSource = kFromOnAir;
    return SendDestWindow(OnAir(), m_rcOnAirDest);
}

uint32_t CCardGraphManager::MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(m_cs);
    m_rcOnAirSource = MakeRect(x, y, width, height);
    m_nRectSource = kFromOnAir;
    // Answers 0 when the graph has no video renderer, though the rectangle and its marker are
    // already kept.
    return SendSourceWindow(OnAir(), m_rcOnAirSource);
}

uint32_t CCardGraphManager::MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(m_cs);
    m_rcCuedDest = MakeRect(x, y, width, height);
    m_nRectSource = kFromCued;
    return SendDestWindow(Cued(), m_rcCuedDest);
}

uint32_t CCardGraphManager::MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(m_cs);
    m_rcCuedSource = MakeRect(x, y, width, height);
    m_nRectSource = kFromCued;
    return SendSourceWindow(Cued(), m_rcCuedSource);
}

uint32_t CCardGraphManager::MediaNextSetMosaicRectangles(const MosaicRectangle* rectangles, uint32_t count) {
    qn::os::ScopedLock lock(m_cs);
    MosaicBlock blocks[kMosaicCapacity];
    // Two checks in turn: this one limits the count to the local array and the strength to 255,
    // and the graph then checks the geometry against the picture.
    if (!MakeMosaicBlocks(rectangles, count, blocks)) {
        return 0;
    }
    return Cued().SetMosaicRectangles(blocks, count);
}

// Fills the caller's array, which must hold kMosaicCapacity blocks. On false some blocks may
// already be written, so the array must not be used.
bool CCardGraphManager::MakeMosaicBlocks(const MosaicRectangle* rectangles, uint32_t count, MosaicBlock* blocks) {
    if (rectangles == nullptr || count > kMosaicCapacity) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MosaicRectangle& r = rectangles[i];
        if (r.strength > 255) {
            return false;
        }
        // Scales the strength to a cell size of 1 to 100: 255 gives 100 and 128 gives 50.
        // Strengths 1 and 2 divide down to 0 and are raised to 1 below, as a cell needs some size.
        uint32_t cell = r.strength == 0 ? 1 : r.strength * 100 / 255;
        if (cell == 0) {
            cell = 1;
        }
        // The far edges are inclusive: x 100 with width 50 gives 100 to 149. A width or height of
        // 0 puts the far edge before the near one, or wraps to a huge number at origin 0; the
        // graph's check refuses both.
        blocks[i] = MosaicBlock{r.y, r.y + r.height - 1, r.x, r.x + r.width - 1, cell, cell};
    }
    return true;
}
