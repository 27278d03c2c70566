// Test environment of the simulated card: every test process gets namespaces
// of its own for named objects and the card registry, a temporary state folder
// and a log folder, and a chosen number of cards. Install it with
// QN_SIM_TEST_ENVIRONMENT(prefix, cards) at namespace scope in one source of a
// test executable; it takes effect before the first test touches a card.
// With QN_TEST_LOAD set, every test of the program runs on a busy machine
// (BusyMachine.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/BusyMachine.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace qn::test {

class SimulatedCardEnvironment : public ::testing::Environment {
public:
    SimulatedCardEnvironment(std::string prefix, unsigned cards) : prefix_(std::move(prefix)), cards_(cards) {
        LoadEveryTestWhenAsked();
    }

    void SetUp() override {
        UseUniqueNamespace(prefix_);
        const std::string folder = MakeTempFolder(prefix_ + "-state");
        if (!folder.empty()) {
            Folder() = folder;
            ::setenv("QN_SIM_STATE_DIR", folder.c_str(), 1);
            ::setenv("QN_LOG_DIR", folder.c_str(), 1);
            std::atexit(&RemoveFolder);
        }
        ::setenv("QN_SIM_CARDS", std::to_string(cards_).c_str(), 1);
    }

    static std::string& Folder() {
        static std::string folder;
        return folder;
    }

private:
    static void RemoveFolder() {
        std::error_code ec;
        if (!Folder().empty()) {
            std::filesystem::remove_all(Folder(), ec);
        }
    }

    std::string prefix_;
    unsigned cards_;
};

}  // namespace qn::test

#define QN_SIM_TEST_ENVIRONMENT(prefix, cards)                                       \
    static ::testing::Environment* const qn_sim_test_environment_ [[maybe_unused]] = \
        ::testing::AddGlobalTestEnvironment(new ::qn::test::SimulatedCardEnvironment(prefix, cards))
