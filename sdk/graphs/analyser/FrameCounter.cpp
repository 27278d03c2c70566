// The frame counters: coded pictures in the payloads of the video packets
// (stream ids 0xE0 to 0xEF) from a pack to the end of the file, read through
// the windowed reader. MPEG-2 counts frames, pairing field pictures by their
// picture coding extension; MPEG-1 counts pictures.
#include <algorithm>
#include <new>

#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "sdk/graphs/analyser/PackWalk.h"
#include "sdk/graphs/analyser/PayloadBuffer.h"

using namespace qn::analyser;

namespace qn::analyser {

// A failed allocation leaves bytes_ null instead of throwing; the PayloadWalk constructor checks
// for that before it starts the walk.
PayloadBuffer::PayloadBuffer(CMpegStreamAnalyser& analyser)
    : analyser_(analyser), bytes_(new (std::nothrow) uint8_t[kBytes]) {}

bool PayloadBuffer::Locate(PackWalk& walk, const PacketHead& head, uint64_t* start, int64_t* length) {
    // The stored length counts from byte 6, and three fixed bytes precede the optional header. At
    // position 1000 with length 2028 and headerLength 5, the payload starts at 1014 and has 2020
    // bytes.
    if (walk.Syntax().mpeg2) {
        const uint32_t headerLength = head.bytes[8];
        *start = head.position + 9 + headerLength;
        *length = static_cast<int64_t>(head.length) - 3 - headerLength;
        return true;
    }
    const uint64_t from = head.position + 6;
    if (from >= walk.Length()) {
        return false;
    }
    uint8_t header[kMpeg1HeaderBytes];
    // ReadAt refuses a request larger than its window, so an unclipped one could fail outright on
    // a short last window.
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kMpeg1HeaderBytes, walk.Length() - from));
    const uint32_t n = walk.ReadTo(header, from, want);
    const Mpeg1PacketHeader h = ParseMpeg1PacketHeader(header, n);
    if (h.result != Mpeg1PacketHeader::Complete) {
        return false;
    }
    *start = from + h.length;
    *length = static_cast<int64_t>(head.length) + 6 - static_cast<int64_t>(*start - head.position);
    return true;
}

// Runs while walk_ is being built, so LoadNextWindow already goes by the fresh length when Begin
// makes its first read.
uint64_t PayloadWalk::ReadLength(CMpegStreamAnalyser& analyser) {
    analyser.m_fileLength = analyser.m_file->Length();
    return analyser.m_fileLength;
}

PayloadWalk::PayloadWalk(CMpegStreamAnalyser& analyser, bool mpeg2, uint64_t start)
    : payload_(analyser), walk_(analyser, SyntaxOf(mpeg2), WalkKind::Frames, ReadLength(analyser)) {
    ready_ = payload_.Allocated() && walk_.Length() != 0 && walk_.Begin(start);
}

bool PayloadBuffer::Load(uint64_t start, uint32_t length) {
    uint8_t first[4] = {};
    // If these four bytes straddle two windows, the payload read below finds its position behind
    // the window and goes straight to the file.
    const bool sequenceHeader = analyser_.ReadAt(first, start, 4) == 4 && IsCode(first, kSequenceHeaderCode);
    // The previous payload's tail moves to the front so that a start code split between two
    // packets is found whole.
    carried_ = !sequenceHeader && size_ > kCarried;
    uint32_t at = 0;
    if (carried_) {
        std::copy(bytes_.get() + size_ - kCarried, bytes_.get() + size_, bytes_.get());
        at = kCarried;
    }
    const uint32_t n = length > 0 ? analyser_.ReadAt(bytes_.get() + at, start, length) : 0;
    size_ = at + n;
    // On a short read size_ covers just the bytes that came, which the visitor still counts before
    // it stops the walk.
    return n == length;
}

uint32_t PayloadVisitor::Packet(const PacketHead& head) {
    // Skipped packets leave the buffer alone, so the carried tail survives audio packets between
    // two video packets.
    if (!IsVideoStream(head.id)) {
        return kWalkOn;
    }
    uint64_t start = 0;
    int64_t length = 0;
    if (!payload_.Locate(walk_, head, &start, &length)) {
        return kWalkStop;
    }
    // The header claims more than the packet holds: length 10 with headerLength 20 gives -13.
    if (length < 0) {
        return kWalkOn;
    }
    return Payload(payload_.Load(start, static_cast<uint32_t>(length)));
}

}  // namespace qn::analyser

namespace {

class FrameCountVisitor final : public PayloadVisitor {
public:
    using PayloadVisitor::PayloadVisitor;

    uint32_t Payload(bool complete) override {
        if (walk_.Syntax().mpeg2) {
            CountFrames();
        } else {
            CountPictures();
        }
        return complete ? kWalkOn : kWalkStop;
    }

    uint32_t Count() const { return count_; }

private:
    void CountFrames() {
        ForEachCodedPicture(payload_.Bytes(), payload_.Size(), payload_.Carried(), 6, [this](size_t, size_t e) {
            const uint32_t structure = PictureStructure(payload_.Bytes(), e);
            // Fields pair by arrival, whatever their parity, and the second one counts the frame.
            // Field, field, frame, field gives 2, with the last field still waiting.
            if (structure == 1 || structure == 2) {
                if (fieldPending_) {
                    ++count_;
                }
                fieldPending_ = !fieldPending_;
            } else if (structure == kFramePicture && !fieldPending_) {
                ++count_;
            }
            return true;
        });
    }

    void CountPictures() {
        const uint8_t* b = payload_.Bytes();
        const uint32_t size = payload_.Size();
        for (size_t i = FindCode(b, size, 0, kPictureCode); i != kNotFound;
             i = FindCode(b, size, i + 1, kPictureCode)) {
            // The coding type lies in byte i + 5. A picture cut before it is left for the next
            // load, which sees it again in the carried bytes.
            if (i + 5 >= size) {
                return;
            }
            // This type byte was already in the previous buffer, so the picture has been judged. A
            // code at kCarried - 5 has its type byte first in the new payload and is judged now.
            if (payload_.Carried() && i + 5 < PayloadBuffer::kCarried) {
                continue;
            }
            if (IsCodedPictureType(PictureCodingType(b, i))) {
                ++count_;
            }
        }
    }

    uint32_t count_ = 0;
    // Kept across payloads, since the two fields of a frame may come in different packets.
    bool fieldPending_ = false;
};

}  // namespace

uint32_t CMpegStreamAnalyser::CountFrames(bool mpeg2, uint32_t* count, uint64_t start) {
    if (count == nullptr) {
        return 0;
    }
    PayloadWalk walk(*this, mpeg2, start);
    if (!walk.Ready()) {
        return 0;
    }
    FrameCountVisitor visitor(walk.Walk(), walk.Payload());
    // Run's result is dropped: a walk that ends early still reports the pictures counted so far.
    walk.Walk().Run(0, visitor);
    *count = visitor.Count();
    return 1;
}

uint32_t CMpegStreamAnalyser::CountMpeg2Frames(uint32_t* count, uint64_t start) {
    return CountFrames(true, count, start);
}

uint32_t CMpegStreamAnalyser::CountMpeg1Frames(uint32_t* count, uint64_t start) {
    return CountFrames(false, count, start);
}
