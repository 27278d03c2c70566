// Media playback control: the cued file (opened, fitted to the output, sought),
// the file on air (run, paused, stopped, sought, its streams changed), the
// settings the output thread and the composition read every frame (DVE
// windows, mosaic blocks, the background picture, the playback switches) and
// the calls that go to the media graph manager unchanged.
//
// The state lock is held only around the writes of the shared fields and is
// released before any call into the graph manager, which serialises its own
// calls. An open without a graph manager (overlay client) gives 0 everywhere
// the manager would be reached.
#include <cstring>

#include "sdk/engine/AspectFit.h"
#include "sdk/engine/ImageProcess.h"
#include "sdk/engine/MainFunc.h"

namespace {

template <typename Call>
uint32_t Forward(CMediaGraphManager* manager, Call call) {
    return manager != nullptr ? call(*manager) : 0;
}

void StoreUnder(qn::os::CriticalSection& lock, uint32_t& member, uint32_t value) {
    lock.Enter();
    member = value;
    lock.Leave();
}

// (x, y, x + width, y + height) lies inside a W x H frame, with the sums taken
// in 64 bits so that a huge x or width cannot wrap round into range.
bool FitsFrame(uint32_t x, uint32_t y, uint32_t width, uint32_t height, FrameSize frame) {
    const auto w = static_cast<uint64_t>(frame.cx), h = static_cast<uint64_t>(frame.cy);
    return width <= w && height <= h && x <= w && y <= h && uint64_t{x} + width <= w && uint64_t{y} + height <= h;
}

QnRect RectOf(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return QnRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                  static_cast<int32_t>(y + height)};
}

}  // namespace

// ---------------------------------------------------------------- playback switches

uint32_t CPlayCardMainFunc::EnableMediaFilePlayback() {
    m_csState.Enter();
    m_bMediaFilePlayback = 1;
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::DisableMediaFilePlayback() {
    m_csState.Enter();
    m_bMediaFilePlayback = 0;
    // The picture on air belongs to the video output thread, which blackens it
    // at its next composition, so that the old picture does not come back when
    // playback is switched on again. Without the thread there is no picture.
    if (m_bVideoOutputRunning.load() != 0) m_bBlackenMediaOnAir.store(1);
    // The media levelling state belongs to the audio output thread, which
    // starts it afresh before it mixes the next media frame, so that a file
    // switched on again is not levelled by the corrections of the last one.
    m_bMediaMixReset.store(1);
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::MediaEnableAutoSwitch() {
    StoreUnder(m_csState, m_bAutoSwitch, 1);
    return 1;
}
uint32_t CPlayCardMainFunc::MediaDisableAutoSwitch() {
    StoreUnder(m_csState, m_bAutoSwitch, 0);
    return 1;
}
uint32_t CPlayCardMainFunc::MediaEnableFirstFramePause() {
    StoreUnder(m_csState, m_bFirstFramePause, 1);
    return 1;
}
uint32_t CPlayCardMainFunc::MediaDisableFirstFramePause() {
    StoreUnder(m_csState, m_bFirstFramePause, 0);
    return 1;
}
uint32_t CPlayCardMainFunc::MediaEnablePlaybackDve() {
    StoreUnder(m_csState, m_bMediaPlaybackDve, 1);
    return 1;
}
uint32_t CPlayCardMainFunc::MediaDisablePlaybackDve() {
    StoreUnder(m_csState, m_bMediaPlaybackDve, 0);
    return 1;
}
uint32_t CPlayCardMainFunc::MediaEnableWindowRatioAutoAdjust() {
    StoreUnder(m_csState, m_bMediaWindowRatioAutoAdjust, 1);
    return 1;
}
uint32_t CPlayCardMainFunc::MediaDisableWindowRatioAutoAdjust() {
    StoreUnder(m_csState, m_bMediaWindowRatioAutoAdjust, 0);
    return 1;
}

// ---------------------------------------------------------------- the cued file

uint32_t CPlayCardMainFunc::MediaNextOpen(std::wstring path) {
    CMediaGraphManager* const m = m_pMediaGraphManager;
    if (m == nullptr) return 0;
    if (!m->MediaNextSetVideoStandard(m_nVideoMode)) return 0;
    // A failed open keeps the cued file's earlier windows.
    if (!m->MediaNextOpen(path.c_str())) return 0;
    GraphFileInformation info{};
    if (!m->MediaNextGetFileInformation(&info)) std::memset(&info, 0, sizeof info);
    const FrameSize output = GetOutputSize();
    const QnRect window = qn::engine::FitPictureWindow(
        output, qn::engine::PictureShape{
                    info.cells[GraphFileInformation::kAspectX], info.cells[GraphFileInformation::kAspectY],
                    info.cells[GraphFileInformation::kPictureWidth], info.cells[GraphFileInformation::kPictureHeight]});
    m_csState.Enter();
    m_rcNextDveSource = QnRect{0, 0, 0, 0};
    m_rcNextPictureWindow = window;
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::MediaNextSeek(MediaTimeCode start, MediaTimeCode stop) {
    CMediaGraphManager* const m = m_pMediaGraphManager;
    if (m == nullptr) return 0;
    m_csState.Enter();
    const bool firstFramePause = m_bFirstFramePause != 0;
    m_csState.Leave();
    if (firstFramePause) {
        // The cued graph shows a frame and waits there.
        m->MediaNextRun();
        qn::os::Sleep(10);
        m->MediaNextPause();
    }
    return m->MediaNextSeek(start.hours, start.minutes, start.seconds, start.frames, stop.hours, stop.minutes,
                            stop.seconds, stop.frames);
}

uint32_t CPlayCardMainFunc::MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextPeek(start, stop); });
}
uint32_t CPlayCardMainFunc::MediaNextSetRate(double rate) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextSetRate(rate); });
}
uint32_t CPlayCardMainFunc::MediaNextGetStatus(uint32_t* state) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextGetStatus(state); });
}
uint32_t CPlayCardMainFunc::MediaNextGetFileInformation(GraphFileInformation* info) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextGetFileInformation(info); });
}
uint32_t CPlayCardMainFunc::MediaNextSetDemultiplexerNumber(uint32_t number) {
    return Forward(m_pMediaGraphManager,
                   [&](CMediaGraphManager& m) { return m.MediaNextSetDemultiplexerNumber(number); });
}
uint32_t CPlayCardMainFunc::GetAnalyzedMediaFileInformation(std::wstring path, uint32_t scanPercent,
                                                            GraphFileInformation* info) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) {
        return m.GetAnalyzedMediaFileInformation(path.c_str(), scanPercent, info);
    });
}

// ---------------------------------------------------------------- the file on air

uint32_t CPlayCardMainFunc::MediaPlay() {
    CMediaGraphManager* const m = m_pMediaGraphManager;
    int64_t t = 0;
    // Without the card's time there is no time base to start from.
    if (m == nullptr || !GetCardTime(0, &t)) return 0;
    GiveGraphsStartTime(t);
    int64_t start = 0, stop = 0, position = 0;
    m->MediaGetPositions(&start, &stop);
    m->MediaGetCurrentPosition(&position);
    if (position < start) return 0;
    m_csState.Enter();
    m_rtTimeBase = t;
    m_rtStartPosition = position - start;
    m_csState.Leave();
    return m->MediaPlay();
}

void CPlayCardMainFunc::GiveGraphsStartTime(int64_t cardTime) {
    m_rtGraphStartTime.store(cardTime);
    if (m_pMediaGraphManager != nullptr) m_pMediaGraphManager->SetStartTime(cardTime);
}

uint32_t CPlayCardMainFunc::RestartTimeBase() {
    int64_t t = 0;
    if (m_pMediaGraphManager == nullptr || !GetCardTime(0, &t)) return 0;
    GiveGraphsStartTime(t);
    m_csState.Enter();
    m_rtTimeBase = t;
    m_rtStartPosition = 0;
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::MediaSeek(MediaTimeCode start, MediaTimeCode stop) {
    return SeekOnAir([&](CMediaGraphManager& m) {
        return m.MediaSeek(start.hours, start.minutes, start.seconds, start.frames, stop.hours, stop.minutes,
                           stop.seconds, stop.frames);
    });
}

uint32_t CPlayCardMainFunc::MediaSetPosition(MediaTimeCode position) {
    return SeekOnAir([&](CMediaGraphManager& m) {
        return m.MediaSetPosition(position.hours, position.minutes, position.seconds, position.frames);
    });
}

uint32_t CPlayCardMainFunc::SeekOnAir(const std::function<uint32_t(CMediaGraphManager&)>& seek) {
    if (m_pMediaGraphManager == nullptr) return 0;
    const int64_t graphStart = m_rtGraphStartTime.load();
    m_csState.Enter();
    const int64_t base = m_rtTimeBase;
    const int64_t position = m_rtStartPosition;
    m_csState.Leave();
    // The renderers meet the new base with the first frame after the seek, so
    // it is in place before the seek begins.
    if (!RestartTimeBase()) return 0;
    if (seek(*m_pMediaGraphManager)) return 1;
    // A failed seek leaves the stream where it was, and so its time base.
    GiveGraphsStartTime(graphStart);
    m_csState.Enter();
    m_rtTimeBase = base;
    m_rtStartPosition = position;
    m_csState.Leave();
    return 0;
}

uint32_t CPlayCardMainFunc::MediaPause() {
    return Forward(m_pMediaGraphManager, [](CMediaGraphManager& m) { return m.MediaPause(); });
}
uint32_t CPlayCardMainFunc::MediaStop() {
    return Forward(m_pMediaGraphManager, [](CMediaGraphManager& m) { return m.MediaStop(); });
}
uint32_t CPlayCardMainFunc::MediaGetStatus(uint32_t* state) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaGetStatus(state); });
}
uint32_t CPlayCardMainFunc::MediaPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaPeek(start, stop); });
}
uint32_t CPlayCardMainFunc::MediaSetRate(double rate) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetRate(rate); });
}
uint32_t CPlayCardMainFunc::MediaGetTimeCode(MediaTimeCode* timeCode) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaGetTimeCode(timeCode); });
}
uint32_t CPlayCardMainFunc::MediaGetFileInformation(GraphFileInformation* info) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaGetFileInformation(info); });
}
uint32_t CPlayCardMainFunc::MediaSetDVDSubEnable(uint32_t flag) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetDVDSubEnable(flag); });
}

// ---------------------------------------------------------------- audio and picture of the graphs

uint32_t CPlayCardMainFunc::MediaSetAudioVolumn(uint32_t volume) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetAudioVolumn(volume); });
}
uint32_t CPlayCardMainFunc::MediaNextSetAudioVolumn(uint32_t volume) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextSetAudioVolumn(volume); });
}
uint32_t CPlayCardMainFunc::MediaSetAudioChannel(uint32_t mode) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetAudioChannel(mode); });
}
uint32_t CPlayCardMainFunc::MediaNextSetAudioChannel(uint32_t mode) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextSetAudioChannel(mode); });
}
uint32_t CPlayCardMainFunc::MediaSetContrast(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetContrast(value); });
}
uint32_t CPlayCardMainFunc::MediaSetBrightness(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetBrightness(value); });
}
uint32_t CPlayCardMainFunc::MediaSetHue(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetHue(value); });
}
uint32_t CPlayCardMainFunc::MediaSetSaturation(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaSetSaturation(value); });
}
uint32_t CPlayCardMainFunc::MediaNextSetContrast(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextSetContrast(value); });
}
uint32_t CPlayCardMainFunc::MediaNextSetBrightness(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextSetBrightness(value); });
}
uint32_t CPlayCardMainFunc::MediaNextSetHue(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextSetHue(value); });
}
uint32_t CPlayCardMainFunc::MediaNextSetSaturation(uint32_t value) {
    return Forward(m_pMediaGraphManager, [&](CMediaGraphManager& m) { return m.MediaNextSetSaturation(value); });
}

// ---------------------------------------------------------------- DVD streams

uint32_t CPlayCardMainFunc::MediaSetDvdAudioIndex(uint32_t index) {
    if (m_pMediaGraphManager == nullptr) return 0;
    if (index == m_nMediaDvdAudioIndex) return 1;
    // The stream restarts from the card's time; without it nothing changes.
    if (!RestartTimeBase()) return 0;
    m_nMediaDvdAudioIndex = index;
    return m_pMediaGraphManager->MediaSetDvdAudioIndex(index);
}

uint32_t CPlayCardMainFunc::MediaSetDvdSubPictureIndex(uint32_t index) {
    if (m_pMediaGraphManager == nullptr) return 0;
    if (index == m_nMediaDvdSubPictureIndex) return 1;
    if (!RestartTimeBase()) return 0;
    m_nMediaDvdSubPictureIndex = index;
    return m_pMediaGraphManager->MediaSetDvdSubPictureIndex(index);
}

uint32_t CPlayCardMainFunc::MediaNextSetDvdAudioIndex(uint32_t index) {
    if (m_pMediaGraphManager == nullptr) return 0;
    if (index == m_nNextDvdAudioIndex) return 1;
    m_nNextDvdAudioIndex = index;
    return m_pMediaGraphManager->MediaNextSetDvdAudioIndex(index);
}

uint32_t CPlayCardMainFunc::MediaNextSetDvdSubPictureIndex(uint32_t index) {
    if (m_pMediaGraphManager == nullptr) return 0;
    if (index == m_nNextDvdSubPictureIndex) return 1;
    m_nNextDvdSubPictureIndex = index;
    return m_pMediaGraphManager->MediaNextSetDvdSubPictureIndex(index);
}

// ---------------------------------------------------------------- DVE windows

uint32_t CPlayCardMainFunc::MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (m_pMediaGraphManager == nullptr) return 0;
    // A window outside the frame is refused: the window in force stays.
    if (!FitsFrame(x, y, width, height, GetOutputSize())) return 0;
    m_csState.Enter();
    m_rcMediaDveDest = m_rcNextDveDest = RectOf(x, y, width, height);
    m_csState.Leave();
    return m_pMediaGraphManager->MediaSetDveDestWindow(x, y, width, height);
}

uint32_t CPlayCardMainFunc::MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (m_pMediaGraphManager == nullptr) return 0;
    if (!FitsFrame(x, y, width, height, GetOutputSize())) return 0;
    m_csState.Enter();
    m_rcNextDveDest = RectOf(x, y, width, height);
    m_csState.Leave();
    return m_pMediaGraphManager->MediaNextSetDveDestWindow(x, y, width, height);
}

uint32_t CPlayCardMainFunc::MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (m_pMediaGraphManager == nullptr || !m_pMediaGraphManager->IsMediaOpened()) return 0;
    // The composition reads the window inside the picture: both sums in 64
    // bits, so that a huge x cannot wrap round to a small right edge.
    const FrameSize frame = GetOutputSize();
    if (!(uint64_t{x} + width <= static_cast<uint64_t>(frame.cx) &&
          uint64_t{y} + height <= static_cast<uint64_t>(frame.cy))) {
        return 0;
    }
    m_csState.Enter();
    m_rcMediaDveSource = RectOf(x, y, width, height);
    m_csState.Leave();
    return m_pMediaGraphManager->MediaSetDveSourceWindow(x, y, width, height);
}

uint32_t CPlayCardMainFunc::MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (m_pMediaGraphManager == nullptr || !m_pMediaGraphManager->IsMediaNextOpened()) return 0;
    if (!FitsFrame(x, y, width, height, GetOutputSize())) return 0;
    m_csState.Enter();
    m_rcNextDveSource = RectOf(x, y, width, height);
    m_csState.Leave();
    return m_pMediaGraphManager->MediaNextSetDveSourceWindow(x, y, width, height);
}

// ---------------------------------------------------------------- mosaic and background

namespace {

// The blocks of the rectangles in order, up to the first that does not fit a
// frame of `frame` (right and bottom inclusive, the cell size from the
// strength: 1 for 0, else strength x 100/255, at least 1). False when one
// was refused; *made counts the blocks before it.
bool MakeMosaicBlocks(const MosaicRectangle* rectangles, uint32_t count, FrameSize frame, MosaicBlock* blocks,
                      uint32_t* made) {
    const auto W = static_cast<int64_t>(frame.cx), H = static_cast<int64_t>(frame.cy);
    *made = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MosaicRectangle& r = rectangles[i];
        if (r.strength > 255) return false;
        const int64_t x = r.x, y = r.y;
        const int64_t right = x + r.width - 1, bottom = y + r.height - 1;
        int64_t cell = r.strength == 0 ? 1 : static_cast<int64_t>(r.strength * 0.3921568691730499);
        if (cell == 0) cell = 1;
        if (right >= W || bottom >= H || y >= bottom || x >= right || cell > W || cell > H || cell > right - x ||
            cell > bottom - y) {
            return false;
        }
        blocks[(*made)++] =
            MosaicBlock{static_cast<uint32_t>(y),     static_cast<uint32_t>(bottom), static_cast<uint32_t>(x),
                        static_cast<uint32_t>(right), static_cast<uint32_t>(cell),   static_cast<uint32_t>(cell)};
    }
    return true;
}

}  // namespace

uint32_t CPlayCardMainFunc::MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) {
    if ((rectangles == nullptr && count > 0) || count > kMaxMosaicBlocks) return 0;
    MosaicBlock blocks[kMaxMosaicBlocks];
    uint32_t made = 0;
    const bool all = MakeMosaicBlocks(rectangles, count, GetOutputSize(), blocks, &made);
    // The blocks and their count change together, so the composition never
    // sees a count with blocks of another list. Those before a failing
    // rectangle stay in force; a first failing rectangle changes nothing.
    if (count == 0 || made > 0) {
        m_csState.Enter();
        std::memcpy(m_MosaicBlocks, blocks, made * sizeof(MosaicBlock));
        m_nMosaicBlocks = made;
        m_csState.Leave();
    }
    return all ? 1 : 0;
}

uint32_t CPlayCardMainFunc::MediaNextSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) {
    // The manager makes the cued renderer's blocks, all or none.
    return Forward(m_pMediaGraphManager,
                   [&](CMediaGraphManager& m) { return m.MediaNextSetMosaicRectangles(rectangles, count); });
}

uint32_t CPlayCardMainFunc::MediaSetBackgroundPicture(const void* picture) {
    if (picture == nullptr || m_pBackgroundPicture == nullptr) return 0;
    m_csState.Enter();
    const FrameSize s = m_sizeOutput;
    const uint32_t result =
        CImageProcess::ConvertBgraToYuyv(static_cast<const uint8_t*>(picture), s.cx * 4,
                                         reinterpret_cast<uint8_t*>(m_pBackgroundPicture), s.cx * 2, s.cx, s.cy);
    m_csState.Leave();
    return result;
}
