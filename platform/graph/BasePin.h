// The base of every pin: connection and media-type negotiation, pin
// information, stream segments.
//
// A pin lives inside its filter: its references are the filter's, and the
// filter deletes it. Its lock is the filter's interface lock.
//
// Connecting (called on the output pin): with a full media type only that
// type is tried; with a partial type or none, this pin's types and then the
// receiver's, each filtered by the partial type; the first type both sides
// accept wins. A failure leaves neither pin connected.
#pragma once

#include <string>

#include "platform/com/ObjectBase.h"
#include "platform/graph/BaseFilter.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // `lock` is the filter's interface lock; `result` is kept for derived
    // constructors that fail (this one always succeeds).
    CBasePin(const wchar_t* objectName, CBaseFilter* filter, qn::os::CriticalSection* lock, HRESULT* result,
             const wchar_t* pinName, PIN_DIRECTION direction);
    ~CBasePin() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;
    // The filter's count: a pin is no object of its own.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl: quality messages are not taken (E_NOTIMPL); the sink is kept.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* self, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // ---- what derived pins decide
    // S_OK accepts the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The type the connection now has (stored by the base).
    virtual HRESULT SetMediaType(const CMediaType* type);
    // The pin's preferred types by position: S_OK, VFW_S_NO_MORE_ITEMS past
    // the end, E_INVALIDARG below 0. The base offers none.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Connection steps: the peer checked before any type (the base refuses a
    // pin of the same direction), the end of a connection, and its completion.
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // Streaming states of the filter reach the pin here.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    // ---- for derived pins and filters
    bool IsConnected() const { return connected_ != nullptr; }
    IPin* GetConnected() const { return connected_; }  // no reference added
    const CMediaType& CurrentMediaType() const { return mt_; }
    PIN_DIRECTION Direction() const { return direction_; }
    const std::wstring& PinName() const { return name_; }
    CBaseFilter* Filter() const { return filter_; }
    bool IsStopped() const { return filter_->IsStopped(); }
    // May the pin connect again while the filter is not stopped?
    void SetReconnectWhenActive(bool allowed) { reconnectWhenActive_ = allowed; }
    bool CanReconnectWhenActive() const { return reconnectWhenActive_; }
    // Enumerators of the pin's types notice a change of this number.
    LONG TypeVersion() const { return typeVersion_; }
    void IncrementTypeVersion() { ++typeVersion_; }
    // The last segment announced to the pin.
    REFERENCE_TIME SegmentStart() const { return segmentStart_; }
    REFERENCE_TIME SegmentStop() const { return segmentStop_; }
    double SegmentRate() const { return segmentRate_; }

protected:
    // Tries one full type: checks, takes the connection, asks the receiver,
    // completes; undoes both sides on a failure.
    virtual HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    // Every type of the enumerator that matches `partial`, in order.
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);
    // Drops the connection (BreakConnect first); S_FALSE when there was none.
    HRESULT DisconnectInternal();
    // The receiving steps of ReceiveConnection, without the checks of state
    // and of an existing connection (for pins that allow reconnection).
    HRESULT ReceiveConnectionSteps(IPin* connector, const AM_MEDIA_TYPE* type);
    // VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED (unless reconnection while
    // active is allowed), or S_OK.
    HRESULT CheckFreeToConnect() const;
    // Drops a connection taken during a failed attempt.
    void UndoConnection();

    qn::os::CriticalSection* lock_;
    CMediaType mt_;

private:
    CBaseFilter* filter_;
    std::wstring name_;
    PIN_DIRECTION direction_;
    IPin* connected_ = nullptr;               // one reference
    IQualityControl* qualitySink_ = nullptr;  // none
    bool reconnectWhenActive_ = false;
    LONG typeVersion_ = 1;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = 0;
    double segmentRate_ = 1.0;
};
