// The ASF writer: its own file sink, recording Windows Media 8 video (scaled
// to the profile's size) and Windows Media Audio 2 into an ASF file.
//
// One video and one audio input stand free from the start, so a graph can
// connect them before it configures the profile; until then the writer
// records with its own settings (360x288 at 4,200,000 bit/s, a key frame
// every 8 seconds). ConfigureFilterUsingProfile reads a profile of one video
// and one audio stream; the inputs keep their connections.
#pragma once

#include "platform/avfilters/recording/EncodingSink.h"
#include "platform/avfilters/recording/RecordingInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/wmprofile/AsfProfileReader.h"

namespace qn::rec {

class AsfWriter final : public EncodingSink, public IConfigAsfWriter {
public:
    AsfWriter();
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfile(IWMProfile* profile) override;
    HRESULT STDMETHODCALLTYPE GetCurrentProfile(IWMProfile** profile) override;
    HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileId(DWORD profileId) override;
    HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileGuid(REFGUID profile) override;

protected:
    HRESULT Settings(const std::optional<VideoInput>& video, const std::optional<AudioInput>& audio,
                     av::WriterSettings* settings) override;

private:
    wm::AsfRecording recording_;
    com::ComPtr<IWMProfile> profile_;
};

}  // namespace qn::rec
