/*
 * Turns two muxer recipes into fuzz inputs, a two-program stream and a reduced one from the same
 * recipe function. Each is written to a temporary folder, read back whole into memory, then
 * returned once complete and once truncated. The folder is needed only until both are read.
 */
#include "fuzz/avfilters/TsSeeds.h"

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/FixtureMuxer.h"
#include "tests/support/TempDir.h"

namespace qn::fuzz {

namespace {

Input Written(const qn::test::MuxRecipe& recipe, const std::string& path) {
    std::string error;
    if (!qn::test::WriteMuxRecipe(recipe, path, &error)) {
        // Empty stands for failure: TsSeeds skips it, so one failed recipe still leaves the
        // other's seeds.
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return Input(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<Input> TsSeeds() {
    qn::test::TempDir folder("tsseeds");
    std::vector<Input> seeds;
    const Input two = Written(qn::test::TwoProgramTransportStream(4, 64, 48), folder.path() + "/two.ts");
    qn::test::MuxRecipe one = qn::test::TwoProgramTransportStream(3, 32, 32);
    one.audio.pop_back();
    one.programs = {};
    const Input single = Written(one, folder.path() + "/one.ts");
    for (const Input& s : {two, single}) {
        if (s.empty()) {
            continue;
        }
        seeds.push_back(s);
        // Cut inside a packet, two thirds in.
        seeds.emplace_back(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 3 * 2 + 94));
    }
    return seeds;
}

}  // namespace qn::fuzz
