// The per-card components and the factory that builds them.
//
// The card object builds its components through the current factory, in this
// order: global variables, PCI bridge, FPGA, IIC master, EEPROM, FPGA
// configuration, audio codec, video decoder, video encoder, DMA request manager,
// board support, play engine, API object; it deletes them in the reverse order.
// A factory method that returns null fails the open (everything built before is
// deleted again).
//
// The default factory builds the live classes. Tests put a factory of their own
// in place (fakes of the board support or the engine, injected failures); the
// setter is part of the static form of the library only, not of its exports.
#pragma once

#include <cstdint>

class CVq8800playGlobalVars;
class CGlobalVars;
class CVq8800playPciBridge;
class CVq8800playFpga;
class CVq8800ioIicMaster;
class CIicMaster;
class CVq8800ioNvRam;
class CVq8800ioFpgaConfig;
class CIoCardAudioCodecUda1345ts;
class CVideoDecoderSaa7114;
class CVideoEncoderSaa7128;
class CDmaManager;
class CVq8800playBoardSupport;
class CVq8800playMainFunc;
class CVq8800playSdkApi;

// The components of one card, in build order (the CPLD configuration and the
// second video decoder are always absent on this card).
struct CardComponents {
    CVq8800playGlobalVars* globals = nullptr;
    CVq8800playPciBridge* bridge = nullptr;
    CVq8800playFpga* fpga = nullptr;
    CVq8800ioIicMaster* iic = nullptr;
    CVq8800ioNvRam* nvram = nullptr;
    CVq8800ioFpgaConfig* fpgaConfig = nullptr;
    CIoCardAudioCodecUda1345ts* audioCodec = nullptr;
    CVideoDecoderSaa7114* videoDecoder = nullptr;
    CVideoEncoderSaa7128* videoEncoder = nullptr;
    CDmaManager* dmaManager = nullptr;
    CVq8800playBoardSupport* board = nullptr;
    CVq8800playMainFunc* engine = nullptr;
    CVq8800playSdkApi* api = nullptr;
};

class CCardComponentFactory {
public:
    virtual ~CCardComponentFactory() = default;

    virtual CVq8800playGlobalVars* CreateGlobalVars(uint32_t cardIndex);
    virtual CVq8800playPciBridge* CreatePciBridge();
    virtual CVq8800playFpga* CreateFpga(CVq8800playPciBridge* bridge, CGlobalVars* globals);
    virtual CVq8800ioIicMaster* CreateIicMaster(CVq8800playFpga* fpga, CGlobalVars* globals);
    virtual CVq8800ioNvRam* CreateNvRam(CIicMaster* iic);
    virtual CVq8800ioFpgaConfig* CreateFpgaConfig(uint32_t cardIndex, CVq8800playPciBridge* bridge);
    virtual CIoCardAudioCodecUda1345ts* CreateAudioCodec(CVq8800playFpga* fpga);
    virtual CVideoDecoderSaa7114* CreateVideoDecoder(CIicMaster* iic);
    virtual CVideoEncoderSaa7128* CreateVideoEncoder(CIicMaster* iic);
    virtual CDmaManager* CreateDmaManager(CVq8800playPciBridge* bridge);
    // All components built so far are in `built`.
    virtual CVq8800playBoardSupport* CreateBoardSupport(uint32_t cardIndex, const CardComponents& built);
    virtual CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board,
                                              CDmaManager* dmaManager);
    virtual CVq8800playSdkApi* CreateSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board);

    // Deletes one set in the reverse build order (API object first, global
    // variables last), emptying each pointer, so that no destructor meets a
    // component it uses already deleted. Null entries are skipped.
    virtual void DestroyComponents(CardComponents& components);
};

// The factory that card opens use from now on; null restores the default one.
// Not thread-safe against opens running at the same time.
void SetCardComponentFactory(CCardComponentFactory* factory);
CCardComponentFactory& GetCardComponentFactory();
