// Fixture of the board-support tests: card 0 of the simulated card with every
// component the card object builds (global variables with their mutexes, PCI
// bridge, FPGA, IIC master, EEPROM, configuration programmer, video decoder
// and encoder, audio codec, DMA manager) and the board-support object over
// them. The FPGA, encoder and codec record the calls that the close order
// depends on. Used by the test executable and its helper process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionIic.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/DmaManager.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"
#include "tests/support/CallJournal.h"

namespace qn::test {

inline constexpr uint32_t kBoardEngineVersion = 0x20401;  // IIC through the FPGA's engine

class RecordingFpga : public CVq8800playFpga {
public:
    RecordingFpga(CPciBridge* bridge, CGlobalVars* globals, CallJournal* log)
        : CVq8800playFpga(bridge, globals), log_(log) {}
    uint32_t DisableFieldInterrupt() override {
        log_->Add("DisableFieldInterrupt");
        return CVq8800playFpga::DisableFieldInterrupt();
    }
    uint32_t VideoRelayOff(uint32_t channel) override {
        log_->Add("VideoRelayOff " + std::to_string(channel));
        return CVq8800playFpga::VideoRelayOff(channel);
    }
    uint32_t AudioRelayOff(uint32_t channel) override {
        log_->Add("AudioRelayOff " + std::to_string(channel));
        return CVq8800playFpga::AudioRelayOff(channel);
    }

private:
    CallJournal* log_;
};

class RecordingEncoder : public CVideoEncoderSaa7128 {
public:
    RecordingEncoder(CIicMaster* iic, CallJournal* log) : CVideoEncoderSaa7128(iic), log_(log) {}
    uint32_t Shutdown() override {
        log_->Add("EncoderShutdown");
        return CVideoEncoderSaa7128::Shutdown();
    }

private:
    CallJournal* log_;
};

class RecordingCodec : public CIoCardAudioCodecUda1345ts {
public:
    RecordingCodec(CIoCardFpga* fpga, CallJournal* log) : CIoCardAudioCodecUda1345ts(fpga), log_(log) {}
    uint32_t Close() override {
        log_->Add("CodecClose");
        return CIoCardAudioCodecUda1345ts::Close();
    }

private:
    CallJournal* log_;
};

// Card 0 with its components and board support. Build() makes them; Open()
// opens the device as the first opener in the system does.
struct BoardRig {
    // The bridge may be a test's own (one that injects faults).
    explicit BoardRig(std::unique_ptr<CVq8800playPciBridge> ownBridge = nullptr)
        : bridgeOwner(ownBridge ? std::move(ownBridge) : std::make_unique<CVq8800playPciBridge>()),
          bridge(*bridgeOwner),
          globals(0) {}
    ~BoardRig() { Destroy(); }
    BoardRig(const BoardRig&) = delete;
    BoardRig& operator=(const BoardRig&) = delete;

    bool Build() {
        globals.SetName("QuarnelVq8800play");
        if (globals.CreateMutexes() != 1) return false;
        mutexes = true;
        fpga = std::make_unique<RecordingFpga>(&bridge, &globals, &calls);
        iic = std::make_unique<CVq8800ioIicMaster>(fpga.get(), &globals);
        nvram = std::make_unique<CVq8800ioNvRam>(iic.get());
        nvram->SetBytePause(0);
        config = std::make_unique<CVq8800ioFpgaConfig>(0, &bridge);
        decoder = std::make_unique<CVideoDecoderSaa7114>(iic.get());
        encoder = std::make_unique<RecordingEncoder>(iic.get(), &calls);
        codec = std::make_unique<RecordingCodec>(fpga.get(), &calls);
        dma = std::make_unique<CDmaManager>(&bridge);
        board = std::make_unique<CVq8800playBoardSupport>(0, &bridge, fpga.get(), &globals, nvram.get(), config.get(),
                                                          nullptr, decoder.get(), nullptr, encoder.get(), codec.get(),
                                                          dma.get());
        board->SetName(L"QuarnelVq8800play");
        board->SetSyncSettleTime(0);
        return true;
    }

    // OpenDevice (as the first opener in the system) and the FPGA version read.
    bool Open(uint32_t resetBridge = 1) {
        if (board->OpenDevice(resetBridge) != 1) return false;
        opened = true;
        uint32_t version = 0;
        return board->MapBars() == 1 && board->GetFPGAVersion(&version) == 1;
    }

    void Destroy() {
        if (opened && board) board->CloseDevice(1);
        opened = false;
        board.reset();
        dma.reset();
        codec.reset();
        encoder.reset();
        decoder.reset();
        config.reset();
        nvram.reset();
        iic.reset();
        fpga.reset();
        if (mutexes) globals.ReleaseMutexes();
        mutexes = false;
    }

    // The calls of the components that the order of the board's steps is read from.
    CallJournal calls;
    std::unique_ptr<CVq8800playPciBridge> bridgeOwner;
    CVq8800playPciBridge& bridge;
    CVq8800playGlobalVars globals;
    std::unique_ptr<RecordingFpga> fpga;
    std::unique_ptr<CVq8800ioIicMaster> iic;
    std::unique_ptr<CVq8800ioNvRam> nvram;
    std::unique_ptr<CVq8800ioFpgaConfig> config;
    std::unique_ptr<CVideoDecoderSaa7114> decoder;
    std::unique_ptr<RecordingEncoder> encoder;
    std::unique_ptr<RecordingCodec> codec;
    std::unique_ptr<CDmaManager> dma;
    std::unique_ptr<CVq8800playBoardSupport> board;
    bool mutexes = false;
    bool opened = false;
};

inline constexpr uint32_t kBoardCardType = 0x5110;  // the simulated card's default

// Card 0 powered on afresh with the FPGA version given, the default card type
// and an erased EEPROM.
inline bool PowerOnCard(uint32_t fpgaVersion) {
    if (!qn::cardsim::ResetCard(0) || !qn::cardsim::SetFpgaVersion(0, fpgaVersion) ||
        !qn::cardsim::SetCardType(0, kBoardCardType))
        return false;
    for (uint32_t i = 0; i < qn::cardsim::kEepromBytes; ++i)
        if (!qn::cardsim::PokeEeprom(0, static_cast<uint8_t>(i), 0xFF)) return false;
    return true;
}

}  // namespace qn::test
