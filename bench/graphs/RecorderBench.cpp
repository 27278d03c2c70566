// The FFmpeg recorder against plain FFmpeg, pinned to one core:
//
// - BM_RecorderRoundTrip: 100 card frames (4 s) of numbered pictures and tone
//   through the recorder's queues (a producer thread copies them into the
//   records as the engine's output threads do), the encoder thread, the file
//   and its close; against BM_PlainFFmpegEncode, the same encode (the same
//   settings, frames and sound) as a plain libavcodec/libavformat loop with
//   libswscale's conversion. Both print rt_factor: seconds of media encoded
//   per second of wall time; their CPU column is the process's (every
//   thread's) CPU time, so 4 s / CPU is the factor a core of their own would
//   give on a busy machine.
// - BM_YuyvTo420Ours: the thread's conversion of one card frame into planar
//   4:2:0, against BM_YuyvTo420Swscale, libswscale's unscaled conversion on
//   one thread.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "bench/imaging/BenchRatio.h"
#include "platform/os/Os.h"
#include "sdk/base/KxQueue.h"
#include "sdk/graphs/recorder/FFmpegEncoderPro.h"
#include "sdk/graphs/recorder/FrameConversion.h"

namespace {

// Both encoders draw on one shared Media, whose 25 pictures and second of tone repeat over 100
// frames. In the recorder's case a producer thread fills records from the free queues and passes
// them on through the filled ones, and an iteration ends once all records are free again and the
// file is closed. The plain loop reads the same media directly and picks sound or picture by
// comparing their positions. The conversion cases use a single picture and no file. Media, queues
// and scaler are set up before the timed loops.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
// Packed 4:2:2 takes two bytes a pixel: 720 * 576 * 2 = 829440.
constexpr size_t kFrameBytes = kWidth * kHeight * 2;
// Stereo sample pairs per picture: 48000 / 25 = 1920.
constexpr int kPairs = 1920;
constexpr int kFrames = 100;
constexpr int kDistinct = 25;

// The media of one run: 25 pictures (a grey ramp that moves) and a second of tone.
struct Media {
    Media() {
        pictures.resize(kDistinct, std::vector<uint8_t>(kFrameBytes));
        for (int k = 0; k < kDistinct; ++k) {
            uint8_t* p = pictures[k].data();
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    // Luma stays within 16 to 235, and each picture shifts the ramp by 8.
                    p[(y * kWidth + x) * 2] = static_cast<uint8_t>(16 + (x + y + 8 * k) % 220);
                    // Even pixels carry Cb (100 to 139) and odd ones Cr (121 to 150), the YUYV
                    // byte order.
                    p[(y * kWidth + x) * 2 + 1] = static_cast<uint8_t>(x % 2 == 0 ? 100 + y % 40 : 150 - y % 30);
                }
            }
        }
        tone.resize(static_cast<size_t>(kDistinct) * kPairs * 2);
        // At 48 pairs a cycle the second holds exactly 1000 cycles, so the wrap from block 24 back
        // to block 0 has no jump.
        for (size_t i = 0; i < tone.size() / 2; ++i) {
            tone[2 * i] = tone[2 * i + 1] =
                static_cast<int16_t>(8000.0 * std::sin(6.283185307179586 * 1000.0 * i / 48000));
        }
    }
    const uint8_t* Picture(int k) const { return pictures[k % kDistinct].data(); }
    // Returns 1920 interleaved pairs. Block 26 wraps to block 1, which starts 3840 samples into
    // the tone.
    const int16_t* Sound(int k) const { return tone.data() + static_cast<size_t>(k % kDistinct) * kPairs * 2; }

    std::vector<std::vector<uint8_t>> pictures;
    std::vector<int16_t> tone;
};

// Built on the first call; the benchmarks call it ahead of their loops, so the filling is not
// timed.
const Media& TheMedia() {
    static const Media media;
    return media;
}

std::string OutputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("qn-bench-") + name + ".mpg")).string();
}

// Keeps the calling thread, and the threads it starts, on the core it runs on.
class OneCore {
public:
    // On Linux a new thread inherits its creator's mask, so this object must exist before the
    // encoder and producer threads start. The old mask is saved first for the destructor to
    // restore.
    OneCore() {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof before_, &before_); }

private:
    cpu_set_t before_{};
};

// The engine's recorder queues: 64 records of each kind.
struct Queues {
    // A video record has room for 1658880 bytes, twice a frame here, and an audio record for 8192,
    // where a block needs 7680. The records hold bare pointers into these vectors, so the Queues
    // object must outlive the recorder that uses them.
    Queues() : video(64 * 1658880), audio(64 * 8192) {
        for (CKxQueue<MediaFrame>* q : {&videoFilled, &videoFree, &audioFilled, &audioFree}) q->SetCapacity(64);
        // At the start every record is in a free queue and both filled queues are empty.
        for (int i = 0; i < 64; ++i) {
            MediaFrame v{};
            v.data = video.data() + static_cast<size_t>(i) * 1658880;
            videoFree.Push(v);
            MediaFrame a{};
            a.data = audio.data() + static_cast<size_t>(i) * 8192;
            audioFree.Push(a);
        }
    }
    // Copies frame k into a free record of a pair and queues it.
    static void Put(CKxQueue<MediaFrame>& free, CKxQueue<MediaFrame>& filled, const void* data, size_t bytes,
                    int64_t time) {
        // Peek leaves the record at the head of the free queue while it is filled, and RemoveHead
        // takes it off afterwards. This works only with a single thread taking from that queue.
        // When no record is free, the wait polls every millisecond, which holds the producer to
        // the encoder's pace.
        MediaFrame r{};
        while (!free.Peek(&r, 0)) qn::os::Sleep(1);
        std::memcpy(r.data, data, bytes);
        r.time = time;
        free.RemoveHead();
        filled.Push(r);
    }
    std::vector<uint8_t> video, audio;
    CKxQueue<MediaFrame> videoFilled{10000}, videoFree{10000}, audioFilled{10000}, audioFree{10000};
};

void BM_RecorderRoundTrip(benchmark::State& state) {
    const Media& media = TheMedia();
    const std::string path = OutputPath("recorder");
    // Pinned before the recorder exists, so that the threads started below share this core.
    OneCore core;
    Queues queues;
    CFFmpegEncoderPro recorder(nullptr);
    if (recorder.LoadFFmpeg(L"avformat.dll", L"avcodec.dll", L"avutil.dll") != 1) {
        state.SkipWithError("FFmpeg does not load");
        return;
    }
    recorder.SetVideoQueues(&queues.videoFilled, &queues.videoFree);
    recorder.SetAudioQueues(&queues.audioFilled, &queues.audioFree);
    for (auto _ : state) {
        if (recorder.OpenFile(qn::os::Utf8ToWide(path).c_str()) != 1 || recorder.StartEncoderThread() != 1) {
            state.SkipWithError("the recorder does not open");
            return;
        }
        std::thread producer([&] {
            for (int k = 0; k < kFrames; ++k) {
                // Times are in 100 ns units, 400000 to a picture: k = 3 gives 1200000, or 120 ms.
                Queues::Put(queues.videoFree, queues.videoFilled, media.Picture(k), kFrameBytes, k * 400000LL);
                Queues::Put(queues.audioFree, queues.audioFilled, media.Sound(k), kPairs * 4, k * 400000LL);
            }
        });
        // After the join everything is queued but not yet consumed. Waiting for all 64 records of
        // each kind to be free again keeps the stop from cutting off queued frames.
        producer.join();
        while (queues.videoFree.GetCount() != 64 || queues.audioFree.GetCount() != 64) qn::os::Sleep(1);
        recorder.StopEncoderThread();
        recorder.CloseFile();
    }
    // An iteration encodes 100 * 0.04 = 4 s of media, and the counter multiplies that by the
    // iterations and divides by the time: 0.5 s an iteration would give 8.
    state.counters["rt_factor"] = benchmark::Counter(kFrames * 0.04, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path);
}

// ---- the plain loop

AVCodecContext* OpenEncoder(AVFormatContext* oc, AVCodecID id, AVStream** stream) {
    // Adds a stream to the container and opens an encoder for it, with settings chosen by the
    // codec's type. The caller frees the returned context; the stream belongs to the container.
    const AVCodec* codec = avcodec_find_encoder(id);
    *stream = avformat_new_stream(oc, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        c->width = kWidth;
        c->height = kHeight;
        c->time_base = AVRational{1, 25};
        c->framerate = AVRational{25, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // Equal maximum, minimum and average rates ask for a constant 4.2 Mbit/s. The buffer holds
        // one second of it and starts 60% full (2520000 bits).
        c->bit_rate = c->rc_max_rate = c->rc_min_rate = c->bit_rate_tolerance = c->rc_buffer_size = 4200000;
        c->rc_initial_buffer_occupancy = 2520000;
        c->gop_size = 12;
        c->max_b_frames = 2;
        // 720 * 16 / 15 = 768, and 768 by 576 is a 4:3 picture.
        c->sample_aspect_ratio = AVRational{16, 15};
        c->flags |= AV_CODEC_FLAG_PASS1;
        // A private option of the encoder, so it goes through priv_data, and it must be set before
        // avcodec_open2.
        av_opt_set_int(c->priv_data, "alternate_scan", 1, 0);
    } else {
        c->bit_rate = 224000;
        c->sample_rate = 48000;
        c->time_base = AVRational{1, 48000};
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&c->ch_layout, 2);
    }
    avcodec_open2(c, codec, nullptr);
    // Copied after the open, so that the values the encoder itself fills in reach the stream too.
    avcodec_parameters_from_context((*stream)->codecpar, c);
    (*stream)->time_base = c->time_base;
    return c;
}

// One frame may yield no packet or several, as B-frames hold pictures back, so packets are drained
// until the encoder has none ready. A null frame starts the flush, after which the held ones come
// out.
void Write(AVFormatContext* oc, AVCodecContext* c, AVStream* st, AVFrame* frame, AVPacket* packet) {
    avcodec_send_frame(c, frame);
    while (avcodec_receive_packet(c, packet) == 0) {
        // Writing the header may change the stream's time base, so the encoder's stamps are
        // converted: picture 3 in 1/25 s becomes 10800 in 1/90000 s.
        av_packet_rescale_ts(packet, c->time_base, st->time_base);
        packet->stream_index = st->index;
        av_interleaved_write_frame(oc, packet);
    }
}

void PlainEncode(const Media& media, const std::string& path, SwsContext* sws) {
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "dvd", path.c_str());
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVCodecContext* v = OpenEncoder(oc, AV_CODEC_ID_MPEG2VIDEO, &vs);
    AVCodecContext* a = OpenEncoder(oc, AV_CODEC_ID_MP2, &as);
    avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(oc, nullptr) < 0) return;
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kWidth;
    picture->height = kHeight;
    av_frame_get_buffer(picture, 0);
    AVFrame* samples = av_frame_alloc();
    samples->format = AV_SAMPLE_FMT_S16;
    // The encoder sets frame_size when it opens: 1152 pairs for MP2.
    samples->nb_samples = a->frame_size;
    samples->sample_rate = 48000;
    av_channel_layout_default(&samples->ch_layout, 2);
    av_frame_get_buffer(samples, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t pairs = 0;
    const int64_t totalPairs = static_cast<int64_t>(kFrames) * kPairs;
    for (int k = 0; k < kFrames;) {
        // Sound goes first while its position, pairs / 48000, is not past the picture's, k / 25;
        // cross-multiplying keeps this in integers. At k = 0 one sound frame is written, then 1152
        // * 25 = 28800 exceeds 0 and picture 0 follows. The first test bars a frame running past
        // the end: 166 frames take 191232 of the 192000 pairs, and the last 768 are left out.
        if (pairs + a->frame_size <= totalPairs && pairs * 25 <= static_cast<int64_t>(k) * 48000) {
            // The encoder may still hold a reference to the previous buffer, so the frame is made
            // writable first, and the data pointer is read only afterwards because the buffer can
            // change.
            av_frame_make_writable(samples);
            auto* out = reinterpret_cast<int16_t*>(samples->data[0]);
            for (int i = 0; i < a->frame_size; ++i, ++pairs) {
                // Copied pair by pair because 1152-pair frames straddle the 1920-pair blocks: the
                // second frame starts in block 0 and ends in block 1.
                const int16_t* s = media.Sound(static_cast<int>(pairs / kPairs)) + (pairs % kPairs) * 2;
                out[2 * i] = s[0];
                out[2 * i + 1] = s[1];
            }
            // The loop has already advanced pairs, so the frame's start lies one frame back.
            samples->pts = pairs - a->frame_size;
            Write(oc, a, as, samples, packet);
        } else {
            av_frame_make_writable(picture);
            const uint8_t* src[1] = {media.Picture(k)};
            const int stride[1] = {kWidth * 2};
            sws_scale(sws, src, stride, 0, kHeight, picture->data, picture->linesize);
            // The stamp counts pictures in 1/25 s, and this increment is what ends the loop.
            picture->pts = k++;
            Write(oc, v, vs, picture, packet);
        }
    }
    // Both encoders are flushed before the trailer, which also writes out packets still waiting
    // for interleaving.
    Write(oc, v, vs, nullptr, packet);
    Write(oc, a, as, nullptr, packet);
    av_write_trailer(oc);
    av_packet_free(&packet);
    av_frame_free(&picture);
    av_frame_free(&samples);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

void BM_PlainFFmpegEncode(benchmark::State& state) {
    const Media& media = TheMedia();
    const std::string path = OutputPath("plain");
    OneCore core;
    // Equal sizes on both sides, so only the pixel format changes. Made once, outside the timed
    // loop.
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    for (auto _ : state) PlainEncode(media, path, sws);
    sws_freeContext(sws);
    state.counters["rt_factor"] = benchmark::Counter(kFrames * 0.04, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path);
}

// ---- one frame's conversion

struct Planes420 {
    // Each chroma plane is halved both ways: 103680 bytes against 414720 of luma.
    Planes420() : y(kWidth * kHeight), cb(kWidth * kHeight / 4), cr(kWidth * kHeight / 4) {}
    std::vector<uint8_t> y, cb, cr;
};

void BM_YuyvTo420Ours(benchmark::State& state) {
    const uint8_t* frame = TheMedia().Picture(3);
    Planes420 out;
    qn::recorder::PlanarPicture p;
    p.plane[0] = out.y.data();
    p.plane[1] = out.cb.data();
    p.plane[2] = out.cr.data();
    // Rows are packed without padding, matching the plane sizes above.
    p.lineSize[0] = kWidth;
    p.lineSize[1] = p.lineSize[2] = kWidth / 2;
    for (auto _ : state) {
        qn::recorder::YuyvToPlanar420(frame, kWidth, kHeight, p);
        benchmark::DoNotOptimize(out.cb.data());
        // Forces the stores into the planes to count as used, so the conversion cannot be
        // optimised away.
        benchmark::ClobberMemory();
    }
}

void BM_YuyvTo420Swscale(benchmark::State& state) {
    const uint8_t* frame = TheMedia().Picture(3);
    Planes420 out;
    // Takes the same picture and the same plane layout as the other conversion case, so the ratio
    // compares the conversions alone.
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* planes[3] = {out.y.data(), out.cb.data(), out.cr.data()};
    const int lines[3] = {kWidth, kWidth / 2, kWidth / 2};
    const uint8_t* src[1] = {frame};
    const int stride[1] = {kWidth * 2};
    for (auto _ : state) {
        sws_scale(sws, src, stride, 0, kHeight, planes, lines);
        benchmark::DoNotOptimize(out.cb.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
}

}  // namespace

// The fixed iteration count and both time settings become part of the benchmark's name, so a
// change here must be repeated in the ratio's names below.
BENCHMARK(BM_RecorderRoundTrip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainFFmpegEncode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);
BENCHMARK(BM_YuyvTo420Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YuyvTo420Swscale)->Unit(benchmark::kMicrosecond);
QN_BENCH_RATIO(BM_RecorderRoundTrip / iterations : 5 / process_time / real_time,
               BM_PlainFFmpegEncode / iterations : 5 / process_time / real_time);
QN_BENCH_RATIO(BM_YuyvTo420Ours, BM_YuyvTo420Swscale);
