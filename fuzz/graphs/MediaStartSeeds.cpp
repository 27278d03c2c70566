#include "fuzz/graphs/MediaStartSeeds.h"

#include <cstring>
#include <string>

namespace qn::fuzz {

namespace {

Input Text(const std::string& text) { return Input(text.begin(), text.end()); }

void Append(Input* to, const Input& bytes) { to->insert(to->end(), bytes.begin(), bytes.end()); }

// A box of `type` holding `body` bytes of zero.
Input Box(const char* type, uint32_t body) {
    const uint32_t size = body + 8;
    Input box(size, 0);
    for (int i = 0; i < 4; ++i) {
        box[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        box[4 + i] = static_cast<uint8_t>(type[i]);
    }
    return box;
}

}  // namespace

std::vector<Input> MediaStartSeeds() {
    std::vector<Input> seeds;
    // A program stream's pack header after some zeros, and a video sequence header.
    Input pack(64, 0);
    Append(&pack, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
    seeds.push_back(pack);
    seeds.push_back({0x00, 0x00, 0x01, 0xB3, 0x16, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0x18});
    // Three transport packets, and three of 192 bytes.
    for (const size_t packet : {size_t{188}, size_t{192}}) {
        Input ts(3 * packet, 0xFF);
        for (size_t i = 0; i < 3; ++i) ts[i * packet + (packet - 188)] = 0x47;
        seeds.push_back(ts);
    }
    Input riff = Text("RIFF");
    Append(&riff, {0x24, 0, 0, 0});
    Append(&riff, Text("AVI LIST"));
    seeds.push_back(riff);
    seeds.push_back({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01});
    seeds.push_back({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA,
                     0x00, 0x62, 0xCE, 0x6C, 0x40, 0,    0,    0,    0,    0,    0,    0});
    seeds.push_back(Text(".RMF\0\0\0\x12"));
    seeds.push_back({'F', 'L', 'V', 0x01, 0x05, 0, 0, 0, 0x09});
    Input mxf(32, 0);
    Append(&mxf, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00});
    seeds.push_back(mxf);
    seeds.push_back(Text("ID3\x03"));
    // Two MPEG-1 layer II frames of 128 kbit/s at 48 kHz (384 bytes each) after some bytes.
    Input audio(7, 0x55);
    for (int i = 0; i < 2; ++i) {
        Input frame(384, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFD;
        frame[2] = 0x84;
        Append(&audio, frame);
    }
    seeds.push_back(audio);
    // Boxes with the movie box after the data, with a 64-bit size, and without it.
    Input mp4 = Box("ftyp", 16);
    Append(&mp4, Box("mdat", 100));
    Append(&mp4, Box("moov", 40));
    seeds.push_back(mp4);
    Input large = Box("ftyp", 8);
    Append(&large, {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0});
    Append(&large, Box("moov", 0));
    seeds.push_back(large);
    Input cut = Box("ftyp", 16);
    Append(&cut, Box("mdat", 100));
    cut.resize(cut.size() - 50);
    seeds.push_back(cut);
    seeds.push_back({});
    return seeds;
}

}  // namespace qn::fuzz
