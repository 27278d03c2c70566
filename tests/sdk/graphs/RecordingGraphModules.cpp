// The recording graph's test program registers the media filters (the
// writers) and the test push sources in a registry of its own, before the
// first test.
#include "tests/support/RegisteredModules.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(
    new qn::com::test::RegisteredModules(QN_REGSVR, {QN_AVFILTERS_MODULE, QN_TEST_PUSH_SOURCES_MODULE}));

}  // namespace
