// Media files for tests, written at test time through FFmpeg (never stored in
// the tree): each container and codec family the playback and recording paths
// meet, a few seconds long, with numbered video frames and a tone.
#pragma once

#include <string>
#include <vector>

namespace qn::test {

enum class MediaFixture {
    Mpeg2Program420,        // MPEG-2 program stream, 4:2:0 video, MP2
    Mpeg2Program422,        // the same with 4:2:2 video
    Mpeg1System,            // MPEG-1 system stream, MPEG-1 video, MP2
    Mpeg1Video,             // MPEG-1 video elementary stream (.m1v)
    VobSubpicture,          // DVD VOB: MPEG-2 video, 5.1 AC-3, one sub-picture stream
    AviDv,                  // AVI: DV video, PCM
    AviMpeg4,               // AVI: MPEG-4 part 2 (XVID), MP3
    Mp4,                    // MP4: H.264, AAC
    Matroska,               // MKV: H.264, AC-3
    Transport,              // MPEG-2 transport stream: MPEG-2 video, MP2
    Flv,                    // FLV: Sorenson H.263, MP3 at 44.1 kHz
    Wmv,                    // ASF: WMV 8, WMA 2
    Wma,                    // ASF: WMA 2 only
    RealMedia,              // RM: RealVideo 2, AC-3 (RealAudio "dnet")
    Mxf,                    // MXF: MPEG-2 video, PCM
    Wav,                    // WAVE: PCM
    Mp3,                    // MPEG audio layer 3
    Mp2,                    // MPEG audio layer 2
    CompanionMpv,           // .mpv video with its .mpa audio beside it
    CompanionM2v,           // .m2v video with its .wav audio beside it
    ProgramStream20Audio,   // MPEG-2 program stream with 20 MP2 streams
    ProgramStream20s,       // MPEG-2 program stream of 20 s at 176x144, MP2 (play ranges)
    ProgramStreamTwoTones,  // MPEG-2 program stream at 176x144, coloured, two MP2 streams: 440 Hz, then 880 Hz
    VobTwoSubpictures,      // DVD VOB at 176x144, MP2, two sub-picture streams whose boxes lie apart
    Mp4TwoAudio             // MP4: H.264, two AAC streams (440 Hz, 880 Hz)
};

struct FixtureAudio {
    std::string codec;  // FFmpeg's codec name
    int sampleRate = 0;
    int channels = 0;
};

struct FixtureInfo {
    MediaFixture id;
    std::string name;        // for test names
    std::string fileName;    // the main file
    std::string companion;   // the audio file beside it, or empty
    std::string videoCodec;  // empty for audio-only files
    int width = 0;
    int height = 0;
    int frames = 0;
    double seconds = 0.0;
    std::vector<FixtureAudio> audio;  // of the main file
    FixtureAudio companionAudio;
    int subpictureStreams = 0;
};

const std::vector<FixtureInfo>& MediaFixtureCatalogue();
const FixtureInfo& MediaFixtureInfo(MediaFixture fixture);

// Writes the fixture (and its companion) into `folder`; the main file's path,
// or empty with a message in `error`.
std::string WriteMediaFixture(MediaFixture fixture, const std::string& folder, std::string* error);

// The fixture in this process's fixture folder, written on first use; the
// folder is removed at exit. Throws std::runtime_error when FFmpeg refuses.
std::string MediaFixturePath(MediaFixture fixture);
std::string MediaFixtureFolder();

}  // namespace qn::test
