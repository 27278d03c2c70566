// Finding the caption's face through fontconfig.
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>

#include "demos/overlay/caption/CaptionText.h"

namespace qn::demo::overlay::caption {

namespace {

// Serves both the patterns created here and the matches from FcFontMatch; the caller owns either
// kind.
struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternFree>;

struct CharSetFree {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using CharSetPtr = std::unique_ptr<FcCharSet, CharSetFree>;

// The string belongs to the pattern, so it is copied into the result before the caller frees the
// match.
std::string FileOf(const FcPattern* match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return {};
    return reinterpret_cast<const char*>(file);
}

// Fontconfig's best match for `pattern`, kept only when `accept` agrees.
template <typename Accept>
std::string Match(FcConfig* config, FcPattern* pattern, Accept accept) {
    // FcFontMatch expects both substitutions to have been applied to the pattern, first the
    // configuration's rules, then the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern, &result));
    // Fontconfig returns the nearest font even when the request cannot be met, for instance
    // another family for a missing one. `accept` is what turns such a substitute into "not found".
    if (!match || result != FcResultMatch || !accept(match.get())) return {};
    return FileOf(match.get());
}

// A font can carry several family names, such as one per language, so each index is tried until no
// further value comes.
bool HasFamily(const FcPattern* match, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    }
    return false;
}

// One missing character rejects the face. The set stays the property of the match and is not freed
// here.
bool Covers(const FcPattern* match, const std::u32string& text) {
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &set) != FcResultMatch || set == nullptr) return false;
    for (const char32_t c : text) {
        if (!FcCharSetHasChar(set, static_cast<FcChar32>(c))) return false;
    }
    return true;
}

}  // namespace

std::string CaptionFontFile() {
    // The path is returned as it stands, without loading fontconfig or testing the file. A
    // variable set to nothing counts as unset.
    if (const char* forced = std::getenv("QN_CAPTION_FONT"); forced != nullptr && *forced != '\0') return forced;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return {};
    const std::u32string text = CaptionCodePoints();
    std::string file;
    {
        // Each attempt runs only while `file` is empty, and its patterns go at the end of its
        // block, before the configuration they were matched against is destroyed.
        PatternPtr named(FcPatternCreate());
        FcPatternAddString(named.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kPreferredFace));
        file = Match(config, named.get(), [](const FcPattern* m) { return HasFamily(m, kPreferredFace); });
    }
    if (file.empty()) {
        PatternPtr covering(FcPatternCreate());
        CharSetPtr chars(FcCharSetCreate());
        for (const char32_t c : text) FcCharSetAddChar(chars.get(), static_cast<FcChar32>(c));
        // The pattern keeps a reference of its own, so `chars` can release its reference
        // independently.
        FcPatternAddCharSet(covering.get(), FC_CHARSET, chars.get());
        FcPatternAddString(covering.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
        file = Match(config, covering.get(), [&text](const FcPattern* m) { return Covers(m, text); });
    }
    if (file.empty()) {
        // An empty pattern leaves the choice to the defaults; this face may lack the caption's
        // characters.
        PatternPtr any(FcPatternCreate());
        file = Match(config, any.get(), [](const FcPattern*) { return true; });
    }
    FcConfigDestroy(config);
    return file;
}

}  // namespace qn::demo::overlay::caption
