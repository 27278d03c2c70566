// The graph object's test program registers the playback filters and the
// test renderers in a registry of its own, before the first test.
#include "tests/support/RegisteredModules.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(
    new qn::com::test::RegisteredModules(QN_REGSVR, {QN_AVFILTERS_MODULE, QN_TEST_RENDERERS_MODULE}));

}  // namespace
