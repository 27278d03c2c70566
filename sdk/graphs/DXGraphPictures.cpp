// The picture the video path shows: its frame time, the current picture as
// a packed bitmap, and that picture written as a bitmap file.
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/MediaFormats.h"
#include "platform/os/Os.h"
#include "platform/os/PlainFiles.h"
#include "sdk/graphs/DXGraph.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Entries of a packed bitmap's colour table: the count the header gives, else
// the whole palette of a bit count of 8 or less.
uint32_t ColourTableEntries(const BITMAPINFOHEADER& header) {
    if (header.biClrUsed != 0) {
        return header.biClrUsed;
    }
    return header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
}

// The file header in front of a packed bitmap of `imageBytes` bytes.
void MakeFileHeader(const BITMAPINFOHEADER& header, uint32_t imageBytes, uint8_t* out) {
    std::memset(out, 0, kFileHeaderBytes);
    Put16(out, 0x4D42);  // "BM"
    Put32(out + 2, imageBytes + kFileHeaderBytes);
    Put32(out + 10, header.biSize + 4 * ColourTableEntries(header) + kFileHeaderBytes);
}

}  // namespace

BOOL CDXGraph::GetAverageFrameTime(double* seconds) {
    return m_pBasicVideo && seconds != nullptr && SUCCEEDED(m_pBasicVideo->get_AvgTimePerFrame(seconds)) ? 1 : 0;
}

BOOL CDXGraph::GetCurrentImage(LONG* size, LONG* buffer) {
    if (!m_pBasicVideo || buffer == nullptr || size == nullptr) {
        return 0;
    }
    LONG bytes = 0;
    if (FAILED(m_pBasicVideo->GetCurrentImage(&bytes, nullptr))) {
        return 0;
    }
    *size = bytes;
    const HRESULT hr = m_pBasicVideo->GetCurrentImage(&bytes, buffer);
    *size = bytes;
    return SUCCEEDED(hr) ? 1 : 0;
}

BOOL CDXGraph::SaveCurrentImage(const wchar_t* path) {
    if (!m_pBasicVideo || path == nullptr) {
        return 0;
    }
    LONG bytes = 0;
    // A picture too small to hold its own header is none.
    if (FAILED(m_pBasicVideo->GetCurrentImage(&bytes, nullptr)) ||
        bytes < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) {
        return 0;
    }
    std::vector<LONG> image((static_cast<std::size_t>(bytes) + sizeof(LONG) - 1) / sizeof(LONG));
    LONG fetched = bytes;
    if (FAILED(m_pBasicVideo->GetCurrentImage(&fetched, image.data()))) {
        return 0;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data(), sizeof header);
    uint8_t fileHeader[kFileHeaderBytes];
    MakeFileHeader(header, static_cast<uint32_t>(bytes), fileHeader);

    // A new file or a regular one, written beside the name first: a failure
    // leaves what the name held and removes only the file made here.
    const std::string name = qn::os::WideToUtf8(path);
    std::string error;
    qn::os::PlainFileReplacement file;
    const bool written = file.Create(name, &error) &&
                         qn::os::WriteAllTo(file.Descriptor(), fileHeader, sizeof fileHeader) &&
                         qn::os::WriteAllTo(file.Descriptor(), image.data(), static_cast<std::size_t>(bytes)) &&
                         file.Close() == 0 && file.Commit(&error);
    if (!written) {
        qn::os::LogLine("SaveCurrentImage: \"" + name + "\" not written" + (error.empty() ? "" : ": " + error));
        return 0;
    }
    return 1;
}
