// The overlay mode and its outside libraries: refused modes, a missing
// library, loading only from the host program's folder by absolute path, one
// module for repeated choices, freed by the close; and the transition trigger
// handed to the matting library once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("ovmodes", 1);

namespace {

using qn::test::OutputEngine;
namespace fs = std::filesystem;

// A folder with nothing in it, removed at the end.
struct EmptyFolder {
    EmptyFolder() {
        std::string pattern = (fs::temp_directory_path() / "qn-modules-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~EmptyFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

TEST(ModuleLoader, MapsLibraryNamesAndRefusesPaths) {
    EXPECT_EQ(qn::os::ModuleFileName("Sirdwel.dll"), "libSirdwel.so");
    EXPECT_EQ(qn::os::ModuleFileName("Orvelan.DLL"), "libOrvelan.so");
    for (const char* bad : {"", "../Sirdwel.dll", "sub/Sirdwel.dll", "c:\\x\\Sirdwel.dll", ".dll"}) {
        EXPECT_EQ(qn::os::ModuleFileName(bad), "") << bad;
        EXPECT_EQ(qn::os::LoadModule(qn::os::HostProgramFolder(), bad), nullptr) << bad;
    }
    EXPECT_EQ(qn::os::LoadModule("relative/folder", "Sirdwel.dll"), nullptr);
}

TEST(OverlayModes, RefusedAndMissingModesLeaveTheModeAsItWas) {
    qn::test::EngineTestBoard board;
    OutputEngine engine(&board);
    EmptyFolder empty;
    engine.SetModuleFolder(empty.path);
    EXPECT_EQ(engine.SetVideoOverlayMode(5), 0u);
    EXPECT_EQ(engine.SetVideoOverlayMode(2), 1u);
    EXPECT_EQ(engine.KeyingLibrary(), nullptr) << "mode 2 loads nothing";
    EXPECT_EQ(engine.SetVideoOverlayMode(4), 0u);
    EXPECT_EQ(engine.SetVideoOverlayMode(3), 0u);
    EXPECT_EQ(engine.OverlayMode(), 2u);
}

TEST(OverlayModes, ALibraryOnTheSearchPathOrInTheWorkingDirectoryIsNeverLoaded) {
    qn::test::EngineTestBoard board;
    OutputEngine engine(&board);
    EmptyFolder empty, work;
    const std::string fake = qn::os::HostProgramFolder() + "/libSirdwel.so";
    ASSERT_TRUE(fs::exists(fake));
    fs::copy_file(fake, work.path + "/libSirdwel.so");
    const fs::path before = fs::current_path();
    fs::current_path(work.path);
    engine.SetModuleFolder(empty.path);
    EXPECT_EQ(engine.SetVideoOverlayMode(4), 0u) << "not from the working directory";
    fs::current_path(before);
    // The host program's folder holds the fake, which is on no search path of
    // this process either; a bare name would not be looked up at all.
    EXPECT_FALSE(qn::os::IsModuleLoaded(work.path, "Sirdwel.dll"));
}

TEST(OverlayModes, ARepeatedModeKeepsOneModuleWhichTheCloseFrees) {
    qn::test::EngineTestBoard board;
    const std::string folder = qn::os::HostProgramFolder();
    ASSERT_FALSE(qn::os::IsModuleLoaded(folder, "Sirdwel.dll"));
    {
        OutputEngine engine(&board);
        engine.SetOpenMode(1);
        ASSERT_EQ(engine.Open(1, 1), 1u);
        ASSERT_EQ(engine.SetVideoOverlayMode(4), 1u);
        void* first = engine.KeyingLibrary();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(engine.SetVideoOverlayMode(1), 1u);
        ASSERT_EQ(engine.SetVideoOverlayMode(4), 1u);
        EXPECT_EQ(engine.KeyingLibrary(), first);
        EXPECT_EQ(engine.OverlayMode(), 4u);
        EXPECT_TRUE(qn::os::IsModuleLoaded(folder, "Sirdwel.dll"));
        EXPECT_EQ(engine.Close(1, 1), 1u);
        EXPECT_EQ(engine.KeyingLibrary(), nullptr);
        EXPECT_FALSE(qn::os::IsModuleLoaded(folder, "Sirdwel.dll")) << "one reference, given back";
    }
}

TEST(OverlayModes, TheTransitionTriggerReachesTheMattingCallOnce) {
    qn::test::EngineTestBoard board;
    OutputEngine engine(&board);
    ASSERT_TRUE(engine.Begin());
    ASSERT_EQ(engine.SetVideoOverlayMode(3), 1u);
    engine.RaiseTrigger();
    engine.TakeSettings();
    EXPECT_TRUE(engine.State().settings.transformTrigger);
    engine.TakeSettings();
    EXPECT_FALSE(engine.State().settings.transformTrigger);
    engine.End();
}

}  // namespace
