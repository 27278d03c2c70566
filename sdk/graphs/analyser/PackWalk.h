// The walk through a program stream's packs and packets that the time-stamp
// scans, the duration scans and the frame counters share. MPEG-1 system
// streams and MPEG-2 program streams differ in a few lengths (StreamSyntax);
// the three kinds of walk differ in how they read and how they recover from
// lost synchronisation (WalkKind). A visitor sees every packet.
#pragma once

#include <cstddef>
#include <cstdint>

class CMpegStreamAnalyser;

namespace qn::analyser {

struct StreamSyntax {
    bool mpeg2;
    uint32_t firstRead;         // bytes read at the start position
    uint32_t headerRead;        // bytes read at a system header, a packet start and the next packet
    uint32_t nextPackRead;      // bytes read for the pack check after the packets (scans)
    uint32_t packSearchTail;    // block search for a pack after a pack: indices below bytes read - tail
    uint32_t packetSearchTail;  // block search inside packets: indices below bytes read - tail
    uint32_t searchMinimum;     // a search block of fewer bytes ends the search

    uint64_t PackHeaderLength(const uint8_t* pack) const { return mpeg2 ? 14u + (pack[13] & 7u) : 12u; }
    // Audio packets whose time stamps the time-stamp scans check.
    bool IsAudioStream(uint8_t id) const { return (id & 0xF0) == 0xC0 || (mpeg2 && id == 0xBD); }
};
const StreamSyntax& SyntaxOf(bool mpeg2);

enum class WalkKind {
    TimeStamps,  // straight reads; lost synchronisation can fail the scan with a status
    Durations,   // straight reads; lost synchronisation ends the walk quietly
    Frames,      // reads through the window; byte-wise searches end the count quietly
};

struct PacketHead {
    uint64_t pack;         // position of the pack that carries the packet
    uint64_t position;     // of the packet's start code
    uint8_t id;            // stream id
    uint32_t length;       // PES_packet_length
    const uint8_t* bytes;  // the first headerRead bytes of the packet (until the visitor reads)
};

// What a visitor answers for a packet: go on, stop the walk quietly, or a
// nonzero analysis status that ends it.
inline constexpr uint32_t kWalkOn = 0;
inline constexpr uint32_t kWalkStop = 1;

class PacketVisitor {
public:
    virtual uint32_t Packet(const PacketHead& head) = 0;

protected:
    ~PacketVisitor() = default;
};

class PackWalk {
public:
    // `length` is the file length the walk goes by (read when the scan starts).
    PackWalk(CMpegStreamAnalyser& analyser, const StreamSyntax& syntax, WalkKind kind, uint64_t length);

    // Reads the first header at `start`; false when fewer bytes came.
    bool Begin(uint64_t start);
    // Walks from the start position pack by pack (to `end` when not 0) and
    // hands every packet to the visitor. 0 when the walk ended or was
    // stopped, else a status (time-stamp walks, or the visitor's).
    uint32_t Run(uint64_t end, PacketVisitor& visitor);

    // The PTS of a packet: MPEG-2 from its header bytes, MPEG-1 from the 71
    // bytes after its start (a short read or too much stuffing gives that
    // status). *has is false when the packet carries none.
    uint32_t Stamp(const PacketHead& head, bool* has, int64_t* stamp);

    // Reads `count` bytes at `position` to `destination` the walk's way:
    // straight from the file, or through the window for frame walks.
    uint32_t ReadTo(uint8_t* destination, uint64_t position, uint32_t count);

    const StreamSyntax& Syntax() const { return syntax_; }
    uint64_t Length() const { return length_; }

private:
    enum class Found { Pack, Packet, None };
    uint32_t Read(uint64_t position, uint32_t count) { return ReadTo(buffer_, position, count); }
    bool ReadAll(uint64_t position, uint32_t count) { return Read(position, count) >= count; }
    uint32_t AfterSystemHeader(bool* atPack);
    uint32_t SearchPack(uint64_t from);
    uint32_t SearchInsidePackets(Found* found);
    Found ByteWiseSearch(uint64_t from, uint32_t readSize, bool packetsToo, uint64_t* at);
    template <typename Search>
    size_t SearchBlock(uint64_t from, uint32_t block, uint32_t* n, Search search);

    CMpegStreamAnalyser& analyser_;
    const StreamSyntax& syntax_;
    WalkKind kind_;
    uint64_t length_;
    uint8_t* buffer_;  // the head of the analyser's work buffer
    uint64_t pos_ = 0;
    uint64_t next_ = 0;
};

}  // namespace qn::analyser
