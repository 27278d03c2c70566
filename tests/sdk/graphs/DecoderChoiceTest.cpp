// The builders' decoder tables as tables: each subtype gives its decoder,
// code and connection; unlisted subtypes the fallback; the list order of a
// pin's subtypes wins over the order of the groups.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "sdk/graphs/DecoderChoice.h"

using namespace qn::graphs;

namespace {

// Compares the choice functions with tables of expected results, without building a graph. Each
// test walks its rows, passes a subtype or a path to one function and checks the fields of the
// answer, so a new decoder or extension needs a new row. Name turns the wide names of the choices
// into narrow strings for these comparisons; a null name becomes an empty string. It narrows one
// character at a time, which suits the plain ASCII names used here.
std::string Name(const wchar_t* name) { return name ? std::string(name, name + std::wcslen(name)) : std::string(); }

TEST(DecoderChoice, EachAudioSubtypeGivesItsGroupCodeAndDecoder) {
    // The code cannot be worked out from the group. The MpegAndLpcm rows share one decoder but
    // have the codes 101, 121, 113, 111 and 112, while the three AC3 rows share 100. Letter case
    // counts in a FourCC: "ADTS" belongs to the Aac group, but "adts" is in no group and ends at
    // the fallback.
    const struct {
        GUID subtype;
        AudioDecoderGroup group;
        int32_t code;
        CLSID decoder;
        const char* name;
    } rows[] = {
        {MEDIASUBTYPE_DOLBY_AC3, AudioDecoderGroup::Ac3, 100, CLSID_Ac3Filter, "AC3 Filter"},
        {MEDIASUBTYPE_AC3_ALTERNATE_1, AudioDecoderGroup::Ac3, 100, CLSID_Ac3Filter, "AC3 Filter"},
        {MEDIASUBTYPE_AC3_ALTERNATE_2, AudioDecoderGroup::Ac3, 100, CLSID_Ac3Filter, "AC3 Filter"},
        {MEDIASUBTYPE_DVD_LPCM_AUDIO, AudioDecoderGroup::MpegAndLpcm, 101, CLSID_ElecardAudioDecoder,
         "Elecard Audio Decoder"},
        {MEDIASUBTYPE_MPEG2_AUDIO, AudioDecoderGroup::MpegAndLpcm, 121, CLSID_ElecardAudioDecoder,
         "Elecard Audio Decoder"},
        {MEDIASUBTYPE_MP3, AudioDecoderGroup::MpegAndLpcm, 113, CLSID_ElecardAudioDecoder, "Elecard Audio Decoder"},
        {MEDIASUBTYPE_MPEG1Audio, AudioDecoderGroup::MpegAndLpcm, 111, CLSID_ElecardAudioDecoder,
         "Elecard Audio Decoder"},
        {MEDIASUBTYPE_MPEG1AudioPayload, AudioDecoderGroup::MpegAndLpcm, 112, CLSID_ElecardAudioDecoder,
         "Elecard Audio Decoder"},
        {MEDIASUBTYPE_PCM, AudioDecoderGroup::Pcm, 1, CLSID_NULL, ""},
        {MEDIASUBTYPE_AAC, AudioDecoderGroup::Aac, kAudioCodeUnchanged, CLSID_CoreAacAudioDecoder,
         "CoreAACAudio Decoder"},
        {FourccGuid("ADTS"), AudioDecoderGroup::Aac, kAudioCodeUnchanged, CLSID_CoreAacAudioDecoder,
         "CoreAACAudio Decoder"},
        {FourccGuid("14_4"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        {FourccGuid("28_8"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        {FourccGuid("ATRC"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        {FourccGuid("COOK"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        {FourccGuid("DNET"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        {FourccGuid("SIPR"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        {FourccGuid("RAAC"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        {FourccGuid("RACP"), AudioDecoderGroup::RealAudio, kAudioCodeUnchanged, CLSID_RealAudioDecoder,
         "RMAudio Decoder"},
        // Not in any group.
        {MEDIASUBTYPE_IEEE_FLOAT, AudioDecoderGroup::Fallback, kAudioCodeUnchanged, CLSID_FfdsAudioDecoder,
         "FFDSAudio Decoder"},
        {FourccGuid("adts"), AudioDecoderGroup::Fallback, kAudioCodeUnchanged, CLSID_FfdsAudioDecoder,
         "FFDSAudio Decoder"},
        {GUID_NULL, AudioDecoderGroup::Fallback, kAudioCodeUnchanged, CLSID_FfdsAudioDecoder, "FFDSAudio Decoder"},
    };
    for (const auto& row : rows) {
        // A list of one subtype leaves no choice of order, so the row tests the table alone. The
        // order of longer lists has its own test below.
        const AudioDecoderChoice choice = ChooseAudioDecoder(&row.subtype, 1);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(choice.group, row.group);
        EXPECT_EQ(choice.code, row.code);
        // PCM is the one row with CLSID_NULL and an empty name: it belongs to a group and has a
        // code, yet names no decoder to create.
        EXPECT_EQ(choice.decoder, row.decoder);
        EXPECT_EQ(Name(choice.name), row.name);
        // Only the AAC, RealAudio and fallback decoders fail the branch at their add.
        EXPECT_EQ(choice.addChecked, row.group == AudioDecoderGroup::Aac || row.group == AudioDecoderGroup::RealAudio ||
                                         row.group == AudioDecoderGroup::Fallback);
        // Ties the two functions together: the group lookup must return null for exactly those
        // subtypes that ChooseAudioDecoder sends to the fallback.
        EXPECT_EQ(FindAudioDecoderGroup(row.subtype) == nullptr, row.group == AudioDecoderGroup::Fallback);
    }
}

TEST(DecoderChoice, ThePinsOrderOfSubtypesWinsOverTheGroupsOrder) {
    // The first entry, AAC, already belongs to a group, so the search ends there and AC3 has no
    // say. A search that went group by group, with AC3 first, would give Ac3 instead.
    const GUID aacThenAc3[] = {MEDIASUBTYPE_AAC, MEDIASUBTYPE_DOLBY_AC3};
    EXPECT_EQ(ChooseAudioDecoder(aacThenAc3, 2).group, AudioDecoderGroup::Aac);
    // Unlisted subtypes are passed over until one belongs to a group.
    const GUID unlistedThenPcm[] = {MEDIASUBTYPE_IEEE_FLOAT, GUID_NULL, MEDIASUBTYPE_PCM};
    // The float subtype and GUID_NULL match no group, so the third entry decides and gives PCM's
    // code 1. An unlisted subtype at the front must not bring in the fallback too early.
    EXPECT_EQ(ChooseAudioDecoder(unlistedThenPcm, 3).code, 1);
    // A pin without audio types takes the fallback.
    EXPECT_EQ(ChooseAudioDecoder(nullptr, 0).group, AudioDecoderGroup::Fallback);
    // The count decides, not the pointer: with a count of 0 the AAC entry in the array is ignored.
    EXPECT_EQ(ChooseAudioDecoder(aacThenAc3, 0).group, AudioDecoderGroup::Fallback);
}

TEST(DecoderChoice, AsfVideoSubtypesGiveTheirMediaObjects) {
    // Both spellings of most codes have a row because each gives a different subtype GUID. MPG4
    // and MP42 share one media object, while MP43 has its own, so the digits are no guide to the
    // decoder.
    const struct {
        const char* fourcc;
        CLSID dmo;
        const char* name;
    } rows[] = {
        {"mp4s", CLSID_Mp4sDecoderDmo, "MP4s DMO"},
        {"MP4S", CLSID_Mp4sDecoderDmo, "MP4s DMO"},
        {"m4s2", CLSID_Mp4sDecoderDmo, "MP4s DMO"},
        {"M4S2", CLSID_Mp4sDecoderDmo, "MP4s DMO"},
        {"MP4V", CLSID_Mp4sDecoderDmo, "MP4s DMO"},
        {"mp4v", CLSID_Mp4sDecoderDmo, "MP4s DMO"},
        {"mp43", CLSID_Mp43DecoderDmo, "MP43 DMO"},
        {"MP43", CLSID_Mp43DecoderDmo, "MP43 DMO"},
        {"MPG4", CLSID_Mp4DecoderDmo, "MP4 DMO"},
        {"mpg4", CLSID_Mp4DecoderDmo, "MP4 DMO"},
        {"mp42", CLSID_Mp4DecoderDmo, "MP4 DMO"},
        {"MP42", CLSID_Mp4DecoderDmo, "MP4 DMO"},
        {"WMV2", CLSID_AsfVideoDecoderDmo, "ASF Video DMO"},
        {"WMV3", CLSID_AsfVideoDecoderDmo, "ASF Video DMO"},
    };
    for (const auto& row : rows) {
        // An array of five chars has the same form as a literal such as "H264" with its
        // terminator, which is how FourccGuid is called elsewhere. The row's plain pointer does
        // not carry that length.
        char code[5] = {row.fourcc[0], row.fourcc[1], row.fourcc[2], row.fourcc[3], 0};
        const VideoDecoderChoice choice = ChooseAsfVideoDecoder(FourccGuid(code));
        EXPECT_EQ(choice.decoder, row.dmo) << row.fourcc;
        EXPECT_EQ(Name(choice.name), row.name) << row.fourcc;
        // Every ASF choice is a media object, unlike the MP4 choices below, where the flag differs
        // from row to row.
        EXPECT_TRUE(choice.mediaObject) << row.fourcc;
    }
    // A subtype outside the table gets the same media object as WMV2 and WMV3, so this function
    // gives a decoder even for GUID_NULL.
    EXPECT_EQ(ChooseAsfVideoDecoder(GUID_NULL).decoder, CLSID_AsfVideoDecoderDmo);
}

TEST(DecoderChoice, Mp4VideoSubtypesGiveTheirDecoderAndConnection) {
    // The MPEG rows differ from the rest in their connection, FirstOutputWithMpegSetup; all other
    // rows use FirstVideoPin. The media object flag is true just for the mp4v, MP43 and MP42 rows.
    // H264 Decoder is also the answer for a subtype that is not listed, as the GUID_NULL row
    // shows.
    const struct {
        GUID subtype;
        CLSID decoder;
        const char* name;
        bool mediaObject;
        VideoConnection connection;
    } rows[] = {
        {MEDIASUBTYPE_MPEG1VideoCD, CLSID_QuarnelMpegVideoDecoder, "Mpg Decoder", false,
         VideoConnection::FirstOutputWithMpegSetup},
        {MEDIASUBTYPE_MPEG1System, CLSID_QuarnelMpegVideoDecoder, "Mpg Decoder", false,
         VideoConnection::FirstOutputWithMpegSetup},
        {MEDIASUBTYPE_MPEG1Video, CLSID_QuarnelMpegVideoDecoder, "Mpg Decoder", false,
         VideoConnection::FirstOutputWithMpegSetup},
        {MEDIASUBTYPE_MPEG2_PROGRAM, CLSID_QuarnelMpegVideoDecoder, "Mpg Decoder", false,
         VideoConnection::FirstOutputWithMpegSetup},
        {MEDIASUBTYPE_MPEG2_VIDEO, CLSID_QuarnelMpegVideoDecoder, "Mpg Decoder", false,
         VideoConnection::FirstOutputWithMpegSetup},
        {FourccGuid("RV41"), CLSID_RealVideoDecoder, "RM Decoder", false, VideoConnection::FirstVideoPin},
        {FourccGuid("RV20"), CLSID_RealVideoDecoder, "RM Decoder", false, VideoConnection::FirstVideoPin},
        {FourccGuid("RV30"), CLSID_RealVideoDecoder, "RM Decoder", false, VideoConnection::FirstVideoPin},
        {FourccGuid("RV40"), CLSID_RealVideoDecoder, "RM Decoder", false, VideoConnection::FirstVideoPin},
        {MEDIASUBTYPE_RealVideo, CLSID_RealVideoDecoder, "RM Decoder", false, VideoConnection::FirstVideoPin},
        {FourccGuid("mp4v"), CLSID_Mp4sDecoderDmo, "MP4s DMO", true, VideoConnection::FirstVideoPin},
        {FourccGuid("MP43"), CLSID_Mp43DecoderDmo, "MP43 DMO", true, VideoConnection::FirstVideoPin},
        {FourccGuid("MP42"), CLSID_Mp4DecoderDmo, "MP4 DMO", true, VideoConnection::FirstVideoPin},
        {FourccGuid("H264"), CLSID_H264Decoder, "H264 Decoder", false, VideoConnection::FirstVideoPin},
        {FourccGuid("MJPG"), CLSID_H264Decoder, "H264 Decoder", false, VideoConnection::FirstVideoPin},
        {GUID_NULL, CLSID_H264Decoder, "H264 Decoder", false, VideoConnection::FirstVideoPin},
    };
    for (const auto& row : rows) {
        const Mp4VideoDecoderChoice choice = ChooseMp4VideoDecoder(row.subtype);
        SCOPED_TRACE(row.name);
        // The answer is nested: choice.decoder holds the CLSID, name and media object flag, and
        // the connection stands beside it.
        EXPECT_EQ(choice.decoder.decoder, row.decoder);
        EXPECT_EQ(Name(choice.decoder.name), row.name);
        EXPECT_EQ(choice.decoder.mediaObject, row.mediaObject);
        EXPECT_EQ(choice.connection, row.connection);
    }
}

TEST(DecoderChoice, OnlyThreeExtensionsHaveACompanionAudioFile) {
    // The extension is compared without regard to case, and the new one is written in lower case:
    // "/m/clip.MPV" keeps "/m/clip." and gets "mpa". The wave companion serves both m2v and mp2.
    const struct {
        const wchar_t* path;
        const wchar_t* companion;
        CompanionParser parser;
    } rows[] = {
        {L"/m/clip.mpv", L"/m/clip.mpa", CompanionParser::StreamParser},
        {L"/m/clip.MPV", L"/m/clip.mpa", CompanionParser::StreamParser},
        {L"/m/clip.m2v", L"/m/clip.wav", CompanionParser::WaveParser},
        {L"/m/clip.Mp2", L"/m/clip.wav", CompanionParser::WaveParser},
        // No companion: nothing named like "clip." is looked for.
        {L"/m/clip.avi", L"", CompanionParser::None},
        {L"/m/clip.mpa", L"", CompanionParser::None},
        {L"/m/clip.mp4", L"", CompanionParser::None},
        {L"mp", L"", CompanionParser::None},
        {L"", L"", CompanionParser::None},
    };
    for (const auto& row : rows) {
        const CompanionAudio companion = CompanionAudioFile(row.path);
        // Path and parser must agree: where the parser is None the path is empty, so a caller can
        // test either one.
        EXPECT_EQ(companion.path, row.companion) << Name(row.path);
        EXPECT_EQ(companion.parser, row.parser) << Name(row.path);
    }
    // The companion of "mpv" itself (three characters only) is "mpa".
    EXPECT_EQ(CompanionAudioFile(L"mpv").path, L"mpa");
}

}  // namespace
