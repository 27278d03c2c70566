// The decoder tables of the graph builders and their lookups.
#include "sdk/graphs/DecoderChoice.h"

#include <cwctype>
#include <iterator>

namespace qn::graphs {

namespace {

// Maps media subtypes to decoder records by linear search through constant tables, and derives the
// name of a companion audio file from the last three characters of a path. For audio, the offered
// subtypes are walked in order and the first one found in the table decides. The ASF and MP4
// lookups share one MPEG-4 table but differ in what they give on a miss. No state is kept between
// calls and no filter is created here, so the lookups can run in any order.
struct AudioSubtypeRow {
    GUID subtype;
    AudioDecoderChoice choice;
};

constexpr AudioDecoderChoice kAc3{AudioDecoderGroup::Ac3, 100, CLSID_Ac3Filter, L"AC3 Filter", false};
// Builds the rows that share one decoder and differ only in the recorded code: MP3 passes 113 and
// MPEG-2 audio 121, both with CLSID_ElecardAudioDecoder.
constexpr AudioDecoderChoice Mpeg(int32_t code) {
    return {AudioDecoderGroup::MpegAndLpcm, code, CLSID_ElecardAudioDecoder, L"Elecard Audio Decoder", false};
}
// The name is a null pointer here, so a caller has to handle this group before it uses the name as
// a string.
constexpr AudioDecoderChoice kPcm{AudioDecoderGroup::Pcm, 1, CLSID_NULL, nullptr, false};
constexpr AudioDecoderChoice kAac{AudioDecoderGroup::Aac, kAudioCodeUnchanged, CLSID_CoreAacAudioDecoder,
                                  L"CoreAACAudio Decoder", true};
constexpr AudioDecoderChoice kRealAudio{AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
                                        L"RMAudio Decoder", true};
// Has no row in kAudioRows, so FindAudioDecoderGroup does not return it; ChooseAudioDecoder gives
// it after every offered subtype has missed.
constexpr AudioDecoderChoice kFallback{AudioDecoderGroup::Fallback, kAudioCodeUnchanged, CLSID_FfdsAudioDecoder,
                                       L"FFDSAudio Decoder", true};

// In group order; a subtype is listed in one group only.
constexpr AudioSubtypeRow kAudioRows[] = {
    {MEDIASUBTYPE_DOLBY_AC3, kAc3},
    {MEDIASUBTYPE_AC3_ALTERNATE_1, kAc3},
    {MEDIASUBTYPE_AC3_ALTERNATE_2, kAc3},
    {MEDIASUBTYPE_DVD_LPCM_AUDIO, Mpeg(101)},
    {MEDIASUBTYPE_MPEG2_AUDIO, Mpeg(121)},
    {MEDIASUBTYPE_MP3, Mpeg(113)},
    {MEDIASUBTYPE_MPEG1Audio, Mpeg(111)},
    {MEDIASUBTYPE_MPEG1AudioPayload, Mpeg(112)},
    {MEDIASUBTYPE_PCM, kPcm},
    {MEDIASUBTYPE_AAC, kAac},
    {MEDIASUBTYPE_ADTS, kAac},
    {MEDIASUBTYPE_14_4, kRealAudio},
    {MEDIASUBTYPE_28_8, kRealAudio},
    {MEDIASUBTYPE_ATRC, kRealAudio},
    {MEDIASUBTYPE_COOK, kRealAudio},
    {MEDIASUBTYPE_DNET, kRealAudio},
    {MEDIASUBTYPE_SIPR, kRealAudio},
    {MEDIASUBTYPE_RAAC, kRealAudio},
    {MEDIASUBTYPE_RACP, kRealAudio},
};

struct VideoSubtypeRow {
    GUID subtype;
    VideoDecoderChoice choice;
};

constexpr VideoDecoderChoice kMp4sDmo{CLSID_Mp4sDecoderDmo, L"MP4s DMO", true};
constexpr VideoDecoderChoice kMp43Dmo{CLSID_Mp43DecoderDmo, L"MP43 DMO", true};
constexpr VideoDecoderChoice kMp4Dmo{CLSID_Mp4DecoderDmo, L"MP4 DMO", true};
constexpr VideoDecoderChoice kAsfVideoDmo{CLSID_AsfVideoDecoderDmo, L"ASF Video DMO", true};

// The MPEG-4 media objects, shared by the ASF and the MP4 tables.
constexpr VideoSubtypeRow kMpeg4Rows[] = {
    {MEDIASUBTYPE_mp4s, kMp4sDmo}, {MEDIASUBTYPE_MP4S, kMp4sDmo}, {MEDIASUBTYPE_m4s2, kMp4sDmo},
    {MEDIASUBTYPE_M4S2, kMp4sDmo}, {MEDIASUBTYPE_MP4V, kMp4sDmo}, {MEDIASUBTYPE_mp4v, kMp4sDmo},
    {MEDIASUBTYPE_mp43, kMp43Dmo}, {MEDIASUBTYPE_MP43, kMp43Dmo}, {MEDIASUBTYPE_MPG4, kMp4Dmo},
    {MEDIASUBTYPE_mpg4, kMp4Dmo},  {MEDIASUBTYPE_mp42, kMp4Dmo},  {MEDIASUBTYPE_MP42, kMp4Dmo},
};

constexpr VideoDecoderChoice kMpegDecoder{CLSID_QuarnelMpegVideoDecoder, L"Mpg Decoder", false};
constexpr VideoDecoderChoice kRealVideoDecoder{CLSID_RealVideoDecoder, L"RM Decoder", false};
constexpr VideoDecoderChoice kH264Decoder{CLSID_H264Decoder, L"H264 Decoder", false};

// Kept as a bare list because every entry leads to the same decoder; ChooseMp4VideoDecoder tests
// it first.
constexpr GUID kMpegVideoSubtypes[] = {
    MEDIASUBTYPE_MPEG1VideoCD,  MEDIASUBTYPE_MPEG1System, MEDIASUBTYPE_MPEG1Video,
    MEDIASUBTYPE_MPEG2_PROGRAM, MEDIASUBTYPE_MPEG2_VIDEO,
};
constexpr GUID kRealVideoSubtypes[] = {
    MEDIASUBTYPE_RV41, MEDIASUBTYPE_RV20, MEDIASUBTYPE_RV30, MEDIASUBTYPE_RV40, MEDIASUBTYPE_RealVideo,
};

// Works on any row type with a `subtype` member. `end` is exclusive, an empty range gives nullptr,
// and the result points into the table passed in.
template <typename Row>
const Row* FindRow(const Row* begin, const Row* end, const GUID& subtype) {
    for (const Row* row = begin; row != end; ++row) {
        if (row->subtype == subtype) {
            return row;
        }
    }
    return nullptr;
}

template <std::size_t N>
bool Contains(const GUID (&list)[N], const GUID& subtype) {
    for (const GUID& entry : list) {
        if (entry == subtype) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The pointer refers to a constant table that lives as long as the program, so the caller must not
// free it.
const AudioDecoderChoice* FindAudioDecoderGroup(const GUID& subtype) {
    const AudioSubtypeRow* row = FindRow(std::begin(kAudioRows), std::end(kAudioRows), subtype);
    return row ? &row->choice : nullptr;
}

// The pin's order outranks the table's: for {AAC, AC3} the result is kAac, although the AC3 rows
// come first.
AudioDecoderChoice ChooseAudioDecoder(const GUID* subtypes, int count) {
    // A null list or a count of 0 or less skips the loop and ends at the fallback.
    for (int i = 0; subtypes && i < count; ++i) {
        if (const AudioDecoderChoice* choice = FindAudioDecoderGroup(subtypes[i])) {
            return *choice;
        }
    }
    return kFallback;
}

VideoDecoderChoice ChooseAsfVideoDecoder(const GUID& subtype) {
    const VideoSubtypeRow* row = FindRow(std::begin(kMpeg4Rows), std::end(kMpeg4Rows), subtype);
    return row ? row->choice : kAsfVideoDmo;
}

Mp4VideoDecoderChoice ChooseMp4VideoDecoder(const GUID& subtype) {
    if (Contains(kMpegVideoSubtypes, subtype)) {
        return {kMpegDecoder, VideoConnection::FirstOutputWithMpegSetup};
    }
    if (Contains(kRealVideoSubtypes, subtype)) {
        return {kRealVideoDecoder, VideoConnection::FirstVideoPin};
    }
    if (const VideoSubtypeRow* row = FindRow(std::begin(kMpeg4Rows), std::end(kMpeg4Rows), subtype)) {
        return {row->choice, VideoConnection::FirstVideoPin};
    }
    // GUID_NULL also lands here, whereas ChooseAsfVideoDecoder answers the same miss with
    // kAsfVideoDmo.
    return {kH264Decoder, VideoConnection::FirstVideoPin};
}

std::wstring PathExtension(const std::wstring& path) {
    // The size test comes first because size() - 3 is unsigned: for two characters it would wrap
    // and substr would throw. "a.MKV" gives "mkv", "a.ts" gives ".ts".
    std::wstring extension = path.size() < 3 ? std::wstring() : path.substr(path.size() - 3);
    for (wchar_t& c : extension) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return extension;
}

CompanionAudio CompanionAudioFile(const std::wstring& path) {
    if (path.size() < 3) {
        return {{}, CompanionParser::None};
    }
    const std::wstring extension = PathExtension(path);
    // The stem keeps its dot and its case, so "Clip.M2V" becomes "Clip.wav". Whether that file
    // exists is not checked here.
    const std::wstring stem = path.substr(0, path.size() - 3);
    if (extension == L"mpv") {
        return {stem + L"mpa", CompanionParser::StreamParser};
    }
    if (extension == L"m2v" || extension == L"mp2") {
        return {stem + L"wav", CompanionParser::WaveParser};
    }
    return {{}, CompanionParser::None};
}

}  // namespace qn::graphs
