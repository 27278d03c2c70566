// The simulated card's state files (EEPROM and configuration-flash images)
// that are not regular files: a FIFO, a device and a directory in their place
// give a card with fresh state at once, with one log line each, where a FIFO
// used to hang the power-on for good.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/cardsim/EpcsPins.h"
#include "platform/cardsim/IicSim.h"
#include "platform/os/Os.h"

namespace {

using namespace qn::cardsim;
namespace fs = std::filesystem;

enum class Kind { Fifo, Device, Directory };

// Puts something that is not a regular file at `path`.
bool Plant(Kind kind, const std::string& path) {
    switch (kind) {
        case Kind::Fifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case Kind::Device:
            // A character device of its own where the system lets us make one,
            // else a link to one (what stat sees is the same).
            return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0 ||
                   ::symlink("/dev/zero", path.c_str()) == 0;
        case Kind::Directory:
            return ::mkdir(path.c_str(), 0700) == 0;
    }
    return false;
}

// Runs `power` on a thread of its own and says whether it returned within the
// time; a power-on that blocks is left behind (the process ends it).
bool ReturnsInTime(std::function<void()> power) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([power, done] {
        power();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class StateFile : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("statefile-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
};

TEST_P(StateFile, EepromStartsFreshAtOnce) {
    IicEepromStore store;
    store.path = EepromFilePath(folder_.string(), 0);
    ASSERT_TRUE(Plant(GetParam(), store.path));
    auto state = std::make_shared<IicDevicesState>();
    std::memset(static_cast<void*>(state.get()), 0, sizeof(IicDevicesState));
    auto model = std::make_shared<IicBusModel>(state.get(), &store);
    qn::os::StartDebugCapture();
    ASSERT_TRUE(ReturnsInTime([state, model] { model->PowerOn(); })) << "the power-on blocked";
    const std::string said = qn::os::StopDebugCapture();
    for (int reg = 0; reg < 256; ++reg) {
        ASSERT_EQ(model->PeekRegister(0xA0, static_cast<uint8_t>(reg)), 0xFF) << "register " << reg;
    }
    EXPECT_EQ(Count(said, store.path + " is not a regular file"), 1) << said;
}

TEST_P(StateFile, FlashStartsFreshAtOnce) {
    char path[512];
    ASSERT_TRUE(FlashFilePath(folder_.c_str(), 0, path, sizeof path));
    ASSERT_TRUE(Plant(GetParam(), path));
    auto state = std::make_shared<EpcsState>();
    const std::string file = path;
    qn::os::StartDebugCapture();
    ASSERT_TRUE(ReturnsInTime([state, file] { EpcsPowerOn(*state, kEpcs4Id, file.c_str()); }))
        << "the power-on blocked";
    const std::string said = qn::os::StopDebugCapture();
    for (uint32_t i = 0; i < state->capacity; ++i) ASSERT_EQ(state->contents[i], 0xFF) << "byte " << i;
    EXPECT_EQ(Count(said, file + " is not a regular file"), 1) << said;
}

INSTANTIATE_TEST_SUITE_P(NotRegular, StateFile, ::testing::Values(Kind::Fifo, Kind::Device, Kind::Directory),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                                 case Kind::Fifo:
                                     return "Fifo";
                                 case Kind::Device:
                                     return "Device";
                                 case Kind::Directory:
                                     return "Directory";
                             }
                             return "Unknown";
                         });

}  // namespace
