// Objects of the library that exist from its load to its unload.
#pragma once

#include <cstdint>

namespace qn::api {

inline constexpr uint32_t kFrameCheckBufferBytes = 829440;

// The frame buffer of the playback writer's read-back check (16-byte aligned).
void* GetFrameCheckBuffer();

}  // namespace qn::api
