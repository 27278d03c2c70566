// The simulated serial configuration flash.
#include "platform/cardsim/EpcsDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/cardsim/StateFile.h"

namespace qn::cardsim {
namespace {

// Models the flash chip at pin level: each call to EpcsPins feeds one change of levels, from which
// bits are gathered into bytes, bytes into a command with its address, and answers are shifted
// back out on DATA. Reads are answered while the chip is selected, whereas write enable, erase and
// program act only when nCS rises. All progress lives in the caller's EpcsState, so EpcsPowerOn
// must fill that record before the other functions use it. Changed contents are copied to the
// state file, from which the next power-on reloads them.
constexpr uint32_t kCmdWriteEnable = 0x06;
constexpr uint32_t kCmdBulkErase = 0xC7;
constexpr uint32_t kCmdReadStatus = 0x05;
constexpr uint32_t kCmdPageProgram = 0x02;
constexpr uint32_t kCmdReadBytes = 0x03;
constexpr uint32_t kCmdSiliconId = 0xAB;

// Busy is worked out from card time on demand, so nothing has to run when the period ends; at now
// == busyUntil the device is already idle.
bool Busy(const EpcsState& s, uint64_t now) { return s.stuckBusy != 0 || now < s.busyUntil; }

// Loops because pwrite may write fewer bytes than asked; an error or a zero-length write ends it
// with false.
bool WriteAll(int fd, const uint8_t* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

// Writes the range to the file; the whole device when the file is not whole.
void Persist(const EpcsState& s, const char* path, uint32_t offset, uint32_t count) {
    if (path == nullptr || path[0] == '\0') return;
    const int fd = OpenStateFile(path, O_RDWR | O_CREAT, false);
    if (fd < 0) return;
    struct stat st {};
    // EpcsPowerOn accepts only a file of exactly the capacity, so a new or wrongly sized file is
    // rewritten in full rather than patched.
    if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(s.capacity)) {
        if (::ftruncate(fd, 0) == 0) WriteAll(fd, s.contents, s.capacity, 0);
    } else {
        WriteAll(fd, s.contents + offset, count, offset);
    }
    ::close(fd);
}

// Bytes before data or an answer begins: the opcode plus three address bytes, or the opcode alone.
// For the silicon id the three bytes are shifted in but do not affect the answer.
uint32_t HeaderBytes(uint32_t command) {
    switch (command) {
        case kCmdPageProgram:
        case kCmdReadBytes:
        case kCmdSiliconId:
            return 4;
        default:
            return 1;
    }
}

// The next byte of the command's answer.
uint8_t NextOutput(EpcsState& s, uint64_t now) {
    switch (s.command) {
        case kCmdReadStatus:
            return EpcsStatus(s, now);
        case kCmdSiliconId:
            return static_cast<uint8_t>(s.siliconId);
        case kCmdReadBytes: {
            // The address advances with each byte loaded, so one command can read on past the end
            // and continue at 0.
            const uint8_t b = s.contents[s.address % s.capacity];
            s.address = (s.address + 1) % s.capacity;
            return b;
        }
        default:
            return 0xFF;
    }
}

void ByteReceived(EpcsState& s, uint8_t byte, uint64_t now) {
    const uint32_t index = s.byteCount++;
    if (index == 0) {
        s.command = byte;
        ++s.commands;
    } else if (index < HeaderBytes(s.command)) {
        // The address arrives high byte first: 0x01, 0x02, 0x03 give 0x010203.
        s.address = (s.address << 8 | byte) & 0xFFFFFF;
    } else if (s.command == kCmdPageProgram) {
        // Bytes past a whole page wrap around inside the page buffer.
        s.page[(s.address + s.pageCount) % kEpcsPageBytes] = byte;
        ++s.pageCount;
    }
    // Tested after the byte is stored, so the answer starts as soon as the header is complete;
    // from then on EpcsPins ignores ASDI until the chip is deselected.
    if (s.byteCount == HeaderBytes(s.command) &&
        (s.command == kCmdReadStatus || s.command == kCmdReadBytes || s.command == kCmdSiliconId)) {
        if (s.command == kCmdReadBytes) s.address %= s.capacity;
        s.output = 1;
        s.outBit = 8;  // the first falling edge loads the first byte
        (void)now;
    }
}

// nCS rose: a write command takes effect when it was whole.
void Deselected(EpcsState& s, uint64_t now, const char* path) {
    // A partial byte, an empty selection or a device still busy drops the command, leaving the
    // write enable latch as it was.
    if (s.bitCount != 0 || s.byteCount == 0 || Busy(s, now)) return;
    if (s.command == kCmdWriteEnable && s.byteCount == 1) {
        s.writeEnable = 1;
    } else if (s.command == kCmdBulkErase && s.byteCount == 1 && s.writeEnable) {
        s.writeEnable = 0;
        std::memset(s.contents, 0xFF, s.capacity);
        s.busyUntil = now + s.eraseBusy;
        ++s.erases;
        Persist(s, path, 0, s.capacity);
    } else if (s.command == kCmdPageProgram && s.byteCount > 4 && s.writeEnable) {
        // The latch is used up here, so each program or erase needs its own write enable command
        // beforehand.
        s.writeEnable = 0;
        const uint32_t base = (s.address % s.capacity) & ~(kEpcsPageBytes - 1);
        const uint32_t count = s.pageCount < kEpcsPageBytes ? s.pageCount : kEpcsPageBytes;
        // Under 256 bytes, only the slots received are programmed: 4 bytes at 0x1FE go to 0x1FE,
        // 0x1FF, 0x100 and 0x101. From 256 bytes on every slot is filled, and the start is the
        // oldest byte still held.
        const uint32_t first =
            s.pageCount < kEpcsPageBytes ? s.address % kEpcsPageBytes : (s.address + s.pageCount) % kEpcsPageBytes;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = base + (first + i) % kEpcsPageBytes;
            // Programming can only clear bits: 0xF0 programmed with 0x3C leaves 0x30.
            s.contents[at] &= s.page[(first + i) % kEpcsPageBytes];
        }
        s.busyUntil = now + s.pageBusy;
        ++s.pagesProgrammed;
        Persist(s, path, base, kEpcsPageBytes);
    }
}

}  // namespace

uint32_t EpcsCapacity(uint32_t siliconId) {
    switch (siliconId) {
        case kEpcs4Id:
            return 512u * 1024;
        case kEpcs16Id:
            return 2048u * 1024;
        default:
            return 128u * 1024;
    }
}

void EpcsPowerOn(EpcsState& s, uint32_t siliconId, const char* path) {
    // Clears everything ahead of the contents, which relies on contents staying the last member of
    // EpcsState.
    std::memset(&s, 0, sizeof s - sizeof s.contents);
    s.siliconId = siliconId;
    s.capacity = EpcsCapacity(siliconId);
    s.dclk = 0;
    s.data = 1;
    s.eraseBusy = kEpcsEraseBusy;
    s.pageBusy = kEpcsPageBusy;
    std::memset(s.contents, 0xFF, sizeof s.contents);
    if (path == nullptr || path[0] == '\0') return;
    const int fd = OpenStateFile(path, O_RDONLY, true);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(s.capacity)) {
        uint32_t got = 0;
        while (got < s.capacity) {
            const ssize_t r = ::pread(fd, s.contents + got, s.capacity - got, got);
            if (r <= 0) break;
            got += static_cast<uint32_t>(r);
        }
        // A short read would leave a mix of file data and erased bytes, so the device falls back
        // to fully erased.
        if (got != s.capacity) std::memset(s.contents, 0xFF, sizeof s.contents);
    }
    ::close(fd);
}

uint8_t EpcsStatus(const EpcsState& s, uint64_t now) {
    return static_cast<uint8_t>((Busy(s, now) ? 1u : 0u) | (s.writeEnable ? 2u : 0u));
}

uint32_t EpcsPins(EpcsState& s, uint32_t ncs, uint32_t dclk, uint32_t asdi, uint64_t now, const char* path) {
    ncs &= 1u;
    dclk &= 1u;
    asdi &= 1u;
    s.asdi = asdi;
    // Select changes are handled before the clock, so a call that lowers nCS and raises DCLK
    // together already samples the first bit.
    if (ncs == 0 && !s.selected) {
        s.selected = 1;
        s.bitCount = 0;
        s.shiftIn = 0;
        s.byteCount = 0;
        s.command = 0;
        s.address = 0;
        s.output = 0;
        s.pageCount = 0;
    } else if (ncs == 1 && s.selected) {
        // Must run before the next selection clears the command, address and byte counts it
        // depends on.
        Deselected(s, now, path);
        s.selected = 0;
        s.output = 0;
        s.data = 1;
    }
    if (s.selected && dclk != s.dclk) {
        if (dclk == 1 && !s.output) {
            s.shiftIn = (s.shiftIn << 1 | asdi) & 0xFF;
            if (++s.bitCount == 8) {
                s.bitCount = 0;
                ByteReceived(s, static_cast<uint8_t>(s.shiftIn), now);
                s.shiftIn = 0;
            }
        } else if (dclk == 0 && s.output) {
            // With outBit at 8 a new byte is loaded and bit 7 goes out; after bit 0 the counter
            // returns to 8, so the ninth falling edge loads the following byte.
            if (s.outBit == 8 || s.outBit == 0) {
                s.outByte = NextOutput(s, now);
                s.outBit = 8;
            }
            --s.outBit;
            s.data = (s.outByte >> s.outBit) & 1u;
            if (s.outBit == 0) s.outBit = 8;
        }
    }
    // Stored even while deselected, so a later selection does not mistake an old level change for
    // a clock edge.
    s.dclk = dclk;
    return s.data;
}

}  // namespace qn::cardsim
