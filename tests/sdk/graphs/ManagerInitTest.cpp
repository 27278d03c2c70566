// The manager's Init in helper processes started under different names: the
// demultiplexers' two sub-picture settings are written for any name (the
// second under the program's trimmed file name, from a path of at most 260
// characters), and a registry that refuses writes costs one log line, not the
// card.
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

TEST(ManagerInit, TheSecondKeyIsNamedByTheTrimmedPathCutTo260Characters) {
    qn::com::test::TempRegistry registry;
    qn::test::TempDir folder("qn-init");
    // A folder deep enough that a path of 260 characters ends inside the name.
    const std::string deep = std::filesystem::canonical(folder.path()).string() + "/" + std::string(150, 'd');
    ASSERT_LT(deep.size(), 250u);
    std::filesystem::create_directory(deep);
    const std::string longName(100, 'n');
    const std::string cut = (deep + "/" + longName).substr(0, 260).substr(deep.size() + 1);
    struct Case {
        std::string folder;
        std::string name;
        std::string key;
        const char* elecard;
    };
    const Case cases[] = {
        {folder.path(), "trailing \t", "trailing", "1"},
        {folder.path(), "trailing \t", "trailing \t", "-1"},  // only the trimmed name
        {folder.path(), "  leading", "  leading", "1"},       // the path's ends are trimmed, not the name's
        {deep, longName, cut, "1"},
        {deep, longName, longName, "-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunAs(c.folder, c.name, {"key=" + c.key}),
                  std::string("init 1\nmainconcept 1\nelecard ") + c.elecard + "\nlogged 0\n")
            << "[" << c.name << "] read under [" << c.key << "]";
    }
}

TEST(ManagerInit, ARegistryThatRefusesWritesCostsOneLogLine) {
    qn::com::test::TempRegistry registry;
    qn::test::TempDir folder("qn-init");
    EXPECT_EQ(RunAs(folder.path(), "plain", {"refuse"}), "init 1\nmainconcept -1\nelecard -1\nlogged 1\n");
}

}  // namespace
