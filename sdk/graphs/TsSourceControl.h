// What the transport-stream graph asks of its source and keeps of a program:
// the source's control interface (ITsSourceControl, beside the other system
// filters' interfaces), and the record of the programs to play.
#pragma once

#include <cstdint>

#include "platform/avfilters/AvFilterInterfaces.h"

// One program of a transport stream.
struct TsProgram {
    int32_t videoPid;
    int32_t audioPid;
    int32_t audioStreamType;  // kept, not used by the build
    int32_t reserved;
};

// The programs a graph is built for (4,104 bytes); only program 0's PIDs are
// looked for.
struct TsProgramInfo {
    static constexpr int kPrograms = 256;
    int32_t programCount;   // 0 fails the build
    int32_t programNumber;  // in the demultiplexer's pin names
    TsProgram programs[kPrograms];
};
static_assert(sizeof(TsProgramInfo) == 4104, "the program record is 4,104 bytes");
