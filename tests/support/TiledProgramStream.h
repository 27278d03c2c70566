// A program stream of any length without its bytes in memory, as the fill of
// a MemoryFile (tests/support/MemoryFile.h) or the source of a large file on
// disk: tile k of `tileBytes` bytes is a pack holding a video packet stamped
// videoStamp(k) with one frame picture (behind a sequence header, so any
// tile can start the stream), an optional audio packet stamped
// audioStamp(k), and padding.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "tests/support/ProgramStreamWriter.h"

namespace qn::test {

using TileStamp = std::function<std::optional<int64_t>(uint64_t tile)>;

class TiledProgramStream {
public:
    // tileBytes: 256 at least.
    TiledProgramStream(bool mpeg2, uint32_t tileBytes, TileStamp videoStamp, TileStamp audioStamp = {});

    // Writes bytes [position, position + count) of the stream.
    void operator()(uint64_t position, uint8_t* out, size_t count) const;

    uint32_t TileBytes() const { return tileBytes_; }

private:
    struct Tile {
        Bytes bytes;
        size_t videoStamp = 0;  // offset of the five PTS bytes, 0: none
        size_t audioStamp = 0;
    };
    Tile MakeTile(bool videoStamped, bool audioStamped) const;
    const Tile& TileFor(std::optional<int64_t> video, std::optional<int64_t> audio) const;

    bool mpeg2_;
    uint32_t tileBytes_;
    TileStamp videoStamp_;
    TileStamp audioStamp_;
    Tile tiles_[4];  // by which of the two packets carry a stamp
};

}  // namespace qn::test
