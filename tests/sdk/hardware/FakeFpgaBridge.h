// A bridge for FPGA tests: BAR 3 is a register array with scriptable
// behaviour (failing accesses, values computed per read, reactions to writes),
// and every access is logged in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "sdk/hardware/PciBridge.h"

class FakeFpgaBridge : public CPciBridge {
public:
    struct Access {
        bool write;
        uint32_t offset;
        uint32_t value;
    };

    // Stored register values.
    std::map<uint32_t, uint32_t> regs;
    // Every access in order (a failed read is logged with the value 0xFFFFFFFF).
    std::vector<Access> log;
    // Offsets whose reads or writes fail at the bridge; failAllReads fails every read.
    std::set<uint32_t> failRead, failWrite;
    bool failAllReads = false;
    // Computes what a read returns from the stored value (may keep state of its own).
    std::map<uint32_t, std::function<uint32_t(uint32_t stored)>> readHook;
    // Called after a write has been stored; may change the stored value.
    std::map<uint32_t, std::function<void(uint32_t& stored, uint32_t written)>> writeHook;
    // Called at the start of every read (offset, number of earlier reads of that offset).
    std::function<void(uint32_t offset, uint32_t n)> onRead;
    // Called at the start of every write.
    std::function<void(uint32_t offset)> onWrite;

    uint32_t ReadBar32(uint8_t bar, uint32_t offset, uint32_t* value) override {
        EXPECT_EQ(bar, 3);
        const uint32_t n = readCount_[offset]++;
        if (onRead) onRead(offset, n);
        if (failAllReads || failRead.count(offset) != 0) {
            // What a bus without an answering device gives: every bit set.
            *value = 0xFFFFFFFF;
            log.push_back({false, offset, 0xFFFFFFFF});
            return 0;
        }
        uint32_t v = regs[offset];
        auto hook = readHook.find(offset);
        if (hook != readHook.end()) v = hook->second(v);
        *value = v;
        log.push_back({false, offset, v});
        return 1;
    }

    uint32_t WriteBar32(uint8_t bar, uint32_t offset, const uint32_t* value) override {
        EXPECT_EQ(bar, 3);
        if (onWrite) onWrite(offset);
        if (failWrite.count(offset) != 0) return 0;
        uint32_t& stored = regs[offset];
        stored = *value;
        log.push_back({true, offset, *value});
        auto hook = writeHook.find(offset);
        if (hook != writeHook.end()) hook->second(stored, *value);
        return 1;
    }

    // The bit reads as set from read number n (0-based) of the offset on.
    void SetBitFromRead(uint32_t offset, uint32_t bit, uint32_t n) {
        auto count = std::make_shared<uint32_t>(0);
        readHook[offset] = [=](uint32_t stored) {
            const uint32_t i = (*count)++;
            return i >= n ? stored | (1u << bit) : stored & ~(1u << bit);
        };
    }

    std::vector<uint32_t> WritesTo(uint32_t offset) const {
        std::vector<uint32_t> out;
        for (const Access& a : log)
            if (a.write && a.offset == offset) out.push_back(a.value);
        return out;
    }
    size_t ReadsOf(uint32_t offset) const {
        size_t n = 0;
        for (const Access& a : log)
            if (!a.write && a.offset == offset) ++n;
        return n;
    }
    size_t WriteCount() const {
        size_t n = 0;
        for (const Access& a : log) n += a.write ? 1 : 0;
        return n;
    }
    void ClearLog() { log.clear(); }

private:
    std::map<uint32_t, uint32_t> readCount_;
};
