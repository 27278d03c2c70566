// A source of YUY2 pictures for the video renderer's tests, on the pattern of
// the graph tests' manual source: one output pin "Out" of a chosen type, and
// samples the test pushes by hand (from its own thread where the push
// blocks), each a numbered picture (tests/filters/CadenceRig.h), with times,
// a changed type or a shorter length when asked; or, on an audio type, the
// bytes the test gives.
#pragma once

#include <atomic>
#include <vector>

#include "platform/graph/Graph.h"

namespace qn::filters::test {

// A YUY2 type of that picture and frame time, in a VIDEOINFOHEADER (or a
// VIDEOINFOHEADER2), its block cut to `formatBytes` when not 0.
CMediaType PictureType(int32_t width, int32_t height, REFERENCE_TIME frameTime = 400000, bool info2 = false,
                       ULONG formatBytes = 0);

class PictureSource;

class PicturePin final : public CBaseOutputPin {
public:
    PicturePin(PictureSource* filter, HRESULT* result);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    PictureSource* source_;
};

struct Push {
    int number = 0;
    REFERENCE_TIME start = -1;  // none when below 0
    REFERENCE_TIME end = -1;
    const CMediaType* changed = nullptr;
    int32_t width = 0;  // the picture's size; 0: the pin's type
    int32_t height = 0;
    long length = -1;   // the actual data length; below 0: the picture's
    uint32_t fill = 0;  // not 0: every pixel pair is this word instead of the numbered picture
    // Not null: these bytes are the payload instead of a picture (sound for
    // the audio renderer).
    const std::vector<uint8_t>* bytes = nullptr;
};

class PictureSource final : public CBaseFilter {
public:
    explicit PictureSource(CMediaType type, bool failBufferSize = false);
    ~PictureSource() override;
    static PictureSource* Create(CMediaType type, bool failBufferSize = false);
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    PicturePin* Pin() { return pin_; }
    IBaseFilter* Filter() { return this; }
    const CMediaType& Type() const { return type_; }
    bool FailsBufferSize() const { return failBufferSize_; }

    // Delivers one numbered picture.
    HRESULT Deliver(const Push& push);
    // The same with times [start, start + frame).
    HRESULT DeliverAt(int number, REFERENCE_TIME start, REFERENCE_TIME frame = 400000);
    // Samples delivered so far.
    int Delivered() const { return delivered_.load(); }

private:
    qn::os::CriticalSection lock_;
    CMediaType type_;
    bool failBufferSize_;
    PicturePin* pin_;
    std::atomic<int> delivered_{0};
};

}  // namespace qn::filters::test
