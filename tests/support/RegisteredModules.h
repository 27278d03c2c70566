// A GoogleTest environment that gives the whole test program a registry of
// its own (TempRegistry.h) and registers modules' classes in it with the
// registration tool, before the first test:
//
//   ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(QN_REGSVR, {QN_MODULE}));
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Subprocess.h"
#include "tests/support/TempRegistry.h"

namespace qn::com::test {

class RegisteredModules final : public ::testing::Environment {
public:
    RegisteredModules(std::string tool, std::vector<std::string> modules)
        : tool_(std::move(tool)), modules_(std::move(modules)) {}

    void SetUp() override {
        registry_ = std::make_unique<TempRegistry>();
        for (const std::string& module : modules_) {
            qn::test::Subprocess registration(tool_, {module});
            ASSERT_EQ(registration.Wait(30000), 0) << module;
        }
    }
    void TearDown() override { registry_.reset(); }

private:
    std::string tool_;
    std::vector<std::string> modules_;
    std::unique_ptr<TempRegistry> registry_;
};

}  // namespace qn::com::test
