/*
 * Reads a profile through its interfaces and writes it as indented XML into one string. ProfileXml
 * fetches the version, texts and counts, then takes streams and exclusions by index as values,
 * which AppendStream and AppendExclusion turn into elements. Element writes straight into the
 * shared string, so the order of calls is the order of the text. An element ended with Open needs
 * a later EndElement of the same depth and name; one without children ends with Close. The
 * caller's string is set only after everything has been read.
 */
#include "platform/wmprofile/ProfileXml.h"

#include <string_view>

#include "platform/com/ComPtr.h"
#include "platform/com/Guid.h"
#include "platform/wmprofile/MutualExclusion.h"
#include "platform/wmprofile/StreamConfig.h"
#include "platform/wmprofile/TextProtocol.h"

namespace qn::wm {

namespace {

// Takes the place of characters XML cannot carry, so that a stray control character in a name does
// not make the whole document unreadable.
constexpr wchar_t kReplacement = 0xFFFD;

// Whether XML 1.0 can carry the character at all.
bool XmlCharacter(wchar_t c) {
    // Where wchar_t is signed, a negative value becomes a large one here and falls outside all the
    // ranges.
    const auto u = static_cast<uint32_t>(c);
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
           (u >= 0x10000 && u <= 0x10FFFF);
}

// Looks at each input character once, so the ampersands it writes are not escaped again: a<b
// becomes a&lt;b.
void AppendEscaped(std::wstring& out, std::wstring_view text) {
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            // Kept as they are when read back, not folded into blanks.
            case L'\t':
                out += L"&#9;";
                break;
            case L'\n':
                out += L"&#10;";
                break;
            case L'\r':
                out += L"&#13;";
                break;
            default:
                out += XmlCharacter(c) ? c : kReplacement;
                break;
        }
    }
}

// One element being written: its attributes, then children or its end.
class Element {
public:
    // Writes the indent, two blanks a level, and the open start tag. Attributes must follow before
    // Open or Close; a later one would land outside the tag.
    Element(std::wstring& out, int depth, std::wstring_view name) : out_(out) {
        out_.append(static_cast<size_t>(depth) * 2, L' ');
        out_ += L'<';
        out_ += name;
    }
    // The value is escaped but the name is not, so the name must already be a valid XML name.
    Element& Attr(std::wstring_view name, std::wstring_view value) {
        out_ += L' ';
        out_ += name;
        out_ += L"=\"";
        AppendEscaped(out_, value);
        out_ += L'"';
        return *this;
    }
    // Callers spell out uint64_t or int64_t because a WORD, for one, converts equally well to
    // either and the call would be ambiguous.
    Element& Attr(std::wstring_view name, uint64_t value) { return Attr(name, std::to_wstring(value)); }
    Element& Attr(std::wstring_view name, int64_t value) { return Attr(name, std::to_wstring(value)); }
    Element& Attr(std::wstring_view name, const GUID& value) { return Attr(name, com::GuidToString(value)); }
    // Ends the start tag of an element with children.
    void Open() { out_ += L">\n"; }
    // Ends an element without children.
    void Close() { out_ += L"/>\n"; }

private:
    std::wstring& out_;
};

void EndElement(std::wstring& out, int depth, std::wstring_view name) {
    out.append(static_cast<size_t>(depth) * 2, L' ');
    out += L"</";
    out += name;
    out += L">\n";
}

std::wstring VersionText(WMT_VERSION version) {
    const DWORD v = version;
    // The high word is the major version, the low word the minor: 0x00090000 gives 9.0.
    return std::to_wstring(v >> 16) + L"." + std::to_wstring(v & 0xFFFF);
}

std::wstring StreamTypeText(const GUID& type) {
    if (type == MEDIATYPE_Audio) {
        return L"audio";
    }
    if (type == MEDIATYPE_Video) {
        return L"video";
    }
    return com::GuidToString(type);
}

// A four-character code as its characters when they are printable.
std::wstring FourccText(DWORD code) {
    std::wstring text;
    for (int i = 0; i < 4; ++i) {
        // The first character is in the lowest byte: 0x32564D57 gives WMV2.
        const auto c = static_cast<wchar_t>((code >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            // One unprintable byte drops the characters gathered so far and writes the whole code
            // as a decimal number, so 0 gives "0".
            return std::to_wstring(code);
        }
        text += c;
    }
    return text;
}

// The size is checked before the block is cast, so no field is read past its end. Another format
// type, or a block too short, writes nothing and leaves the mediatype element empty. Bytes after
// the fixed structure are not written.
void AppendFormat(std::wstring& out, int depth, const AM_MEDIA_TYPE& type) {
    if (type.formattype == FORMAT_WaveFormatEx && type.cbFormat >= sizeof(WAVEFORMATEX)) {
        const auto* w = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        Element(out, depth, L"waveformat")
            .Attr(L"tag", uint64_t{w->wFormatTag})
            .Attr(L"channels", uint64_t{w->nChannels})
            .Attr(L"samplespersec", uint64_t{w->nSamplesPerSec})
            .Attr(L"avgbytespersec", uint64_t{w->nAvgBytesPerSec})
            .Attr(L"blockalign", uint64_t{w->nBlockAlign})
            .Attr(L"bitspersample", uint64_t{w->wBitsPerSample})
            .Close();
    } else if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // Width and height go out signed, since a negative biHeight marks a top-down picture.
        const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        Element(out, depth, L"videoinfo")
            .Attr(L"width", int64_t{v->bmiHeader.biWidth})
            .Attr(L"height", int64_t{v->bmiHeader.biHeight})
            .Attr(L"bitrate", uint64_t{v->dwBitRate})
            .Attr(L"avgtimeperframe", int64_t{v->AvgTimePerFrame})
            .Attr(L"compression", FourccText(v->bmiHeader.biCompression))
            .Attr(L"bitcount", uint64_t{v->bmiHeader.biBitCount})
            .Close();
    }
}

void AppendStream(std::wstring& out, const StreamValues& s) {
    Element(out, 1, L"stream")
        .Attr(L"number", uint64_t{s.number})
        .Attr(L"type", StreamTypeText(s.type))
        .Attr(L"name", s.name)
        .Attr(L"bitrate", uint64_t{s.bitrate})
        .Attr(L"bufferwindow", uint64_t{s.bufferWindow})
        .Attr(L"language", uint64_t{s.language})
        .Attr(L"codec", uint64_t{s.codecIndex})
        .Attr(L"format", uint64_t{s.formatIndex})
        .Open();
    // Written for every stream, even with variable bit rate off; `enabled` then says 0 and the
    // other values still appear.
    Element(out, 2, L"vbr")
        .Attr(L"enabled", uint64_t{s.vbr ? 1u : 0u})
        .Attr(L"mode", uint64_t{s.vbrMode})
        .Attr(L"quality", uint64_t{s.vbrQuality})
        .Attr(L"peakbitrate", uint64_t{s.peakBitrate})
        .Attr(L"peakbufferwindow", uint64_t{s.peakBufferWindow})
        .Close();
    // Only a video stream gets this element, judged by the stream's own type and not by the media
    // type's major type.
    if (s.type == MEDIATYPE_Video) {
        Element(out, 2, L"video")
            .Attr(L"keyframespacing", int64_t{s.keyFrameSpacing})
            .Attr(L"quality", uint64_t{s.quality})
            .Close();
    }
    Element(out, 2, L"mediatype")
        .Attr(L"majortype", s.mediaType.majortype)
        .Attr(L"subtype", s.mediaType.subtype)
        .Attr(L"formattype", s.mediaType.formattype)
        .Open();
    AppendFormat(out, 3, s.mediaType);
    EndElement(out, 2, L"mediatype");
    EndElement(out, 1, L"stream");
}

// Lists the streams by number in the order they are held. Without streams, the start and end tags
// stand with nothing between them.
void AppendExclusion(std::wstring& out, const ExclusionValues& e) {
    Element(out, 1, L"mutualexclusion").Attr(L"type", e.type).Open();
    for (WORD number : e.streams) {
        Element(out, 2, L"streamref").Attr(L"number", uint64_t{number}).Close();
    }
    EndElement(out, 1, L"mutualexclusion");
}

}  // namespace

HRESULT ProfileXml(IWMProfile* profile, std::wstring* text) {
    // Checked before `text`, so two null arguments give E_INVALIDARG.
    if (profile == nullptr) {
        return E_INVALIDARG;
    }
    if (text == nullptr) {
        return E_POINTER;
    }
    WMT_VERSION version{};
    std::wstring name;
    std::wstring description;
    DWORD streams = 0;
    DWORD exclusions = 0;
    // Each read runs only if those before it succeeded, so the first failure is the one returned.
    HRESULT hr = profile->GetVersion(&version);
    if (SUCCEEDED(hr)) {
        // The length type is named because it differs between texts: DWORD for a profile's, WORD
        // for a stream's name.
        hr = TakeText<DWORD>([&](WCHAR* t, DWORD* n) { return profile->GetName(t, n); }, &name);
    }
    if (SUCCEEDED(hr)) {
        hr = TakeText<DWORD>([&](WCHAR* t, DWORD* n) { return profile->GetDescription(t, n); }, &description);
    }
    if (SUCCEEDED(hr)) {
        hr = profile->GetStreamCount(&streams);
    }
    if (SUCCEEDED(hr)) {
        hr = profile->GetMutualExclusionCount(&exclusions);
    }
    if (FAILED(hr)) {
        return hr;
    }
    std::wstring out;
    Element(out, 0, L"profile")
        .Attr(L"version", VersionText(version))
        .Attr(L"name", name)
        .Attr(L"description", description)
        .Open();
    // The counts were taken earlier and the profile is not locked between calls, so streams added
    // meanwhile are left out.
    for (DWORD i = 0; i < streams; ++i) {
        StreamValues values;
        hr = ReadProfileStream(profile, i, &values);
        if (FAILED(hr)) {
            return hr;
        }
        AppendStream(out, values);
    }
    for (DWORD i = 0; i < exclusions; ++i) {
        com::ComPtr<IWMMutualExclusion> exclusion;
        ExclusionValues values;
        // Yields a separate object holding a copy, which is then read back into values through its
        // interface.
        hr = profile->GetMutualExclusion(i, exclusion.Put());
        if (SUCCEEDED(hr)) {
            hr = ReadExclusionValues(exclusion.Get(), &values);
        }
        if (FAILED(hr)) {
            return hr;
        }
        AppendExclusion(out, values);
    }
    EndElement(out, 0, L"profile");
    *text = std::move(out);
    return S_OK;
}

}  // namespace qn::wm
