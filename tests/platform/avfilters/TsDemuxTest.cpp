// The transport-stream graph's source and demultiplexer on their own: the "TS
// Source" takes the packets of a card from a packet reader the test registers
// in the running-object table (as the SDK does for a card it plays out) and
// pushes them into the "Demux", which offers a pin for each stream of each
// program, named by PID and program number, typed for the kit's decoders.
// Damaged and truncated streams, and filters let go while their stream still
// runs, end without a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ObjectBase.h"
#include "platform/com/RunningObjectTable.h"
#include "platform/com/Runtime.h"
#include "tests/platform/avfilters/PlaybackHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/Slowdown.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace qn::av::test {
namespace {

constexpr LONG kCard = 9;
constexpr size_t kPacket = 188;

// Hands out the packets of a stream, `perRead` at most at a time, as a card's
// recorder ring would; registered for kCard while it exists.
class StreamReader final : public CUnknown, public IQnTsPacketReader {
public:
    StreamReader(std::vector<uint8_t> bytes, LONG perRead)
        : CUnknown(L"test packet reader", nullptr), bytes_(std::move(bytes)), perRead_(perRead) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IQnTsPacketReader) return GetInterface(static_cast<IQnTsPacketReader*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE ReadPackets(BYTE* destination, LONG count, LONG stride, LONG* moved) override {
        std::lock_guard<std::mutex> hold(lock_);
        strides_.push_back(stride);
        const size_t left = (bytes_.size() - at_) / kPacket;
        const auto n =
            static_cast<LONG>(std::min<size_t>({left, static_cast<size_t>(count), static_cast<size_t>(perRead_)}));
        for (LONG i = 0; i < n; ++i) {
            std::memcpy(destination + static_cast<size_t>(i) * static_cast<size_t>(stride), bytes_.data() + at_,
                        kPacket);
            at_ += kPacket;
        }
        *moved = n;
        return S_OK;
    }
    bool Drained() {
        std::lock_guard<std::mutex> hold(lock_);
        return bytes_.size() - at_ < kPacket;
    }
    std::vector<LONG> Strides() {
        std::lock_guard<std::mutex> hold(lock_);
        return strides_;
    }

private:
    std::mutex lock_;
    std::vector<uint8_t> bytes_;
    const LONG perRead_;
    size_t at_ = 0;
    std::vector<LONG> strides_;
};

class Registration {
public:
    explicit Registration(IUnknown* object) {
        EXPECT_EQ(GetRunningObjectTable(0, table_.Put()), S_OK);
        ComPtr<IMoniker> name;
        EXPECT_EQ(CreateItemMoniker(kTsPacketReaderDelimiter, TsPacketReaderItem(kCard).c_str(), name.Put()), S_OK);
        EXPECT_EQ(table_->Register(0, object, name.Get(), &cookie_), S_OK);
    }
    ~Registration() { table_->Revoke(cookie_); }

private:
    ComPtr<IRunningObjectTable> table_;
    DWORD cookie_ = 0;
};

const std::vector<uint8_t>& TwoPrograms() {
    static const std::vector<uint8_t> bytes = [] {
        qn::test::TempDir folder("tsdemux");
        const std::string path = folder.path() + "/two.ts";
        std::string error;
        EXPECT_TRUE(qn::test::WriteMuxRecipe(qn::test::TwoProgramTransportStream(25, 352, 288), path, &error)) << error;
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

std::vector<std::wstring> OutputNames(IBaseFilter* demux) {
    std::vector<std::wstring> names;
    for (const PinView& p : PinsOf(demux, PINDIR_OUTPUT)) {
        PIN_INFO info{};
        p.pin->QueryPinInfo(&info);
        if (info.pFilter != nullptr) info.pFilter->Release();
        names.emplace_back(info.achName);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A source of kCard connected to a demultiplexer, both in a harness.
struct Chain {
    ComPtr<IBaseFilter> source = Create(CLSID_TsSource);
    ComPtr<IBaseFilter> demux = Create(CLSID_TsDemultiplexer);
    ComPtr<ITsSourceControl> control;
    Harness harness;
    explicit Chain(LONG packetSize = 188) {
        EXPECT_TRUE(source && demux);
        EXPECT_EQ(source.As(&control), S_OK);
        EXPECT_EQ(control->SetCardIndex(kCard), S_OK);
        EXPECT_EQ(control->SetPacketSize(packetSize), S_OK);
        EXPECT_EQ(ConnectFirst(source.Get(), demux.Get()), S_OK);
        harness.Add(source.Get());
        harness.Add(demux.Get());
    }
};

const uint32_t kPinBoundMs = static_cast<uint32_t>(5000 * qn::test::kSlowdown);

TEST(TsDemux, TwoProgramsGivePinsNamedByPidAndProgramThatTheKitsDecodersTake) {
    ASSERT_FALSE(TwoPrograms().empty());
    ComPtr<StreamReader> reader;
    reader.Attach(new StreamReader(TwoPrograms(), 64));
    reader->NonDelegatingAddRef();
    Registration registered(reader->GetInner());
    Chain chain;
    ASSERT_EQ(chain.harness.Run(), S_OK);
    const std::vector<std::wstring> expected{L"PID 256 @ Prog# 1", L"PID 257 @ Prog# 1", L"PID 513 @ Prog# 2"};
    EXPECT_TRUE(qn::test::WaitUntil([&] { return OutputNames(chain.demux.Get()) == expected; }, kPinBoundMs))
        << OutputNames(chain.demux.Get()).size() << " pins";
    LONG status = 0;
    EXPECT_EQ(chain.control->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(chain.harness.Stop(), S_OK);
    EXPECT_EQ(chain.control->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 0) << "stopped";

    // The video goes to the kit's MPEG video decoder, each sound to the
    // first-choice audio decoder.
    for (const PinView& p : PinsOf(chain.demux.Get(), PINDIR_OUTPUT)) {
        const bool video = *p.type.Type() == MEDIATYPE_Video;
        ComPtr<IBaseFilter> decoder = Create(video ? CLSID_QuarnelMpegVideoDecoder : CLSID_ElecardAudioDecoder);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(Connect(p.pin.Get(), PinsOf(decoder.Get(), PINDIR_INPUT).at(0).pin.Get()), S_OK);
        chain.harness.Add(decoder.Get());
    }
    for (const LONG stride : reader->Strides()) EXPECT_EQ(stride, 188);
}

// With 192-byte packets each packet's 188 bytes come first and zeros after;
// the demultiplexer reads the stream all the same.
TEST(TsDemux, TheSourceDeliversThePacketSizeItIsSet) {
    ComPtr<StreamReader> reader;
    reader.Attach(new StreamReader(TwoPrograms(), 64));
    reader->NonDelegatingAddRef();
    Registration registered(reader->GetInner());
    Chain chain(192);
    ASSERT_EQ(chain.harness.Run(), S_OK);
    EXPECT_TRUE(qn::test::WaitUntil([&] { return OutputNames(chain.demux.Get()).size() == 3; }, kPinBoundMs));
    const std::vector<LONG> strides = reader->Strides();
    ASSERT_FALSE(strides.empty());
    for (const LONG stride : strides) EXPECT_EQ(stride, 192);
    ASSERT_EQ(chain.harness.Stop(), S_OK);
}

struct Damage {
    const char* name;
    std::vector<uint8_t> (*make)();
    bool pins;  // the program's headers survive: its pins appear
};

std::vector<uint8_t> Truncated() {
    std::vector<uint8_t> b = TwoPrograms();
    b.resize(b.size() / 3 / kPacket * kPacket + kPacket / 2);  // ends inside a packet
    return b;
}
std::vector<uint8_t> Scrambled() {
    std::vector<uint8_t> b = TwoPrograms();
    uint32_t x = 12345;
    for (size_t at = 40 * kPacket; at + kPacket <= b.size(); at += 5 * kPacket) {
        for (size_t i = 1; i < kPacket; ++i) b[at + i] = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    }
    return b;
}
std::vector<uint8_t> Garbage() {
    std::vector<uint8_t> b(400 * kPacket);
    uint32_t x = 99;
    for (uint8_t& v : b) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return b;
}
std::vector<uint8_t> HeadersOnly() {
    std::vector<uint8_t> b = TwoPrograms();
    b.resize(8 * kPacket);
    return b;
}

class TsDemuxDamage : public ::testing::TestWithParam<Damage> {};

// The whole stream goes in, the source ends it (a stream whose program
// headers survive has its pins then), the filters stop and go: no crash, no
// hang.
TEST_P(TsDemuxDamage, EndsCleanly) {
    const Damage& d = GetParam();
    ComPtr<StreamReader> reader;
    reader.Attach(new StreamReader(d.make(), 16));
    reader->NonDelegatingAddRef();
    Registration registered(reader->GetInner());
    Chain chain;
    ASSERT_EQ(chain.harness.Run(), S_OK);
    EXPECT_TRUE(qn::test::WaitUntil([&] { return reader->Drained(); }, kPinBoundMs));
    // The end of the stream ends the look for its programs too.
    EXPECT_EQ(chain.control->StopSource(), S_OK);
    if (d.pins) {
        EXPECT_TRUE(qn::test::WaitUntil([&] { return !OutputNames(chain.demux.Get()).empty(); }, kPinBoundMs));
    }
    EXPECT_EQ(chain.harness.Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Streams, TsDemuxDamage,
                         ::testing::Values(Damage{"Truncated", &Truncated, true}, Damage{"Scrambled", &Scrambled, true},
                                           Damage{"Garbage", &Garbage, false},
                                           Damage{"HeadersOnly", &HeadersOnly, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Filters let go while they run, the demultiplexer still waiting for the
// rest of a stream that has not shown its programs: nothing waits on it.
TEST(TsDemux, FiltersLetGoWhileTheStreamRunsEndAtOnce) {
    ComPtr<StreamReader> reader;
    reader.Attach(new StreamReader(HeadersOnly(), 1));
    reader->NonDelegatingAddRef();
    Registration registered(reader->GetInner());
    {
        Chain chain;
        ASSERT_EQ(chain.harness.Run(), S_OK);
        EXPECT_TRUE(qn::test::WaitUntil([&] { return reader->Drained(); }, kPinBoundMs));
        EXPECT_EQ(chain.harness.Stop(), S_OK);
        chain.harness.Run();
    }
}

}  // namespace
}  // namespace qn::av::test
