// A process that holds cards for the cross-process tests. Reads commands from
// its standard input, answers one line each:
//   open <argument> <card>   -> "open <result>"
//   close <card>             -> "close <result>"
//   counts <card>            -> "counts <open> <owner> <client>" (the shared block)
//   stats                    -> "stats <board inits> <board closes>" of this process
//   exit
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/os/Os.h"
#include "sdk/api/Card.h"
#include "sdk/api/CardComponents.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/DmaManager.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"

namespace {

int g_inits = 0;
int g_closes = 0;

class CountingBoard : public CVq8800playBoardSupport {
public:
    using CVq8800playBoardSupport::CVq8800playBoardSupport;
    uint32_t Init() override {
        ++g_inits;
        return CVq8800playBoardSupport::Init();
    }
    uint32_t Close() override {
        ++g_closes;
        return CVq8800playBoardSupport::Close();
    }
};

class CountingFactory : public CCardComponentFactory {
public:
    CVq8800playBoardSupport* CreateBoardSupport(uint32_t cardIndex, const CardComponents& c) override {
        return new CountingBoard(cardIndex, c.bridge, c.fpga, c.globals, c.nvram, c.fpgaConfig, nullptr, c.videoDecoder,
                                 nullptr, c.videoEncoder, c.audioCodec, c.dmaManager);
    }
};

void PrintCounts(uint32_t card) {
    uint32_t open = 0, owner = 0, client = 0;
    const std::string name = "QuarnelVq8800playCardFileMappingObject" + std::to_string(card);
    const qn::os::Handle h = qn::os::OpenSection(name.c_str());
    if (h != qn::os::kNullHandle) {
        const auto* view = static_cast<const uint8_t*>(qn::os::MapView(h));
        if (view != nullptr) {
            std::memcpy(&open, view + card_block::kOpenCount, 4);
            std::memcpy(&owner, view + card_block::kOwnerCount, 4);
            std::memcpy(&client, view + card_block::kClientCount, 4);
            qn::os::UnmapView(const_cast<uint8_t*>(view));
        }
        qn::os::CloseHandle(h);
    }
    std::printf("counts %u %u %u\n", open, owner, client);
}

}  // namespace

int main() {
    static CountingFactory factory;
    SetCardComponentFactory(&factory);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "open") {
            std::string argument;
            uint32_t card = 0;
            in >> argument >> card;
            const uint32_t arg = static_cast<uint32_t>(std::strtoul(argument.c_str(), nullptr, 0));
            std::printf("open %u\n", Quarnel_OpenCard(arg, card));
        } else if (command == "close") {
            uint32_t card = 0;
            in >> card;
            std::printf("close %u\n", Quarnel_CloseCard(card));
        } else if (command == "counts") {
            uint32_t card = 0;
            in >> card;
            PrintCounts(card);
        } else if (command == "stats") {
            std::printf("stats %d %d\n", g_inits, g_closes);
        } else if (command == "exit") {
            break;
        } else {
            std::printf("unknown\n");
        }
        std::fflush(stdout);
    }
    for (uint32_t card = 0; card < 16; ++card) Quarnel_CloseCard(card);
    return 0;
}
