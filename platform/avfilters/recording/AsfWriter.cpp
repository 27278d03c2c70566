/*
 * Supplies the encoding sink with its stream numbers and encoder settings, either built-in
 * defaults or those read from a profile. A profile is accepted only while the filter is stopped,
 * and replaces the whole recording description at once.
 */
#include "platform/avfilters/recording/AsfWriter.h"

namespace qn::rec {

AsfWriter::AsfWriter() : EncodingSink(L"ASF writer", CLSID_AsfWriter, L"Video Input 01", L"Audio Input 01", 0) {
    recording_.videoStream = 2;
    recording_.audioStream = 1;
    recording_.settings = av::AsfWriterSettings(av::AsfProfileSettings{});
}

HRESULT AsfWriter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IConfigAsfWriter) {
        return GetInterface(static_cast<IConfigAsfWriter*>(this), object);
    }
    return EncodingSink::NonDelegatingQueryInterface(riid, object);
}

HRESULT AsfWriter::ConfigureFilterUsingProfile(IWMProfile* profile) {
    if (profile == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock hold(&lock_);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // Reading into a local keeps the earlier configuration and profile intact when the new profile
    // is refused.
    wm::AsfRecording recording;
    const HRESULT hr = wm::ReadAsfRecording(profile, &recording);
    if (FAILED(hr)) {
        return hr;
    }
    recording_ = std::move(recording);
    profile_ = com::ComPtr<IWMProfile>(profile);
    return S_OK;
}

HRESULT AsfWriter::GetCurrentProfile(IWMProfile** profile) {
    if (profile == nullptr) {
        return E_POINTER;
    }
    qn::os::ScopedLock hold(&lock_);
    *profile = profile_.Get();
    // Before a profile has been configured the caller gets null and S_FALSE, although recording
    // still works with the defaults. Otherwise the caller owns the added reference and must
    // release it.
    if (*profile == nullptr) {
        return S_FALSE;
    }
    (*profile)->AddRef();
    return S_OK;
}

HRESULT AsfWriter::ConfigureFilterUsingProfileId(DWORD) { return E_NOTIMPL; }

HRESULT AsfWriter::ConfigureFilterUsingProfileGuid(REFGUID) { return E_NOTIMPL; }

// The connected inputs don't influence the result: the settings come from the profile or the
// constructor alone.
HRESULT AsfWriter::Settings(const std::optional<VideoInput>&, const std::optional<AudioInput>&,
                            av::WriterSettings* settings) {
    *settings = recording_.settings;
    return S_OK;
}

}  // namespace qn::rec
