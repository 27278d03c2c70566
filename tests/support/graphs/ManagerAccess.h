// What tests of the card's media graph manager reach inside it: its graphs,
// the stored volumes, rectangles and start time, and the idle-wait bound.
#pragma once

#include "sdk/graphs/CardGraphManager.h"

struct CCardGraphManagerTestAccess {
    explicit CCardGraphManagerTestAccess(CCardGraphManager& manager) : m(manager) {}

    CFilterGraph& playback(int channel) { return channel == 0 ? m.m_Playback0 : m.m_Playback1; }
    CFilterGraph& recorder(int channel) { return channel == 0 ? m.m_Recorder0 : m.m_Recorder1; }
    CFilterGraph& analysis() { return m.m_Analysis; }
    CFilterGraph* capture() { return m.m_pCaptureView.load(); }
    CFilterGraph& onAir() { return m.OnAir(); }
    CFilterGraph& cued() { return m.Cued(); }
    uint32_t& busyWaitMs() { return m.m_nBusyWaitMs; }
    int64_t startTime() { return m.m_llStartTime.load(); }
    static bool MakeMosaicBlocks(const MosaicRectangle* rectangles, uint32_t count, MosaicBlock* blocks) {
        return CCardGraphManager::MakeMosaicBlocks(rectangles, count, blocks);
    }

    CCardGraphManager& m;
};
