// Enumerators of a filter's pins and of a pin's preferred media types. Each
// holds a reference to what it walks and notices when the pins or types
// change (VFW_E_ENUM_OUT_OF_SYNC until Reset).
#pragma once

#include "platform/graph/BasePin.h"

class CEnumPins final : public CUnknown, public IEnumPins {
public:
    explicit CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom = nullptr);
    ~CEnumPins() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) override;

private:
    bool OutOfSync() const;

    CBaseFilter* filter_;  // one reference
    int position_ = 0;
    LONG version_;
};

class CEnumMediaTypes final : public CUnknown, public IEnumMediaTypes {
public:
    explicit CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* copyFrom = nullptr);
    ~CEnumMediaTypes() override;
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) override;

private:
    bool OutOfSync() const;
    bool HasTypeAt(int position) const;

    CBasePin* pin_;  // one reference
    int position_ = 0;
    LONG version_;
};
