// Interfaces of file sources and sinks, capture devices and property pages.
#pragma once

#include "platform/com/PropertyFrame.h"
#include "platform/graph/FilterInterfaces.h"

// A filter that reads a file.
struct IFileSourceFilter : IUnknown {
    // `type` (may be null) says what the file holds.
    virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) = 0;
    // The file's name in task memory, and (when `type` is not null) its type.
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) = 0;

protected:
    ~IFileSourceFilter() = default;
};

// A filter that writes a file.
struct IFileSinkFilter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) = 0;

protected:
    ~IFileSinkFilter() = default;
};

// The output format of a capture pin.
struct IAMStreamConfig : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) = 0;
    // The current format in task memory (DeleteMediaType).
    virtual HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) = 0;
    // One of the formats offered (task memory) and its capability record of
    // the size GetNumberOfCapabilities gave.
    virtual HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* capabilities) = 0;

protected:
    ~IAMStreamConfig() = default;
};

// The input routing of a capture device.
struct IAMCrossbar : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_PinCounts(LONG* outputs, LONG* inputs) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanRoute(LONG output, LONG input) = 0;
    virtual HRESULT STDMETHODCALLTYPE Route(LONG output, LONG input) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG output, LONG* input) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related,
                                                          LONG* physicalType) = 0;

protected:
    ~IAMCrossbar() = default;
};

// The property pages of an object (no filter of the kit has any).
struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

QN_COM_INTERFACE_ID(IFileSourceFilter, IID_IFileSourceFilter);
QN_COM_INTERFACE_ID(IFileSinkFilter, IID_IFileSinkFilter);
QN_COM_INTERFACE_ID(IAMStreamConfig, IID_IAMStreamConfig);
QN_COM_INTERFACE_ID(IAMCrossbar, IID_IAMCrossbar);
QN_COM_INTERFACE_ID(ISpecifyPropertyPages, IID_ISpecifyPropertyPages);
