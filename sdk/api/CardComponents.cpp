/*
 * Allocates the parts of one card and deletes them again, through a factory object that can be
 * swapped at run time. Each create method makes one object and hands it the raw pointers of parts
 * made earlier, so the caller must build in dependency order and keep those parts alive. Ownership
 * stays with the caller's CardComponents set until DestroyComponents empties it. A single
 * process-wide pointer selects the factory in use.
 */
#include "sdk/api/CardComponents.h"

#include <new>

#include "sdk/base/GlobalVars.h"
#include "sdk/api/SdkApi.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/DmaManager.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/IicMaster.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/VideoChips.h"

// The nothrow form turns a failed allocation into null, which the caller must test; an exception
// from the constructor itself would still pass through.
CVq8800playGlobalVars* CCardComponentFactory::CreateGlobalVars(uint32_t cardIndex) {
    return new (std::nothrow) CVq8800playGlobalVars(cardIndex);
}
CVq8800playPciBridge* CCardComponentFactory::CreatePciBridge() { return new (std::nothrow) CVq8800playPciBridge(); }
CVq8800playFpga* CCardComponentFactory::CreateFpga(CVq8800playPciBridge* bridge, CGlobalVars* globals) {
    return new (std::nothrow) CVq8800playFpga(bridge, globals);
}
CVq8800ioIicMaster* CCardComponentFactory::CreateIicMaster(CVq8800playFpga* fpga, CGlobalVars* globals) {
    return new (std::nothrow) CVq8800ioIicMaster(fpga, globals);
}
CVq8800ioNvRam* CCardComponentFactory::CreateNvRam(CIicMaster* iic) { return new (std::nothrow) CVq8800ioNvRam(iic); }
CVq8800ioFpgaConfig* CCardComponentFactory::CreateFpgaConfig(uint32_t cardIndex, CVq8800playPciBridge* bridge) {
    return new (std::nothrow) CVq8800ioFpgaConfig(cardIndex, bridge);
}
CIoCardAudioCodecUda1345ts* CCardComponentFactory::CreateAudioCodec(CVq8800playFpga* fpga) {
    return new (std::nothrow) CIoCardAudioCodecUda1345ts(fpga);
}
CVideoDecoderSaa7114* CCardComponentFactory::CreateVideoDecoder(CIicMaster* iic) {
    return new (std::nothrow) CVideoDecoderSaa7114(iic);
}
CVideoEncoderSaa7128* CCardComponentFactory::CreateVideoEncoder(CIicMaster* iic) {
    return new (std::nothrow) CVideoEncoderSaa7128(iic);
}
CDmaManager* CCardComponentFactory::CreateDmaManager(CVq8800playPciBridge* bridge) {
    return new (std::nothrow) CDmaManager(bridge);
}
// Reads its parts from the set without checking them, so they must already be built. The first
// nullptr stands for the absent CPLD configuration, the second for the absent second video
// decoder.
CVq8800playBoardSupport* CCardComponentFactory::CreateBoardSupport(uint32_t cardIndex, const CardComponents& c) {
    return new (std::nothrow)
        CVq8800playBoardSupport(cardIndex, c.bridge, c.fpga, c.globals, c.nvram, c.fpgaConfig, nullptr, c.videoDecoder,
                                nullptr, c.videoEncoder, c.audioCodec, c.dmaManager);
}
CVq8800playMainFunc* CCardComponentFactory::CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board,
                                                         CDmaManager* dmaManager) {
    return new (std::nothrow) CVq8800playMainFunc(cardIndex, board, dmaManager);
}
CVq8800playSdkApi* CCardComponentFactory::CreateSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board) {
    return new (std::nothrow) CVq8800playSdkApi(engine, board);
}

namespace {

// Takes the pointer by reference so that the caller's own field is cleared, which makes a second
// pass over the same set harmless. The delete needs T complete, hence the component headers
// included above.
template <typename T>
void DeleteAndEmpty(T*& p) {
    delete p;
    p = nullptr;
}

CCardComponentFactory& DefaultFactory() {
    static CCardComponentFactory factory;
    return factory;
}

// Not owned: an installed factory must outlive its use here. Null selects the default.
CCardComponentFactory* g_factory = nullptr;

}  // namespace

// The engine was given the board and the DMA manager, so it goes before both. Works on a partly
// built set too.
void CCardComponentFactory::DestroyComponents(CardComponents& c) {
    DeleteAndEmpty(c.api);
    DeleteAndEmpty(c.engine);
    DeleteAndEmpty(c.board);
    DeleteAndEmpty(c.dmaManager);
    DeleteAndEmpty(c.videoEncoder);
    DeleteAndEmpty(c.videoDecoder);
    DeleteAndEmpty(c.audioCodec);
    DeleteAndEmpty(c.fpgaConfig);
    DeleteAndEmpty(c.nvram);
    DeleteAndEmpty(c.iic);
    DeleteAndEmpty(c.fpga);
    DeleteAndEmpty(c.bridge);
    DeleteAndEmpty(c.globals);
}

void SetCardComponentFactory(CCardComponentFactory* factory) { g_factory = factory; }

// Chosen afresh at each call, so a reference obtained earlier still names the previous factory
// after a switch.
CCardComponentFactory& GetCardComponentFactory() { return g_factory != nullptr ? *g_factory : DefaultFactory(); }
