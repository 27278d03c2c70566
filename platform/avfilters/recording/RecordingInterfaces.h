// Interfaces of the recording writers: the AVI multiplexer's settings, the
// ASF writer's profile, and the random-access byte sink that the file
// writer's input offers to the multiplexer in front of it.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/graph/Graph.h"
#include "platform/wmprofile/ProfileInterfaces.h"

// The identity of the byte-sink interface (the kit's own).
inline constexpr IID IID_IStreamByteSink = Guid("{4C1F6E2A-93B8-4D57-8E0C-7A25D9B31F64}");

// Settings of the AVI multiplexer.
struct IConfigAviMux : IUnknown {
    // The stream (0 or 1, -1 for none) whose timing leads the interleaving;
    // E_INVALIDARG for any other number. Kept and reported: libavformat
    // interleaves every stream by its times, which keeps the master's.
    virtual HRESULT STDMETHODCALLTYPE SetMasterStream(LONG stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMasterStream(LONG* stream) = 0;
    // Whether the old-style index is written beside the new one: kept and
    // reported (libavformat's AVI muxer writes the index each file needs).
    virtual HRESULT STDMETHODCALLTYPE SetOutputCompatibilityIndex(BOOL compatible) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputCompatibilityIndex(BOOL* compatible) = 0;

protected:
    ~IConfigAviMux() = default;
};
QN_COM_INTERFACE_ID(IConfigAviMux, IID_IConfigAviMux);

// The profile an ASF writer records with.
struct IConfigAsfWriter : IUnknown {
    // Reads the profile's streams (one video, one audio of the codec table);
    // NS_E_INCOMPATIBLE_PROFILE for a stream the writer cannot make, the old
    // settings kept; VFW_E_NOT_STOPPED while the writer runs.
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfile(IWMProfile* profile) = 0;
    // The profile last configured (one reference), or null with S_FALSE
    // while the writer keeps its own settings.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfile(IWMProfile** profile) = 0;
    // System profiles by number or identity are not kept: E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileId(DWORD profileId) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileGuid(REFGUID profile) = 0;

protected:
    ~IConfigAsfWriter() = default;
};
QN_COM_INTERFACE_ID(IConfigAsfWriter, IID_IConfigAsfWriter);

// A random-access output: a multiplexer writes its container through it and
// goes back to patch headers and indexes in place. Calls come on the
// multiplexer's threads (its state changes and its streaming threads).
struct IStreamByteSink : IUnknown {
    // The multiplexer starts a file: the output is opened (a file writer
    // creates its file) unless it is open already; a failure says why.
    virtual HRESULT STDMETHODCALLTYPE BeginWriting() = 0;
    // `size` bytes at `offset`; past the end extends the output.
    virtual HRESULT STDMETHODCALLTYPE WriteAt(LONGLONG offset, const BYTE* data, LONG size) = 0;
    // The highest offset written.
    virtual HRESULT STDMETHODCALLTYPE GetSize(LONGLONG* size) = 0;
    // The file is complete: the output may be closed.
    virtual HRESULT STDMETHODCALLTYPE EndWriting() = 0;

protected:
    ~IStreamByteSink() = default;
};
QN_COM_INTERFACE_ID(IStreamByteSink, IID_IStreamByteSink);
