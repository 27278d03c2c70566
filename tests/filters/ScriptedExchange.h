// Exchange tables for the filters' tests: a table whose calls go to the script
// a test installs, scripts for the card timer, and a script that forwards
// every call to the SDK library and writes it down.
//
// A script answers the calls it overrides; the rest fail (0) and write
// nothing. One script is installed at a time, for the life of a ScopedScript.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "filters/common/ExchangeTable.h"
#include "tests/support/CallJournal.h"

namespace qn::filters::test {

// The three video paths and two audio paths of the renderer exchange.
enum class ExchangePath { Render0, Render1, RenderCapture };

class ExchangeScript {
public:
    virtual ~ExchangeScript() = default;
    virtual uint32_t GetDirectShowTimer(uint64_t* time, uint32_t card);
    virtual uint32_t GetVideoFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card);
    virtual uint32_t RenderOneVideoFrame(ExchangePath path, MediaFrame frame, uint32_t card);
    virtual uint32_t GetAudioFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card);
    virtual uint32_t RenderOneAudioFrame(ExchangePath path, MediaFrame frame, uint32_t card);
    virtual uint32_t RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t bytes, uint32_t card);
    virtual uint32_t RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t card);
};

// The table that calls the installed script.
const ExchangeTable& ScriptedExchange();

class ScopedScript {
public:
    explicit ScopedScript(ExchangeScript& script);
    ~ScopedScript();
    ScopedScript(const ScopedScript&) = delete;
    ScopedScript& operator=(const ScopedScript&) = delete;
};

// Card timers the test sets: a card's reading until it is changed, or a
// failed read. Cards never set fail. Safe from any thread.
class ScriptedTimer : public ExchangeScript {
public:
    void Set(uint32_t card, uint64_t ticks);
    void Advance(uint32_t card, uint64_t ticks);
    void Fail(uint32_t card);
    // Each read of the card moves its timer on by `ticks` after answering.
    void StepPerRead(uint32_t card, uint64_t ticks);
    uint32_t LastCardRead();
    int Reads();

    uint32_t GetDirectShowTimer(uint64_t* time, uint32_t card) override;

private:
    struct Timer {
        uint64_t ticks = 0;
        uint64_t step = 0;
        bool ok = false;
    };
    std::mutex mutex_;
    std::map<uint32_t, Timer> timers_;
    uint32_t lastCard_ = UINT32_MAX;
    int reads_ = 0;
};

// Every call goes to the SDK library (LibraryExchange()) and is written down
// as "<export> card=<n> -> <result>", e.g. "GetDirectShowTimer card=1 -> 1".
class JournalingScript : public ExchangeScript {
public:
    qn::test::CallJournal& Journal() { return journal_; }

    uint32_t GetDirectShowTimer(uint64_t* time, uint32_t card) override;
    uint32_t GetVideoFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card) override;
    uint32_t RenderOneVideoFrame(ExchangePath path, MediaFrame frame, uint32_t card) override;
    uint32_t GetAudioFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card) override;
    uint32_t RenderOneAudioFrame(ExchangePath path, MediaFrame frame, uint32_t card) override;
    uint32_t RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t bytes, uint32_t card) override;
    uint32_t RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t card) override;

private:
    uint32_t Note(const char* name, ExchangePath path, uint32_t card, uint32_t result);
    uint32_t Note(const char* name, uint32_t card, uint32_t result);
    qn::test::CallJournal journal_;
};

}  // namespace qn::filters::test
