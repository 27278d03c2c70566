/*
 * Wraps a recorder in a small COM object and keeps that object in the running-object table while
 * the publication lives. A client that finds it there calls ReadPackets, which passes the request
 * to the recorder's ReadTsPackets under a mutex. Detach clears the recorder pointer under the same
 * mutex, so the recorder has to outlive the publication but not the reader, which clients may hold
 * longer.
 */
#include "sdk/graphs/recorder/TsPacketPublication.h"

#include <mutex>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectBase.h"
#include "sdk/graphs/recorder/MpegEncoder.h"

namespace qn::recorder {

class TsPacketReader final : public CUnknown, public IQnTsPacketReader {
public:
    explicit TsPacketReader(CMpegEncoder* recorder)
        : CUnknown(L"transport-stream packet reader", nullptr), recorder_(recorder) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IQnTsPacketReader) {
            return GetInterface(static_cast<IQnTsPacketReader*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE ReadPackets(BYTE* destination, LONG count, LONG stride, LONG* moved) override {
        if (destination == nullptr || moved == nullptr) {
            return E_POINTER;
        }
        *moved = 0;
        if (count < 1 || stride < 188) {
            return E_INVALIDARG;
        }
        // Held through the whole copy, so Detach cannot return while the recorder is still in use.
        // After Detach the call still gives S_OK, with *moved at 0.
        std::lock_guard<std::mutex> hold(lock_);
        if (recorder_ != nullptr) {
            *moved = static_cast<LONG>(recorder_->ReadTsPackets(destination, count, static_cast<uint32_t>(stride)));
        }
        return S_OK;
    }

    void Detach() {
        std::lock_guard<std::mutex> hold(lock_);
        recorder_ = nullptr;
    }

private:
    std::mutex lock_;
    CMpegEncoder* recorder_;
};

TsPacketPublication::TsPacketPublication(CMpegEncoder* recorder, uint32_t card) {
    if (recorder == nullptr) {
        return;
    }
    reader_ = new TsPacketReader(recorder);
    // The publication's own reference, given back in the destructor; it is kept even when the
    // registration below fails.
    reader_->NonDelegatingAddRef();
    qn::com::ComPtr<IRunningObjectTable> table;
    qn::com::ComPtr<IMoniker> name;
    if (FAILED(GetRunningObjectTable(0, table.Put())) ||
        FAILED(CreateItemMoniker(kTsPacketReaderDelimiter, TsPacketReaderItem(static_cast<LONG>(card)).c_str(),
                                 name.Put())) ||
        FAILED(table->Register(0, reader_->GetInner(), name.Get(), &cookie_))) {
        cookie_ = 0;
    }
}

TsPacketPublication::~TsPacketPublication() {
    // Revoking comes first, so no new client finds the reader while it is being detached.
    if (cookie_ != 0) {
        qn::com::ComPtr<IRunningObjectTable> table;
        if (SUCCEEDED(GetRunningObjectTable(0, table.Put()))) {
            table->Revoke(cookie_);
        }
    }
    if (reader_ != nullptr) {
        reader_->Detach();
        reader_->NonDelegatingRelease();
    }
}

}  // namespace qn::recorder
