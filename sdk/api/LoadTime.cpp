// Objects that exist from the library's load: besides the log writer and the
// memory helpers, one 16-byte-aligned buffer of one 720x576 frame of packed
// 4:2:2, into which the play engine's playback writer reads a written frame
// back to compare. It is never freed.
#include "sdk/api/LoadTime.h"

#include "platform/os/Os.h"

namespace qn::api {
namespace {

void* const g_frameCheckBuffer = qn::os::AlignedAlloc(kFrameCheckBufferBytes, 16);

}  // namespace

void* GetFrameCheckBuffer() { return g_frameCheckBuffer; }

}  // namespace qn::api
