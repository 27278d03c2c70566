// Several threads select the variant and convert at once (the variant index
// is shared; everything else is per call).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/WorkMemory.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

TEST(ImagingConcurrency, ThreadsSelectAndConvertAtOnce) {
    const int w = 720, h = 8;
    std::vector<uint8_t> yuyv(size_t(2) * w * h);
    testing::FillPattern(yuyv.data(), yuyv.size(), 1);
    SelectProcessorVariant();
    std::vector<uint8_t> want(size_t(4) * w * h);
    ASSERT_EQ(YuyvToBgra(yuyv.data(), 2 * w, want.data(), 4 * w, w, h, 255), kStatusOk);
    ProcessorVariant.store(0);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<uint8_t> out(want.size());
            for (int i = 0; i < 50; ++i) {
                SelectProcessorVariant();
                if (YuyvToBgra(yuyv.data(), 2 * w, out.data(), 4 * w, w, h, 255) != kStatusOk) ++failures;
                // Every writer stores the same variant, so after its own
                // selection each thread converts in that variant.
                if (out != want) ++failures;
                void* p = AllocAligned32(1000);
                if (p == nullptr || ZeroBytes_V2(p, 4000) != kStatusOk) ++failures;
                FreeAligned(p);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace qn::imaging
