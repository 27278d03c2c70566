// The text form of the registry file.
//
//   qn-registry 1
//   key "HKCR" "CLSID" "{...}"
//     value "" sz "Friendly name"
//     value "Merit" dword 2097152
//     value "Data" binary "00ff10"
//
// One record a line; every name and text is quoted, with backslash, quote, the
// control characters and code units that are no Unicode scalar written as
// escapes (\\, \", \u{hex}), so no name can end its line or its quotes. Other
// text is UTF-8. Anything else makes the file unparsable.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/RegistryStore.h"

namespace qn::com::registry {

namespace {

// The first line has to equal this text exactly, without so much as a trailing blank. Changing it
// makes existing registry files unparsable, which Read reports as ERROR_REGISTRY_CORRUPT.
constexpr std::string_view kHeader = "qn-registry 1";

// The surrogate range is left out. AppendQuoted escapes what fails this test and Utf8 refuses it
// as raw bytes; both must use the same rule, or text written here would not read back.
bool IsScalar(uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// `c` must be a scalar, as nothing is checked here. The shifts bind tighter than the `|`: for
// 0xE9, 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
void AppendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | c >> 6));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | c >> 12));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | c >> 18));
        out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendQuoted(std::string* out, std::wstring_view text) {
    static const char kHex[] = "0123456789abcdef";
    out->push_back('"');
    for (const wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c == '\\' || c == '"') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F || !IsScalar(c)) {
            out->append("\\u{");
            std::string digits;
            for (uint32_t v = c; v != 0 || digits.empty(); v >>= 4) {
                digits.insert(digits.begin(), kHex[v & 0xF]);
            }
            out->append(digits);
            out->push_back('}');
        } else {
            AppendUtf8(out, c);
        }
    }
    out->push_back('"');
}

// A cursor over one line.
class LineReader {
public:
    // Keeps a view and no copy, so the text behind `line` must outlive the reader.
    explicit LineReader(std::string_view line) : line_(line) {}

    void SkipBlanks() {
        while (pos_ < line_.size() && line_[pos_] == ' ') {
            ++pos_;
        }
    }
    // Moves past blanks before it answers, so blanks at the end of a record are accepted.
    bool AtEnd() {
        SkipBlanks();
        return pos_ == line_.size();
    }
    // Looks at the opening quote without consuming it, so that Parse can tell the end of a key's
    // path from a name that is malformed.
    bool NextIsQuoted() {
        SkipBlanks();
        return pos_ < line_.size() && line_[pos_] == '"';
    }
    // A bare word of letters and digits.
    bool Word(std::string* word) {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < line_.size() &&
               ((line_[pos_] >= 'a' && line_[pos_] <= 'z') || (line_[pos_] >= '0' && line_[pos_] <= '9'))) {
            ++pos_;
        }
        *word = std::string(line_.substr(start, pos_ - start));
        return !word->empty();
    }
    // Succeeds only at the closing quote; a line that ends first is a failure. On failure `text`
    // may hold the part decoded so far and the cursor stays where decoding stopped, so a caller
    // has to give up the line.
    bool Quoted(std::wstring* text) {
        SkipBlanks();
        if (pos_ >= line_.size() || line_[pos_] != '"') {
            return false;
        }
        ++pos_;
        text->clear();
        while (pos_ < line_.size()) {
            const auto b = static_cast<uint8_t>(line_[pos_]);
            if (b == '"') {
                ++pos_;
                return true;
            }
            // The writer escapes control characters, so a raw one, a tab for instance, means the
            // text did not come from AppendQuoted.
            if (b < 0x20 || b == 0x7F) {
                return false;
            }
            if (b == '\\') {
                if (!Escape(text)) {
                    return false;
                }
                // Escape has already moved the cursor past the whole escape, as Utf8 does for its
                // sequence below; advancing here would lose a character.
                continue;
            }
            uint32_t c = 0;
            if (!Utf8(&c)) {
                return false;
            }
            text->push_back(static_cast<wchar_t>(c));
        }
        return false;
    }

private:
    bool Escape(std::wstring* text) {
        ++pos_;
        if (pos_ >= line_.size()) {
            return false;
        }
        const char e = line_[pos_++];
        if (e == '\\' || e == '"') {
            text->push_back(static_cast<wchar_t>(e));
            return true;
        }
        if (e != 'u' || pos_ >= line_.size() || line_[pos_] != '{') {
            return false;
        }
        ++pos_;
        uint64_t value = 0;
        int digits = 0;
        while (pos_ < line_.size() && line_[pos_] != '}') {
            const char h = line_[pos_++];
            int d = -1;
            if (h >= '0' && h <= '9') {
                d = h - '0';
            } else if (h >= 'a' && h <= 'f') {
                d = h - 'a' + 10;
            }
            // Eight digits reach at most 0xFFFFFFFF, so the later cast to 32 bits loses nothing.
            if (d < 0 || ++digits > 8) {
                return false;
            }
            value = value << 4 | static_cast<uint64_t>(d);
        }
        if (pos_ >= line_.size() || digits == 0) {
            return false;
        }
        ++pos_;
        // No scalar test here: escapes are how code units that are no scalar, such as lone
        // surrogates, survive a write and a read.
        text->push_back(static_cast<wchar_t>(static_cast<uint32_t>(value)));
        return true;
    }

    // One UTF-8 sequence that encodes a Unicode scalar in its shortest form.
    bool Utf8(uint32_t* out) {
        // The caller has checked that a byte is left at the cursor.
        const auto b0 = static_cast<uint8_t>(line_[pos_]);
        int extra = 0;
        uint32_t c = 0;
        if (b0 < 0x80) {
            c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            c = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            c = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            c = b0 & 0x07;
        } else {
            return false;
        }
        // The sum is the index of the sequence's last byte. With the cursor at 5 and two more
        // bytes needed, a line of 7 bytes is refused, because index 7 lies past its end.
        if (pos_ + static_cast<std::size_t>(extra) >= line_.size()) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            const auto b = static_cast<uint8_t>(line_[pos_ + static_cast<std::size_t>(i)]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (b & 0x3F);
        }
        // Indexed by the number of further bytes: the smallest value that needs that length. The
        // bytes C0 AF decode to 0x2F, below 0x80, and are refused, so each character has one raw
        // form.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[extra] || !IsScalar(c)) {
            return false;
        }
        // The cursor moves only once the sequence is accepted.
        pos_ += static_cast<std::size_t>(extra) + 1;
        *out = c;
        return true;
    }

    std::string_view line_;
    std::size_t pos_ = 0;
};

// Two digits make a byte, so "00ff10" gives 0x00, 0xFF, 0x10 and an empty text gives no bytes.
// Capital digits are refused; Serialise writes small ones.
bool ParseHex(std::wstring_view text, std::vector<uint8_t>* bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes->clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const wchar_t h = text[j];
            int d = -1;
            if (h >= L'0' && h <= L'9') {
                d = h - L'0';
            } else if (h >= L'a' && h <= L'f') {
                d = h - L'a' + 10;
            }
            if (d < 0) {
                return false;
            }
            value = value << 4 | d;
        }
        bytes->push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// Ten digits are the length of 4294967295, the largest DWORD. The cap keeps the 64-bit sum from
// overflowing, so the range check after the loop is reliable: 4294967296 gets that far and is
// refused there.
bool ParseNumber(const std::string& word, DWORD* number) {
    if (word.empty() || word.size() > 10) {
        return false;
    }
    uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) {
        return false;
    }
    *number = static_cast<DWORD>(value);
    return true;
}

// Starts just after the word "value". Each branch fills the member that belongs to its type and
// demands the end of the line, so trailing text fails the whole parse.
bool ParseValue(LineReader& line, Value* value) {
    std::string type;
    if (!line.Quoted(&value->name) || !line.Word(&type)) {
        return false;
    }
    if (type == "sz") {
        value->type = REG_SZ;
        return line.Quoted(&value->text) && line.AtEnd();
    }
    if (type == "dword") {
        std::string number;
        value->type = REG_DWORD;
        return line.Word(&number) && ParseNumber(number, &value->number) && line.AtEnd();
    }
    if (type == "binary") {
        std::wstring hex;
        value->type = REG_BINARY;
        return line.Quoted(&hex) && ParseHex(hex, &value->data) && line.AtEnd();
    }
    return false;
}

}  // namespace

// Records come out in the order of the map, so equal trees give equal text, and a key precedes the
// keys below it because its joined path is a prefix of theirs.
std::string Tree::Serialise() const {
    static const char kHex[] = "0123456789abcdef";
    std::string out(kHeader);
    out.push_back('\n');
    for (const auto& [folded, key] : keys_) {
        // The constructor of Tree makes the roots, so a root needs a record only to carry values.
        if (IsRoot(key.path) && key.values.empty()) {
            continue;
        }
        out.append("key");
        for (const std::wstring& name : key.path) {
            out.push_back(' ');
            AppendQuoted(&out, name);
        }
        out.push_back('\n');
        for (const auto& [foldedName, value] : key.values) {
            out.append("  value ");
            AppendQuoted(&out, value.name);
            if (value.type == REG_SZ) {
                out.append(" sz ");
                AppendQuoted(&out, value.text);
            } else if (value.type == REG_DWORD) {
                out.append(" dword ");
                out.append(std::to_string(value.number));
            } else {
                // Whatever is neither REG_SZ nor REG_DWORD takes this form and reads back as
                // REG_BINARY.
                out.append(" binary \"");
                for (const uint8_t b : value.data) {
                    out.push_back(kHex[b >> 4]);
                    out.push_back(kHex[b & 0xF]);
                }
                out.push_back('"');
            }
            out.push_back('\n');
        }
    }
    return out;
}

// Builds a separate tree and assigns `out` only after the last line is accepted. One bad line
// rejects the whole text, so a damaged file is not loaded in part.
bool Tree::Parse(std::string_view text, Tree* out) {
    Tree tree;
    tree.loading_ = true;
    bool header = false;
    const Key* current = nullptr;
    Path currentPath;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // The last line may lack its newline.
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!header) {
            if (line != kHeader) {
                return false;
            }
            header = true;
            continue;
        }
        LineReader reader(line);
        // Blank lines are skipped, but only after the header; one before it fails the header test.
        if (reader.AtEnd()) {
            continue;
        }
        std::string word;
        if (!reader.Word(&word)) {
            return false;
        }
        if (word == "key") {
            Path path;
            std::wstring name;
            while (reader.NextIsQuoted()) {
                // JoinFolded separates names with a backslash, so a name containing one would be
                // taken for two levels of the path.
                if (!reader.Quoted(&name) || name.empty() || name.find(L'\\') != std::wstring::npos) {
                    return false;
                }
                path.push_back(name);
            }
            // The first name must be a root the new tree already has. A key that is repeated, or
            // was made earlier as a parent, is no error: Create succeeds and its values are added
            // to.
            if (!reader.AtEnd() || path.empty() || tree.Find({path[0]}) == nullptr ||
                tree.Create(path, nullptr) != ERROR_SUCCESS) {
                return false;
            }
            currentPath = path;
            current = tree.Find(path);
        } else if (word == "value") {
            Value value;
            // A value belongs to the last key record, so one before any key is refused.
            if (current == nullptr || !ParseValue(reader, &value)) {
                return false;
            }
            // Cannot fail here: the key was just created and refusals are off while loading. Of
            // two values with the same folded name the later wins.
            tree.SetValue(currentPath, std::move(value));
        } else {
            return false;
        }
    }
    // Reached without a header when the text is empty. An empty file is thus corrupt, while a
    // missing one counts as an empty tree.
    if (!header) {
        return false;
    }
    // Create and SetValue have set the mark while loading. Left set, it would pass into the copy
    // Modify makes, and the file would be rewritten even when nothing changed. `loading_` must be
    // cleared likewise, or that copy would ignore refusals.
    tree.changed_ = false;
    tree.loading_ = false;
    *out = std::move(tree);
    return true;
}

}  // namespace qn::com::registry
