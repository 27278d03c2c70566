// The manager's Init in helper processes started under different names: the
// demultiplexers' two sub-picture settings are written for any name, and a
// registry that refuses writes costs one log line, not the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempRegistry.h"

namespace {

std::string RunAs(const std::string& folder, const std::string& name, const std::vector<std::string>& args) {
    const std::string path = folder + "/" + name;
    std::error_code error;
    std::filesystem::copy_file(MANAGER_INIT_HELPER, path, std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << error.message();
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
    qn::test::Subprocess helper(path, args);
    EXPECT_TRUE(helper.started());
    const std::string out = helper.ReadAll(120000);
    EXPECT_EQ(helper.Wait(120000), 0);
    return out;
}

TEST(ManagerInit, EveryProgramNameGetsBothSettings) {
    qn::com::test::TempRegistry registry;
    qn::test::TempDir folder("qn-init");
    for (const std::string name : {"\xC3\xA9"
                                   "diteur",
                                   "\xE4\xB8\xAD", "plain"}) {
        EXPECT_EQ(RunAs(folder.path(), name, {}), "init 1\nmainconcept 1\nelecard 1\nlogged 0\n") << name;
    }
}

TEST(ManagerInit, ARegistryThatRefusesWritesCostsOneLogLine) {
    qn::com::test::TempRegistry registry;
    qn::test::TempDir folder("qn-init");
    EXPECT_EQ(RunAs(folder.path(), "plain", {"refuse"}), "init 1\nmainconcept -1\nelecard -1\nlogged 1\n");
}

}  // namespace
