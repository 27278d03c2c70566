// The board's persisted video and audio settings: each setter programs the
// chip or FPGA concerned and, while the persist flag is set, stores its value
// in the EEPROM; each getter reads the stored value back.
#include "platform/os/Os.h"
#include "sdk/hardware/AudioCodec.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/VideoChips.h"

namespace {

// Card types on which SetInnerOrExtraSync looks for a live signal before it takes an external
// sync. Other types switch over without the check.
constexpr uint32_t kSyncCheckCardTypes[] = {0x1100, 0x1000, 0x5050, 0x5060, 0x5110};
// Card types on which the encoder in slot 1 can get its register 62 bit 7 cleared in place of the
// usual sync selection.
constexpr uint32_t kEncoder1CardTypes[] = {0x5020, 0x5030, 0x5060, 0x5110};

// Taking the array by reference lets N be deduced, so a list can grow without a separate count to
// update.
template <size_t N>
bool OneOf(uint32_t value, const uint32_t (&list)[N]) {
    for (uint32_t v : list)
        if (v == value) return true;
    return false;
}

// The sync and input-status values of one decoder group: input codes 0, 1, 2 and 7.
bool IsCheckedInput(uint32_t value) {
    // The high nibble is used as a decoder index, so the limit keeps it within 0 to 3. For example
    // 0x27 passes as decoder 2, code 7, while 0x47 is refused here and 0x23 fails on its code.
    if (value > 0x3F) return false;
    const uint32_t code = value & 0x0F;
    return code <= 2 || code == 7;
}

// Cuts a value to the one byte that is stored or sent to a chip: 0x1FF becomes 0xFF and 0x100
// becomes 0.
uint32_t LowByte(uint32_t value) { return value & 0xFF; }

}  // namespace

// ======================================================================== video mode and sync

uint32_t CBoardSupport::GetVideoMode(uint32_t* mode) { return nvram_->GetVideoMode(mode); }

// Brings the FPGA, the decoders and the encoders to the same standard in one call, so that no part
// is left on the other timing.
uint32_t CBoardSupport::SetVideoMode(uint32_t mode) {
    // Any non-zero low byte counts as PAL: 5 gives 1, whereas 0x100 gives 0 and so NTSC. The
    // reduced value is what gets stored and kept in isPal_.
    const uint32_t pal = LowByte(mode) > 1 ? 1 : LowByte(mode);
    if (persistSettings_ != 0) nvram_->SetVideoMode(pal);
    isPal_ = pal;
    if (pal != 0) {
        fpga_->SelectPalTiming();
    } else {
        fpga_->SelectNtscTiming();
    }
    // Slots without a chip hold null and are skipped, here and in the encoder loop.
    for (CVideoDecoder* decoder : videoDecoders_)
        if (decoder != nullptr) pal != 0 ? decoder->SetPal() : decoder->SetNtsc();
    for (CVideoEncoder* encoder : videoEncoders_)
        if (encoder != nullptr) pal != 0 ? encoder->SetPal() : encoder->SetNtsc();
    return 1;
}

uint32_t CBoardSupport::GetInnerOrExtraSync(uint32_t* value) { return nvram_->GetInnerOrExtraSync(value); }

// Chooses the sync in three places that must agree: the FPGA, each fitted encoder and the decoder
// that delivers the external signal. The value may be replaced by the internal sync on the way,
// and all later steps work from the replaced value.
uint32_t CBoardSupport::SetInnerOrExtraSync(uint32_t value) {
    // Stored before the signal check, so the EEPROM keeps the requested input even when this call
    // falls back to internal sync.
    if (persistSettings_ != 0) nvram_->SetInnerOrExtraSync(LowByte(value));

    // Zero is in neither card list, so if the lookup leaves it unchanged, no card-specific
    // handling applies.
    uint32_t cardType = 0;
    GetCardTypeNumber(&cardType);

    // External sync on a card that needs a signal to lock to: fall back to the
    // internal sync when the chosen input has none.
    if (OneOf(cardType, kSyncCheckCardTypes) && IsCheckedInput(value)) {
        // The wait comes before the status read so that the reading is taken after the input has
        // had time to settle.
        qn::os::Sleep(syncSettleMs_);
        if (Decoder(value >> 4) != nullptr) {
            // Starts as "signal present". Only a successful read that reports 0 causes the
            // fallback; a failed read leaves the external choice in force.
            uint32_t signal = 1;
            if (GetVideoInputStatus(value, &signal) != 0 && signal == 0) value = kInternalSync;
        }
    }

    // The bit stays 0 while the sync routing is changed and is set again at the end. An early
    // return added between the two calls would leave it cleared.
    SetChannel0ControlBit23(0);

    // Group and code are taken after the fallback above, so they describe the sync really being
    // applied.
    const uint32_t group = SourceGroup(value, 7);
    const uint32_t code = value & 0x0F;
    // Codes 0 to 4 and 7 count as external, except code 4 in group 3. Codes 5, 6 and 8 upwards
    // select the internal sync in the FPGA.
    const bool external = group < kSlots && (code <= 4 || code == 7) && !(group == 3 && code == 4);
    if (!external) {
        fpga_->SelectInternalSync();
    } else if (group == 0) {
        fpga_->SelectExternalSyncA();
    } else if (group == 1) {
        fpga_->SelectExternalSyncB();
    } else if (group == 2) {
        fpga_->SelectExternalSyncC();
    } else {
        fpga_->SelectExternalSyncD();
    }

    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        CVideoEncoder* encoder = Encoder(slot);
        if (encoder == nullptr) continue;
        // On the listed cards 0x23 and 0x02 always take the special path for slot 1. 0x00 and 0x01
        // take it only when the stored source of channel 0 is exactly 2.
        if (slot == 1 && OneOf(cardType, kEncoder1CardTypes)) {
            bool clear62 = value == 0x23 || value == 0x02;
            if (!clear62 && (value == 0x00 || value == 0x01)) {
                // This is the persisted source, not the one held in videoSource_, so a source set
                // while the persist flag was off is not seen here. A failed read means no special
                // path.
                uint32_t source = 0;
                clear62 = nvram_->GetVideoSource(0, &source) != 0 && source == 2;
            }
            if (clear62) {
                encoder->ClearReg62Bit7();
                // Skips the sync selection below, so this encoder gets the bit change and nothing
                // else.
                continue;
            }
        }
        if (value == kInternalSync) {
            encoder->SetInnerSync();
        } else {
            encoder->SetSyncInput(0);
        }
    }

    // The range test keeps value >> 4 within decoders 0 to 3, and after a fallback to internal
    // sync no decoder is touched.
    if (value != kInternalSync && value <= 0x3F) {
        if (CVideoDecoder* decoder = Decoder(value >> 4)) {
            decoder->SetExtraSync();
            // Codes 0 to 3 need the register pulse, given only after the decoder has been switched
            // to external sync and has had time to settle. Codes 4 and 7 skip both the wait and
            // the pulse.
            if (code <= 3) {
                qn::os::Sleep(syncSettleMs_);
                decoder->PulseRegister0E();
            }
        }
    }

    SetChannel0ControlBit23(1);
    return 1;
}

// Returns 0 without writing to status when the pointer is null, the input is not a checked one or
// the decoder is absent. Callers must therefore give status a value beforehand or test the result.
uint32_t CBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
    if (status == nullptr || !IsCheckedInput(source)) return 0;
    CVideoDecoder* decoder = Decoder(source >> 4);
    if (decoder == nullptr) return 0;
    *status = decoder->GetInputStatus() != 0 ? 1 : 0;
    return 1;
}

// ======================================================================== video source and output

uint32_t CBoardSupport::GetVideoSource(uint32_t channel, uint32_t* value) {
    return nvram_->GetVideoSource(channel, value);
}

// Validates first, then records, then programs the hardware. Channels 0 to 4 are accepted, but
// only 0 and 1 have their source stored in the EEPROM.
uint32_t CBoardSupport::SetVideoSource(uint32_t channel, uint32_t value) {
    if (channel > 4) return 0;
    const uint32_t low = LowByte(value);
    const bool bypass = (value & 0x80000000u) != 0;  // handled by the play engine, no decoder
    const uint32_t group = SourceGroup(low, 0x0A);
    const uint32_t code = low & 0x0F;
    // Only an accepted value is stored, so a refused one is never re-applied at the next open.
    if (!bypass) {
        if (group >= kSlots) return 0;
        // Code 4 returns before any decoder is used, so it is accepted without one. For the other
        // codes this test is what makes the later decoder calls valid.
        if (code != 4 && Decoder(group) == nullptr) return 0;
    }
    // Keeps the whole value with its top bit, while the EEPROM gets the low byte alone. 0x80000012
    // is remembered as it stands but stored as 0x12.
    lastSourceValue_ = value;
    if (persistSettings_ != 0 && channel <= 1) nvram_->SetVideoSource(channel, low);
    // These two cases end here with success: no route is set, no decoder input is chosen and
    // videoSource_ keeps its former entry.
    if (bypass || code == 4) return 1;

    fpga_->SetVideoSourceRoute(channel, group);
    CVideoDecoder* decoder = Decoder(group);
    switch (code) {
        case 0:
            decoder->SelectSource0();
            break;
        case 1:
            decoder->SelectSource1();
            break;
        case 2:
            decoder->SelectSource2();
            break;
        case 3:
            decoder->SelectSource3();
            break;
        case 7:
            decoder->SelectSource7();
            break;
        case 8:
            decoder->SelectSource8();
            break;
        case 9:
            decoder->SelectSource9();
            break;
        case 10:
            decoder->SelectSource10();
            break;
        default:  // 5 and 6
            // The earlier test covered only the decoder of the chosen group, so slot 0 needs its
            // own null test.
            if (Decoder(0) != nullptr) Decoder(0)->SelectSource0();
            break;
    }
    // Channels up to 4 get this far, so the bound keeps the index inside the per-slot array.
    if (channel < kSlots) videoSource_[channel] = low;
    return 1;
}

uint32_t CBoardSupport::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* value) {
    return nvram_->GetVideoOutput(channel, index, value);
}

// The value carries both the encoder group and, in its low nibble, the output of that encoder. A
// group without an encoder is refused before anything is stored or routed.
uint32_t CBoardSupport::SetVideoOutput(uint32_t channel, uint32_t value) {
    const uint32_t group = SourceGroup(value, 6);
    if (group >= kSlots) return 0;
    CVideoEncoder* encoder = Encoder(group);
    if (encoder == nullptr) return 0;
    // Stored under channel and group together, so one channel can hold a separate value for each
    // encoder.
    if (persistSettings_ != 0) nvram_->SetVideoOutput(channel, group, value);
    fpga_->SetVideoOutputRoute(channel, group);
    switch (value & 0x0F) {
        case 0:
            encoder->SelectOutput0();
            break;
        case 1:
            encoder->SelectOutput1();
            break;
        case 2:
            encoder->SelectOutput2();
            break;
        case 3:
            encoder->SelectOutput3();
            break;
        default:
            // Output codes above 3 end up here. Slot 0 may be empty even though the group's own
            // encoder was found, hence the test.
            if (Encoder(0) != nullptr) Encoder(0)->SelectOutput0();
            break;
    }
    return 1;
}

uint32_t CBoardSupport::GetVideoInputLockMode(uint32_t, uint32_t* mode) { return nvram_->GetVideoInputLockMode(mode); }

// The first argument is ignored and the lock mode applies to decoder 0. Without that decoder the
// call still reports success, but stores nothing.
uint32_t CBoardSupport::SetVideoInputLockMode(uint32_t, uint32_t mode) {
    CVideoDecoder* decoder = Decoder(0);
    if (decoder == nullptr) return 1;
    if (persistSettings_ != 0) nvram_->SetVideoInputLockMode(LowByte(mode));
    // Any non-zero byte selects mode 1, though the EEPROM keeps the byte as given: 2 is stored as
    // 2 and acts as 1.
    if (LowByte(mode) == 0) {
        decoder->SetInputLockMode0();
    } else {
        decoder->SetInputLockMode1();
    }
    return 1;
}

// ======================================================================== audio source and output

uint32_t CBoardSupport::GetAudioSource(uint32_t channel, uint32_t* value) {
    return nvram_->GetAudioSource(channel, value);
}

// Follows the same order as the video source: refuse, store, route in the FPGA, then select the
// chip input from the low nibble.
uint32_t CBoardSupport::SetAudioSource(uint32_t channel, uint32_t value) {
    if (channel > 4) return 0;
    const uint32_t slot = SourceGroup(value, 3);
    if (slot >= kSlots || audioDecoders_[slot] == nullptr) return 0;
    if (persistSettings_ != 0) nvram_->SetAudioSource(channel, LowByte(value));
    fpga_->ApplyChannelSettingA(channel, slot);
    audioDecoders_[slot]->SelectAudioInput(value & 0x0F);
    // Remembers the running choice even while the persist flag is off.
    if (channel < kSlots) audioSource_[channel] = LowByte(value);
    return 1;
}

uint32_t CBoardSupport::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* value) {
    return nvram_->GetAudioOutput(channel, index, value);
}

// A slot without an audio encoder is refused before the EEPROM or the FPGA is touched.
uint32_t CBoardSupport::SetAudioOutput(uint32_t channel, uint32_t value) {
    const uint32_t slot = SourceGroup(value, 3);
    if (slot >= kSlots || audioEncoders_[slot] == nullptr) return 0;
    if (persistSettings_ != 0) nvram_->SetAudioOutput(channel, slot, value);
    fpga_->ApplyChannelSettingB(channel, slot);
    audioEncoders_[slot]->SelectAudioOutput(value & 0x0F);
    return 1;
}

// ======================================================================== picture controls

uint32_t CBoardSupport::GetVideoInputContrast(uint32_t channel, uint32_t* value) {
    return nvram_->GetContrast(channel, value);
}

// A channel below kSlots must have a decoder, or the call returns 1 with nothing stored. A channel
// from kSlots upwards has no decoder to program, so its value is only stored.
uint32_t CBoardSupport::SetVideoInputContrast(uint32_t channel, uint32_t value) {
    if (channel < kSlots) {
        if (Decoder(channel) == nullptr) return 1;
        Decoder(channel)->SetContrast(LowByte(value));
    }
    if (persistSettings_ != 0) nvram_->SetContrast(channel, LowByte(value));
    return 1;
}

uint32_t CBoardSupport::GetVideoInputBrightness(uint32_t channel, uint32_t* value) {
    return nvram_->GetBrightness(channel, value);
}

uint32_t CBoardSupport::SetVideoInputBrightness(uint32_t channel, uint32_t value) {
    if (channel < kSlots) {
        // Leaves before the store, so an absent decoder's brightness is not changed in the EEPROM.
        if (Decoder(channel) == nullptr) return 1;
        Decoder(channel)->SetBrightness(LowByte(value));
    }
    if (persistSettings_ != 0) nvram_->SetBrightness(channel, LowByte(value));
    return 1;
}

uint32_t CBoardSupport::GetVideoInputHue(uint32_t channel, uint32_t* value) { return nvram_->GetHue(channel, value); }

uint32_t CBoardSupport::SetVideoInputHue(uint32_t channel, uint32_t value) {
    if (channel < kSlots) {
        if (Decoder(channel) == nullptr) return 1;
        Decoder(channel)->SetHue(LowByte(value));
    }
    if (persistSettings_ != 0) nvram_->SetHue(channel, LowByte(value));
    return 1;
}

uint32_t CBoardSupport::GetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t* value) {
    if (component > 1) return 0;
    return nvram_->GetSaturation(channel, component, value);
}

// Reads component 0, the one SetVideoInputSaturation stores.
uint32_t CBoardSupport::GetVideoInputSaturation(uint32_t channel, uint32_t* value) {
    return nvram_->GetSaturation(channel, 0, value);
}

uint32_t CBoardSupport::SetVideoInputSaturationEx(uint32_t channel, uint32_t component, uint32_t value) {
    // There are two components, 0 and 1; anything higher is refused before chip or EEPROM is
    // reached.
    if (component > 1) return 0;
    if (channel < kSlots) {
        if (Decoder(channel) == nullptr) return 1;
        Decoder(channel)->SetSaturationEx(component, LowByte(value));
    }
    if (persistSettings_ != 0) nvram_->SetSaturation(channel, component, LowByte(value));
    return 1;
}

uint32_t CBoardSupport::SetVideoInputSaturation(uint32_t channel, uint32_t value) {
    if (channel < kSlots) {
        if (Decoder(channel) == nullptr) return 1;
        Decoder(channel)->SetSaturation(LowByte(value));
    }
    // Only component 0 is written here, so a value stored earlier for component 1 remains.
    if (persistSettings_ != 0) nvram_->SetSaturation(channel, 0, LowByte(value));
    return 1;
}

// ======================================================================== switch flag

uint32_t CBoardSupport::GetSwitchFlag(uint32_t* flag) { return nvram_->GetSwitchFlag(flag); }

uint32_t CBoardSupport::SetSwitchFlag(uint32_t flag, uint32_t persist) {
    // Both the caller's request and the board's persist flag are needed before the flag is stored.
    if (persist != 0 && persistSettings_ != 0) nvram_->SetSwitchFlag(flag);
    return fpga_->SetChannelSwitchOn(1);
}

uint32_t CBoardSupport::SetSwitchBit(uint32_t selector, uint32_t on) {
    if (selector > 2) return 0;
    // Selectors 0 and 2 both switch channel 0, and selector 1 switches channel 1.
    const uint32_t channel = selector == 1 ? 1 : 0;
    return on != 0 ? fpga_->SetChannelSwitchOn(channel) : fpga_->SetChannelSwitchOff(channel);
}

// ======================================================================== output parameters

uint32_t CBoardSupport::GetEncoderParameter(uint32_t* value) { return nvram_->GetEncoderParameter(value); }

// The value is stored whether or not encoder 0 is fitted.
uint32_t CBoardSupport::SetEncoderParameter(uint32_t value) {
    if (persistSettings_ != 0) nvram_->SetEncoderParameter(LowByte(value));
    if (Encoder(0) != nullptr) Encoder(0)->WriteReg5A(LowByte(value));
    return 1;
}

// Reads the live FPGA register, unlike the getters for 44 and 48, which return the stored value.
uint32_t CBoardSupport::GetFpgaParameter36(uint32_t* value) { return fpga_->GetParameterRegister36(value); }

uint32_t CBoardSupport::SetFpgaParameter36(uint32_t value) {
    // Stored before the register write, so the EEPROM is updated even if the FPGA call then
    // reports failure.
    if (persistSettings_ != 0) nvram_->SetFpgaParameter36(value);
    return fpga_->SetParameterRegister36(value);
}

uint32_t CBoardSupport::GetFpgaParameter44(uint32_t* value) { return nvram_->GetFpgaParameter44(value); }

uint32_t CBoardSupport::SetFpgaParameter44(uint32_t value) {
    if (persistSettings_ != 0) nvram_->SetFpgaParameter44(value);
    return fpga_->SetParameterRegister44(value);
}

uint32_t CBoardSupport::GetFpgaParameter48(uint32_t* value) { return nvram_->GetFpgaParameter48(value); }

uint32_t CBoardSupport::SetFpgaParameter48(uint32_t value) {
    if (persistSettings_ != 0) nvram_->SetFpgaParameter48(value);
    return fpga_->SetParameterRegister48(value);
}

uint32_t CBoardSupport::GetControlBit3Mode(uint32_t* mode) { return nvram_->GetControlBit3Mode(mode); }

uint32_t CBoardSupport::SetControlBit3Mode(uint32_t mode) {
    if (mode != 0) {
        fpga_->SetGeneralControlBit3();
    } else {
        fpga_->ClearGeneralControlBit3();
    }
    // Stored as 0 or 1, whatever non-zero value was passed.
    if (persistSettings_ != 0) nvram_->SetControlBit3Mode(mode != 0 ? 1 : 0);
    return 1;
}
