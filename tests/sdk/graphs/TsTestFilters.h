// The outside filters of the transport-stream graph, as a test builds them:
// a TS source that delivers the packets of a stream it is given (a recording
// in the recorder's memory output, read through its read interface), and a
// demultiplexer over the system filters' core demultiplexer, which reads the
// bytes its input pin receives. Once the core has found the program's
// streams, the demultiplexer offers an output pin for each, named
// "PID <pid> @ Prog# 0"; a PID it is told to withhold gets none.
//
// A test serves them under CLSID_TsSource and CLSID_TsDemultiplexer in its
// own process (TsTestFilterClasses) after setting what they are made with
// (TsTestFilterSetup).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/com/ClassFactory.h"

class CLogWriter;

namespace qn::graphs::test {

// What the source was told through its control interface.
struct TsSourceRecord {
    std::atomic<long> card{-99};
    std::atomic<long> packetSize{0};
    std::atomic<int> stops{0};
    std::atomic<CLogWriter*> log{nullptr};
    // Packets delivered downstream.
    std::atomic<long> packets{0};
};

struct TsTestFilterSetup {
    // Copies up to `packets` 188-byte packets to `to`: the count copied; 0
    // ends the stream.
    std::function<uint32_t(uint8_t* to, int32_t packets)> feed;
    // The PID that gets no output pin (0: none).
    int withheldPid = 0;
    TsSourceRecord source;
    // Filters made and not yet destroyed.
    std::atomic<int> live{0};
};

// Set while the classes are served; the filters made read it.
void SetTsTestFilterSetup(TsTestFilterSetup* setup);

// The source's and the demultiplexer's classes, for RegisterClassesInProcess.
inline constexpr std::size_t kTsTestFilterClasses = 2;
const qn::com::FactoryEntry* TsTestFilterClasses();

}  // namespace qn::graphs::test
