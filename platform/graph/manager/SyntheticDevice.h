// A capture device made in software: numbered frames at 25 a second (each
// sample's first 4 bytes hold its number, and its picture shows the number's
// 16 bits as a grid of black and white cells over the top half, large enough
// to survive scaling; its times step by 40 ms, so a renderer presents them on
// the graph clock). Its settings come from its
// device entry: a "Capture" pin, or only "Preview" and "Still"; YUY2 or RGB24;
// a VIDEOINFOHEADER or VIDEOINFOHEADER2 format block. It has no crossbar.
// Each pin tells its category (IPinCategory) and takes formats up to
// 1920x1080 through IAMStreamConfig.
#pragma once

#include "platform/graph/Source.h"
#include "platform/graph/manager/ManagerInterfaces.h"

namespace qn::graph {

class CSyntheticDevice;

class CSyntheticPin final : public CSourceStream, public IAMStreamConfig, public IPinCategory {
public:
    CSyntheticPin(CSyntheticDevice* device, HRESULT* result, const wchar_t* name, const GUID& category,
                  const CMediaType& format);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadCreate() override;

    // IAMStreamConfig: formats while the pin is not connected.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* capabilities) override;

    // IPinCategory
    HRESULT STDMETHODCALLTYPE GetCategory(GUID* category) override;

private:
    GUID category_;
    CMediaType format_;  // under the device's state lock
    int frame_ = 0;      // on the worker thread
};

class CSyntheticDevice final : public CSource, public IDeviceSetup {
public:
    explicit CSyntheticDevice(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // IDeviceSetup: the entry's settings; the pins are made anew.
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag* settings) override;

private:
    HRESULT Build(const SyntheticDeviceSettings& settings);
};

// The format of a frame of the settings' kind and size.
CMediaType SyntheticFormat(const GUID& subtype, const GUID& formatType, LONG width, LONG height);

}  // namespace qn::graph
