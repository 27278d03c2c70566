// ResizeBgraImage from several threads at once: each call keeps to its own work
// memory, so concurrent resizes give the results of sequential ones.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

TEST(ImagingBgraResizeThreads, ConcurrentResizesMatchSequentialOnes) {
    constexpr int kThreads = 4;
    const int32_t sw = 160, sh = 120, dw = 233, dh = 97;
    std::vector<std::vector<uint8_t>> sources(kThreads, std::vector<uint8_t>(sw * sh * 4));
    for (int t = 0; t < kThreads; ++t) testing::FillPattern(sources[t].data(), sources[t].size(), 50 + t);
    // Even threads resize linearly and odd ones by nearest, so both kinds run at the same time.
    // The lambda reads shared state but writes to the caller's buffer alone.
    auto resize = [&](int t, std::vector<uint8_t>& out) {
        const int32_t kind = t % 2 == 0 ? kInterpLinear : kInterpNearest;
        return ResizeBgraImage(sources[t].data(), sw, sh, sw * 4, 0, 0, sw, sh, out.data(), dw * 4, dw, dh,
                               double{dw} / sw, double{dh} / sh, kind);
    };
    SelectProcessorVariant();
    std::vector<std::vector<uint8_t>> expect(kThreads, std::vector<uint8_t>(dw * dh * 4, 9));
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(resize(t, expect[t]), kStatusOk);

    // Must hold the same fill value as expect: the resize leaves alpha bytes alone, and the final
    // comparison includes them.
    std::vector<std::vector<uint8_t>> got(kThreads, std::vector<uint8_t>(dw * dh * 4, 9));
    std::vector<int32_t> status(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                SelectProcessorVariant();  // as every caller does before each operation
                // Threads write to separate elements of status and got, so no lock is needed.
                // Stopping at the first failure keeps that status for the check after the join.
                status[t] = resize(t, got[t]);
                if (status[t] != kStatusOk) break;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(status[t], kStatusOk);
        EXPECT_EQ(got[t], expect[t]) << "thread " << t;
    }
}

}  // namespace
}  // namespace qn::imaging
