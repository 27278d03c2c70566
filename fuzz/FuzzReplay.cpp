// The driver of a fuzz target in the regular build (no libFuzzer): runs the
// target over its seeds and a bounded number of inputs mutated from them by
// a fixed pseudo-random sequence, so the same inputs run every time; or, with
// file arguments, over those files (a crash found by `./dev fuzz`).
//
//   fuzz-X-replay [--runs N]      seeds, then N mutated inputs
//   fuzz-X-replay FILE...         the files
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace {

using qn::fuzz::Input;

class Mutator {
public:
    explicit Mutator(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }

    // One to eight edits of the kinds a fuzzer makes.
    Input Mutate(const Input& base, const std::vector<Input>& seeds) {
        Input in = base;
        const size_t edits = 1 + Below(8);
        for (size_t e = 0; e < edits; ++e) {
            switch (Below(8)) {
                case 0:  // flip a bit
                    if (!in.empty()) in[Below(in.size())] ^= static_cast<uint8_t>(1u << Below(8));
                    break;
                case 1:  // set a byte
                    if (!in.empty()) in[Below(in.size())] = static_cast<uint8_t>(Next());
                    break;
                case 2: {  // a start code somewhere
                    static const uint8_t codes[] = {0xBA, 0xBB, 0xB9, 0xB3, 0xB5, 0x00, 0xE0, 0xC0, 0xBD, 0xBE};
                    const uint8_t code[4] = {0, 0, 1, codes[Below(sizeof codes)]};
                    const size_t at = Below(in.size() + 1);
                    in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), code, code + 4);
                    break;
                }
                case 3: {  // cut a range out
                    if (in.empty()) break;
                    const size_t at = Below(in.size());
                    const size_t n = 1 + Below(std::min<size_t>(in.size() - at, 64));
                    in.erase(in.begin() + static_cast<std::ptrdiff_t>(at),
                             in.begin() + static_cast<std::ptrdiff_t>(at + n));
                    break;
                }
                case 4: {  // repeat a range
                    if (in.empty() || in.size() > 60000) break;
                    const size_t at = Below(in.size());
                    const size_t n = 1 + Below(std::min<size_t>(in.size() - at, 256));
                    const Input piece(in.begin() + static_cast<std::ptrdiff_t>(at),
                                      in.begin() + static_cast<std::ptrdiff_t>(at + n));
                    in.insert(in.begin() + static_cast<std::ptrdiff_t>(Below(in.size() + 1)), piece.begin(),
                              piece.end());
                    break;
                }
                case 5:  // truncate
                    in.resize(Below(in.size() + 1));
                    break;
                case 6: {  // splice another seed in
                    const Input& other = seeds[Below(seeds.size())];
                    if (other.empty()) break;
                    const size_t from = Below(other.size());
                    const size_t n = 1 + Below(std::min<size_t>(other.size() - from, 512));
                    const size_t at = Below(in.size() + 1);
                    in.insert(in.begin() + static_cast<std::ptrdiff_t>(at),
                              other.begin() + static_cast<std::ptrdiff_t>(from),
                              other.begin() + static_cast<std::ptrdiff_t>(from + n));
                    break;
                }
                default:  // an extreme byte where the targets keep their settings
                    if (!in.empty()) in[Below(std::min<size_t>(in.size(), 16))] = Below(2) ? 0xFF : 0x00;
                    break;
            }
        }
        return in;
    }

private:
    uint64_t state_;
};

void Run(const Input& in) { LLVMFuzzerTestOneInput(in.data(), in.size()); }

}  // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (!files.empty()) {
        for (const std::string& f : files) {
            std::ifstream in(f, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", f.c_str());
                return 2;
            }
            Run(Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        std::printf("replayed %zu file(s)\n", files.size());
        return 0;
    }
    const std::vector<Input> seeds = qn::fuzz::TargetSeeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds\n");
        return 2;
    }
    for (const Input& s : seeds) {
        Run(s);
    }
    Mutator m(0x9E3779B97F4A7C15ull);
    for (long r = 0; r < runs; ++r) {
        Run(m.Mutate(seeds[m.Below(seeds.size())], seeds));
    }
    std::printf("ran %zu seeds and %ld mutated inputs\n", seeds.size(), runs);
    return 0;
}
