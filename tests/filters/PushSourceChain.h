// The push sources (over the scripted exchange) into the AVI multiplexer and
// the file writer, in a graph that only takes events, and what libavformat
// reads back of the file: for the tests that record through them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "filters/pushsource/PushSource.h"
#include "platform/avfilters/recording/AviMux.h"
#include "platform/avfilters/recording/FileWriter.h"
#include "platform/os/Os.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/platform/avfilters/recording/RecordingFixture.h"
#include "tests/support/MediaInspector.h"

namespace qn::filters::test {

class PushSourceChain {
public:
    explicit PushSourceChain(const std::string& name) : path_(qn::rec::test::OutputPath(name)) {}

    // Connects the chain and starts it (Pause, then Run).
    void Start() {
        auto* file = rec_.Add(new qn::rec::FileWriter(), L"FileWriter");
        auto* mux = rec_.Add(new qn::rec::AviMux(), L"AVI Mux");
        auto* video = rec_.Add(Make<CVideoPushSource>(), L"video push source");
        auto* audio = rec_.Add(Make<CAudioPushSource>(), L"audio push source");
        ASSERT_EQ(file->SetFileName(qn::os::Utf8ToWide(path_).c_str(), nullptr), S_OK);
        ASSERT_EQ(qn::rec::test::Recording::Connect(video, 0, mux, 0), S_OK);
        ASSERT_EQ(qn::rec::test::Recording::Connect(audio, 0, mux, 1), S_OK);
        ASSERT_EQ(qn::rec::test::Recording::Connect(mux, 2, file, 0), S_OK);
        ASSERT_EQ(rec_.Pause(), S_OK);
        ASSERT_EQ(rec_.Run(), S_OK);
    }
    // The sources never end their streams: a Stop completes the file.
    void Stop() { rec_.Stop(); }

    // The file holds `frames` numbered 720x576 pictures in order at strictly
    // rising times and their sound, 1,920 pairs of 48 kHz stereo a frame.
    qn::test::MediaInspection ExpectReadBack(int frames) {
        const qn::test::MediaInspection r = qn::test::InspectMedia(path_);
        EXPECT_TRUE(r.opened) << r.error;
        EXPECT_EQ(r.format, "avi");
        EXPECT_EQ(r.decodeErrors, 0);
        const auto* v = r.First("video");
        const auto* a = r.First("audio");
        EXPECT_NE(v, nullptr);
        EXPECT_NE(a, nullptr);
        if (v == nullptr || a == nullptr) return r;
        EXPECT_EQ(v->codec, "rawvideo");
        EXPECT_EQ(v->width, 720);
        EXPECT_EQ(v->height, 576);
        EXPECT_EQ(v->frames, frames);
        EXPECT_TRUE(qn::test::RisesByOne(v->numbers));
        EXPECT_EQ(v->times.size(), std::size_t(frames));
        for (std::size_t i = 1; i < v->times.size(); ++i) EXPECT_GT(v->times[i], v->times[i - 1]) << i;
        EXPECT_EQ(a->codec, "pcm_s16le");
        EXPECT_EQ(a->sampleRate, 48000);
        EXPECT_EQ(a->channels, 2);
        EXPECT_EQ(a->samples, int64_t{frames} * 1920);
        return r;
    }

private:
    template <class Source>
    static Source* Make() {
        HRESULT hr = S_OK;
        CUnknown* made = Source::CreateInstance(nullptr, &hr, ScriptedExchange());
        EXPECT_EQ(hr, S_OK);
        return static_cast<Source*>(made);
    }

    std::string path_;
    qn::rec::test::Recording rec_;
};

}  // namespace qn::filters::test
