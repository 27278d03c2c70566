// The rows by which Open recognises a media file.
#include "sdk/graphs/OpenDispatch.h"

#include <cwctype>
#include <iterator>
#include <string_view>

#include "platform/com/Catalogue.h"
#include "platform/os/Os.h"

namespace qn::graphs {

namespace {

// Chooses the table row that decides how a file is opened, and turns that row's kind into a stream
// number. FindOpenRow and StreamKindOf compare extensions exactly, so both need the lower-case
// form that OpenExtension returns. The table is constant, and the functions keep no state between
// calls.
constexpr OpenSource Kept = OpenSource::Kept;
constexpr OpenSource Removed = OpenSource::Removed;
constexpr OpenSource NoVideoRender = OpenSource::NoVideoRender;
using enum OpenBuilder;

// Order matters: the first match within a pass wins, and FindOpenRow falls back to the last
// element, so the row with neither subtype nor extensions must stay at the end.
const OpenRow kRows[] = {
    {1, &MEDIASUBTYPE_MPEG1VideoCD, nullptr, Kept, MpegProgramStream, OpenKind::Mpeg1, 1, 1},
    {2, &MEDIASUBTYPE_MPEG1System, nullptr, Kept, MpegProgramStream, OpenKind::Mpeg1, 1, 2},
    {3, &MEDIASUBTYPE_MPEG1Video, nullptr, Kept, MpegProgramStream, OpenKind::Mpeg1, 1, 3},
    {4, &MEDIASUBTYPE_MPEG2_PROGRAM, nullptr, Kept, MpegProgramStream, OpenKind::Mpeg2OrVob, 11, 11},
    {5, &MEDIASUBTYPE_MP4, nullptr, Removed, Mp4, OpenKind::None, 41, 41},
    {6, nullptr, "rm|rmvb", OpenSource::RealMedia, OpenBuilder::RealMedia, OpenKind::None, 21, 21},
    {7, nullptr, "avi", Kept, Avi, OpenKind::None, 61, 61},
    {8, nullptr, "asf", Removed, Asf, OpenKind::None, 51, 51},
    {9, nullptr, "mkv", Removed, Mp4, OpenKind::None, 41, 41},
    {10, nullptr, "mxf", Kept, Mxf, OpenKind::None, 0, 0},
    {11, nullptr, "flv", Kept, Flv, OpenKind::None, 71, 0},
    {12, nullptr, "wmv", Removed, Asf, OpenKind::None, 31, 31},
    {13, nullptr, "mpg|dat|mpeg", Kept, MpegProgramStream, OpenKind::ByPackHeader, 0, 0},
    {14, nullptr, "ts|m2t|m2ts", Removed, Mp4, OpenKind::None, 0, 0},
    {15, nullptr, "vob", Kept, MpegProgramStream, OpenKind::Vob, 0, 0},
    {16, nullptr, "mp4", Removed, Mp4, OpenKind::None, 41, 41},
    {17, nullptr, "mp3|wav|wma|mpa", NoVideoRender, AudioFile, OpenKind::None, kNoSourceFormat, 0},
    {18, nullptr, nullptr, Kept, None, OpenKind::None, kNoSourceFormat, 0},
};

// Matches whole entries only: "rm" does not match "rmvb". For "dat" in "mpg|dat|mpeg", "mpg"
// fails, four characters are dropped and "dat" then matches.
bool NamesExtension(const char* list, std::string_view extension) {
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        if (rest.substr(0, bar) == extension) {
            return true;
        }
        // The last entry has no bar. Without this exit npos + 1 would wrap to 0, nothing would be
        // removed and the loop would never end.
        if (bar == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    return false;
}

}  // namespace

std::string OpenExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? path : path.substr(dot + 1);
    for (wchar_t& c : extension) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return qn::os::WideToUtf8(extension);
}

const OpenRow& FindOpenRow(const GUID& subtype, const std::string& extension) {
    // The subtype rows first, then the extension rows.
    for (const OpenRow& row : kRows) {
        // A subtype match overrides the name: an MPEG2_PROGRAM file called "x.mpg" gets row 4, not
        // row 13.
        if (row.subtype != nullptr && *row.subtype == subtype) {
            return row;
        }
    }
    for (const OpenRow& row : kRows) {
        if (row.extensions != nullptr && NamesExtension(row.extensions, extension)) {
            return row;
        }
    }
    return kRows[std::size(kRows) - 1];
}

uint32_t StreamKindOf(OpenKind kind, const std::string& extension, uint32_t packType) {
    switch (kind) {
        case OpenKind::Mpeg1:
            return 1;
        case OpenKind::Mpeg2OrVob:
            // A "vob" file matched by its subtype thus gets 3, the same as one matched by row 15.
            return extension == "vob" ? 3 : 2;
        case OpenKind::ByPackHeader:
            // Any pack type other than 2, including 0, counts as MPEG-1.
            return packType == 2 ? 2 : 1;
        case OpenKind::Vob:
            return 3;
        case OpenKind::None:
            break;
    }
    return 0;
}

}  // namespace qn::graphs
