// An input of a writer: a video, an audio or (on the AVI multiplexer) an
// input of either kind, whose types, samples and end of stream go to the
// writer that owns it.
#pragma once

#include <optional>

#include "platform/avfilters/recording/InputFormats.h"
#include "platform/graph/Graph.h"

namespace qn::rec {

class WriterInputPin;

// What a writer does with its inputs' calls.
class WriterInputOwner {
public:
    // S_OK when the pin may take the type (beside its own kind check).
    virtual HRESULT CheckInputType(WriterInputPin* pin, const CMediaType* type) = 0;
    virtual HRESULT InputConnected(WriterInputPin* pin) = 0;
    // A sample the pin took while the writer is active.
    virtual HRESULT InputSample(WriterInputPin* pin, IMediaSample* sample) = 0;
    virtual HRESULT InputEnded(WriterInputPin* pin) = 0;

protected:
    ~WriterInputOwner() = default;
};

enum class InputKind { Video, Audio, Any };

class WriterInputPin final : public CBaseInputPin {
public:
    WriterInputPin(CBaseFilter* filter, WriterInputOwner* owner, InputKind kind, const wchar_t* name,
                   int audioRate = 0);

    HRESULT CheckMediaType(const CMediaType* type) override;
    // Its kind's type; an input of either kind offers video, then audio.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    // The kind of the connected type (the pin's own kind while unconnected).
    InputKind ConnectedKind() const;
    // The connection's format, when the pin is connected with one of its kind.
    std::optional<VideoInput> Video() const;
    std::optional<AudioInput> Audio() const;

private:
    WriterInputOwner* owner_;
    InputKind kind_;
    int audioRate_;
};

}  // namespace qn::rec
