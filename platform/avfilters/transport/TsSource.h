// The transport-stream source ("TS Source"): a push source whose one output
// pin delivers the transport stream of a card. On this system that stream is
// the one the card's recorder writes into memory: the source takes its
// packets out through the packet reader that the SDK registers for the card
// in the running-object table (IQnTsPacketReader), and waits, polling every
// kPollMs, while none is waiting or no reader is registered. It is set up
// through ITsSourceControl (card, packet size); StopSource ends the stream
// until the source next starts from stopped.
//
// Each sample holds up to kPacketsPerSample packets of the packet size set,
// without times: the stream is live.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/graph/Source.h"

namespace qn::av::filters {

class TsSource final : public CSource, public ITsSourceControl {
public:
    static constexpr LONG kPacketsPerSample = 256;
    static constexpr LONG kLargestPacket = 204;
    static constexpr int kPollMs = 2;

    TsSource(IUnknown* outer, HRESULT* result);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetCardIndex(LONG card) override;
    HRESULT STDMETHODCALLTYPE Reserved(LONG value) override;
    HRESULT STDMETHODCALLTYPE SetPacketSize(LONG size) override;
    HRESULT STDMETHODCALLTYPE StopSource() override;
    HRESULT STDMETHODCALLTYPE GetStatus(LONG* status) override;
    HRESULT STDMETHODCALLTYPE SetLogWriter(void* log) override;

    // ---- for the pin
    // The pin starts and stops pushing.
    void Starting();
    void Stopping();
    // The next packets into `data` (room for `size` bytes), waiting for them:
    // the bytes filled; 0 when the stream ends (stopped, or going inactive).
    LONG Fill(BYTE* data, LONG size);

    void* LogWriter() const { return log_.load(); }

private:
    // The card's packet reader as registered now, or null.
    static qn::com::ComPtr<IQnTsPacketReader> FindReader(LONG card);
    bool Ends();

    std::atomic<LONG> card_{0};
    std::atomic<LONG> packetSize_{188};
    std::atomic<void*> log_{nullptr};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> reading_{false};  // a reader was found at the last look
    std::mutex waitLock_;
    std::condition_variable wake_;
    bool ending_ = false;  // under waitLock_: StopSource or going inactive
};

}  // namespace qn::av::filters
