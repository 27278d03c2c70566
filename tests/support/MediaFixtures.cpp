/*
 * Holds a table of recipes for small media files and turns an entry into files on disk when a test
 * asks for it. The description tests compare against is derived from the same recipe that is
 * written, so the two stay in step. A path request finds or creates a folder for this process,
 * looks the fixture up among those already written, and otherwise writes the main file and then
 * its companion. The table is built on first use and only read afterwards, while the folder and
 * the list of written files share one mutex.
 */
#include "tests/support/MediaFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "tests/support/FixtureMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

namespace qn::test {

namespace {

constexpr int kSdWidth = 720;
constexpr int kSdHeight = 576;
constexpr int kCifWidth = 352;
constexpr int kCifHeight = 288;
constexpr double kSeconds = 3.0;

struct Entry {
    FixtureInfo info;
    MuxRecipe main;
    MuxRecipe companion;  // muxer empty when there is none
};

VideoRecipe Video(AVCodecID codec, int width, int height, long bitRate) {
    VideoRecipe v;
    v.codec = codec;
    v.width = width;
    v.height = height;
    v.bitRate = bitRate;
    return v;
}

// MPEG-2 video as DVDs carry it: GOP 12 with two B frames.
VideoRecipe Mpeg2(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    VideoRecipe v = Video(AV_CODEC_ID_MPEG2VIDEO, width, height, 4000000);
    v.pixelFormat = format;
    v.maxBFrames = 2;
    return v;
}

// The bit rate stays 0 because the crf option sets a quality instead of a rate. The encoder is
// named so that these x264 options reach the encoder that knows them.
VideoRecipe H264() {
    VideoRecipe v = Video(AV_CODEC_ID_H264, kCifWidth, kCifHeight, 0);
    v.encoder = "libx264";
    v.options = {{"preset", "ultrafast"}, {"crf", "23"}};
    return v;
}

AudioRecipe Audio(AVCodecID codec, int rate, int channels, long bitRate, std::string encoder = {}) {
    AudioRecipe a;
    a.codec = codec;
    a.sampleRate = rate;
    a.channels = channels;
    a.bitRate = bitRate;
    a.encoder = std::move(encoder);
    return a;
}

// The video recipe is copied, so the pointer need only be valid during the call. Null makes an
// audio-only file: hasVideo stays false.
MuxRecipe Mux(std::string muxer, const VideoRecipe* video, std::vector<AudioRecipe> audio, double seconds = kSeconds) {
    MuxRecipe m;
    m.muxer = std::move(muxer);
    m.seconds = seconds;
    if (video != nullptr) {
        m.hasVideo = true;
        m.video = *video;
    }
    m.audio = std::move(audio);
    return m;
}

FixtureAudio Described(const AudioRecipe& a) { return {avcodec_get_name(a.codec), a.sampleRate, a.channels}; }

// Everything in the description is read from the recipes before they are moved into the entry at
// the end; moved earlier, their strings and audio lists could already be empty here.
Entry Make(MediaFixture id, std::string name, std::string file, MuxRecipe main, std::string companion = {},
           MuxRecipe companionRecipe = {}) {
    Entry e;
    e.info.id = id;
    e.info.name = std::move(name);
    e.info.fileName = std::move(file);
    e.info.companion = std::move(companion);
    e.info.seconds = main.seconds;
    if (main.hasVideo) {
        e.info.videoCodec = avcodec_get_name(main.video.codec);
        e.info.width = main.video.width;
        e.info.height = main.video.height;
        // Adding a half rounds to the nearest frame, so a product a hair under a whole number does
        // not lose one: 3.0 s at 25 gives 75.5, cut to 75.
        e.info.frames = static_cast<int>(main.seconds * main.frameRate + 0.5);
    }
    for (const AudioRecipe& a : main.audio) {
        e.info.audio.push_back(Described(a));
    }
    // Only the companion's first stream is described. Without a companion the record keeps an
    // empty codec name and zeros.
    if (!companionRecipe.audio.empty()) {
        e.info.companionAudio = Described(companionRecipe.audio.front());
    }
    // A recipe's stream count defaults to 1 even with sub-pictures off, so the flag decides first
    // and such files report 0.
    e.info.subpictureStreams = main.subpictures ? std::max(1, main.subpictureStreams) : 0;
    e.main = std::move(main);
    e.companion = std::move(companionRecipe);
    return e;
}

std::vector<Entry> BuildCatalogue() {
    const AudioRecipe mp2 = Audio(AV_CODEC_ID_MP2, 48000, 2, 224000);
    const AudioRecipe pcm = Audio(AV_CODEC_ID_PCM_S16LE, 48000, 2, 0);
    const VideoRecipe sd420 = Mpeg2(kSdWidth, kSdHeight);
    const VideoRecipe sd422 = Mpeg2(kSdWidth, kSdHeight, AV_PIX_FMT_YUV422P);
    const VideoRecipe cif2 = Mpeg2(kCifWidth, kCifHeight);
    VideoRecipe mpeg1 = Video(AV_CODEC_ID_MPEG1VIDEO, kCifWidth, kCifHeight, 1150000);
    mpeg1.maxBFrames = 2;
    VideoRecipe dv = Video(AV_CODEC_ID_DVVIDEO, kSdWidth, kSdHeight, 0);
    VideoRecipe xvid = Video(AV_CODEC_ID_MPEG4, kCifWidth, kCifHeight, 800000);
    // The FOURCC changes what the container says, not how the video is coded. MKTAG puts the first
    // letter in the lowest byte, which makes this 0x44495658.
    xvid.codecTag = MKTAG('X', 'V', 'I', 'D');
    const VideoRecipe h264 = H264();
    const VideoRecipe flv = Video(AV_CODEC_ID_FLV1, kCifWidth, kCifHeight, 800000);
    const VideoRecipe wmv = Video(AV_CODEC_ID_WMV2, kCifWidth, kCifHeight, 800000);
    const VideoRecipe rv = Video(AV_CODEC_ID_RV20, kCifWidth, kCifHeight, 800000);

    MuxRecipe vob = Mux("dvd", &sd420, {Audio(AV_CODEC_ID_AC3, 48000, 6, 384000)});
    vob.subpictures = true;
    // Twenty identical mono streams at 64000 bits a second add up to 1.28 Mbit/s of sound; the
    // fixture that uses them lasts only one second.
    std::vector<AudioRecipe> twenty(20, Audio(AV_CODEC_ID_MP2, 48000, 1, 64000));

    std::vector<Entry> c;
    c.push_back(Make(MediaFixture::Mpeg2Program420, "Mpeg2Program420", "mpeg2-420.mpg", Mux("vob", &sd420, {mp2})));
    c.push_back(Make(MediaFixture::Mpeg2Program422, "Mpeg2Program422", "mpeg2-422.mpg", Mux("vob", &sd422, {mp2})));
    c.push_back(Make(MediaFixture::Mpeg1System, "Mpeg1System", "mpeg1.mpg",
                     Mux("mpeg", &mpeg1, {Audio(AV_CODEC_ID_MP2, 44100, 2, 224000)})));
    c.push_back(Make(MediaFixture::Mpeg1Video, "Mpeg1Video", "video.m1v", Mux("mpeg1video", &mpeg1, {})));
    c.push_back(Make(MediaFixture::VobSubpicture, "VobSubpicture", "video.vob", vob));
    c.push_back(Make(MediaFixture::AviDv, "AviDv", "dv.avi", Mux("avi", &dv, {pcm})));
    c.push_back(Make(MediaFixture::AviMpeg4, "AviMpeg4", "mpeg4.avi",
                     Mux("avi", &xvid, {Audio(AV_CODEC_ID_MP3, 48000, 2, 128000, "libmp3lame")})));
    c.push_back(
        Make(MediaFixture::Mp4, "Mp4", "video.mp4", Mux("mp4", &h264, {Audio(AV_CODEC_ID_AAC, 48000, 2, 128000)})));
    c.push_back(Make(MediaFixture::Matroska, "Matroska", "video.mkv",
                     Mux("matroska", &h264, {Audio(AV_CODEC_ID_AC3, 48000, 2, 192000)})));
    c.push_back(Make(MediaFixture::Transport, "Transport", "video.ts", Mux("mpegts", &sd420, {mp2})));
    c.push_back(Make(MediaFixture::Flv, "Flv", "video.flv",
                     Mux("flv", &flv, {Audio(AV_CODEC_ID_MP3, 44100, 2, 128000, "libmp3lame")})));
    c.push_back(
        Make(MediaFixture::Wmv, "Wmv", "video.wmv", Mux("asf", &wmv, {Audio(AV_CODEC_ID_WMAV2, 48000, 2, 128000)})));
    c.push_back(
        Make(MediaFixture::Wma, "Wma", "audio.wma", Mux("asf", nullptr, {Audio(AV_CODEC_ID_WMAV2, 48000, 2, 128000)})));
    c.push_back(Make(MediaFixture::RealMedia, "RealMedia", "video.rm",
                     Mux("rm", &rv, {Audio(AV_CODEC_ID_AC3, 48000, 2, 192000)})));
    c.push_back(Make(MediaFixture::Mxf, "Mxf", "video.mxf", Mux("mxf", &sd420, {pcm})));
    c.push_back(Make(MediaFixture::Wav, "Wav", "audio.wav", Mux("wav", nullptr, {pcm})));
    c.push_back(Make(MediaFixture::Mp3, "Mp3", "audio.mp3",
                     Mux("mp3", nullptr, {Audio(AV_CODEC_ID_MP3, 48000, 2, 128000, "libmp3lame")})));
    c.push_back(Make(MediaFixture::Mp2, "Mp2", "audio.mp2", Mux("mp2", nullptr, {mp2})));
    c.push_back(Make(MediaFixture::CompanionMpv, "CompanionMpv", "pair.mpv", Mux("mpeg2video", &cif2, {}), "pair.mpa",
                     Mux("mp2", nullptr, {mp2})));
    c.push_back(Make(MediaFixture::CompanionM2v, "CompanionM2v", "clip.m2v", Mux("mpeg2video", &cif2, {}), "clip.wav",
                     Mux("wav", nullptr, {pcm})));
    c.push_back(Make(MediaFixture::ProgramStream20Audio, "ProgramStream20Audio", "audio20.mpg",
                     Mux("vob", &cif2, twenty, 1.0)));
    // The small picture and low rate keep the longer files small: 20 s at 400000 bits a second of
    // video and 128000 of sound come to about 1.3 MB before container overhead.
    VideoRecipe qcif2 = Mpeg2(176, 144);
    qcif2.bitRate = 400000;
    c.push_back(Make(MediaFixture::ProgramStream20s, "ProgramStream20s", "range20.mpg",
                     Mux("vob", &qcif2, {Audio(AV_CODEC_ID_MP2, 48000, 2, 128000)}, 20.0)));
    AudioRecipe low = Audio(AV_CODEC_ID_MP2, 48000, 2, 128000);
    low.toneHz = 440;
    AudioRecipe high = low;
    high.toneHz = 880;
    VideoRecipe coloured = qcif2;  // chroma away from grey, for the picture adjustments
    coloured.fillU = 90;
    coloured.fillV = 170;
    c.push_back(Make(MediaFixture::ProgramStreamTwoTones, "ProgramStreamTwoTones", "two-tones.mpg",
                     Mux("vob", &coloured, {low, high}, 10.0)));
    MuxRecipe twoSubpictures = Mux("dvd", &qcif2, {low}, 6.0);
    twoSubpictures.subpictures = true;
    twoSubpictures.subpictureStreams = 2;
    c.push_back(Make(MediaFixture::VobTwoSubpictures, "VobTwoSubpictures", "two-subpictures.vob", twoSubpictures));
    AudioRecipe aacLow = Audio(AV_CODEC_ID_AAC, 48000, 2, 128000);
    aacLow.toneHz = 440;
    AudioRecipe aacHigh = aacLow;
    aacHigh.toneHz = 880;
    c.push_back(Make(MediaFixture::Mp4TwoAudio, "Mp4TwoAudio", "two-audio.mp4", Mux("mp4", &h264, {aacLow, aacHigh})));
    return c;
}

// The language makes the first call build the table exactly once, even with several threads. The
// vector never changes after that, so references to its entries hold until the process ends.
const std::vector<Entry>& Catalogue() {
    static const std::vector<Entry> catalogue = BuildCatalogue();
    return catalogue;
}

// Returns a reference into the table, not a copy. A new enumerator needs an entry in
// BuildCatalogue, or looking it up ends in the exception below.
const Entry& EntryOf(MediaFixture fixture) {
    for (const Entry& e : Catalogue()) {
        if (e.info.id == fixture) {
            return e;
        }
    }
    throw std::invalid_argument("unknown media fixture");
}

// Deletes the folder and all in it when the static instance is destroyed at normal exit. The error
// code overload keeps a failed removal from throwing out of the destructor, and an empty path
// means that no folder was made. A copy of this object would delete the folder while it is still
// in use.
struct ProcessFolder {
    std::string path;
    ~ProcessFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

// Guards both the folder path and the map of written files. It is not recursive, so a function
// holding it must not call another that takes it.
std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

const std::vector<FixtureInfo>& MediaFixtureCatalogue() {
    static const std::vector<FixtureInfo> infos = [] {
        std::vector<FixtureInfo> v;
        for (const Entry& e : Catalogue()) {
            v.push_back(e.info);
        }
        return v;
    }();
    return infos;
}

const FixtureInfo& MediaFixtureInfo(MediaFixture fixture) { return EntryOf(fixture).info; }

std::string WriteMediaFixture(MediaFixture fixture, const std::string& folder, std::string* error) {
    const Entry& e = EntryOf(fixture);
    // FFmpeg's log level is global to the process, so this also quiets FFmpeg calls made elsewhere
    // from here on.
    av_log_set_level(AV_LOG_ERROR);
    const std::string path = (std::filesystem::path(folder) / e.info.fileName).string();
    if (!WriteMuxRecipe(e.main, path, error)) {
        if (error != nullptr) {
            *error = e.info.name + ": " + *error;
        }
        return {};
    }
    // The companion comes second, and its failure makes the whole call fail: an empty result can
    // therefore leave the main file in the folder.
    if (!e.companion.muxer.empty()) {
        const std::string second = (std::filesystem::path(folder) / e.info.companion).string();
        if (!WriteMuxRecipe(e.companion, second, error)) {
            if (error != nullptr) {
                *error = e.info.name + " companion: " + *error;
            }
            return {};
        }
    }
    return path;
}

std::string MediaFixtureFolder() {
    static ProcessFolder folder;
    std::lock_guard<std::mutex> hold(CacheLock());
    if (folder.path.empty()) {
        const auto base = std::filesystem::temp_directory_path();
        // The process id keeps test programs that run side by side out of each other's folders. A
        // folder of that name that already exists is accepted and reused.
        const auto dir = base / ("qn-media-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Creation throws on failure, so the path is set only once the folder exists, and a later
        // call after a failure tries again.
        folder.path = dir.string();
    }
    return folder.path;
}

std::string MediaFixturePath(MediaFixture fixture) {
    static std::map<MediaFixture, std::string> made;
    // This call takes and releases the same mutex, so it has to come before the lock below; the
    // other way round the thread would wait for itself.
    const std::string folder = MediaFixtureFolder();
    // The lock is held while the file is written, so a second thread asking for the same fixture
    // waits and then finds it finished instead of writing over it. Different fixtures are written
    // one after another too.
    std::lock_guard<std::mutex> hold(CacheLock());
    auto it = made.find(fixture);
    if (it != made.end()) {
        return it->second;
    }
    std::string error;
    const std::string path = WriteMediaFixture(fixture, folder, &error);
    if (path.empty()) {
        throw std::runtime_error("media fixture: " + error);
    }
    // Only complete fixtures are remembered; one that failed is tried again on the next request.
    made.emplace(fixture, path);
    return path;
}

}  // namespace qn::test
