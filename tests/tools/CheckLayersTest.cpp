// The include-layer check (tools/check-layers.sh) run on small planted trees:
// a tree whose includes follow the layers passes, and each kind of crossing
// fails with the file, the line and the two layers named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Subprocess.h"

namespace {

namespace fs = std::filesystem;

// A planted source tree in a temporary folder, removed at the end of the scope.
class PlantedTree {
public:
    PlantedTree() {
        std::string pattern = (fs::temp_directory_path() / "qn-layers-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    }
    ~PlantedTree() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    PlantedTree(const PlantedTree&) = delete;
    PlantedTree& operator=(const PlantedTree&) = delete;

    // Writes `file` with one include line per entry, after a comment line.
    void Plant(const std::string& file, const std::vector<std::string>& includes) {
        const fs::path path = fs::path(root_) / file;
        fs::create_directories(path.parent_path());
        std::ofstream out(path);
        out << "// planted\n";
        for (const std::string& include : includes) out << "#include " << include << "\n";
    }

    // Runs the check; the exit code and every line it printed.
    std::pair<int, std::string> Check() const {
        qn::test::Subprocess check("/bin/bash", {QN_CHECK_LAYERS, root_});
        std::string output, line;
        while (check.ReadLine(&line)) output += line + "\n";
        return {check.Wait(), output};
    }

private:
    std::string root_;
};

// Includes that follow the layers, one source per layer.
void PlantCleanTree(PlantedTree& tree) {
    tree.Plant("platform/os/Os.h", {"<cstdint>"});
    tree.Plant("platform/plx/PlxTypes.h", {"<cstdint>"});
    tree.Plant("platform/plx/PlxApi.cpp", {"\"platform/plx/PlxTypes.h\"", "\"platform/cardsim/CardSim.h\""});
    tree.Plant("platform/cardsim/CardSim.h", {"\"platform/plx/PlxTypes.h\"", "\"platform/os/Os.h\""});
    tree.Plant("platform/jam/JamPlayer.cpp", {"\"platform/os/Os.h\"", "\"JamPlayer.h\""});
    tree.Plant("sdk/base/LogWriter.cpp", {"\"sdk/base/LogWriter.h\"", "\"platform/os/Os.h\""});
    tree.Plant("sdk/hardware/Fpga.cpp", {"\"sdk/hardware/Fpga.h\"", "\"sdk/base/GlobalVars.h\"",
                                         "\"platform/plx/PlxApi.h\"", "\"sdk/api/Vq8800play.h\""});
    tree.Plant("sdk/engine/MainFunc.cpp", {"\"sdk/hardware/BoardSupport.h\"", "\"imaging/core/ImagePrimitives.h\""});
    tree.Plant("sdk/api/SdkApi.cpp", {"\"sdk/engine/MainFunc.h\"", "\"sdk/base/MemOps.h\""});
    tree.Plant("imaging/core/Dispatch.cpp", {"\"imaging/interp/KernelTable.h\"", "\"sdk/api/Vq8800play.h\""});
    tree.Plant("demos/playout/View.cpp",
               {"\"sdk/api/Vq8800play.h\"", "\"platform/os/Os.h\"", "\"platform/com/Runtime.h\""});
    tree.Plant("tests/sdk/api/SdkApiTest.cpp", {"\"sdk/api/SdkApi.h\"", "\"platform/cardsim/Inspection.h\""});
}

TEST(LayerCheck, IncludesThatFollowTheLayersPass) {
    PlantedTree tree;
    PlantCleanTree(tree);
    const auto [code, output] = tree.Check();
    EXPECT_EQ(code, 0) << output;
}

TEST(LayerCheck, EachCrossingFailsNamingFileLineAndLayers) {
    struct Case {
        const char* file;
        const char* include;
        const char* report;  // expected in the output
    };
    const Case cases[] = {
        // An upward include: the hardware layer reaching the API layer.
        {"sdk/hardware/PciBridge.cpp", "\"sdk/api/SdkApi.h\"",
         "sdk/hardware/PciBridge.cpp:2: \"sdk/api/SdkApi.h\": sdk/hardware -> sdk/api"},
        // The simulated card may use the driver's types, never the driver interface.
        {"platform/cardsim/FpgaModel.cpp", "\"platform/plx/PlxApi.h\"",
         "platform/cardsim/FpgaModel.cpp:2: \"platform/plx/PlxApi.h\": platform/cardsim -> platform/plx"},
        // The image primitives stand alone.
        {"imaging/core/WorkMemory.cpp", "\"sdk/base/MemOps.h\"",
         "imaging/core/WorkMemory.cpp:2: \"sdk/base/MemOps.h\": imaging -> sdk/base"},
        // A relative path is resolved before it is judged.
        {"sdk/engine/Queue.cpp", "\"../api/Card.h\"",
         "sdk/engine/Queue.cpp:2: \"sdk/api/Card.h\": sdk/engine -> sdk/api"},
        // An angle-bracket include of the tree is an include of the tree.
        {"sdk/base/MemOps.cpp", "<sdk/hardware/Fpga.h>",
         "sdk/base/MemOps.cpp:2: \"sdk/hardware/Fpga.h\": sdk/base -> sdk/hardware"},
        // A folder of platform/ without a row of its own reaches only platform/os.
        {"platform/jam/JamPlayer.cpp", "\"platform/cardsim/JtagTap.h\"",
         "platform/jam/JamPlayer.cpp:2: \"platform/cardsim/JtagTap.h\": platform/jam -> platform/cardsim"},
        // A demo sees the public headers, the kernel objects and the component runtime only.
        {"demos/player/Main.cpp", "\"sdk/api/SdkApi.h\"",
         "demos/player/Main.cpp:2: \"sdk/api/SdkApi.h\": demos -> sdk/api"},
        {"demos/player/Main.cpp", "\"platform/cardsim/Inspection.h\"",
         "demos/player/Main.cpp:2: \"platform/cardsim/Inspection.h\": demos -> platform/cardsim"},
        // A new folder of a layered tree must get a row first.
        {"sdk/newpart/Thing.cpp", "\"sdk/base/LogWriter.h\"", "sdk/newpart/Thing.cpp: no layer row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PlantedTree tree;
        PlantCleanTree(tree);
        tree.Plant(c.file, {c.include});
        const auto [code, output] = tree.Check();
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(output.find(c.report), std::string::npos) << output;
    }
}

}  // namespace
