// A test environment that gives the test process (and the helpers it spawns,
// which inherit it) a namespace of its own for named objects and the simulated
// card before the first test runs; see UseUniqueNamespace.
//
//   QN_TEST_NAMESPACE_ENVIRONMENT("fpgatest");   // at namespace scope, in a header or a source
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/Subprocess.h"

namespace qn::test {

class NamespaceEnvironment : public ::testing::Environment {
public:
    explicit NamespaceEnvironment(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override { UseUniqueNamespace(prefix_); }

private:
    std::string prefix_;
};

}  // namespace qn::test

// Every source that expands it adds one environment; the first to run sets the
// namespace and the others find it set.
#define QN_TEST_NAMESPACE_ENVIRONMENT(prefix)                                              \
    [[maybe_unused]] static ::testing::Environment* const qn_test_namespace_environment_ = \
        ::testing::AddGlobalTestEnvironment(new ::qn::test::NamespaceEnvironment(prefix))
