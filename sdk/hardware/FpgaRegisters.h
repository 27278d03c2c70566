// The card's FPGA register map: byte offsets of the 32-bit registers behind
// BAR 3 and the bits the software uses. This is the contract between the kit
// and the FPGA; the FPGA object (Fpga.h) and the simulated card both follow it.
//
// Control registers are reached through the FPGA object's register layout
// (their offsets are data of the object); the values below are this card's.
#pragma once

#include <cstdint>

namespace qn::fpga {

// ---------------------------------------------------------------- control registers (this card)

inline constexpr uint32_t kGeneralControl = 144;        // 0x090
inline constexpr uint32_t kChannel0Control = 16;        // 0x010
inline constexpr uint32_t kVideoChannel1Control = 512;  // 0x200
inline constexpr uint32_t kAudioChannel1Control = 768;  // 0x300

// General control bits.
inline constexpr uint32_t kGenVideoRelay0 = 0;
inline constexpr uint32_t kGenFieldInterruptEnable = 1;
inline constexpr uint32_t kGenVideoCaptureEnable0 = 2;
inline constexpr uint32_t kGenBit3 = 3;
inline constexpr uint32_t kGenExternalSync = 4;
inline constexpr uint32_t kGenBit10 = 10;
inline constexpr uint32_t kGenBit11 = 11;
inline constexpr uint32_t kGenNtscTiming = 12;
inline constexpr uint32_t kGenBit13 = 13;
inline constexpr uint32_t kGenBit14Pulse = 14;
inline constexpr uint32_t kGenChannelSwitch0 = 17;  // active low
inline constexpr uint32_t kGenChannelSwitch1 = 18;  // active high
inline constexpr uint32_t kGenBit19 = 19;
inline constexpr uint32_t kGenWindowLoad = 20;
inline constexpr uint32_t kGenFieldInterruptAck = 21;
inline constexpr uint32_t kGenCounterLatch = 22;
inline constexpr uint32_t kGenBit29 = 29;

// Channel-0 control bits.
inline constexpr uint32_t kCh0VideoCaptureCommit = 2;
inline constexpr uint32_t kCh0VideoPlaybackCommit = 3;
inline constexpr uint32_t kCh0Bit4 = 4;
inline constexpr uint32_t kCh0VideoCaptureRequest = 5;
inline constexpr uint32_t kCh0VideoPlaybackRequest = 6;
inline constexpr uint32_t kCh0AudioCaptureCommit = 7;
inline constexpr uint32_t kCh0AudioPlaybackCommit = 8;
inline constexpr uint32_t kCh0AudioCaptureRequest = 9;
inline constexpr uint32_t kCh0AudioPlaybackRequest = 10;
inline constexpr uint32_t kCh0AudioCaptureEnable = 11;
inline constexpr uint32_t kCh0ExternalSyncSource = 12;
inline constexpr uint32_t kCh0Bit19 = 19;
inline constexpr uint32_t kCh0Bit23 = 23;

// Video channel-1 control bits.
inline constexpr uint32_t kV1VideoCaptureCommit = 0;
inline constexpr uint32_t kV1VideoCaptureRequest = 1;
inline constexpr uint32_t kV1VideoPlaybackCommit = 2;
inline constexpr uint32_t kV1VideoPlaybackRequest = 3;
inline constexpr uint32_t kV1VideoCaptureEnable = 4;

// Audio channel-1 control bits: the audio bit numbers of the channel-0 register.
inline constexpr uint32_t kA1AudioCaptureCommit = kCh0AudioCaptureCommit;
inline constexpr uint32_t kA1AudioPlaybackCommit = kCh0AudioPlaybackCommit;
inline constexpr uint32_t kA1AudioCaptureRequest = kCh0AudioCaptureRequest;
inline constexpr uint32_t kA1AudioPlaybackRequest = kCh0AudioPlaybackRequest;
inline constexpr uint32_t kA1AudioCaptureEnable = kCh0AudioCaptureEnable;

// ---------------------------------------------------------------- ring status registers (read only)

inline constexpr uint32_t kVideoCaptureStatus0 = 148;   // 0x094
inline constexpr uint32_t kVideoCaptureStatus1 = 516;   // 0x204
inline constexpr uint32_t kVideoPlaybackStatus0 = 152;  // 0x098
inline constexpr uint32_t kVideoPlaybackStatus1 = 592;  // 0x250
inline constexpr uint32_t kAudioCaptureStatus0 = 192;   // 0x0C0
inline constexpr uint32_t kAudioCaptureStatus1 = 772;   // 0x304
inline constexpr uint32_t kAudioPlaybackStatus0 = 196;  // 0x0C4
inline constexpr uint32_t kAudioPlaybackStatus1 = 856;  // 0x358

inline constexpr uint32_t kStatusFull = 31;
inline constexpr uint32_t kStatusEmpty = 30;
inline constexpr uint32_t kStatusAcknowledged = 29;
inline constexpr uint32_t kStatusReadIndexShift = 8;   // bits 15-8
inline constexpr uint32_t kStatusWriteIndexShift = 0;  // bits 7-0
inline constexpr uint32_t kRingSlots = 8;

// ---------------------------------------------------------------- time registers (10 us units)

// Capture time of ring slot i: the low word at its low base + 4i, the high
// word at its high base + 4i.
inline constexpr uint32_t kVideoCaptureTimeLow0 = 156;   // 0x09C..0x0B8
inline constexpr uint32_t kVideoCaptureTimeHigh0 = 280;  // 0x118..0x134
inline constexpr uint32_t kVideoCaptureTimeLow1 = 528;   // 0x210..0x22C
inline constexpr uint32_t kVideoCaptureTimeHigh1 = 560;  // 0x230..0x24C
inline constexpr uint32_t kAudioCaptureTimeLow0 = 200;   // 0x0C8..0x0E4
inline constexpr uint32_t kAudioCaptureTimeHigh0 = 312;  // 0x138..0x154
inline constexpr uint32_t kAudioCaptureTimeLow1 = 784;   // 0x310..0x32C
inline constexpr uint32_t kAudioCaptureTimeHigh1 = 816;  // 0x330..0x34C

// Presentation time of the next frame to be committed (write).
inline constexpr uint32_t kVideoPlaybackTimeLow0 = 188;   // 0x0BC
inline constexpr uint32_t kVideoPlaybackTimeHigh0 = 272;  // 0x110
inline constexpr uint32_t kVideoPlaybackTimeLow1 = 596;   // 0x254
inline constexpr uint32_t kVideoPlaybackTimeHigh1 = 600;  // 0x258
inline constexpr uint32_t kAudioPlaybackTimeLow0 = 232;   // 0x0E8
inline constexpr uint32_t kAudioPlaybackTimeHigh0 = 276;  // 0x114
inline constexpr uint32_t kAudioPlaybackTimeLow1 = 848;   // 0x350
inline constexpr uint32_t kAudioPlaybackTimeHigh1 = 852;  // 0x354

inline constexpr uint32_t kAudioPlaybackPhase = 236;  // 0x0EC, both channels

// Playback clocks (one for both channels) and the latched time counter.
inline constexpr uint32_t kVideoPlaybackClockLow = 344;   // 0x158
inline constexpr uint32_t kVideoPlaybackClockHigh = 348;  // 0x15C
inline constexpr uint32_t kAudioPlaybackClockLow = 352;   // 0x160
inline constexpr uint32_t kAudioPlaybackClockHigh = 356;  // 0x164
inline constexpr uint32_t kLatchedCounterLow = 104;       // 0x068
inline constexpr uint32_t kLatchedCounterHigh = 256;      // 0x100

// ---------------------------------------------------------------- identity, status and other registers

inline constexpr uint32_t kIndirectCommand = 0;  // 1 write, 2 read
inline constexpr uint32_t kIndirectAddress = 4;
inline constexpr uint32_t kIndirectData = 8;   // a read returns its result in bits 7-0
inline constexpr uint32_t kIndirectDone = 12;  // non-zero when the command has finished
inline constexpr uint32_t kIndirectCommandWrite = 1;
inline constexpr uint32_t kIndirectCommandRead = 2;

inline constexpr uint32_t kStatus20 = 20;
inline constexpr uint32_t kFieldStatus = 24;  // bit 0 toggles every field
inline constexpr uint32_t kCardType = 28;
inline constexpr uint32_t kParameter36 = 36;
inline constexpr uint32_t kParameter40 = 40;
inline constexpr uint32_t kParameter44 = 44;
inline constexpr uint32_t kParameter48 = 48;
inline constexpr uint32_t kWindow60 = 60;
inline constexpr uint32_t kWindow64 = 64;
inline constexpr uint32_t kWindow68 = 68;
inline constexpr uint32_t kWindow72 = 72;
inline constexpr uint32_t kScratch = 80;
inline constexpr uint32_t kSerialNumber = 92;
inline constexpr uint32_t kIic = 96;
inline constexpr uint32_t kCodecLines = 108;  // bits 0-3 codec lines, bit 7 audio relay 0
inline constexpr uint32_t kFpgaVersion = 240;
inline constexpr uint32_t kStatus244 = 244;
inline constexpr uint32_t kStatus364 = 364;

// Register 96, pin mode.
inline constexpr uint32_t kIicPinSdaOut = 0;
inline constexpr uint32_t kIicPinSdaRelease = 1;
inline constexpr uint32_t kIicPinScl = 2;
inline constexpr uint32_t kIicPinStrobe = 3;
inline constexpr uint32_t kIicPinSdaIn = 4;
inline constexpr uint32_t kIicPinStrobeDone = 5;

// Register 96, engine mode: command word bits (written) ...
inline constexpr uint32_t kIicCmdStart = 0x80;
inline constexpr uint32_t kIicCmdStop = 0x40;
inline constexpr uint32_t kIicCmdRead = 0x20;
inline constexpr uint32_t kIicCmdWrite = 0x10;
inline constexpr uint32_t kIicCmdNoAck = 0x08;
inline constexpr uint32_t kIicCmdGo = 0x01;
inline constexpr uint32_t kIicCmdByteShift = 8;  // bits 15-8: the byte to send
// ... and state bits (read).
inline constexpr uint32_t kIicEngineBusy = 9;
inline constexpr uint32_t kIicEngineState = 15;
inline constexpr uint32_t kIicEngineRxShift = 16;  // bits 23-16: the byte received

// Register 108.
inline constexpr uint32_t kL3Mode = 0;
inline constexpr uint32_t kL3Clock = 1;
inline constexpr uint32_t kL3Data = 2;
inline constexpr uint32_t kCodecControl3 = 3;
inline constexpr uint32_t kAudioRelay0 = 7;

}  // namespace qn::fpga
