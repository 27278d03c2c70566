/*
 * Makes the starting inputs for four analyser fuzz targets. One function builds a set of short
 * MPEG streams, and AnalyserSeeds puts in front of each the settings bytes its target takes, or
 * none for detection. The settings are derived from the stream's index, so that a few streams
 * cover many combinations. Their order and widths must match what the target reads, or the
 * stream's first bytes are taken as settings. The read-at target gets lists of reads instead of
 * streams.
 */
#include "fuzz/graphs/AnalyserSeeds.h"

#include <optional>

#include "tests/support/ProgramStreamWriter.h"

namespace qn::fuzz {

namespace {

using test::Bytes;
using test::PictureOptions;
using test::ProgramStreamWriter;
using test::StreamRecipe;

// Lowest byte first, the order in which InputReader::Word puts a value together: 21 MiB,
// 0x01500000, goes in as 00 00 50 01.
void PutWord(Input& in, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        in.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Streams of every kind the analyser tells apart, a few kB each.
std::vector<Bytes> Streams() {
    std::vector<Bytes> s;
    StreamRecipe plain;
    plain.frames = 40;
    s.push_back(WriteProgramStream(plain));

    StreamRecipe fields = plain;
    fields.fieldPictures = true;
    fields.audio = true;
    fields.audioId = 0xBD;
    s.push_back(WriteProgramStream(fields));

    StreamRecipe mpeg1 = plain;
    mpeg1.mpeg2 = false;
    mpeg1.audio = true;
    // The remainders 5, 3 and 4 have no common factor, so stuffing, buffer field and decoding
    // stamp meet in every combination over 60 values of k. The decoding stamp, on k 1, 5, 9 and so
    // on, lies 3600 ticks before the presentation stamp: one frame at 25 a second on the 90 kHz
    // clock.
    mpeg1.adjustVideo = [](int k, test::PesOptions& pes) {
        pes.stuffing = k % 5;
        pes.stdBuffer = k % 3 == 0;
        if (k % 4 == 1) {
            pes.dts = pes.pts.value_or(0) - 3600;
        }
    };
    s.push_back(WriteProgramStream(mpeg1));

    StreamRecipe telecine = plain;
    // Replaces the packet's payload with a picture whose flags vary with k. Sequence header and
    // extension go in front of picture 0 only, so the later pictures depend on them.
    telecine.adjustVideo = [](int k, test::PesOptions& pes) {
        PictureOptions p;
        p.progressiveFrame = k % 2 == 0;
        p.repeatFirstField = k % 4 == 0;
        p.topFieldFirst = k % 3 != 0;
        pes.payload = k == 0 ? test::Concat({test::SequenceHeader(4, 2), test::SequenceExtension(false)}) : Bytes{};
        pes.payload = test::Concat({pes.payload, test::Picture(p)});
    };
    s.push_back(WriteProgramStream(telecine));

    StreamRecipe progressive = plain;
    progressive.progressiveSequence = true;
    progressive.packBytes = 300;
    s.push_back(WriteProgramStream(progressive));

    StreamRecipe restarted = plain;
    // No stamp for k 3, 10, 17 and so on. The others rise by 3600 from 900000 to 968400 at k 19,
    // then start again from 0 at k 20, so the last stamp of the stream is lower than its first.
    restarted.videoStamp = [](int k) -> std::optional<int64_t> {
        if (k % 7 == 3) {
            return std::nullopt;
        }
        return k < 20 ? int64_t{900000} + 3600 * k : int64_t{3600} * (k - 20);
    };
    s.push_back(WriteProgramStream(restarted));

    // Junk between packs and inside packets, a system header without a
    // packet behind it, an end code in the middle.
    ProgramStreamWriter w;
    StreamRecipe head = plain;
    head.frames = 10;
    // This part is used three times below, and without its own end code the one written by
    // w.EndCode() stands between the second and the third.
    head.endCode = false;
    w.Raw(WriteProgramStream(head));
    w.Pack().Raw(Bytes(300, 0x47));
    // The raw bytes end in 00 00 01 E0, the start code of a video packet, with neither length nor
    // header after it; the next part's bytes follow at once.
    w.Pack().SystemHeader(2).Raw({0x12, 0x34, 0x00, 0x00, 0x01, 0xE0});
    w.Raw(WriteProgramStream(head));
    test::PesOptions pes;
    pes.pts = 90000;
    pes.payload = test::Picture({});
    w.Pack().Packet(pes).Raw(Bytes(100, 0x00));
    w.EndCode();
    w.Raw(WriteProgramStream(head));
    s.push_back(w.Take());

    // A video elementary stream, without packs.
    s.push_back(test::Concat({test::SequenceHeader(3), test::SequenceExtension(false), test::Picture({}),
                              test::Picture({}), test::Picture({})}));
    return s;
}

}  // namespace

// Having no default lets a compiler point out an enumerator that was left out; the last return
// serves values outside the enum.
const char* AnalyserTargetName(AnalyserTarget target) {
    switch (target) {
        case AnalyserTarget::Detect:
            return "analyser-detect";
        case AnalyserTarget::Analyse:
            return "analyser-analyse";
        case AnalyserTarget::Duration:
            return "analyser-duration";
        case AnalyserTarget::ReadAt:
            return "analyser-readat";
    }
    return "analyser";
}

std::vector<Input> AnalyserSeeds(AnalyserTarget target) {
    const std::vector<Bytes> streams = Streams();
    std::vector<Input> seeds;
    switch (target) {
        case AnalyserTarget::Detect:
            // The detection target takes its whole input as the file, so the streams go in without
            // settings.
            seeds.assign(streams.begin(), streams.end());
            break;
        case AnalyserTarget::Analyse: {
            // extension, scan percent, length, flags (repeat, the length counts); then the stream.
            const uint32_t lengths[] = {0, 0, 21u << 20, 25u << 20, 64u << 20, 31457280};
            for (size_t i = 0; i < streams.size(); ++i) {
                Input in = {static_cast<uint8_t>(i), static_cast<uint8_t>(i % 3 == 0 ? 100 : 0)};
                PutWord(in, lengths[i % 6]);
                // Stream 2 gets extension 2, 0 percent, 21 MiB and flags 5: repeated, length
                // counted. Stream 6 starts the lengths again at 0, so flag 4 stays clear and the
                // content's own size holds.
                in.push_back(static_cast<uint8_t>((i % 2 == 0 ? 1 : 0) | (lengths[i % 6] != 0 ? 4 : 0)));
                in.insert(in.end(), streams[i].begin(), streams[i].end());
                seeds.push_back(in);
            }
            break;
        }
        case AnalyserTarget::Duration: {
            // length, flags (repeat, 29.97, the length counts), start (0: the first pack; 132:
            // the island around 2 MiB), survey end; then the stream.
            const uint32_t lengths[] = {0, 12u << 20, 0, 10485761, 0, 48u << 20};
            for (size_t i = 0; i < streams.size(); ++i) {
                Input in;
                PutWord(in, lengths[i % 6]);
                in.push_back(
                    static_cast<uint8_t>((i % 2 == 1 ? 1 : 0) | (i % 4 >= 2 ? 2 : 0) | (lengths[i % 6] != 0 ? 4 : 0)));
                // Stream 1 gets 12 MiB, flags 5 and start 132. The target takes 128 off and adds
                // the start of island 4, 4 * 512 KiB - 32 KiB = 2064384, to the pack's offset.
                in.push_back(static_cast<uint8_t>(lengths[i % 6] == (12u << 20) ? 132 : 0));
                PutWord(in, i % 3 == 0 ? 0 : 1500);
                in.insert(in.end(), streams[i].begin(), streams[i].end());
                seeds.push_back(in);
            }
            break;
        }
        case AnalyserTarget::ReadAt: {
            // length, the read after which it changes, the new length; then
            // reads: kind, position, count.
            struct Plan {
                uint32_t length;
                uint16_t changeAfter;
                uint32_t newLength;
                std::vector<std::pair<uint32_t, uint16_t>> reads;
            };
            const uint32_t w = 2097152;
            // With w at 2 MiB, the reads lie around its multiples: 14 bytes at w - 7 have seven on
            // each side. In the second plan the file shrinks to w + 100, which puts the read at 2
            // * w + 5 past the end; in the third it grows, which brings 3 * w inside.
            const std::vector<Plan> plans = {
                {3 * w, 0, 0, {{0, 14}, {w - 7, 14}, {100, 10}, {w + 5, 3}, {3 * w - 3, 10}}},
                {3 * w, 1, w + 100, {{0, 4}, {w - 4, 14}, {2 * w + 5, 14}}},
                {w + 1000, 2, 5 * w, {{0, 4}, {w + 990, 100}, {3 * w, 14}, {0, 0x8000 | 20000}}},
                {100, 0, 0, {{0, 4}, {96, 8}, {200, 1}}},
            };
            for (const Plan& p : plans) {
                Input in;
                PutWord(in, p.length);
                in.push_back(static_cast<uint8_t>(p.changeAfter));
                in.push_back(static_cast<uint8_t>(p.changeAfter >> 8));
                PutWord(in, p.newLength);
                // Seven bytes a read, after ten of settings: the first plan, with five reads and
                // the closing byte, makes 46.
                for (const auto& [position, count] : p.reads) {
                    in.push_back(0);
                    PutWord(in, position);
                    in.push_back(static_cast<uint8_t>(count));
                    in.push_back(static_cast<uint8_t>(count >> 8));
                }
                in.push_back(3);  // a window load of its own
                seeds.push_back(in);
            }
            break;
        }
    }
    return seeds;
}

}  // namespace qn::fuzz
