// The picture adjustments, sound channels, DVD streams, demultiplexer choice
// and file information of the card's media graph manager.
#include "sdk/graphs/AnalysedInformation.h"
#include "sdk/graphs/CardGraphManager.h"

// Passes requests on to one of the card's two playback graphs, the on-air or the cued one, and
// turns a graph's yes or no into 1 or 0. The graph is looked up only once m_cs is held, because
// SwapMediaGraphs exchanges the two roles under that same lock and must not do so halfway through
// a request. Changing a DVD stream on air also restarts a graph that was running. Analysing a file
// touches neither graph and has its own lock.
uint32_t CCardGraphManager::MediaSetContrast(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return OnAir().SetContrast(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaSetBrightness(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return OnAir().SetBrightness(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaSetHue(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return OnAir().SetHue(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaSetSaturation(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return OnAir().SetSaturation(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextSetContrast(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().SetContrast(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextSetBrightness(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().SetBrightness(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextSetHue(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().SetHue(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextSetSaturation(uint32_t value) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().SetSaturation(value) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaSetAudioChannel(uint32_t mode) {
    qn::os::ScopedLock lock(m_cs);
    // Nothing is reported back from the graph here: the caller gets 1 whatever the mode.
    OnAir().SetAudioChannel(mode);
    return 1;
}

uint32_t CCardGraphManager::MediaNextSetAudioChannel(uint32_t mode) {
    qn::os::ScopedLock lock(m_cs);
    Cued().SetAudioChannel(mode);
    return 1;
}

// Takes the setter as a member pointer, so audio and sub-picture changes share one sequence under
// one lock. With index 1, a graph that was running is changed, handed its start time and played
// again; one that was not running is changed and gets no Play.
uint32_t CCardGraphManager::ChangeOnAirStream(BOOL (CFilterGraph::*change)(uint32_t), uint32_t index) {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph& onAir = OnAir();
    // Must be read before the change, which stops the graph and so loses the answer.
    const bool wasRunning = onAir.IsRunning() != 0;
    if (!(onAir.*change)(index)) {
        return 0;
    }
    // The change leaves the graph stopped at the current position.
    if (wasRunning) {
        // The start time goes in before Play, the same order as PrepareMediaNextSwitch followed by
        // MediaNextRun.
        HandStartTime(onAir);
        onAir.Play();
    }
    return 1;
}

uint32_t CCardGraphManager::MediaSetDvdAudioIndex(uint32_t index) {
    return ChangeOnAirStream(&CFilterGraph::SetDvdAudioIndex, index);
}

uint32_t CCardGraphManager::MediaSetDvdSubPictureIndex(uint32_t index) {
    return ChangeOnAirStream(&CFilterGraph::SetDvdSubPictureIndex, index);
}

// A cued file whose stream could not be changed must not go on air as if it
// had: the change's result is the answer.
uint32_t CCardGraphManager::MediaNextSetDvdAudioIndex(uint32_t index) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().SetDvdAudioIndex(index) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextSetDvdSubPictureIndex(uint32_t index) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().SetDvdSubPictureIndex(index) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextSetDemultiplexerNumber(uint32_t number) {
    qn::os::ScopedLock lock(m_cs);
    Cued().SetDemultiplexerNumber(number);
    return 1;
}

uint32_t CCardGraphManager::MediaGetFileInformation(GraphFileInformation* info) {
    qn::os::ScopedLock lock(m_cs);
    return OnAir().GetFileInformation(info) ? 1 : 0;
}

uint32_t CCardGraphManager::MediaNextGetFileInformation(GraphFileInformation* info) {
    qn::os::ScopedLock lock(m_cs);
    return Cued().GetFileInformation(info) ? 1 : 0;
}

uint32_t CCardGraphManager::GetAnalyzedMediaFileInformation(const wchar_t* path, uint32_t scanPercent,
                                                            GraphFileInformation* info) {
    // m_Analysis has a separate lock, so a long scan does not hold up the playback calls and the
    // switch, which wait on m_cs.
    qn::os::ScopedLock lock(m_csAnalysis);
    return qn::graphs::GetAnalyzedFileInformation(m_Analysis, path, scanPercent, info);
}
