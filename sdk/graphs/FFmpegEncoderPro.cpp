// The transport-stream encoder without codec libraries behind it: every
// operation fails (0) and keeps nothing.
#include "sdk/graphs/MediaGraphs.h"

// Each method ignores its arguments and returns 0 at once, so the order of calls makes no
// difference.
uint32_t CFFmpegEncoderPro::LoadFFmpeg(const wchar_t*, const wchar_t*, const wchar_t*) { return 0; }
uint32_t CFFmpegEncoderPro::SetVideoSize(uint32_t, uint32_t) { return 0; }
uint32_t CFFmpegEncoderPro::OpenOutputFile(const wchar_t*) { return 0; }
uint32_t CFFmpegEncoderPro::CloseOutputFile() { return 0; }
uint32_t CFFmpegEncoderPro::SetConfiguration(const float*) { return 0; }
// The queue pointers are neither stored nor read, so no frame is taken from them.
uint32_t CFFmpegEncoderPro::SetVideoQueues(CKxQueue<MediaFrame>*, CKxQueue<MediaFrame>*) { return 0; }
uint32_t CFFmpegEncoderPro::SetAudioQueues(CKxQueue<MediaFrame>*, CKxQueue<MediaFrame>*) { return 0; }
uint32_t CFFmpegEncoderPro::StartEncoderThread() { return 0; }
// Gives 0 even when no thread was started.
uint32_t CFFmpegEncoderPro::StopEncoderThread() { return 0; }
