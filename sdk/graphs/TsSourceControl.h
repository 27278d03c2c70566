// What the transport-stream graph asks of its source and keeps of a program:
// the source's control interface, and the record of the programs to play.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

class CLogWriter;

// The control interface of a "TS Source" filter.
struct ITsSourceControl : IUnknown {
    // The card the source takes its stream from.
    virtual HRESULT STDMETHODCALLTYPE SetCardIndex(LONG card) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved(LONG value) = 0;
    // The size of its packets in bytes (188 for a plain transport stream).
    virtual HRESULT STDMETHODCALLTYPE SetPacketSize(LONG size) = 0;
    // Ends delivery.
    virtual HRESULT STDMETHODCALLTYPE StopSource() = 0;
    // The source's own status value.
    virtual HRESULT STDMETHODCALLTYPE GetStatus(LONG* status) = 0;
    // Where it writes its log lines (null: none).
    virtual HRESULT STDMETHODCALLTYPE SetLogWriter(CLogWriter* log) = 0;

protected:
    ~ITsSourceControl() = default;
};
QN_COM_INTERFACE_ID(ITsSourceControl, IID_ITsSourceControl);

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
