// The payloads of video packets as the frame counters and the scan-kind
// survey look at them: each behind the last 32 bytes of the previous video
// payload, so that a picture header or an extension split across two packets
// is seen whole, once.
#pragma once

#include <cstdint>
#include <memory>

#include "sdk/graphs/analyser/PackWalk.h"
#include "sdk/graphs/analyser/StreamBytes.h"

class CMpegStreamAnalyser;

namespace qn::analyser {

class PayloadBuffer {
public:
    static constexpr uint32_t kCarried = 32;
    // Every payload a packet can carry (65,532 bytes) fits behind the carried bytes.
    static constexpr uint32_t kBytes = 65536 + kCarried;

    explicit PayloadBuffer(CMpegStreamAnalyser& analyser);
    bool Allocated() const { return bytes_ != nullptr; }

    // Where the payload of a video packet starts and how long it is. False
    // when its header runs past the file or carries 64 or more MPEG-1
    // stuffing bytes (the walk ends); the length can be negative.
    bool Locate(PackWalk& walk, const PacketHead& head, uint64_t* start, int64_t* length);
    // Loads `length` bytes at `start` through the window, behind the carried
    // bytes unless the payload begins with a sequence header. False when
    // fewer bytes came (those that came are held).
    bool Load(uint64_t start, uint32_t length);

    const uint8_t* Bytes() const { return bytes_.get(); }
    uint32_t Size() const { return size_; }
    bool Carried() const { return carried_; }

private:
    CMpegStreamAnalyser& analyser_;
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t size_ = 0;  // bytes held, carried ones included: the previous payload's length
    bool carried_ = false;
};

// A visitor of the video payloads (stream ids 0xE0 to 0xEF): each one
// loaded into the payload buffer and handed to Payload. A header that runs
// past the file or carries 64 or more MPEG-1 stuffing bytes ends the walk;
// one longer than its packet leaves nothing to look at and is passed over.
class PayloadVisitor : public PacketVisitor {
public:
    PayloadVisitor(PackWalk& walk, PayloadBuffer& payload) : walk_(walk), payload_(payload) {}
    uint32_t Packet(const PacketHead& head) final;

protected:
    ~PayloadVisitor() = default;
    // The payload is in the buffer (complete: all its bytes came); the
    // answer for the walk.
    virtual uint32_t Payload(bool complete) = 0;

    PackWalk& walk_;
    PayloadBuffer& payload_;
};

// The walk of the frame counters and the survey: through the window from
// a pack, with a payload buffer. Not ready when the buffer cannot be had,
// the file is empty or no header can be read at the start.
class PayloadWalk {
public:
    PayloadWalk(CMpegStreamAnalyser& analyser, bool mpeg2, uint64_t start);
    bool Ready() const { return ready_; }
    PackWalk& Walk() { return walk_; }
    PayloadBuffer& Payload() { return payload_; }

private:
    // Reads the file's length for the windowed reader (every count does).
    static uint64_t ReadLength(CMpegStreamAnalyser& analyser);

    PayloadBuffer payload_;
    PackWalk walk_;
    bool ready_ = false;
};

// Calls visit(picture, extension) for each picture of coding type 1 to 3 in
// the buffer that has a picture coding extension 8 to 24 bytes behind its
// start code, in order, while visit returns true. The walk ends where a byte
// it needs (up to extension + lastByte) lies past the buffer: such a picture
// comes again at the head of the next payload. With carried bytes, a picture
// whose byte at extension + lastByte lies in them was seen with the previous
// payload and is passed over.
template <typename Visit>
void ForEachCodedPicture(const uint8_t* b, uint32_t size, bool carried, uint32_t lastByte, Visit visit) {
    for (size_t i = FindCode(b, size, 0, kPictureCode); i != kNotFound; i = FindCode(b, size, i + 1, kPictureCode)) {
        if (i + 5 >= size) {
            return;
        }
        if (!IsCodedPictureType(PictureCodingType(b, i))) {
            continue;
        }
        const CodingExtension e = FindCodingExtension(b, size, i);
        if (e.result == CodingExtension::RunsOut) {
            return;
        }
        if (e.result == CodingExtension::Absent) {
            continue;
        }
        if (e.index + lastByte >= size) {
            return;
        }
        if (carried && e.index + lastByte < PayloadBuffer::kCarried) {
            continue;
        }
        if (!visit(i, e.index)) {
            return;
        }
    }
}

}  // namespace qn::analyser
