// Opening and closing the card's PCI device, board initialisation of the
// first opener in the system, the stored settings re-applied, the factory
// defaults and the shutdown of the last closer.
#include <cstdio>

#include "platform/os/Os.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/PciBridge.h"
#include "sdk/hardware/PciFixup.h"
#include "sdk/hardware/VideoChips.h"

namespace {

// Brings a card from a closed PCI device to an initialised board and back again. OpenDevice
// selects and opens the card on the bridge, MapBars hands the FPGA its register window, Init sets
// up the chips, and stored or default settings then go through the ordinary setters. Derived
// boards add DMA channels, codec and encoder steps around the base versions. The resetBridge and
// lastInSystem arguments separate work on the card shared by several processes from work for this
// opener alone. Init uses the ids of the selected card and, on some boards, the cached
// fpgaVersion_, so the open and the version read have to come first.
constexpr uint32_t kRegister40Value = 120;
// One starting value for contrast, brightness, hue and saturation, used by both RestoreDefault
// versions.
constexpr uint32_t kDefaultPictureControl = 128;
// Card versions from this one on have the FPGA's register BAR mapped apart.
constexpr uint32_t kSeparateFpgaBarVersion = 0x10301;

}  // namespace

// ======================================================================== PCI device

uint32_t CBoardSupport::OpenBridgeDevice(uint32_t resetBridge) {
    uint32_t count = 0;
    if (bridge_->GetCardCount(&count) == 0) {
        Log("pci getcardnumber err");
        return 0;
    }
    // The index counts from zero: with one card present, index 0 passes and index 1 is refused.
    // The noHardware_ flag skips this count check only; selecting and opening must still succeed.
    if (count <= cardIndex_ && noHardware_ == 0) return 0;
    if (bridge_->SelectCard(cardIndex_) == 0) {
        Log("pci find err");
        return 0;
    }
    if (bridge_->OpenDevice() == 0) {
        Log("pci open err");
        return 0;
    }
    // The kind is known only once a card has been selected, and it is published to the globals so
    // that code without this object can read it.
    cardKind_ = bridge_->GetSelectedCardKind();
    if (globals_ != nullptr) globals_->SetCardKind(cardKind_);
    if (resetBridge != 0) bridge_->ResetDevice();
    // The pause follows the open as well as the optional reset, so an opener that skips the reset
    // still waits openSettleMs_ before going on.
    qn::os::Sleep(openSettleMs_);
    return 1;
}

uint32_t CBoardSupport::OpenDevice(uint32_t resetBridge) { return OpenBridgeDevice(resetBridge); }

// Adds the two DMA channels to the base open. Opening channels and enabling their interrupts
// changes the card, so it happens only with resetBridge; a later opener finds that done and just
// registers for notifications.
uint32_t CIoCardBoardSupport::OpenDevice(uint32_t resetBridge) {
    if (CBoardSupport::OpenDevice(resetBridge) == 0) return 0;
    if (resetBridge != 0) {
        // Both channels are closed first so that the opens below start from a known state. The
        // results are ignored, because a channel that was not open is no reason to stop.
        ioBridge_->CloseDmaChannel(0);
        ioBridge_->CloseDmaChannel(1);
        if (ioBridge_->OpenDmaChannel(0) == 0) {
            Log("dma open 0 err");
            return 0;
        }
        if (ioBridge_->OpenDmaChannel(1) == 0) {
            Log("dma open 1 err");
            return 0;
        }
        if (ioBridge_->EnableDmaInterrupt(0) == 0) {
            Log("dma Interrupt 0 enable err");
            return 0;
        }
        if (ioBridge_->EnableDmaInterrupt(1) == 0) {
            Log("dma Interrupt 1 enable err");
            return 0;
        }
    }
    // Registration stands outside the reset branch because an opener needs its own notifications
    // even when another process has already set up the channels.
    if (ioBridge_->RegisterDmaNotification(0) == 0) {
        Log("dma Interrupt 0 reg err");
        return 0;
    }
    if (ioBridge_->RegisterDmaNotification(1) == 0) {
        Log("dma Interrupt 1 reg err");
        return 0;
    }
    return 1;
}

uint32_t CBoardSupport::CloseDevice(uint32_t lastInSystem) {
    // The windows are released through the bridge, so this has to come before the bridge device is
    // closed.
    UnmapBars();
    if (lastInSystem != 0 && bridge_->DisableLocalInterrupt(1) == 0) return 0;
    return bridge_->CloseDevice() != 0 ? 1 : 0;
}

uint32_t CIoCardBoardSupport::CloseDevice(uint32_t lastInSystem) {
    if (lastInSystem != 0) {
        // Interrupts go off before the channels they belong to are closed. The checks stop at the
        // first failure, so a failure on channel 0 leaves channel 1 untouched.
        if (ioBridge_->DisableDmaInterrupt(0) == 0 || ioBridge_->DisableDmaInterrupt(1) == 0) return 0;
        if (ioBridge_->CloseDmaChannel(0) == 0 || ioBridge_->CloseDmaChannel(1) == 0) return 0;
    }
    UnmapBars();
    // The field interrupt line is the card's, shared by every process that has
    // it open: only the last closer in the system turns it off.
    const uint32_t disabled = lastInSystem != 0 ? ioBridge_->DisableLocalInterrupt(1) : 1;
    // The device is closed even if the interrupt could not be turned off; either failure still
    // makes the result 0.
    const uint32_t closed = ioBridge_->CloseDevice();
    return disabled != 0 && closed != 0 ? 1 : 0;
}

// Local memory and the bridge's own register window are required, and failing to map either gives
// 0. The FPGA register BAR is optional here.
uint32_t CBoardSupport::MapBars() {
    uintptr_t local = 0;
    if (bridge_->MapBar(2, &local) == 0) {
        Log("mapbar err");
        return 0;
    }
    localMemoryBase_ = local;
    uintptr_t registers = 0;
    // A failed mapping stores a null window instead of ending the call. UnmapBars tests for that
    // null and then skips the FPGA part.
    fpga_->SetRegisterWindow(bridge_->MapBar(CFpga::kRegisterBar, &registers) != 0
                                 ? reinterpret_cast<volatile uint32_t*>(registers)
                                 : nullptr);
    if (bridge_->MapRegisterWindow() == 0) {
        Log("mapbar reg err");
        return 0;
    }
    return 1;
}

// May be called again after the windows are gone: the zeroed base address and the null FPGA window
// make the first two steps do nothing the second time.
uint32_t CBoardSupport::UnmapBars() {
    if (localMemoryBase_ != 0) bridge_->UnmapBar(&localMemoryBase_);
    localMemoryBase_ = 0;
    if (fpga_->GetRegisterWindow() != nullptr) {
        // The FPGA must never keep a window that is gone; older cards shared it
        // with another mapping and leave the unmapping to the device close.
        if (cardVersion_ >= kSeparateFpgaBarVersion) {
            // UnmapBar takes the address of a variable, so the window pointer is copied into a
            // local integer first.
            uintptr_t registers = reinterpret_cast<uintptr_t>(fpga_->GetRegisterWindow());
            bridge_->UnmapBar(&registers);
        }
        fpga_->SetRegisterWindow(nullptr);
    }
    bridge_->UnmapRegisterWindow();
    return 1;
}

// These boards map no windows through this pair. Returning 1 lets a caller that checks the result
// carry on, and localMemoryBase_ is left as it was.
uint32_t CIoCardBoardSupport::MapBars() { return 1; }
uint32_t CIoCardBoardSupport::UnmapBars() { return 1; }

// ======================================================================== board initialisation

uint32_t CBoardSupport::Init() {
    uint32_t general = 0, channel0 = 0, video1 = 0, audio1 = 0;
    // Register positions depend on the vendor and device ids, so the layout is looked up and
    // installed before the control bits below are set.
    fpga_->GetRegisterLayout(bridge_->GetSelectedVendorId(), bridge_->GetSelectedDeviceId(), &general, &channel0,
                             &video1, &audio1);
    fpga_->SetRegisterLayout(general, channel0, video1, audio1);
    SetControlBit13();
    SetControlBit19();
    SetControlBit29();
    fpga_->PulseGeneralControlBit14();
    // A slot may be null when the board has no chip there, hence the test here and in the encoder
    // loop.
    for (CVideoDecoder* decoder : videoDecoders_)
        if (decoder != nullptr) decoder->Init();
    for (CVideoEncoder* encoder : videoEncoders_)
        if (encoder != nullptr) encoder->Init();
    WriteFpgaRegister40(kRegister40Value);
    return 1;
}

uint32_t CIoCardBoardSupport::Init() {
    if (CBoardSupport::Init() == 0) {
        Log(" \n CardDeviceInitial fail !!");
        return 0;
    }
    return 1;
}

// Works with the fpgaVersion_ already cached by GetFPGAVersion and does not read it again, so that
// call must have been made before.
uint32_t CVq8800ioBoardSupport::Init() {
    uint32_t cardType = 0;
    GetCardTypeNumber(&cardType);
    char line[64];
    std::snprintf(line, sizeof(line), "\n Cardtype %x", cardType);
    qn::os::OutputDebugString(line);
    std::snprintf(line, sizeof(line), "\n fpga %x", fpgaVersion_);
    qn::os::OutputDebugString(line);

    // Refused before the base initialisation touches the board. The message tells the user that
    // the software is too old for this card and needs updating.
    if (fpgaVersion_ >= kFirstUnsupportedFpgaVersion) {
        qn::os::MessageBoxW(L"软件版本太低，不支持此板卡，请更新软件！", L"");
        return 0;
    }
    if (CIoCardBoardSupport::Init() == 0) return 0;

    // These extra encoder settings come after the base Init, which runs the Init of the encoders
    // in its slots.
    if (vqEncoder_ != nullptr) {
        vqEncoder_->SetReg3ABit3();
        vqEncoder_->EnableOutputs();
        vqEncoder_->SetReg2DBit7();
        vqEncoder_->SetReg2DBit6();
    }
    if (vqCodec_ != nullptr) vqCodec_->Init();
    vqFpga_->LoadDefaultWindow();
    qn::hw::FixPciConfiguration(cardType);
    return 1;
}

uint32_t CVq8800playBoardSupport::Init() {
    if (CVq8800ioBoardSupport::Init() == 0) return 0;
    // Chosen only after a successful Init; on failure the previous reference stays.
    audioMeterReference_ = AudioMeterReferenceFor(fpgaVersion_);
    return 1;
}

// The low byte of the version is ignored: 0x20217 masks to 0x20200 and gives 3000, while 0x20300
// gives 5000.
float CVq8800playBoardSupport::AudioMeterReferenceFor(uint32_t fpgaVersion) {
    return (fpgaVersion & ~0xFFu) == 0x20200 ? 3000.0f : 5000.0f;
}

// ======================================================================== board shutdown

uint32_t CBoardSupport::Close() {
    // The field interrupt is turned off first, then the encoders are shut down, and last the video
    // and audio relays of all kSlots channels go to mode 0.
    DisableFieldInterrupt();
    for (CVideoEncoder* encoder : videoEncoders_)
        if (encoder != nullptr) encoder->Shutdown();
    for (uint32_t channel = 0; channel < kSlots; ++channel) SetVideoRelayMode(channel, 0);
    for (uint32_t channel = 0; channel < kSlots; ++channel) SetAudioRelayMode(channel, 0);
    return 1;
}

uint32_t CIoCardBoardSupport::Close() { return CBoardSupport::Close(); }

uint32_t CVq8800ioBoardSupport::Close() {
    // The codec is closed before the base shuts down encoders and relays, the reverse of Init,
    // where it comes after the base.
    if (vqCodec_ != nullptr) vqCodec_->Close();
    CIoCardBoardSupport::Close();
    return 1;
}

// ======================================================================== stored settings and defaults

namespace {

// Holds the persist flag cleared for a scope (re-applied values are not written back).
class PersistOff {
public:
    // The old flag is read before it is cleared, and the destructor puts it back on any way out of
    // the scope.
    explicit PersistOff(CBoardSupport* board) : board_(board), saved_(board->GetPersistSettings()) {
        board_->SetPersistSettings(0);
    }
    ~PersistOff() { board_->SetPersistSettings(saved_); }
    // A copy would restore the flag a second time, possibly after someone else had changed it.
    PersistOff(const PersistOff&) = delete;
    PersistOff& operator=(const PersistOff&) = delete;

private:
    // Not owned; the board must outlive this object.
    CBoardSupport* board_;
    // The earlier value is restored instead of a fixed 1, so persistence that was already off
    // stays off and nested scopes work.
    uint32_t saved_;
};

}  // namespace

template <typename Get, typename Set>
void CIoCardBoardSupport::Reapply(Get get, Set set) {
    // A fresh variable for each call, which keeps a value from leaking between settings.
    uint32_t value = 0;
    if (get(&value) != 0) set(value);
}

uint32_t CBoardSupport::ApplyStoredSettings() {
    PersistOff persistOff(this);
    // Shared by all steps below, but passed to a setter only when the getter just before it
    // reported success.
    uint32_t value = 0;
    if (GetVideoSource(0, &value) != 0) SetVideoSource(0, value);
    if (GetAudioSource(0, &value) != 0) SetAudioSource(0, value);
    // Channel 0 can have several stored outputs, one per index; they are handed to the same setter
    // in index order.
    for (uint32_t index = 0; index < kSlots; ++index)
        if (GetVideoOutput(0, index, &value) != 0) SetVideoOutput(0, value);
    for (uint32_t index = 0; index < kSlots; ++index)
        if (GetAudioOutput(0, index, &value) != 0) SetAudioOutput(0, value);
    if (GetVideoMode(&value) != 0) SetVideoMode(value);
    // Lock modes are re-applied for channels 0 to 2, a fixed count independent of kSlots.
    for (uint32_t channel = 0; channel < 3; ++channel)
        if (GetVideoInputLockMode(channel, &value) != 0) SetVideoInputLockMode(channel, value);
    for (uint32_t channel = 0; channel < kSlots; ++channel)
        if (GetVideoInputContrast(channel, &value) != 0) SetVideoInputContrast(channel, value);
    for (uint32_t channel = 0; channel < kSlots; ++channel)
        if (GetVideoInputBrightness(channel, &value) != 0) SetVideoInputBrightness(channel, value);
    for (uint32_t channel = 0; channel < kSlots; ++channel)
        if (GetVideoInputHue(channel, &value) != 0) SetVideoInputHue(channel, value);
    for (uint32_t channel = 0; channel < kSlots; ++channel)
        if (GetVideoInputSaturation(channel, &value) != 0) SetVideoInputSaturation(channel, value);
    if (GetEncoderParameter(&value) != 0) SetEncoderParameter(value);
    if (nvram_ != nullptr) {
        // The stored value, not the register GetFpgaParameter36 reads.
        if (nvram_->GetFpgaParameter36(&value) != 0) SetFpgaParameter36(value);
    }
    if (GetFpgaParameter44(&value) != 0) SetFpgaParameter44(value);
    if (GetFpgaParameter48(&value) != 0) SetFpgaParameter48(value);
    if (GetControlBit3Mode(&value) != 0) SetControlBit3Mode(value);
    if (GetSwitchFlag(&value) != 0) SetSwitchFlag(value, 0);
    if (GetInnerOrExtraSync(&value) != 0) SetInnerOrExtraSync(value);
    return 1;
}

// Replaces the base version without calling it. Lock modes, the encoder and FPGA parameters,
// control bit 3 and the switch flag are not re-applied here.
uint32_t CIoCardBoardSupport::ApplyStoredSettings() {
    PersistOff persistOff(this);
    // A getter that reads nothing leaves its setter out: no value of another
    // step is ever passed on.
    Reapply([&](uint32_t* v) { return GetVideoSource(0, v); }, [&](uint32_t v) { SetVideoSource(0, v); });
    Reapply([&](uint32_t* v) { return GetAudioSource(0, v); }, [&](uint32_t v) { SetAudioSource(0, v); });
    for (uint32_t index = 0; index < kSlots; ++index)
        Reapply([&](uint32_t* v) { return GetVideoOutput(0, index, v); }, [&](uint32_t v) { SetVideoOutput(0, v); });
    for (uint32_t index = 0; index < kSlots; ++index)
        Reapply([&](uint32_t* v) { return GetAudioOutput(0, index, v); }, [&](uint32_t v) { SetAudioOutput(0, v); });
    Reapply([&](uint32_t* v) { return GetVideoMode(v); }, [&](uint32_t v) { SetVideoMode(v); });
    for (uint32_t ch = 0; ch < kSlots; ++ch)
        Reapply([&](uint32_t* v) { return GetVideoInputContrast(ch, v); },
                [&](uint32_t v) { SetVideoInputContrast(ch, v); });
    for (uint32_t ch = 0; ch < kSlots; ++ch)
        Reapply([&](uint32_t* v) { return GetVideoInputBrightness(ch, v); },
                [&](uint32_t v) { SetVideoInputBrightness(ch, v); });
    for (uint32_t ch = 0; ch < kSlots; ++ch)
        Reapply([&](uint32_t* v) { return GetVideoInputHue(ch, v); }, [&](uint32_t v) { SetVideoInputHue(ch, v); });
    for (uint32_t ch = 0; ch < kSlots; ++ch)
        Reapply([&](uint32_t* v) { return GetVideoInputSaturation(ch, v); },
                [&](uint32_t v) { SetVideoInputSaturation(ch, v); });
    Reapply([&](uint32_t* v) { return GetInnerOrExtraSync(v); }, [&](uint32_t v) { SetInnerOrExtraSync(v); });
    return 1;
}

// No PersistOff is held, unlike in ApplyStoredSettings, so the persist flag set by the caller
// decides whether these defaults are also stored.
uint32_t CBoardSupport::RestoreDefault() {
    SetInnerOrExtraSync(1);
    SetVideoInputLockMode(0, 1);
    SetVideoMode(1);
    SetVideoSource(0, 0);
    SetControlBit3Mode(1);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputContrast(ch, kDefaultPictureControl);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputBrightness(ch, kDefaultPictureControl);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputHue(ch, kDefaultPictureControl);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputSaturation(ch, kDefaultPictureControl);
    SetEncoderParameter(0x32);
    SetFpgaParameter48(0x92);
    SetFpgaParameter36(0x80);
    SetFpgaParameter44(0x82);
    return 1;
}

// Does not call the base version: audio source and both outputs are reset as well, the encoder
// parameter becomes 0 instead of 0x32, and lock mode, control bit 3 and the three FPGA parameters
// keep their values.
uint32_t CIoCardBoardSupport::RestoreDefault() {
    SetInnerOrExtraSync(kInternalSync);
    SetVideoMode(1);
    SetVideoSource(0, 0);
    SetAudioSource(0, 0);
    SetVideoOutput(0, 0);
    SetAudioOutput(0, 0);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputContrast(ch, kDefaultPictureControl);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputBrightness(ch, kDefaultPictureControl);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputHue(ch, kDefaultPictureControl);
    for (uint32_t ch = 0; ch < kSlots; ++ch) SetVideoInputSaturation(ch, kDefaultPictureControl);
    SetEncoderParameter(0);
    return 1;
}
