// The recorder's transport stream into memory on Debian's FFmpeg: the
// multiplexer's settings it takes and refuses, the two buffers LoadFFmpeg
// reserves once, the slots of the reader and what they refuse, an opening's
// stream, the alignment of audio and video and the hold-back on a nearly full
// ring, and a recording read out by a reader thread that pauses and read back
// by libavformat: whole packets, the PIDs, names and rates, every picture in
// order from the aligned one, no packet lost; and a stop while the writer
// waits for the reader.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sdk/graphs/recorder/FileOutput.h"
#include "sdk/graphs/recorder/TsRing.h"
#include "tests/sdk/graphs/RecorderQueueFixture.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

QN_SIM_TEST_ENVIRONMENT("fftsmem", 0);

namespace {

using qn::test::kFrame100ns;
using qn::test::RecorderLog;
using qn::test::RecorderQueuePairs;
constexpr uint32_t kPacket = 188;
const char* const kServiceName = "\xE6\xB5\x8B\xE8\xAF\x95-1";

// The fixture gives each test a fresh recorder that logs into its own RecorderLog. Nothing is
// loaded or opened up front, since the ring size differs between tests.
class MemoryRecorder : public ::testing::Test {
protected:
    // The ring size goes in before the load, because loading is what reserves the ring. An ASSERT
    // in here returns only from this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop the test itself.
    void Load(uint32_t ringPackets) {
        recorder.SetRingPackets(ringPackets);
        ASSERT_TRUE(qn::test::LoadRecorder(recorder));
    }
    // The thread is stopped before the buffer is closed, so that it no longer writes into the
    // output being closed. This also runs after a failed ASSERT, and the tests that have already
    // stopped and closed simply do it twice.
    void TearDown() override {
        recorder.StopEncoderThread();
        recorder.CloseBuffer();
        EXPECT_TRUE(qn::test::WaitNoEncoderThread(20000));
    }

    // Declared before the recorder, which takes a pointer to its writer: members are destroyed in
    // reverse order, so the log outlives the recorder.
    RecorderLog log;
    CFFmpegEncoderPro recorder{&log.writer};
};

TEST_F(MemoryRecorder, SetPidsTakesAGoodRecordWholeAndARefusedOneChangesNothing) {
    TsMuxSettings s = recorder.MuxSettings();
    EXPECT_EQ(s.muxRate, 9000000);
    EXPECT_EQ(s.maxRate, 4300000);
    EXPECT_EQ(s.programPid, 0x1000);
    EXPECT_EQ(s.videoPid, 0x100);
    EXPECT_EQ(s.audioPid, 0x101);
    EXPECT_STREQ(s.providerName, "Quarnel");
    EXPECT_STREQ(s.serviceName, kServiceName);
    EXPECT_EQ(recorder.SetPids(nullptr), 0u);

    struct Case {
        int32_t program, video, audio;
        uint32_t result;
    };
    // The cases mark the edges of the ranges: a program PID passes at 8191 and fails at 15 and
    // 8192, an audio PID passes at 16, and a video PID passes at 8190 and fails at 15. Video or
    // audio on 8191 is refused, and so are video and audio on the same PID.
    const Case cases[] = {
        {4096, 256, 256, 0},  {15, 256, 257, 0},    {8191, 8190, 16, 1}, {8191, 8191, 16, 0},
        {4096, 8191, 257, 0}, {4096, 256, 8191, 0}, {8192, 256, 257, 0}, {4096, 15, 257, 0},
    };
    int32_t rate = 1000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.program << "/" << c.video << "/" << c.audio);
        // A copy, while "now" below is a reference to the live settings. With a reference here the
        // comparison would set the record against itself.
        const TsMuxSettings before = recorder.MuxSettings();
        // Each case offers a rate not used before, 1000001 for the first and 1000003 for the
        // third, so a refused record that still left its rate behind would show.
        s.muxRate = ++rate;
        s.programPid = c.program;
        s.videoPid = c.video;
        s.audioPid = c.audio;
        ASSERT_EQ(recorder.SetPids(&s), c.result);
        const TsMuxSettings& now = recorder.MuxSettings();
        if (c.result == 1) {
            EXPECT_EQ(now.muxRate, rate);
            EXPECT_EQ(now.programPid, c.program);
            EXPECT_EQ(now.audioPid, c.audio);
        } else {
            EXPECT_EQ(now.muxRate, before.muxRate) << "a refused record leaves the mux rate";
            EXPECT_EQ(now.programPid, before.programPid);
            EXPECT_EQ(now.videoPid, before.videoPid);
        }
    }

    s.programPid = 0x1000;
    s.videoPid = 0x100;
    s.audioPid = 0x101;
    // Offered in a record that is otherwise good, to show below that the audio rate is not taken
    // from it: the settings still read 224000 after the accepted call.
    s.audioRate = 96000;
    std::memset(s.providerName, 'p', 127);
    s.providerName[127] = '\0';
    // The whole array is filled, so a copy that looked for the end of the text would run past the
    // field. The stored name must end by itself after 127 characters.
    std::memset(s.serviceName, 's', sizeof s.serviceName);  // no terminator
    ASSERT_EQ(recorder.SetPids(&s), 1u);
    EXPECT_EQ(std::string(recorder.MuxSettings().providerName), std::string(127, 'p')) << "127 characters kept";
    EXPECT_EQ(std::string(recorder.MuxSettings().serviceName), std::string(127, 's')) << "a longer one cut";
    EXPECT_EQ(recorder.MuxSettings().audioRate, 224000);
}

TEST_F(MemoryRecorder, LoadingReservesBothBuffersOnceAndTheReadersSlotsRefuseWhatTheyCannotTake) {
    ASSERT_NO_FATAL_FAILURE(Load(CFFmpegEncoderPro::kRingPackets));
    qn::recorder::TsRing* ring = recorder.Ring();
    qn::recorder::TsRing* second = recorder.SecondBuffer();
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ring->Capacity(), 103680u);
    // 103680 packets of 188 bytes are 19491840 bytes. The second buffer's 38352 bytes are 204
    // packets, or 9588 of the four-byte words checked at both its ends.
    EXPECT_EQ(ring->Bytes(), 19491840u);
    EXPECT_EQ(second->Bytes(), 38352u);
    const uint8_t word[4] = {0xFF, 0x96, 0x12, 0x00};
    EXPECT_EQ(std::memcmp(second->Start(), word, 4), 0);
    EXPECT_EQ(std::memcmp(second->End() - 4, word, 4), 0);
    ASSERT_TRUE(qn::test::LoadRecorder(recorder));
    EXPECT_EQ(recorder.Ring(), ring) << "a second load keeps both buffers";
    EXPECT_EQ(recorder.SecondBuffer(), second);

    uint8_t out[4 * 200];
    // The ring is already reserved here, yet the reader's calls give 0 until a stream is open,
    // even for a position that is valid later. Closing with nothing open still reports 1.
    EXPECT_EQ(recorder.GetTsPacketCount(), 0u) << "nothing open";
    EXPECT_EQ(recorder.ReadTsPackets(out, 1, 188), 0u);
    EXPECT_EQ(recorder.SetTsReadPosition(ring->Start()), 0u);
    EXPECT_EQ(recorder.CloseBuffer(), 1u);

    ASSERT_EQ(recorder.OpenBuffer(), 1u) << log.Text();
    EXPECT_EQ(recorder.OpenBuffer(), 1u) << "open already";
    EXPECT_EQ(recorder.CloseFile(), 1u) << "a file's close leaves the memory output";
    ASSERT_NE(recorder.Output(), nullptr);
    EXPECT_STREQ(recorder.Output()->Format()->oformat->name, "mpegts");
    const AVCodecContext* v = recorder.Output()->VideoCodec();
    ASSERT_NE(v, nullptr);
    for (const int64_t rate : {v->bit_rate, v->rc_max_rate, v->rc_min_rate}) EXPECT_EQ(rate, 4300000);
    // An eighth of the video rate: 4300000 / 8 = 537500. The initial occupancy below is three
    // fifths of the buffer size: 1835000 * 3 / 5 = 1101000.
    EXPECT_EQ(v->bit_rate_tolerance, 537500);
    EXPECT_EQ(v->rc_buffer_size, 1835000);
    EXPECT_EQ(v->rc_initial_buffer_occupancy, 1101000);
    EXPECT_EQ(v->gop_size, 12);
    EXPECT_EQ(v->pix_fmt, AV_PIX_FMT_YUV420P);
    // libavformat counts this delay in microseconds, so it is 0.7 seconds.
    EXPECT_EQ(recorder.Output()->Format()->max_delay, 700000);

    // The multiplexer writes its tables with the first packet: three of the
    // writer's own here.
    EXPECT_EQ(recorder.GetTsPacketCount(), 0u);
    const std::vector<uint8_t> three(3 * kPacket, 0x47);
    ring->Write(three.data(), three.size());
    const uint32_t header = 3;
    ASSERT_EQ(recorder.GetTsPacketCount(), header);
    // A count below one, a slot shorter than a packet and a null target are each refused. The
    // count checked after the bad positions shows that these reads took nothing out either.
    EXPECT_EQ(recorder.ReadTsPackets(out, -1, 188), 0u);
    EXPECT_EQ(recorder.ReadTsPackets(out, 0, 188), 0u);
    EXPECT_EQ(recorder.ReadTsPackets(out, 1, 187), 0u);
    EXPECT_EQ(recorder.ReadTsPackets(nullptr, 1, 188), 0u);
    // Null, a packet before the start, an address off the packet grid and a packet past the end.
    for (uint8_t* bad :
         {static_cast<uint8_t*>(nullptr), ring->Start() - kPacket, ring->Start() + 1, ring->End() + kPacket}) {
        EXPECT_EQ(recorder.SetTsReadPosition(bad), 0u);
    }
    // Outside the buffer on either side, or two bytes in, which is off the four-byte words. One
    // whole packet in is accepted further down.
    for (uint8_t* bad : {second->Start() - kPacket, second->Start() + 2, second->End() + 4}) {
        EXPECT_EQ(recorder.SetSecondReadPosition(bad), 0u);
    }
    EXPECT_EQ(recorder.GetTsPacketCount(), header) << "the refused positions changed nothing";
    // A slot may be larger than a packet: 200 bytes are accepted where 187 were refused.
    EXPECT_EQ(recorder.ReadTsPackets(out, 1, 200), 1u);
    EXPECT_EQ(out[0], 0x47);
    EXPECT_EQ(recorder.GetTsPacketCount(), header - 1);
    EXPECT_EQ(recorder.SetSecondReadPosition(second->Start() + kPacket), 1u);
    // Reading leaves the bytes in the ring, so moving back to the start makes the packet just read
    // count again, from 2 waiting to 3.
    EXPECT_EQ(recorder.SetTsReadPosition(ring->Start()), 1u);
    EXPECT_EQ(recorder.GetTsPacketCount(), header);

    // The index counts from one: 3 lands in Entry(2). The result is 0 here and for index 8 alike,
    // so it does not tell whether an entry was taken; only reading the entry back does.
    EXPECT_EQ(recorder.SetMuxEntry(5, 99, 2.5, 3), 0u);
    EXPECT_EQ(recorder.Entry(2).value, 5);
    EXPECT_EQ(recorder.Entry(2).amount, 2.5);
    EXPECT_EQ(recorder.SetMuxEntry(6, 0, 1.0, 8), 0u) << "another index changes nothing";
    // An unload while open: the open stream keeps its ring until it is closed.
    EXPECT_EQ(recorder.UnloadFFmpeg(), 1u);
    // The recorder has let go of its ring, but the count and the read below still work through the
    // open output, which holds on to it until CloseBuffer.
    EXPECT_EQ(recorder.Ring(), nullptr);
    EXPECT_EQ(recorder.GetTsPacketCount(), header);
    EXPECT_EQ(recorder.ReadTsPackets(out, 1, 188), 1u);
    EXPECT_EQ(recorder.CloseBuffer(), 1u);
    EXPECT_EQ(recorder.Output(), nullptr);
    EXPECT_EQ(recorder.GetTsPacketCount(), 0u);
}

TEST_F(MemoryRecorder, AProgramPidTheMultiplexerRefusesFailsTheOpeningWithNothingLeftOpen) {
    ASSERT_NO_FATAL_FAILURE(Load(2000));
    TsMuxSettings s = recorder.MuxSettings();
    // SetPids accepts 8191 as a program PID, so the refusal comes only when the opening writes the
    // header. It is also the PID the standard keeps for null packets.
    s.programPid = 8191;
    ASSERT_EQ(recorder.SetPids(&s), 1u);
    EXPECT_EQ(recorder.OpenBuffer(), 0u);
    EXPECT_EQ(recorder.Output(), nullptr);
    EXPECT_EQ(log.Count("the header failed"), 1u) << log.Text();
    s.programPid = 0x1000;
    ASSERT_EQ(recorder.SetPids(&s), 1u);
    // Opening again on the same recorder with a good PID shows that the failed attempt left no
    // state in the way.
    EXPECT_EQ(recorder.OpenBuffer(), 1u);
}

// Packets a reader thread takes out of the recorder as they come, pausing now
// and then while the recording runs.
class PacketReader {
public:
    // The thread starts in the body, once all members are initialised, because Run uses done_ and
    // bytes at once. The recorder is held by reference and must outlive the reader.
    PacketReader(CFFmpegEncoderPro& recorder, bool pauses) : recorder_(recorder), pauses_(pauses) {
        thread_ = std::thread([this] { Run(); });
    }
    // Joins when an ASSERT leaves the test early; destroying a std::thread that is still joinable
    // would end the program.
    ~PacketReader() { Finish(); }
    void StopPausing() { pauses_.store(false); }
    // Reads until the ring is empty, then ends the thread.
    void Finish() {
        // Makes a second call harmless: the test calls Finish itself and the destructor calls it
        // again.
        if (!thread_.joinable()) return;
        done_.store(true);
        thread_.join();
    }
    // Filled by the thread without a lock, so it may be read only after Finish has joined.
    std::vector<uint8_t> bytes;

private:
    void Run() {
        uint8_t buffer[64 * kPacket];
        for (uint32_t reads = 0;; ++reads) {
            const uint32_t n = recorder_.ReadTsPackets(buffer, 64, kPacket);
            bytes.insert(bytes.end(), buffer, buffer + n * kPacket);
            // The end is looked for only after an empty read, so what waits in the ring is taken
            // first. A writer still running could add packets after that last read, so the encoder
            // thread must be stopped before Finish.
            if (n == 0) {
                if (done_.load()) return;
                qn::os::Sleep(1);
            }
            // Every thirtieth pass, empty reads included, pauses for 40 ms to let packets pile up
            // in the ring.
            if (pauses_.load() && reads % 30 == 29) qn::os::Sleep(40);
        }
    }
    CFFmpegEncoderPro& recorder_;
    std::atomic<bool> pauses_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

struct PidRun {
    uint32_t packets = 0;
    uint32_t breaks = 0;
    // The last continuity counter seen, 0 to 15; -1 until the PID's first packet, which has
    // nothing to be compared with.
    int last = -1;
};

// Every packet's sync byte, and per PID its continuity counter.
std::map<int, PidRun> Walk(const std::vector<uint8_t>& ts, uint32_t* badSync) {
    std::map<int, PidRun> pids;
    *badSync = 0;
    for (size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        const uint8_t* p = ts.data() + at;
        if (p[0] != 0x47) ++*badSync;
        // The PID is 13 bits: the low five of the second byte, then the third. Bytes 0x41 0x00
        // give 0x100; the mask removes the flag bits above.
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        const bool payload = (p[3] & 0x10) != 0;
        const int cc = p[3] & 0x0F;
        PidRun& run = pids[pid];
        ++run.packets;
        // Null packets are left out, since the standard gives their counter no meaning.
        if (pid != 0x1FFF && run.last >= 0) {
            // The counter moves on only with packets that carry payload and wraps at 16: after 15
            // comes 0, while a packet with only an adaptation field repeats 15. Anything else
            // means packets were lost, overwritten or out of order.
            const int expected = payload ? (run.last + 1) & 0x0F : run.last;
            if (cc != expected) ++run.breaks;
        }
        run.last = cc;
    }
    return pids;
}

TEST_F(MemoryRecorder, ARecordingReadOutByAPausingReaderComesBackWholeFromTheAlignedFrame) {
    ASSERT_NO_FATAL_FAILURE(Load(2000));
    qn::test::TempDir dir("qn-tsmem");
    RecorderQueuePairs queues(64);
    ASSERT_TRUE(queues.GiveTo(recorder));
    ASSERT_EQ(recorder.OpenBuffer(), 1u) << log.Text();
    PacketReader reader(recorder, true);

    // Two video frames before the first audio: dropped, then the frames at T on.
    const int64_t t = 1000 * kFrame100ns;
    ASSERT_TRUE(queues.QueueAudio(t, 0));
    // The numbers 900 and 901 lie far from the run's 0 to 59, so an early frame that got through
    // would break the order check at the end.
    ASSERT_TRUE(queues.QueueVideo(t - 2 * kFrame100ns, 900));
    ASSERT_TRUE(queues.QueueVideo(t - kFrame100ns, 901));
    ASSERT_TRUE(queues.QueueVideo(t, 0));
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    ASSERT_TRUE(log.WaitFor("Aligning Video Drop Frame!!!", 20000)) << log.Text();
    // The recording goes at the reader's pace, as on air the card's clock
    // paces it: a frame is queued once the encoder has taken the last one and
    // the ring is at most half full, so that a reader the machine keeps from
    // running while it pauses loses nothing (a frame is some 120 packets, half
    // the ring 1,000), and the ring still wraps round a few times.
    constexpr int kFrames = 60;
    qn::recorder::TsRing* const running = recorder.Ring();
    ASSERT_NE(running, nullptr);
    const auto roomInTheRing = [&] { return recorder.GetTsPacketCount() < running->Capacity() / 2; };
    bool queued = true;
    // Frame 0 is already queued, so this adds 59 of each kind. The first wait that runs out ends
    // the loop instead of letting every later frame wait its full minute as well.
    for (int k = 1; k < kFrames && queued; ++k) {
        queued = qn::test::WaitUntil(roomInTheRing, 60000) &&
                 queues.QueueVideo(t + k * kFrame100ns, k, qn::test::ChromaRows{}, 60000) &&
                 queues.QueueAudio(t + k * kFrame100ns, k, 0, 60000) && queues.WaitAllFree(60000);
    }
    EXPECT_TRUE(queued);
    EXPECT_TRUE(queues.WaitAllFree(120000)) << "all records back free";
    EXPECT_EQ(log.Count("Aligning Video Drop Frame!!!"), 2u) << log.Text();
    EXPECT_EQ(log.Count("Aligning Audio Drop Frame!!!"), 0u);
    // Stopped before the reader finishes, so nothing is written any more when its last empty read
    // ends it.
    EXPECT_EQ(recorder.StopEncoderThread(), 1u);
    reader.StopPausing();
    reader.Finish();
    // What the encoders still hold goes in at the close; the reader takes it
    // from the ring itself, where it stays.
    qn::recorder::TsRing* ring = recorder.Ring();
    EXPECT_EQ(recorder.CloseBuffer(), 1u);
    std::vector<uint8_t> ts = std::move(reader.bytes);
    std::vector<uint8_t> tail(static_cast<size_t>(ring->Capacity()) * kPacket);
    // The recorder's own read calls give nothing once the buffer is closed, so the rest comes
    // through the ring pointer taken before the close. The copy goes on from where the reader
    // stopped, so the two parts join without a gap.
    const uint32_t left = ring->CopyOut(tail.data(), static_cast<int32_t>(ring->Capacity()), kPacket, nullptr);
    ts.insert(ts.end(), tail.begin(), tail.begin() + left * kPacket);
    EXPECT_EQ(log.Count("were dropped"), 0u) << log.Text();

    ASSERT_EQ(ts.size() % kPacket, 0u);
    uint32_t badSync = 0;
    const std::map<int, PidRun> pids = Walk(ts, &badSync);
    EXPECT_EQ(badSync, 0u);
    // 0x0 carries the program association table, 0x11 the service description and 0x1000 the
    // program map; the last two are video and audio.
    for (const int pid : {0x0, 0x11, 0x1000, 0x100, 0x101}) {
        ASSERT_TRUE(pids.count(pid)) << "PID " << pid;
        EXPECT_EQ(pids.at(pid).breaks, 0u) << "PID " << pid << " lost or overwrote packets";
    }
    EXPECT_GT(pids.at(0x100).packets, 100u);

    const std::string path = dir.path() + "/take.ts";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened for inspection.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(ts.data()), static_cast<std::streamsize>(ts.size()));
    const qn::test::MediaInspection file = qn::test::InspectMedia(path);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(file.format, "mpegts");
    EXPECT_EQ(file.decodeErrors, 0);
    const qn::test::InspectedStream* v = file.First("video");
    const qn::test::InspectedStream* a = file.First("audio");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->id, 0x100);
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_EQ(v->bitRate, 4300000);
    EXPECT_EQ(v->frames, kFrames);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers, 0)) << "in order from the frame at T";
    EXPECT_EQ(a->codec, "mp2");
    EXPECT_EQ(a->id, 0x101);
    EXPECT_EQ(a->sampleRate, 48000);

    AVFormatContext* in = nullptr;
    ASSERT_EQ(avformat_open_input(&in, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    ASSERT_EQ(in->nb_programs, 1u);
    const AVProgram* program = in->programs[0];
    EXPECT_EQ(program->pmt_pid, 0x1000);
    EXPECT_EQ(program->id, 0x1001) << "the service id";
    const AVDictionaryEntry* provider = av_dict_get(program->metadata, "service_provider", nullptr, 0);
    const AVDictionaryEntry* service = av_dict_get(program->metadata, "service_name", nullptr, 0);
    ASSERT_NE(provider, nullptr);
    ASSERT_NE(service, nullptr);
    EXPECT_STREQ(provider->value, "Quarnel");
    EXPECT_STREQ(service->value, kServiceName);
    avformat_close_input(&in);
}

TEST_F(MemoryRecorder, TheThreadHoldsBackOnANearlyFullRingAndAStopWhileTheWriterWaitsEnds) {
    ASSERT_NO_FATAL_FAILURE(Load(2000));
    RecorderQueuePairs queues(64);
    ASSERT_TRUE(queues.GiveTo(recorder));
    ASSERT_EQ(recorder.OpenBuffer(), 1u) << log.Text();
    qn::recorder::TsRing* ring = recorder.Ring();
    // More than 1,500 packets waiting: the thread aligns, then holds back.
    const std::vector<uint8_t> filler(1600 * kPacket, 0x47);
    // Written straight into the ring before the encoder thread starts, so there is no second
    // writer at the same time.
    ring->Write(filler.data(), filler.size());
    const uint32_t waiting = recorder.GetTsPacketCount();
    ASSERT_GT(waiting, 1500u);
    const int64_t t = 500 * kFrame100ns;
    for (int k = 0; k < 40; ++k) {
        ASSERT_TRUE(queues.QueueVideo(t + k * kFrame100ns, k));
        ASSERT_TRUE(queues.QueueAudio(t + k * kFrame100ns, k));
    }
    ASSERT_EQ(recorder.StartEncoderThread(), 1u);
    qn::os::Sleep(300);
    // All 40 frames still sit in the filled queue, although the thread has had 300 ms to take
    // them.
    EXPECT_EQ(queues.videoFilled.GetCount(), 40u) << "nothing taken while held back";
    EXPECT_EQ(recorder.GetTsPacketCount(), waiting);
    // Read down to 1,500: it encodes until the writer waits on the full ring.
    std::vector<uint8_t> out(2000 * kPacket);
    // With 1600 waiting this takes 100 and leaves exactly 1500, which no longer holds the thread
    // back.
    ASSERT_EQ(recorder.ReadTsPackets(out.data(), static_cast<int32_t>(waiting - 1500), kPacket), waiting - 1500);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (recorder.GetTsPacketCount() < 1999 && std::chrono::steady_clock::now() < deadline) qn::os::Sleep(1);
    // A ring of 2000 packets counts as full at 1999, so 499 more had to come in after the read.
    // Nobody reads from here on.
    ASSERT_EQ(recorder.GetTsPacketCount(), 1999u) << "full";
    EXPECT_LT(queues.videoFree.GetCount(), 64u) << "frames still queued while the writer waits";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(recorder.StopEncoderThread(), 1u) << "ended within the bound";
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(recorder.CloseBuffer(), 1u);
    EXPECT_EQ(log.Count("were dropped"), 1u) << log.Text();
    // The ring still holds its 1999 unread packets after the close: what no longer fitted was
    // dropped and logged, not written over them.
    EXPECT_EQ(recorder.Ring()->Waiting(), 1999u) << "the writer never passed the reader";
}

}  // namespace
