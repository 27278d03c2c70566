// Internals of the kernel-object layer shared by its source files.
#pragma once

#include "platform/os/Os.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace qn::os::detail {

enum class ObjectKind : uint32_t { Mutex = 1, Event = 2, Section = 3, Thread = 4 };

// A waitable (or closable) object behind a handle.
class Object {
public:
    explicit Object(ObjectKind kind) : kind_(kind) {}
    virtual ~Object() = default;
    ObjectKind kind() const { return kind_; }

    // Objects that cannot be waited for fail.
    virtual WaitResult Acquire(const class Deadline& deadline) { return WaitResult::Failed; }
    virtual WaitResult TryAcquire() { return WaitResult::Failed; }
    virtual void OnClose() {}

private:
    ObjectKind kind_;
};

class Deadline {
public:
    explicit Deadline(uint32_t timeoutMs);
    bool Infinite() const { return infinite_; }
    bool Expired() const;
    uint64_t Remaining100ns() const;

private:
    bool infinite_;
    uint64_t end100ns_ = 0;
};

// The memory of an object: a file in the object directory (named objects), an
// anonymous file (unnamed sections, which are mapped), or plain memory (other
// unnamed objects, which nothing outside the process can open). Named files carry a shared file lock while held, which
// the system drops when a holder dies; that is how the last holder is known.
class Storage {
public:
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Creates or opens. `init` runs on the payload of a fresh object before any
    // other process can see it.
    static std::shared_ptr<Storage> Create(const char* name, ObjectKind kind, std::size_t payloadSize, bool openOnly,
                                           bool* created, const std::function<void(void*)>& init);

    void* payload() const;
    std::size_t payloadSize() const { return payloadSize_; }
    std::size_t mapLength() const { return mapLength_; }
    int fd() const { return fd_; }

private:
    Storage() = default;
    int fd_ = -1;
    std::string path_;
    void* base_ = nullptr;
    std::size_t mapLength_ = 0;
    std::size_t payloadSize_ = 0;
    bool heap_ = false;  // base_ is plain memory, not a mapping
};

Handle Register(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Lookup(Handle h);
std::shared_ptr<Object> Unregister(Handle h);

int32_t CurrentTid();

// Lines for the log (the log writer installs the hook).
void LogLine(const std::string& line);

}  // namespace qn::os::detail
