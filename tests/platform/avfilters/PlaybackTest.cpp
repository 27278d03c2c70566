// Files played from the demultiplexers through the decoders into sinks:
// every picture once and in order, the sound's length, seeking and rate,
// the decoder's settings, the media-object wrapper, the null audio renderer
// on a manual clock and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/com/Registry.h"
#include "tests/platform/avfilters/PlaybackHarness.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/TempDir.h"

namespace qn::av::test {
namespace {

using qn::test::MediaFixture;
using qn::test::MediaFixtureInfo;
using qn::test::MediaFixturePath;

// REFERENCE_TIME counts units of 100 ns, so 400000 is 40 ms, one picture at 25 a second. The tests
// turn times into picture numbers by dividing by it: 20000000 (2 s) is picture 50.
constexpr REFERENCE_TIME kFrame = 400000;

// A null video or audio means that the branch is not played: the test passes GUID_NULL to PlayAll
// for it and skips its checks. The pointers refer to the global class ids and own nothing.
struct DecodeCase {
    MediaFixture fixture;
    const GUID* demux;  // behind a file source, or a source that loads the file
    bool loads;
    const GUID* video;
    const GUID* audio;
    int channels;            // of the decoded sound
    bool companion = false;  // the audio file beside the fixture's main file
};

std::string FileOf(const DecodeCase& c) {
    const std::string main = MediaFixturePath(c.fixture);
    // The cut falls just after the last slash, so "a/b/x.mpv" gives "a/b/" plus the companion's
    // name. With no slash, rfind returns npos, npos + 1 wraps to 0, and the companion's bare name
    // is left.
    return c.companion ? main.substr(0, main.rfind('/') + 1) + MediaFixtureInfo(c.fixture).companion : main;
}

// Returns null when the source cannot be connected to the demultiplexer. The chain is filled only
// for a demultiplexer behind a file source. For one that loads the file itself it stays empty,
// which Unplug takes as nothing to do.
ComPtr<IBaseFilter> Demux(const DecodeCase& c, SourceChain* chain) {
    if (c.loads) {
        return LoadSource(*c.demux, FileOf(c));
    }
    *chain = OpenThrough(*c.demux, FileOf(c));
    return SUCCEEDED(chain->connected) ? chain->demux : nullptr;
}

// A connection is held at both ends, each pin keeping a reference to its peer, and Disconnect lets
// go of one end only. So the demultiplexer's inputs and the source's outputs are both
// disconnected; otherwise the two filters could keep each other alive after the chain is gone.
void Unplug(SourceChain& chain) {
    if (chain.source) {
        for (auto& p : PinsOf(chain.demux.Get(), PINDIR_INPUT)) {
            p.pin->Disconnect();
        }
        for (auto& p : PinsOf(chain.source.Get(), PINDIR_OUTPUT)) {
            p.pin->Disconnect();
        }
    }
}

// Each row goes through PlayAll in its strict mode with at most one audio branch. An ASSERT that
// fails leaves the whole test, so the rows after it do not run, while a failed EXPECT lets the
// remaining checks and rows go on.
TEST(Playback, EveryFixturePlaysEachPictureOnceAndItsSound) {
    const DecodeCase cases[] = {
        {MediaFixture::Mpeg2Program420, &CLSID_ElecardMpegDemultiplexer, false, &CLSID_QuarnelMpegVideoDecoder,
         &CLSID_ElecardAudioDecoder, 2},
        {MediaFixture::Mpeg2Program422, &CLSID_MpegSplitter, false, &CLSID_QuarnelMpegVideoDecoder422,
         &CLSID_ElecardAudioDecoder, 2},
        {MediaFixture::Mpeg1System, &CLSID_QuarnelMpegDemultiplexer, false, &CLSID_QuarnelMpegVideoDecoder,
         &CLSID_ElecardAudioDecoder, 2},
        {MediaFixture::Mpeg1Video, &CLSID_QuarnelMpegDemultiplexer, false, &CLSID_QuarnelMpegVideoDecoder, nullptr, 0},
        {MediaFixture::VobSubpicture, &CLSID_QuarnelMpegDemultiplexer, false, &CLSID_QuarnelMpegVideoDecoder,
         &CLSID_Ac3Filter, 2},
        {MediaFixture::AviDv, &CLSID_AviSplitter, false, &CLSID_DvVideoDecoder, nullptr, 0},
        {MediaFixture::AviMpeg4, &CLSID_AviSplitter, false, &CLSID_AviDecompressor, &CLSID_ElecardAudioDecoder, 2},
        {MediaFixture::Mp4, &CLSID_ContainerSource, true, &CLSID_H264Decoder, &CLSID_CoreAacAudioDecoder, 2},
        {MediaFixture::Matroska, &CLSID_ContainerSource, true, &CLSID_H264Decoder, &CLSID_Ac3Filter, 2},
        {MediaFixture::Transport, &CLSID_ContainerSource, true, &CLSID_QuarnelMpegVideoDecoder,
         &CLSID_ElecardAudioDecoder, 2},
        {MediaFixture::Flv, &CLSID_FlvSplitter, false, &CLSID_H264Decoder, &CLSID_FfdsAudioDecoder, 2},
        {MediaFixture::Wmv, &CLSID_AsfReader, true, &CLSID_H264Decoder, &CLSID_FfdsAudioDecoder, 2},
        {MediaFixture::RealMedia, &CLSID_RealMediaSource, true, &CLSID_RealVideoDecoder, &CLSID_RealAudioDecoder, 2},
        {MediaFixture::Mxf, &CLSID_MxfDemuxer, false, &CLSID_QuarnelMpegVideoDecoder, nullptr, 0},
        {MediaFixture::Mp3, &CLSID_Mpeg1StreamSplitter, false, nullptr, &CLSID_ElecardAudioDecoder, 2},
        {MediaFixture::Mp2, &CLSID_Mpeg1StreamSplitter, false, nullptr, &CLSID_ElecardAudioDecoder, 2},
        {MediaFixture::Wma, &CLSID_AsfReader, true, nullptr, &CLSID_FfdsAudioDecoder, 2},
        {MediaFixture::CompanionMpv, &CLSID_QuarnelMpegDemultiplexer, false, &CLSID_QuarnelMpegVideoDecoder, nullptr,
         0},
        {MediaFixture::CompanionMpv, &CLSID_MainConceptStreamParser, false, nullptr, &CLSID_ElecardAudioDecoder, 2,
         true},
        {MediaFixture::CompanionM2v, &CLSID_WaveParser, false, nullptr, &CLSID_FfdsAudioDecoder, 2, true},
    };
    for (const DecodeCase& c : cases) {
        const auto& info = MediaFixtureInfo(c.fixture);
        // Names the row in the failures of this pass of the loop. The two CompanionMpv rows print
        // the same name; the first checks only pictures, the second only sound.
        SCOPED_TRACE(info.name);
        SourceChain chain;
        ComPtr<IBaseFilter> demux = Demux(c, &chain);
        ASSERT_TRUE(demux);
        const Played played =
            PlayAll(demux.Get(), c.video != nullptr ? *c.video : GUID_NULL, c.audio != nullptr ? *c.audio : GUID_NULL);
        EXPECT_TRUE(played.complete);
        if (c.video != nullptr) {
            ASSERT_EQ(played.video.size(), 1u);
            const Sink::Record& v = played.video[0];
            EXPECT_EQ(v.width, info.width);
            EXPECT_EQ(v.height, info.height);
            // The count and the rise by one belong together: the count alone would miss a lost
            // picture made up for by a doubled one, and the rise alone would miss pictures cut off
            // at the end.
            EXPECT_EQ(static_cast<int>(v.numbers.size()), info.frames);
            EXPECT_TRUE(qn::test::RisesByOne(v.numbers)) << v.numbers.size();
            // The count above is only an EXPECT, so the list may be empty here, and front() and
            // back() need an element.
            if (!v.times.empty()) {
                // From the first picture's time (the container's start offset) on, one picture a frame.
                EXPECT_GE(v.times.front(), 0);
                EXPECT_LT(v.times.front(), 5 * kFrame);
                // A run of n pictures has n - 1 steps: 50 pictures span 49 * 400000 = 19600000.
                // The tolerance is half a step, so a span one whole picture too long or too short
                // fails.
                EXPECT_NEAR(static_cast<double>(v.times.back() - v.times.front()),
                            static_cast<double>((info.frames - 1) * kFrame), kFrame / 2.0);
            }
        }
        if (c.audio != nullptr) {
            ASSERT_EQ(played.audio.size(), 1u);
            const Sink::Record& a = played.audio[0];
            EXPECT_EQ(a.channels, c.channels);
            ASSERT_GT(a.rate, 0);
            // The sound lasts as long as FFmpeg reads it from the file, to within one picture.
            const qn::test::MediaInspection inspected = qn::test::InspectMedia(FileOf(c));
            const qn::test::InspectedStream* sound = inspected.First("audio");
            // First gives a pointer that is read just below, so a file without a sound stream has
            // to end the test here.
            ASSERT_NE(sound, nullptr);
            EXPECT_NEAR(static_cast<double>(a.samples) / a.rate,
                        static_cast<double>(sound->samples) / sound->sampleRate, 0.04);
            // The check above measures against the file itself, this one against the fixture's
            // stated length, with a wider margin of 0.1 s. A file whose own sound is too short
            // would pass the first and fail here.
            EXPECT_NEAR(static_cast<double>(a.samples) / a.rate, info.seconds, 0.1);
        }
        // DirectShow pins refuse to disconnect unless their filter is stopped, so the stop has to
        // come before Unplug.
        demux->Stop();
        Unplug(chain);
    }
}

// A graph of the MPEG-2 fixture whose video ends in a sink; audio is not played.
struct VideoGraph {
    SourceChain chain;
    ComPtr<IBaseFilter> decoder;
    ComPtr<Sink> sink;
    // Members are destroyed in reverse order: seeking is released first, then the harness goes
    // while chain, decoder and sink still hold their filters.
    Harness harness;
    ComPtr<IMediaSeeking> seeking;

    // The ASSERT macros return from the function they stand in and cannot be used in a
    // constructor, so the set-up steps are checked with EXPECT and a failed one is recorded
    // without ending the set-up.
    explicit VideoGraph(bool clocked = false, const GUID& decoderClsid = CLSID_QuarnelMpegVideoDecoder,
                        MediaFixture fixture = MediaFixture::Mpeg2Program420) {
        chain = OpenThrough(CLSID_ElecardMpegDemultiplexer, MediaFixturePath(fixture));
        EXPECT_EQ(chain.connected, S_OK);
        decoder = Create(decoderClsid);
        // Make hands over one reference, and Attach takes it without adding another, so the ComPtr
        // is its owner.
        sink.Attach(Sink::Make(true, clocked));
        // The filters are added from the source down to the sink, because the harness keeps its
        // list upstream first and relies on that order to pause and stop the sinks first.
        harness.Add(chain.source.Get());
        harness.Add(chain.demux.Get());
        harness.Add(decoder.Get());
        harness.Add(sink->Filter());
        auto outs = PinsOf(chain.demux.Get(), PINDIR_OUTPUT);
        // The first output is taken as the video pin. The others stay unconnected, so the sink is
        // the only renderer whose end PlayToEnd has to wait for.
        EXPECT_EQ(Connect(outs[0].pin.Get(), PinsOf(decoder.Get(), PINDIR_INPUT)[0].pin.Get()), S_OK);
        EXPECT_EQ(ConnectFirst(decoder.Get(), sink->Filter()), S_OK);
        // The renderer's seeking goes upstream through the decoder to the demultiplexer.
        outs[0].pin->QueryInterface(QN_IID_PPV_ARGS(seeking.Put()));
    }
    // Settings and seeks have to be made before this call, as it pauses, runs and stops the graph
    // in one go. If the wait times out, the failure is recorded, the graph is still stopped, and
    // what the sink has so far is returned.
    Sink::Record PlayToEnd() {
        EXPECT_EQ(harness.Pause(), S_OK);
        EXPECT_EQ(harness.Run(), S_OK);
        EXPECT_TRUE(harness.WaitComplete(1));
        harness.Stop();
        return sink->Snapshot();
    }
};

TEST(Playback, SeekStartsAtAKeyFrameAndStopEndsTheStream) {
    const int totalFrames = MediaFixtureInfo(MediaFixture::Mpeg2Program420).frames;
    VideoGraph g;
    LONGLONG duration = 0;
    ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
    EXPECT_NEAR(static_cast<double>(duration), totalFrames * static_cast<double>(kFrame), 2.0 * kFrame);

    LONGLONG start = 15000000;
    LONGLONG stop = 20000000;
    // The ReturnTime flag has the position actually reached written back into start. The checks
    // below depend on that: they compare with the key frame found, not with the 1.5 s asked for.
    ASSERT_EQ(g.seeking->SetPositions(
                  &start, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame | AM_SEEKING_ReturnTime, &stop,
                  AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_LE(start, 15000000);
    // Twelve pictures are 4800000, so the start returned must lie after 10200000 and, by the line
    // above, not after 15000000.
    EXPECT_GT(start, 15000000 - 12 * kFrame);  // within one group of pictures
    const Sink::Record r = g.PlayToEnd();
    ASSERT_FALSE(r.numbers.empty());
    // The integer division drops the small offset that pictures have from a multiple of 40 ms: a
    // start of 14500000 gives 36.25 and so picture 36.
    const int first = static_cast<int>(start / kFrame);
    EXPECT_EQ(r.numbers.front(), first);
    EXPECT_TRUE(qn::test::RisesByOne(r.numbers, first));
    // The stop at 20000000 is 50 picture lengths. The range from 48 to 50 leaves room for how the
    // pictures around the stop are cut.
    EXPECT_LE(r.numbers.back(), 50);
    EXPECT_GE(r.numbers.back(), 48);
    // Sample times count from the start of the segment. That start was moved to the key frame, so
    // the first picture stands exactly at 0.
    EXPECT_EQ(r.times.front(), 0);
}

TEST(Playback, SeekWithoutTheKeyFrameFlagStartsAtThePictureAsked) {
    VideoGraph g;
    LONGLONG start = 15000000;
    // NoPositioning leaves the stop position as it is, which is why its pointer may be null.
    ASSERT_EQ(g.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    const Sink::Record r = g.PlayToEnd();
    ASSERT_FALSE(r.numbers.empty());
    // Pictures stand 10 ms after their multiple of 40 ms: 37 at 1.49 s comes
    // before the start, 38 at 1.53 s is the first shown, right at the start.
    EXPECT_EQ(r.numbers.front(), 38);
    EXPECT_TRUE(qn::test::RisesByOne(r.numbers, 38));
    EXPECT_GE(r.times.front(), 0);
    // Picture 38 at 15300000 less the start at 15000000 is 300000, under one picture length. A
    // value below 0 would mean that a picture from before the start got through.
    EXPECT_LT(r.times.front(), kFrame);
}

// A seek while the renderer waits for the clock flushes what is on its way:
// after it only the new segment's pictures show, from the key frame on.
TEST(Playback, SeekWhileRunningFlushesAndGoesOnFromTheKeyFrame) {
    VideoGraph g(true);
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    // The clock is set before the graph starts, so the renderer schedules its first picture on it.
    // The test alone moves this clock, so nothing falls due by itself.
    g.harness.SetClock(clock.Get());
    ASSERT_EQ(g.harness.Pause(), S_OK);
    ASSERT_EQ(g.harness.Run(), S_OK);
    // A pending advise shows that the renderer holds a picture and is waiting for its time.
    // Without this wait the seek could come before anything is on its way, and the flush would not
    // be tested.
    ASSERT_TRUE(qn::graph::test::WaitUntil([&] { return clock->PendingAdvises() >= 1; }));
    EXPECT_TRUE(g.sink->Snapshot().numbers.empty());

    LONGLONG start = 15000000;
    ASSERT_EQ(g.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                      AM_SEEKING_NoPositioning),
              S_OK);
    // 1000 picture lengths are 40 s, set so that the pictures after the seek are due at once and
    // the stream can run to its end without further steps of the clock.
    clock->SetTime(1000 * kFrame);
    ASSERT_TRUE(g.harness.WaitComplete(1));
    g.harness.Stop();
    const Sink::Record r = g.sink->Snapshot();
    const int frames = MediaFixtureInfo(MediaFixture::Mpeg2Program420).frames;
    ASSERT_FALSE(r.numbers.empty());
    // With groups of 12 pictures the key frames are 0, 12, 24, 36 and so on. 1.5 s is 37.5 picture
    // lengths, so 36 is the last key frame before it. A lower number would be a picture left from
    // before the seek.
    EXPECT_EQ(r.numbers.front(), 36);
    EXPECT_TRUE(qn::test::RisesByOne(r.numbers, 36));
    EXPECT_EQ(r.numbers.back(), frames - 1);
}

TEST(Playback, RateTwoHalvesTheStreamTimes) {
    VideoGraph g;
    ASSERT_EQ(g.seeking->SetRate(2.0), S_OK);
    double rate = 0;
    ASSERT_EQ(g.seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    // A refused rate must leave the earlier one in force: the times checked after the run still
    // have to be those of rate 2.
    EXPECT_EQ(g.seeking->SetRate(0.0), E_INVALIDARG);
    const Sink::Record r = g.PlayToEnd();
    // Index 10 is read below, so at least 11 pictures are needed.
    ASSERT_GT(r.times.size(), 10u);
    EXPECT_TRUE(qn::test::RisesByOne(r.numbers));
    // Ten pictures span 4000000 at normal rate and 2000000 at rate 2. The rise by one checked
    // above shows that the times shrink without pictures being dropped.
    EXPECT_EQ(r.times[10] - r.times[0], 10 * kFrame / 2);
}

TEST(Playback, PictureSettingsMoveLumaAndChroma) {
    // This graph is a temporary: it is torn down at the end of the statement, before the second
    // one is built. The record is a copy and outlives it.
    Sink::Record neutral = VideoGraph().PlayToEnd();
    VideoGraph g;
    ComPtr<IQuarnelVideoDecoder> settings;
    ASSERT_EQ(g.decoder->QueryInterface(QN_IID_PPV_ARGS(settings.Put())), S_OK);
    EXPECT_EQ(settings->SetBrightness(40.0f), S_OK);
    EXPECT_EQ(settings->SetSaturation(0.0f), S_OK);
    EXPECT_EQ(settings->SetContrast(1.0f), S_OK);
    EXPECT_EQ(settings->SetHue(0.0f), S_OK);
    EXPECT_EQ(settings->SetDecoding(1), S_OK);
    EXPECT_EQ(settings->SetSwitchA(1), S_OK);
    EXPECT_EQ(settings->SetSwitchB(1), S_OK);
    EXPECT_EQ(settings->SetSwitchC(1), S_OK);
    EXPECT_EQ(settings->Slot2(1), E_NOTIMPL);
    // The refused NaN must not replace the 40 set above, since the luma check after the run still
    // expects the picture to be brighter.
    EXPECT_EQ(settings->SetBrightness(std::nanf("")), E_INVALIDARG);
    const Sink::Record adjusted = g.PlayToEnd();
    EXPECT_GT(adjusted.meanLuma, neutral.meanLuma + 20);
    // Saturation 0 takes the colour away, which puts U and V at 128, so their mean distance from
    // 128 falls to nearly nothing.
    EXPECT_LT(adjusted.meanChroma, 1.0);

    ComPtr<IBaseFilter> form422 = Create(CLSID_QuarnelMpegVideoDecoder422);
    EXPECT_EQ(form422->QueryInterface(QN_IID_PPV_ARGS(settings.Put())), E_NOINTERFACE);
}

// The VOB fixture shows a light box from 0.5 s for 0.8 s, and again each second.
TEST(Playback, SubpicturesShowInThePicture) {
    // The key ends in the running program's file name, the part of argv[0] after its last slash.
    // It is written before the loop, so the setting is in place when the demultiplexers are
    // created.
    const std::wstring elecard = L"Software\\Elecard\\Elecard MPEG Demultiplexer\\" +
                                 qn::os::Utf8ToWide(::testing::internal::GetArgvs()[0].substr(
                                     ::testing::internal::GetArgvs()[0].rfind('/') + 1));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, elecard.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExW(key, L"Subpicture support", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(key);

    // The pass without the sub-picture pin is the control: it shows that the box area does not
    // change by itself in the video, so a change in the other pass comes from the sub-pictures.
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "sub-pictures connected" : "video only");
        SourceChain chain = OpenThrough(CLSID_ElecardMpegDemultiplexer, MediaFixturePath(MediaFixture::VobSubpicture));
        ASSERT_EQ(chain.connected, S_OK);
        auto outs = PinsOf(chain.demux.Get(), PINDIR_OUTPUT);
        ASSERT_EQ(outs.size(), 3u);
        ASSERT_EQ(*outs[2].type.Subtype(), MEDIASUBTYPE_DVD_SUBPICTURE);
        ComPtr<IBaseFilter> decoder = Create(CLSID_QuarnelMpegVideoDecoder);
        auto ins = PinsOf(decoder.Get(), PINDIR_INPUT);
        ASSERT_EQ(ins.size(), 2u);
        ComPtr<Sink> sink;
        sink.Attach(Sink::Make(true));
        Harness h;
        h.Add(chain.source.Get());
        h.Add(chain.demux.Get());
        h.Add(decoder.Get());
        h.Add(sink->Filter());
        ASSERT_EQ(Connect(outs[0].pin.Get(), ins[0].pin.Get()), S_OK);
        // This has to be tried while the second input is still free. Once connected, a pin refuses
        // any further connection, and the refusal would say nothing about the audio type.
        EXPECT_NE(Connect(outs[1].pin.Get(), ins[1].pin.Get()), S_OK);  // audio is no sub-picture
        if (connected) {
            ASSERT_EQ(Connect(outs[2].pin.Get(), ins[1].pin.Get()), S_OK);
        }
        ASSERT_EQ(ConnectFirst(decoder.Get(), sink->Filter()), S_OK);
        ASSERT_EQ(h.Pause(), S_OK);
        ASSERT_EQ(h.Run(), S_OK);
        ASSERT_TRUE(h.WaitComplete(1));
        h.Stop();
        const Sink::Record r = sink->Snapshot();
        // Pictures are read by fixed index up to 35 below, so a wrong count has to end the test
        // here.
        ASSERT_EQ(static_cast<int>(r.boxLuma.size()), MediaFixtureInfo(MediaFixture::VobSubpicture).frames);
        // The sub-pictures come on a thread of their own, so the first
        // pictures of a display may pass before its unit arrives: some
        // picture of the display (0.5 s to 1.3 s) shows it, none after it.
        const double before = r.boxLuma[5];  // 0.2 s
        double shown = 0;
        // Pictures 13 to 31 stand at 0.52 s to 1.24 s, inside the display. The largest change
        // among them counts, so one picture with the box is enough.
        for (int i = 13; i < 32; ++i) {
            shown = std::max(shown, std::abs(r.boxLuma[static_cast<size_t>(i)] - before));
        }
        // Picture 35 falls in the gap between the end of the first display at 1.3 s and the start
        // of the next at 1.5 s.
        const double after = std::abs(r.boxLuma[35] - before);  // 1.4 s
        if (connected) {
            EXPECT_GT(shown, 40.0);
        } else {
            EXPECT_LT(shown, 5.0);
        }
        EXPECT_LT(after, 5.0);
    }
}

TEST(Playback, MediaObjectWrapperTakesTheFamilyInitNames) {
    ComPtr<IBaseFilter> unknown = Create(CLSID_DMOWrapperFilter);
    ComPtr<IDMOWrapperFilter> init;
    ASSERT_EQ(unknown->QueryInterface(QN_IID_PPV_ARGS(init.Put())), S_OK);
    // Init wants a registered media object in the right category: the first call names a class
    // that is not one, the second a video decoder as audio. Both fail, so this filter still counts
    // as not initialised when the connection is tried below.
    EXPECT_EQ(init->Init(CLSID_YuvTransform, DMOCATEGORY_VIDEO_DECODER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(init->Init(CLSID_Mp4sDecoderDmo, DMOCATEGORY_AUDIO_DECODER), REGDB_E_CLASSNOTREG);

    SourceChain chain = OpenThrough(CLSID_AviSplitter, MediaFixturePath(MediaFixture::AviMpeg4));
    ASSERT_EQ(chain.connected, S_OK);
    auto video = PinsOf(chain.demux.Get(), PINDIR_OUTPUT)[0];
    // Before Init, and with a family that is not the stream's, the input refuses it.
    EXPECT_NE(Connect(video.pin.Get(), PinsOf(unknown.Get(), PINDIR_INPUT)[0].pin.Get()), S_OK);
    ComPtr<IBaseFilter> wrong = Create(CLSID_DMOWrapperFilter);
    ComPtr<IDMOWrapperFilter> wrongInit;
    ASSERT_EQ(wrong->QueryInterface(QN_IID_PPV_ARGS(wrongInit.Put())), S_OK);
    // This Init succeeds, so the refusal that follows comes from the input pin comparing the
    // stream's type with the decoder it was given.
    ASSERT_EQ(wrongInit->Init(CLSID_AsfVideoDecoderDmo, DMOCATEGORY_VIDEO_DECODER), S_OK);
    EXPECT_NE(Connect(video.pin.Get(), PinsOf(wrong.Get(), PINDIR_INPUT)[0].pin.Get()), S_OK);
    Unplug(chain);

    SourceChain again = OpenThrough(CLSID_AviSplitter, MediaFixturePath(MediaFixture::AviMpeg4));
    ComPtr<IBaseFilter> dmo = Create(CLSID_DMOWrapperFilter);
    ComPtr<IDMOWrapperFilter> dmoInit;
    ASSERT_EQ(dmo->QueryInterface(QN_IID_PPV_ARGS(dmoInit.Put())), S_OK);
    // Init comes before the connection because the input pin accepts types only once it knows its
    // decoder.
    ASSERT_EQ(dmoInit->Init(CLSID_Mp4sDecoderDmo, DMOCATEGORY_VIDEO_DECODER), S_OK);
    Harness h;
    ComPtr<Sink> sink;
    sink.Attach(Sink::Make(true));
    h.Add(again.source.Get());
    h.Add(again.demux.Get());
    h.Add(dmo.Get());
    h.Add(sink->Filter());
    ASSERT_EQ(
        Connect(PinsOf(again.demux.Get(), PINDIR_OUTPUT)[0].pin.Get(), PinsOf(dmo.Get(), PINDIR_INPUT)[0].pin.Get()),
        S_OK);
    ASSERT_EQ(ConnectFirst(dmo.Get(), sink->Filter()), S_OK);
    ASSERT_EQ(h.Pause(), S_OK);
    ASSERT_EQ(h.Run(), S_OK);
    EXPECT_TRUE(h.WaitComplete(1));
    h.Stop();
    EXPECT_EQ(static_cast<int>(sink->Snapshot().numbers.size()), MediaFixtureInfo(MediaFixture::AviMpeg4).frames);
}

TEST(Playback, NullAudioRendererPresentsOnTheClock) {
    SourceChain chain = OpenThrough(CLSID_WaveParser, MediaFixturePath(MediaFixture::Wav));
    ASSERT_EQ(chain.connected, S_OK);
    ComPtr<IBaseFilter> renderer = Create(CLSID_AudioRenderer);
    ComPtr<IQnRenderedAudio> rendered;
    ASSERT_EQ(renderer->QueryInterface(QN_IID_PPV_ARGS(rendered.Put())), S_OK);
    ComPtr<CManualClock> clock;
    clock.Attach(CManualClock::Create());
    Harness h;
    h.Add(chain.source.Get());
    h.Add(chain.demux.Get());
    h.Add(renderer.Get());
    ASSERT_EQ(ConnectFirst(chain.demux.Get(), renderer.Get()), S_OK);
    h.SetClock(clock.Get());
    ASSERT_EQ(h.Pause(), S_OK);
    ASSERT_EQ(h.Run(), S_OK);
    LONGLONG samples = 0;
    LONG blocks = 0;
    // Paused, then running at stream time 0: only what starts at 0 is due.
    ASSERT_TRUE(qn::graph::test::WaitUntil([&] { return clock->PendingAdvises() >= 1; }));
    // The pending advise means that the renderer is already waiting for a later block, so the
    // count read here is settled until the clock moves.
    rendered->GetRendered(&samples, &blocks);
    const LONG atStart = blocks;
    EXPECT_LE(atStart, 1);
    // Ten seconds, set past the end of the sound, so that the remaining blocks fall due and the
    // stream completes.
    clock->SetTime(10 * REFERENCE_TIME{10000000});
    EXPECT_TRUE(h.WaitComplete(1));
    rendered->GetRendered(&samples, &blocks);
    EXPECT_GT(blocks, atStart);
    const auto& info = MediaFixtureInfo(MediaFixture::Wav);
    // The expected count is seconds times rate without the channels, so a stereo pair counts as
    // one sample. The margin is 48000 * 0.04 = 1920 samples, 40 ms at 48 kHz.
    EXPECT_NEAR(static_cast<double>(samples), info.seconds * info.audio[0].sampleRate, 48000 * 0.04);
    h.Stop();
}

TEST(Playback, NullAudioRendererTakesPlainPcmOnly) {
    ComPtr<IBaseFilter> renderer = Create(CLSID_AudioRenderer);
    auto in = PinsOf(renderer.Get(), PINDIR_INPUT)[0].pin;
    struct Case {
        WORD bits;
        WORD channels;
        DWORD rate;
        HRESULT expected;
    };
    // Each refused row differs in one value from the accepted 16-bit stereo at 48000: depth,
    // channels or rate. The rates accepted include 8000 and 192000, those refused 4000 and 384000.
    const Case cases[] = {
        {16, 2, 48000, S_OK},    {8, 1, 8000, S_OK},     {16, 2, 192000, S_OK},    {24, 2, 48000, S_FALSE},
        {16, 6, 48000, S_FALSE}, {16, 2, 4000, S_FALSE}, {16, 2, 384000, S_FALSE},
    };
    for (const Case& c : cases) {
        CMediaType pcm = qn::graph::test::AudioType();
        auto* wf = reinterpret_cast<WAVEFORMATEX*>(pcm.Format());
        wf->wBitsPerSample = c.bits;
        wf->nChannels = c.channels;
        wf->nSamplesPerSec = c.rate;
        // The block size has to agree with the fields changed above, so that a refusal comes from
        // the value under test: 16 / 8 * 2 = 4 bytes, or 6 for 24 bits.
        wf->nBlockAlign = static_cast<WORD>(c.bits / 8 * c.channels);
        // QueryAccept answers a refusal with S_FALSE, which SUCCEEDED would take for success, so
        // the exact code is compared.
        EXPECT_EQ(in->QueryAccept(&pcm), c.expected) << c.bits << " " << c.channels << " " << c.rate;
    }
}

TEST(Playback, YuvTransformReordersUyvyIntoYuy2) {
    ComPtr<qn::graph::test::ManualSource> source;
    source.Attach(qn::graph::test::ManualSource::Create());
    ComPtr<IBaseFilter> yuv = Create(CLSID_YuvTransform);
    ComPtr<Sink> sink;
    sink.Attach(Sink::Make(true));
    Harness h;
    h.Add(source->Filter());
    h.Add(yuv.Get());
    h.Add(sink->Filter());
    // One pair of pixels: U Y0 V Y1, which the source writes as its sample number.
    CMediaType uyvy = qn::graph::test::VideoType(MEDIASUBTYPE_UYVY);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(uyvy.Format());
    vih->bmiHeader.biWidth = 2;
    vih->bmiHeader.biHeight = 1;
    vih->bmiHeader.biBitCount = 16;
    // Two pixels of 16 bits in one row are 4 bytes, just the size of the one number that the
    // source writes.
    uyvy.SetSampleSize(4);
    ASSERT_EQ(Connect(source->Pin(), PinsOf(yuv.Get(), PINDIR_INPUT)[0].pin.Get(), &uyvy), S_OK);
    ASSERT_EQ(ConnectFirst(yuv.Get(), sink->Filter()), S_OK);
    ASSERT_EQ(h.Pause(), S_OK);
    ASSERT_EQ(h.Run(), S_OK);
    // Stored low byte first, the number lies in memory as 28 5A F0 51, which is U, Y0, V, Y1. YUY2
    // wants Y0, U, Y1, V, hence 5A 28 51 F0 below.
    ASSERT_EQ(source->Push(0x51F05A28, 0, kFrame), S_OK);
    // The test sends one picture and no end of stream, so it waits for the picture itself to reach
    // the sink instead of for completion.
    ASSERT_TRUE(qn::graph::test::WaitUntil([&] { return !sink->Snapshot().first.empty(); }));
    h.Stop();
    EXPECT_EQ(sink->Snapshot().first, (std::vector<uint8_t>{0x5A, 0x28, 0x51, 0xF0}));
}

TEST(Playback, YuvTransformTakesUncompressedPicturesOnly) {
    ComPtr<IBaseFilter> yuv = Create(CLSID_YuvTransform);
    auto in = PinsOf(yuv.Get(), PINDIR_INPUT)[0].pin;
    CMediaType uyvy = qn::graph::test::VideoType(MEDIASUBTYPE_UYVY);
    CMediaType rgb = qn::graph::test::VideoType(MEDIASUBTYPE_RGB24);
    CMediaType yuy2 = qn::graph::test::VideoType(MEDIASUBTYPE_YUY2);
    CMediaType mpeg = qn::graph::test::VideoType(MEDIASUBTYPE_MPEG2_VIDEO);
    EXPECT_EQ(in->QueryAccept(&uyvy), S_OK);
    EXPECT_EQ(in->QueryAccept(&rgb), S_OK);
    // YUY2 is refused although it is uncompressed: it is the layout that this filter puts out in
    // the test above.
    EXPECT_NE(in->QueryAccept(&yuy2), S_OK);
    EXPECT_NE(in->QueryAccept(&mpeg), S_OK);
}

// Truncated and damaged copies of fixtures: whatever decodes is played and
// every stream ends.
TEST(Playback, BrokenFilesEndCleanly) {
    struct Container {
        MediaFixture fixture;
        const GUID* demux;
        bool loads;
        const GUID* video;
        const GUID* audio;
    };
    const Container containers[] = {
        {MediaFixture::Mpeg2Program420, &CLSID_ElecardMpegDemultiplexer, false, &CLSID_QuarnelMpegVideoDecoder,
         &CLSID_ElecardAudioDecoder},
        {MediaFixture::AviMpeg4, &CLSID_AviSplitter, false, &CLSID_AviDecompressor, &CLSID_ElecardAudioDecoder},
        {MediaFixture::Mp4, &CLSID_ContainerSource, true, &CLSID_H264Decoder, &CLSID_CoreAacAudioDecoder},
    };
    struct Variant {
        const char* name;
        double keep;    // share of the bytes kept
        size_t stride;  // every stride-th byte flipped, 0 none
    };
    const Variant variants[] = {
        {"half", 0.5, 0},
        {"head", 0.02, 0},
        {"flipped", 1.0, 997},
        {"flipped-often", 1.0, 61},
    };
    // The folder is declared outside the loops, so each damaged copy stays in place while filters
    // may still have it open.
    qn::test::TempDir folder("qn-broken");
    for (const Container& c : containers) {
        const std::string path = MediaFixturePath(c.fixture);
        std::ifstream in(path, std::ios::binary);
        // The extra brackets around the first iterator keep the line from being read as the
        // declaration of a function.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string ext = path.substr(path.rfind('.'));
        for (const Variant& v : variants) {
            SCOPED_TRACE(MediaFixtureInfo(c.fixture).name + " " + v.name);
            std::vector<char> copy(
                bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(bytes.size()) * v.keep));
            // The stride is tested in the condition because a stride of 0 would never move i on.
            // Starting at the stride leaves the bytes before it whole: with 61, bytes 0 to 60 stay
            // and 61, 122, 183 change.
            for (size_t i = v.stride; v.stride != 0 && i < copy.size(); i += v.stride) {
                copy[i] = static_cast<char>(copy[i] ^ 0x5A);
            }
            const std::string file = folder.path() + "/" + MediaFixtureInfo(c.fixture).name + "-" + v.name + ext;
            // The stream is a temporary, closed and flushed at the end of the statement, so the
            // whole copy is on disk before a filter opens it.
            std::ofstream(file, std::ios::binary).write(copy.data(), static_cast<std::streamsize>(copy.size()));
            SourceChain chain;
            ComPtr<IBaseFilter> demux;
            if (c.loads) {
                demux = LoadSource(*c.demux, file);
            } else {
                chain = OpenThrough(*c.demux, file);
                demux = SUCCEEDED(chain.connected) ? chain.demux : nullptr;
            }
            if (!demux) {
                continue;  // not recognised at all: refused as it opens
            }
            // Not strict, since damage may leave a branch that its decoder refuses. The branches
            // that do connect must still reach their end, which is all that is checked here.
            const Played played = PlayAll(demux.Get(), *c.video, *c.audio, 1, false);
            EXPECT_TRUE(played.complete);
            demux->Stop();
            Unplug(chain);
        }
    }
}

}  // namespace
}  // namespace qn::av::test
