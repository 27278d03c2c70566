/*
 * Turns packed numbers into display text, reads numbers leniently from typed text, and converts a
 * '|'-separated file filter into the form a file dialog takes. The formatters share one snprintf
 * helper, while the two scanners skip leading blanks, take the sign off themselves and leave the
 * digits to std::from_chars. The filter conversion splits its input into views and copies only
 * what goes into the result. No state is kept between calls.
 */
#include "demos/common/DemoText.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <limits>
#include <vector>

namespace qn::demo {

namespace {

// Arguments beyond those the format uses are ignored. The longest result here, four fields of 255,
// takes 15 characters and fits the buffer.
std::string Printf(const char* format, unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The text from its first character that is not a blank (as scanf skips them).
std::string_view NumberStart(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Running one step past the last character pushes the final part too: "a;;b" gives "a", "" and
    // "b", and empty text gives one empty part.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == separator) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

// One byte per field, hours on top, read as plain binary: 0x0A1E0F05 gives 10:30:15:05.
std::string FormatTimeCode(uint32_t packed) {
    return Printf("%02u:%02u:%02u:%02u", packed >> 24, (packed >> 16) & 0xFFu, (packed >> 8) & 0xFFu, packed & 0xFFu);
}

// The top byte is ignored: 0x00020A03 gives 2.10.3.
std::string FormatVersion(uint32_t version) {
    return Printf("%u.%u.%u", (version >> 16) & 0xFFu, (version >> 8) & 0xFFu, version & 0xFFu);
}

std::string FormatHex8(uint32_t value) { return Printf("%.8x", value, 0, 0); }

// Text after the digits is ignored, so " -42px" gives -42; without digits there is no value.
std::optional<int32_t> ScanDecimal(std::string_view text) {
    std::string_view s = NumberStart(text);
    const bool negative = !s.empty() && s.front() == '-';
    // std::from_chars accepts no leading '+', so the sign is handled here. It does accept '-',
    // hence the check below that refuses "--5" and "+-5".
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (end == s.data() || (!s.empty() && s.front() == '-')) return std::nullopt;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Clamps instead of wrapping: 3000000000 gives 2147483647. The error needs its own test
    // because magnitude stays 0 when even 64 bits overflow.
    if (error == std::errc::result_out_of_range || magnitude > kMax) {
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

float ScanFloat(std::string_view text) {
    std::string_view s = NumberStart(text);
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return 0.0f;
    double v = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (end == s.data() || error == std::errc::result_out_of_range) return 0.0f;
    // Converting a double beyond float's range is undefined, so 1e39 is mapped to infinity
    // explicitly.
    const float f =
        v > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity() : static_cast<float>(v);
    return negative ? -f : f;
}

// "Video (*.avi)|*.avi;*.mpg|All|*.*" with separator ";;" gives "Video (*.avi *.mpg);;All (*)".
std::string FileDialogFilters(std::string_view filter, std::string_view separator) {
    std::vector<std::string_view> parts = Split(filter, '|');
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    std::string out;
    // Parts are taken in pairs, so a last description without patterns is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string_view description = parts[i];
        const std::size_t paren = description.find('(');
        // Any pattern list in the description is cut off, since it is rebuilt from the patterns.
        if (paren != std::string_view::npos) description = description.substr(0, paren);
        std::string entry(Trimmed(description));
        entry += " (";
        bool first = true;
        for (std::string_view pattern : Split(parts[i + 1], ';')) {
            pattern = Trimmed(pattern);
            if (pattern.empty()) continue;
            if (!first) entry += ' ';
            entry += pattern == "*.*" ? std::string_view("*") : pattern;
            first = false;
        }
        entry += ')';
        if (!out.empty()) out += separator;
        out += entry;
    }
    return out;
}

}  // namespace qn::demo
