#include "sdk/graphs/analyser/PackWalk.h"

#include <algorithm>
#include <cstring>

#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "sdk/graphs/analyser/StreamBytes.h"

namespace qn::analyser {

namespace {

// MPEG-2: a pack header of 14 bytes and its stuffing; 14-byte reads; block
// searches keep 14 bytes behind a hit. MPEG-1: a 12-byte pack header; 6-byte
// reads; a pack is sought over all the bytes read and a packet up to 6 bytes
// before their end.
constexpr StreamSyntax kMpeg2{true, 14, 14, 14, 14, 14, 14};
constexpr StreamSyntax kMpeg1{false, 16, 6, 4, 3, 5, 0};

constexpr uint32_t kSearchBlock = 16384;  // bytes a resynchronisation looks through
constexpr uint64_t kQuietTail = 10 * kMiB;
constexpr uint32_t kScratchOffset = 65536;  // where MPEG-1 packet headers are read, away from the head

// The start codes after which the walk takes up packets again.
bool IsResyncPacket(const uint8_t* b) {
    if (!IsPrefix(b)) {
        return false;
    }
    const uint8_t id = b[3];
    return id == 0xBD || id == 0xBE || id == 0xBF || id == 0xC0 || id == 0xE0;
}

// The first index below size - tail holding a pack start code (or, with
// packetsToo, a packet to take up); kNotFound when none.
size_t BlockSearch(const uint8_t* b, size_t size, size_t tail, bool packetsToo, bool* isPack) {
    if (size <= tail || size < 4) {
        return kNotFound;
    }
    const size_t limit = size - tail;
    for (size_t i = FindPrefix(b, size, 0, limit); i != kNotFound; i = FindPrefix(b, size, i + 1, limit)) {
        if (IsCode(b + i, kPackCode)) {
            *isPack = true;
            return i;
        }
        if (packetsToo && IsResyncPacket(b + i)) {
            *isPack = false;
            return i;
        }
    }
    return kNotFound;
}

}  // namespace

const StreamSyntax& SyntaxOf(bool mpeg2) { return mpeg2 ? kMpeg2 : kMpeg1; }

PackWalk::PackWalk(CMpegStreamAnalyser& analyser, const StreamSyntax& syntax, WalkKind kind, uint64_t length)
    : analyser_(analyser), syntax_(syntax), kind_(kind), length_(length), buffer_(analyser.m_workBuffer.get()) {}

uint32_t PackWalk::ReadTo(uint8_t* destination, uint64_t position, uint32_t count) {
    if (buffer_ == nullptr) {
        return 0;
    }
    return kind_ == WalkKind::Frames ? analyser_.ReadAt(destination, position, count)
                                     : analyser_.ReadFile(position, destination, count);
}

bool PackWalk::Begin(uint64_t start) {
    pos_ = start;
    return buffer_ != nullptr && ReadAll(start, syntax_.firstRead);
}

uint32_t PackWalk::Run(uint64_t end, PacketVisitor& visitor) {
    const uint32_t headerRead = syntax_.headerRead;
    if (pos_ >= length_ || !IsCode(buffer_, kPackCode)) {
        return 0;
    }
    for (;;) {
        // A pack at pos_, its header at the head of the buffer.
        if (end != 0 && pos_ >= end) {
            return 0;
        }
        next_ = pos_ + syntax_.PackHeaderLength(buffer_);
        if (next_ >= length_ || !ReadAll(next_, headerRead)) {
            return 0;
        }
        if (IsCode(buffer_, kSystemHeaderCode)) {
            next_ += 6 + Be16(buffer_ + 4);
            if (!ReadAll(next_, headerRead)) {
                return 0;
            }
            if (kind_ == WalkKind::Durations && !IsPrefix(buffer_)) {
                return 0;
            }
            if (kind_ == WalkKind::TimeStamps && !IsPrefix(buffer_)) {
                bool atPack = false;
                const uint32_t status = AfterSystemHeader(&atPack);
                if (status != 0) {
                    return status == kWalkStop ? 0 : status;
                }
                if (atPack) {
                    continue;
                }
            }
        } else if (!IsPrefix(buffer_)) {
            const uint32_t status = SearchPack(next_);
            if (status != 0) {
                return status == kWalkStop ? 0 : status;
            }
            continue;
        }

        // Packets from next_, the bytes there at the head of the buffer.
        bool packAtHead = false;  // the packets ended at a pack whose bytes the head holds
        while (next_ < length_ && IsPrefix(buffer_)) {
            const PacketHead head{pos_, next_, buffer_[3], Be16(buffer_ + 4), buffer_};
            const uint32_t answer = visitor.Packet(head);
            if (answer == kWalkStop) {
                return 0;
            }
            if (answer != kWalkOn) {
                return answer;
            }
            next_ += 6 + head.length;
            if (next_ >= length_ || !ReadAll(next_, headerRead)) {
                return 0;
            }
            if (IsCode(buffer_, kPackCode)) {
                packAtHead = true;
                break;
            }
            if (IsCode(buffer_, kEndCode)) {
                return 0;
            }
            if (IsPrefix(buffer_)) {
                continue;
            }
            Found found = Found::None;
            const uint32_t status = SearchInsidePackets(&found);
            if (status != 0) {
                return status == kWalkStop ? 0 : status;
            }
            if (found == Found::Pack) {
                break;
            }
        }

        // The pack check reads no more bytes than the packets read at next_,
        // so a pack found there needs no second read.
        pos_ = next_;
        const uint32_t check = kind_ == WalkKind::Frames ? headerRead : syntax_.nextPackRead;
        if (!packAtHead && (pos_ >= length_ || !ReadAll(pos_, check) || !IsCode(buffer_, kPackCode))) {
            return 0;
        }
    }
}

// A system header that no start code follows (time-stamp walks): the next
// start code within a search block (one with 14 bytes behind it among the
// bytes read) decides. A pack goes on as a pack, a packet (or another system
// header, laid out like one) as a packet; a start code of the video inside a
// payload sends the walk looking for a pack.
uint32_t PackWalk::AfterSystemHeader(bool* atPack) {
    constexpr uint32_t kBehind = 14;
    uint32_t n = 0;
    const size_t i = SearchBlock(next_, kSearchBlock, &n, [&](uint32_t got) {
        return got < kBehind ? kNotFound : FindPrefix(buffer_, got, 0, got - kBehind);
    });
    if (i == kNotFound) {
        return kAnalysisLostSync;
    }
    const uint64_t position = next_ + i;
    const uint8_t id = buffer_[i + 3];
    if (!ReadAll(position, syntax_.headerRead)) {
        return kWalkStop;
    }
    if (id == kPackCode) {
        pos_ = position;
        *atPack = true;
        return 0;
    }
    if (id == kEndCode) {
        return kWalkStop;
    }
    if (id >= kSystemHeaderCode) {
        next_ = position;
        return 0;
    }
    *atPack = true;
    return SearchPack(position);
}

// Reads a search block of `block` bytes at `from` for `search` (the first
// hit among the bytes read, or kNotFound) and sets *n to the bytes read. The
// block is read in pieces growing fourfold from 64 bytes, each from `from`,
// until one holds a hit, the file ends or the whole block was read: the hit
// is the one the whole block gives, and a hit close by costs a read of about
// its distance, not of the whole block (where packs lie close together, or a
// hostile file makes every pack search).
template <typename Search>
size_t PackWalk::SearchBlock(uint64_t from, uint32_t block, uint32_t* n, Search search) {
    constexpr uint32_t kFirstPiece = 64;
    for (uint32_t piece = std::min(kFirstPiece, block);; piece = std::min(piece * 4, block)) {
        *n = Read(from, piece);
        const size_t i = search(*n);
        if (i != kNotFound || *n < piece || piece == block) {
            return i;
        }
    }
}

// Synchronisation lost after a pack: the next pack from `from`. 0 with pos_
// on it and its header at the head of the buffer; kWalkStop or a status when
// none is found.
uint32_t PackWalk::SearchPack(uint64_t from) {
    if (kind_ == WalkKind::Frames) {
        uint64_t at = 0;
        if (ByteWiseSearch(from, 6, false, &at) != Found::Pack) {
            return kWalkStop;
        }
        pos_ = at;
        return ReadAll(pos_, syntax_.headerRead) ? 0 : kWalkStop;
    }
    uint32_t n = 0;
    bool isPack = false;
    const size_t i = SearchBlock(from, kSearchBlock, &n, [&](uint32_t got) {
        return got < syntax_.searchMinimum ? kNotFound
                                           : BlockSearch(buffer_, got, syntax_.packSearchTail, false, &isPack);
    });
    if (n < syntax_.searchMinimum) {
        return kWalkStop;
    }
    if (i == kNotFound) {
        return kind_ == WalkKind::TimeStamps ? kAnalysisLostSync : kWalkStop;
    }
    pos_ = from + i;
    std::memmove(buffer_, buffer_ + i, std::min<size_t>(n - i, 16));
    return 0;
}

// Synchronisation lost inside packets, at next_: the next pack (next_ on it)
// or packet to take up (next_ on it, its bytes at the head of the buffer).
uint32_t PackWalk::SearchInsidePackets(Found* found) {
    if (kind_ == WalkKind::Frames) {
        uint64_t at = 0;
        *found = ByteWiseSearch(next_, syntax_.headerRead, true, &at);
        if (*found == Found::None) {
            return kWalkStop;
        }
        next_ = at;
        return 0;
    }
    uint32_t n = 0;
    bool isPack = false;
    const size_t i = SearchBlock(next_, kSearchBlock, &n, [&](uint32_t got) {
        return got < syntax_.searchMinimum ? kNotFound
                                           : BlockSearch(buffer_, got, syntax_.packetSearchTail, true, &isPack);
    });
    if (n < syntax_.searchMinimum) {
        return kind_ == WalkKind::TimeStamps ? kAnalysisShortRead : kWalkStop;
    }
    if (i == kNotFound) {
        if (kind_ == WalkKind::Durations) {
            return kWalkStop;
        }
        const uint64_t searched = next_ + n;
        return length_ <= searched || length_ - searched <= kQuietTail ? kWalkStop : kAnalysisLostSync;
    }
    if (isPack) {
        *found = Found::Pack;
    } else {
        std::memmove(buffer_, buffer_ + i, syntax_.headerRead);
        *found = Found::Packet;
    }
    next_ += i;
    return 0;
}

// Steps a byte at a time from `from`, as if reading readSize bytes each
// time, at most a search block's steps and not past the end of the file: the
// bytes of all the steps come in one read, and a step counts only when all
// its bytes came.
PackWalk::Found PackWalk::ByteWiseSearch(uint64_t from, uint32_t readSize, bool packetsToo, uint64_t* at) {
    if (from >= length_) {
        return Found::None;
    }
    const auto reach = static_cast<uint32_t>(std::min<uint64_t>(kSearchBlock - 1 + readSize, length_ - from));
    uint32_t n = 0;
    const size_t k = SearchBlock(from, reach, &n, [&](uint32_t got) {
        // Steps 0 to kSearchBlock - 1 whose readSize bytes all came.
        const size_t steps = got < readSize ? 0 : std::min<size_t>(kSearchBlock, got - readSize + 1);
        for (size_t step = FindPrefix(buffer_, got, 0, steps); step != kNotFound;
             step = FindPrefix(buffer_, got, step + 1, steps)) {
            const uint8_t* b = buffer_ + step;
            if (IsCode(b, kPackCode) || (packetsToo && IsResyncPacket(b))) {
                return step;
            }
        }
        return kNotFound;
    });
    if (k == kNotFound) {
        return Found::None;
    }
    *at = from + k;
    const bool pack = buffer_[k + 3] == kPackCode;
    std::memmove(buffer_, buffer_ + k, readSize);
    return pack ? Found::Pack : Found::Packet;
}

uint32_t PackWalk::Stamp(const PacketHead& head, bool* has, int64_t* stamp) {
    *has = false;
    if (syntax_.mpeg2) {
        if ((head.bytes[7] & 0x80) != 0 && head.bytes[8] >= 5) {
            *stamp = ReadTimeStamp(head.bytes + 9);
            *has = true;
        }
        return 0;
    }
    uint8_t* scratch = buffer_ + kScratchOffset;
    const uint32_t n = ReadTo(scratch, head.position + 6, kMpeg1HeaderBytes);
    if (n < 7) {
        return kAnalysisShortRead;
    }
    const Mpeg1PacketHeader h = ParseMpeg1PacketHeader(scratch, n);
    if (h.result == Mpeg1PacketHeader::TooMuchStuffing) {
        return kAnalysisTooMuchStuffing;
    }
    if (h.result == Mpeg1PacketHeader::Short || h.stampCut) {
        return kAnalysisShortRead;
    }
    if (h.hasStamp) {
        *stamp = ReadTimeStamp(scratch + h.stampIndex);
        *has = true;
    }
    return 0;
}

}  // namespace qn::analyser
