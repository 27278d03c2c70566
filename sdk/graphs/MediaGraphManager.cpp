// The media graph manager without graphs behind it: set-up and close succeed,
// every other operation fails (0) and writes nothing.
#include "sdk/graphs/MediaGraphs.h"

// Supplies the fixed answers a graph manager gives wherever a derived class, such as
// CCardGraphManager, does not override an operation. The bodies ignore their arguments, so null
// pointers are not followed and ranges are not checked. They also leave the shared members
// m_nRendererMode, m_nOnAirIndex and m_hEndOfFileEvent alone. No call prepares for another: after
// Init has answered 1, MediaNextOpen still answers 0.
uint32_t CMediaGraphManager::Init(uint32_t, uint32_t) { return 1; }
uint32_t CMediaGraphManager::CloseAll() { return 1; }
// The caller's flag keeps its old value here, while CCardGraphManager clears it before looking for
// an event. A caller should therefore test the result before reading the flag.
uint32_t CMediaGraphManager::CheckMediaEndOfFile(uint32_t*) { return 0; }
// The same answer as CCardGraphManager gives while m_hEndOfFileEvent is null; here it stays 0 even
// with an event set.
uint32_t CMediaGraphManager::SetEndOfFileEvent() { return 0; }
uint32_t CMediaGraphManager::ResetEndOfFileEvent() { return 0; }
uint32_t CMediaGraphManager::SetStartTime(int64_t) { return 0; }

uint32_t CMediaGraphManager::MediaNextSetVideoStandard(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextOpen(const wchar_t*) { return 0; }
uint32_t CMediaGraphManager::MediaGetFileInformation(GraphFileInformation*) { return 0; }
uint32_t CMediaGraphManager::MediaNextGetFileInformation(GraphFileInformation*) { return 0; }
uint32_t CMediaGraphManager::GetAnalyzedMediaFileInformation(const wchar_t*, uint32_t, GraphFileInformation*) {
    return 0;
}
uint32_t CMediaGraphManager::IsMediaOpened() { return 0; }
uint32_t CMediaGraphManager::IsMediaNextOpened() { return 0; }
// First step of the switch, which goes on with MediaNextRun, SwapMediaGraphs and
// MediaNextStopAndReset. Each of the four answers 0 here, so a caller that checks results stops at
// this one.
uint32_t CMediaGraphManager::PrepareMediaNextSwitch() { return 0; }

uint32_t CMediaGraphManager::MediaGetPositions(int64_t*, int64_t*) { return 0; }
uint32_t CMediaGraphManager::MediaNextGetPositions(int64_t*, int64_t*) { return 0; }
uint32_t CMediaGraphManager::MediaGetCurrentPosition(int64_t*) { return 0; }
uint32_t CMediaGraphManager::MediaNextGetCurrentPosition(int64_t*) { return 0; }

uint32_t CMediaGraphManager::MediaNextRun() { return 0; }
uint32_t CMediaGraphManager::MediaNextPause() { return 0; }
// m_nOnAirIndex is not flipped, so an index of 0 is still 0 after the call; the 0 returned says
// that no swap took place.
uint32_t CMediaGraphManager::SwapMediaGraphs() { return 0; }
// Differs from CCardGraphManager, which answers 1 when the cued graph has no open file because
// there is nothing to stop.
uint32_t CMediaGraphManager::MediaNextStopAndReset() { return 0; }
uint32_t CMediaGraphManager::MediaPlay() { return 0; }
uint32_t CMediaGraphManager::MediaPause() { return 0; }
uint32_t CMediaGraphManager::MediaStop() { return 0; }

uint32_t CMediaGraphManager::MediaSeek(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}
uint32_t CMediaGraphManager::MediaNextSeek(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                           uint32_t) {
    return 0;
}
uint32_t CMediaGraphManager::MediaSetPosition(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaPeek(MediaTimeCode*, MediaTimeCode*) { return 0; }
uint32_t CMediaGraphManager::MediaNextPeek(MediaTimeCode*, MediaTimeCode*) { return 0; }
uint32_t CMediaGraphManager::MediaSetRate(double) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetRate(double) { return 0; }
// The 0 is the call's result, not the status code 0 for "no file": *status is left unset.
uint32_t CMediaGraphManager::MediaGetStatus(uint32_t*) { return 0; }
uint32_t CMediaGraphManager::MediaNextGetStatus(uint32_t*) { return 0; }

uint32_t CMediaGraphManager::MediaSetAudioVolumn(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetAudioVolumn(uint32_t) { return 0; }
// CCardGraphManager answers 1 to this call for any mode, so a 0 comes from this body.
uint32_t CMediaGraphManager::MediaSetAudioChannel(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetAudioChannel(uint32_t) { return 0; }

uint32_t CMediaGraphManager::MediaSetContrast(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaSetBrightness(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaSetHue(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaSetSaturation(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetContrast(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetBrightness(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetHue(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetSaturation(uint32_t) { return 0; }

uint32_t CMediaGraphManager::MediaSetDvdAudioIndex(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaSetDvdSubPictureIndex(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetDvdAudioIndex(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetDvdSubPictureIndex(uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaSetDVDSubEnable(uint32_t) { return 0; }

uint32_t CMediaGraphManager::MediaGetTimeCode(MediaTimeCode*) { return 0; }
// Neither output is written, so both hold meaningful values only after a nonzero result.
uint32_t CMediaGraphManager::MediaGetRendererPosition(int32_t*, int64_t*) { return 0; }

uint32_t CMediaGraphManager::MediaSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetMosaicRectangles(const MosaicRectangle*, uint32_t) { return 0; }
uint32_t CMediaGraphManager::MediaNextSetDemultiplexerNumber(uint32_t) { return 0; }

uint32_t CMediaGraphManager::CaptureGraphStart(const wchar_t*, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::CaptureGraphStop() { return 0; }
uint32_t CMediaGraphManager::CaptureShowCrossbarProperty() { return 0; }

uint32_t CMediaGraphManager::RecorderOpen(const wchar_t*, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::RecorderConfig(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CMediaGraphManager::RecorderStart(uint32_t) { return 0; }
uint32_t CMediaGraphManager::RecorderStop(uint32_t) { return 0; }
// Here 0 is not an error but the plain answer that no recording has failed, which fits, since
// RecorderStart does not start one either.
uint32_t CMediaGraphManager::RecorderFailed(uint32_t) { return 0; }
