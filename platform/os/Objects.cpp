// Handles, named storage, mutexes, events, sections and waits.
#include "platform/os/Os.h"
#include "platform/os/OsInternal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qn::os {
namespace detail {

namespace {

constexpr uint32_t kMagic = 0x514E4F42;     // "QNOB"
constexpr std::size_t kHeaderSize = 4096;   // payload starts page aligned
constexpr std::size_t kHeapAlignment = 64;  // the payload of an unnamed object in memory

// Sits at the start of every file-backed object's mapping, with the payload kHeaderSize bytes
// further on. Processes that share an object read the same bytes, so they must agree on this
// layout.
struct FileHeader {
    std::atomic<uint32_t> magic;
    uint32_t kind;
    uint64_t payloadSize;
};
static_assert(sizeof(FileHeader) <= kHeaderSize);

// Rounds up to whole pages: with 4096-byte pages, 100 gives 4096 and 5000 gives 8192. Zero stays
// zero, which is why Storage::Create passes 1 for an empty payload.
std::size_t PageRound(std::size_t n) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

// Serialises creation, opening and the last close of named objects of this
// user and namespace across processes.
class DirectoryLock {
public:
    DirectoryLock() {
        const std::string path = ObjectDirectory() + "/.lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            // A signal can interrupt the blocking flock, so EINTR starts it again. The lock is
            // held until the destructor closes the descriptor.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~DirectoryLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time and end the lock early.
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

// ------------------------------------------------------------------ storage

Storage::~Storage() {
    // Heap memory must be given back with the alignment it was allocated with. Mapped memory goes
    // back by its full length, header included.
    if (heap_) {
        ::operator delete (base_, std::align_val_t{kHeapAlignment});
    } else if (base_ != nullptr) {
        ::munmap(base_, mapLength_);
    }
    if (fd_ >= 0) {
        // An empty path means there is no file to remove: the object is unnamed, or Create cleared
        // the path on a failure. A named object takes the directory lock first, so that nobody can
        // open the file between the test for other holders and the unlink.
        if (!path_.empty()) {
            DirectoryLock lock;
            // The last holder removes the file, so that stale objects do not pile up.
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                ::unlink(path_.c_str());
            }
            ::close(fd_);
        } else {
            ::close(fd_);
        }
    }
}

// Heap objects have no FileHeader, so their payload begins at the base itself.
void* Storage::payload() const { return heap_ ? base_ : static_cast<char*>(base_) + kHeaderSize; }

// Builds the storage in one of three ways: heap memory for unnamed mutexes and events, a memfd for
// unnamed sections, and a locked file in ObjectDirectory() for names. init runs on new payloads
// only, and *created turns true only after it has run. On failure the half-built Storage cleans up
// after itself through its destructor.
std::shared_ptr<Storage> Storage::Create(const char* name, ObjectKind kind, std::size_t payloadSize, bool openOnly,
                                         bool* created, const std::function<void(void*)>& init) {
    *created = false;
    // Declared before the directory lock below, so it is destroyed after it. ~Storage takes the
    // directory lock itself, and on an early return it would wait forever if this function still
    // held it.
    auto st = std::shared_ptr<Storage>(new Storage());
    const bool named = name != nullptr && name[0] != '\0';
    if (!named) {
        if (openOnly) {
            return nullptr;
        }
        // Sections stay out of this branch because MapView maps them again through their
        // descriptor, which heap memory does not have.
        if (kind != ObjectKind::Section) {
            // Nothing outside this process can reach it: plain memory serves,
            // without the file, the mapping and its unmapping on the last close.
            const std::size_t size = payloadSize == 0 ? 1 : payloadSize;
            st->base_ = ::operator new (size, std::align_val_t{kHeapAlignment}, std::nothrow);
            if (st->base_ == nullptr) {
                return nullptr;
            }
            st->heap_ = true;
            std::memset(st->base_, 0, size);
            st->payloadSize_ = payloadSize;
            init(st->payload());
            *created = true;
            return st;
        }
        st->fd_ = static_cast<int>(::syscall(SYS_memfd_create, "qn-object", MFD_CLOEXEC));
        if (st->fd_ < 0) {
            return nullptr;
        }
        // One header page plus the rounded payload: with 4096-byte pages, 5000 bytes need 4096 +
        // 8192 = 12288.
        st->mapLength_ = kHeaderSize + PageRound(payloadSize == 0 ? 1 : payloadSize);
        if (::ftruncate(st->fd_, static_cast<off_t>(st->mapLength_)) != 0) {
            return nullptr;
        }
        st->base_ = ::mmap(nullptr, st->mapLength_, PROT_READ | PROT_WRITE, MAP_SHARED, st->fd_, 0);
        if (st->base_ == MAP_FAILED) {
            // MAP_FAILED is not null, so without this reset the destructor would try to unmap it.
            st->base_ = nullptr;
            return nullptr;
        }
        auto* h = static_cast<FileHeader*>(st->base_);
        h->kind = static_cast<uint32_t>(kind);
        h->payloadSize = payloadSize;
        st->payloadSize_ = payloadSize;
        init(st->payload());
        h->magic.store(kMagic, std::memory_order_release);
        *created = true;
        return st;
    }

    const std::string dir = ObjectDirectory();
    if (dir.empty()) {
        return nullptr;
    }
    DirectoryLock lock;
    if (!lock.ok()) {
        return nullptr;
    }
    st->path_ = dir + "/" + EscapeObjectName(name);
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (!openOnly) {
        flags |= O_CREAT;
    }
    st->fd_ = ::open(st->path_.c_str(), flags, 0600);
    if (st->fd_ < 0) {
        st->path_.clear();
        return nullptr;
    }
    ::fchmod(st->fd_, 0600);

    // Each holder keeps a shared flock on the file for as long as it has the object, and the
    // kernel drops it when the holder dies. Getting the exclusive lock therefore proves that there
    // is no live holder. Once a fresh object is built, the lock is turned into a shared one, so
    // later callers fail here and join.
    bool fresh = ::flock(st->fd_, LOCK_EX | LOCK_NB) == 0;
    if (fresh) {
        // Nobody holds it: whatever the file holds is left over from dead holders.
        if (openOnly) {
            ::unlink(st->path_.c_str());
            // With the path left in place, the destructor would unlink the name again after the
            // directory lock is released. By then another process may have created a new object
            // under it, and that file would be lost.
            st->path_.clear();
            return nullptr;
        }
        st->mapLength_ = kHeaderSize + PageRound(payloadSize == 0 ? 1 : payloadSize);
        // Cutting the file to zero first discards the leftover bytes, and growing it again makes
        // every byte read as zero. Resizing alone would keep old contents.
        if (::ftruncate(st->fd_, 0) != 0 || ::ftruncate(st->fd_, static_cast<off_t>(st->mapLength_)) != 0) {
            st->path_.clear();
            return nullptr;
        }
    } else {
        while (::flock(st->fd_, LOCK_SH) != 0 && errno == EINTR) {
        }
        struct stat sb {};
        // A file shorter than the header cannot hold a finished object, and reading the header
        // through a mapping of it could fault.
        if (::fstat(st->fd_, &sb) != 0 || static_cast<std::size_t>(sb.st_size) < kHeaderSize) {
            return nullptr;
        }
        st->mapLength_ = static_cast<std::size_t>(sb.st_size);
    }
    st->base_ = ::mmap(nullptr, st->mapLength_, PROT_READ | PROT_WRITE, MAP_SHARED, st->fd_, 0);
    if (st->base_ == MAP_FAILED) {
        st->base_ = nullptr;
        return nullptr;
    }
    auto* h = static_cast<FileHeader*>(st->base_);
    if (fresh) {
        // Made whole under the directory lock and the exclusive file lock, so no
        // other process can open it half made.
        h->kind = static_cast<uint32_t>(kind);
        h->payloadSize = payloadSize;
        st->payloadSize_ = payloadSize;
        init(st->payload());
        // The magic is stored last with release order. It pairs with the acquire load on the
        // opening path: whoever sees the magic also sees the kind, the size and the initialised
        // payload.
        h->magic.store(kMagic, std::memory_order_release);
        ::flock(st->fd_, LOCK_SH);
        *created = true;
        return st;
    }
    if (h->magic.load(std::memory_order_acquire) != kMagic || h->kind != static_cast<uint32_t>(kind)) {
        return nullptr;  // another kind of object holds the name
    }
    // The caller's payloadSize is ignored for an existing object, so the Open functions can pass 0
    // and a second CreateSection keeps the first one's size.
    st->payloadSize_ = h->payloadSize;
    return st;
}

// ------------------------------------------------------------------ handle table

namespace {

// Maps handle numbers to objects for the whole process; the lock guards both the map and the
// counter. Numbers go 0x1004, 0x1008, 0x100C and so on, and a closed one is not handed out again,
// so a stale handle finds nothing instead of a newer object.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<Handle, std::shared_ptr<Object>> objects;
    Handle next = 0x1004;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable();  // never destroyed: threads may outlive statics
    return *table;
}

}  // namespace

Handle Register(std::shared_ptr<Object> obj) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    const Handle h = t.next;
    t.next += 4;
    t.objects.emplace(h, std::move(obj));
    return h;
}

// Returns a shared reference, so an object stays alive while a caller waits on it even if another
// thread closes its handle meanwhile.
std::shared_ptr<Object> Lookup(Handle h) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(h);
    return it == t.objects.end() ? nullptr : it->second;
}

// Hands the reference to the caller instead of dropping it here. Destroying an object can take
// file locks and unlink a file, which should not happen under the table lock.
std::shared_ptr<Object> Unregister(Handle h) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(h);
    if (it == t.objects.end()) {
        return nullptr;
    }
    auto obj = std::move(it->second);
    t.objects.erase(it);
    return obj;
}

// ------------------------------------------------------------------ timing helpers

Deadline::Deadline(uint32_t timeoutMs) : infinite_(timeoutMs == kInfinite) {
    if (!infinite_) {
        // One millisecond is 10000 units of 100 ns, so 5 ms adds 50000. The cast comes before the
        // multiplication because the product no longer fits 32 bits from 429497 ms on.
        end100ns_ = MonotonicTime100ns() + static_cast<uint64_t>(timeoutMs) * 10000u;
    }
}

bool Deadline::Expired() const { return !infinite_ && MonotonicTime100ns() >= end100ns_; }

uint64_t Deadline::Remaining100ns() const {
    if (infinite_) {
        // Stands for no limit. Callers test for 0 to detect expiry, so an infinite deadline never
        // looks expired to them.
        return UINT64_MAX;
    }
    const uint64_t now = MonotonicTime100ns();
    return now >= end100ns_ ? 0 : end100ns_ - now;
}

}  // namespace detail

using namespace detail;

// ------------------------------------------------------------------ mutexes

namespace {

// The payload of a mutex. The pthread mutex gives exclusion, while the owner ids and the count add
// recursion on top of it. The count is a plain integer because, after Init, only the owning thread
// touches it.
struct SharedMutex {
    pthread_mutex_t mutex;
    std::atomic<int32_t> ownerPid;
    std::atomic<int32_t> ownerTid;
    uint32_t recursion;
};

class MutexObject final : public Object {
public:
    explicit MutexObject(std::shared_ptr<Storage> st) : Object(ObjectKind::Mutex), storage_(std::move(st)) {}

    SharedMutex* m() const { return static_cast<SharedMutex*>(storage_->payload()); }

    // Runs once per object, on a fresh payload. Process sharing is needed because the mutex can
    // lie in memory mapped by several processes. The robust attribute makes the next locker get
    // EOWNERDEAD when the owner died, where an ordinary mutex would stay locked.
    static void Init(SharedMutex* sm) {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&sm->mutex, &a);
        pthread_mutexattr_destroy(&a);
        sm->ownerPid.store(0);
        sm->ownerTid.store(0);
        sm->recursion = 0;
    }

    bool OwnedByMe() const {
        SharedMutex* sm = m();
        return sm->ownerTid.load(std::memory_order_relaxed) == CurrentTid() &&
               sm->ownerPid.load(std::memory_order_relaxed) == static_cast<int32_t>(::getpid());
    }

    WaitResult Acquire(const Deadline& deadline) override {
        SharedMutex* sm = m();
        // The pthread mutex is not created as a recursive one, so a second lock by its owner must
        // not reach it. The count goes up instead, and each level needs its own Release.
        if (OwnedByMe()) {
            ++sm->recursion;
            return WaitResult::Signaled;
        }
        int r;
        if (deadline.Infinite()) {
            r = pthread_mutex_lock(&sm->mutex);
        } else {
            // A timed wait polls: the monotonic deadline decides, whatever the wall
            // clock does, and an owner's death is seen like in the blocking lock.
            uint32_t pauseUs = 20;
            for (;;) {
                // The lock is tried before the deadline is looked at, so a time-out of 0 still
                // takes a free mutex.
                r = pthread_mutex_trylock(&sm->mutex);
                if (r != EBUSY) {
                    break;
                }
                const uint64_t remaining = deadline.Remaining100ns();
                if (remaining == 0) {
                    r = ETIMEDOUT;
                    break;
                }
                // pauseUs times 10 gives units of 100 ns, and the pause never runs past the
                // deadline. The pauses go 20, 40, 80 up to 1280 microseconds and then stay there;
                // the longest is 1,280,000 ns, so the seconds field can remain 0.
                const uint64_t pause100ns = std::min<uint64_t>(remaining, pauseUs * 10u);
                timespec ts{0, static_cast<long>(pause100ns * 100u)};
                ::nanosleep(&ts, nullptr);
                if (pauseUs < 1000) {
                    pauseUs *= 2;
                }
            }
        }
        return TookLock(r);
    }

    WaitResult TryAcquire() override {
        SharedMutex* sm = m();
        if (OwnedByMe()) {
            ++sm->recursion;
            return WaitResult::Signaled;
        }
        const int r = pthread_mutex_trylock(&sm->mutex);
        // Busy is the ordinary "not now" answer here. Passed on unchanged, EBUSY would come out of
        // TookLock as Failed, and WaitForMultipleObjects would end its wait on it.
        return TookLock(r == EBUSY ? ETIMEDOUT : r);
    }

    // Turns the result of a lock call into a wait result; a lock taken over from
    // a dead owner is made consistent and reported as abandoned.
    WaitResult TookLock(int r) {
        SharedMutex* sm = m();
        bool abandoned = false;
        // EOWNERDEAD means that the lock is held by this thread now. It must be marked consistent
        // before it is unlocked, or the mutex becomes unusable for everyone.
        if (r == EOWNERDEAD) {
            pthread_mutex_consistent(&sm->mutex);
            abandoned = true;
        } else if (r == ETIMEDOUT) {
            return WaitResult::Timeout;
        } else if (r != 0) {
            return WaitResult::Failed;
        }
        sm->ownerPid.store(static_cast<int32_t>(::getpid()), std::memory_order_relaxed);
        sm->ownerTid.store(CurrentTid(), std::memory_order_relaxed);
        // Starts the count anew, which also drops any levels a dead owner left behind.
        sm->recursion = 1;
        return abandoned ? WaitResult::Abandoned : WaitResult::Signaled;
    }

    bool Release() {
        if (!OwnedByMe()) {
            return false;
        }
        SharedMutex* sm = m();
        // The owner ids are cleared while the mutex is still locked. After the unlock another
        // thread may already have stored its own ids, and a late clear would wipe them out. Inner
        // levels only lower the count.
        if (--sm->recursion == 0) {
            sm->ownerTid.store(0, std::memory_order_relaxed);
            sm->ownerPid.store(0, std::memory_order_relaxed);
            pthread_mutex_unlock(&sm->mutex);
        }
        return true;
    }

private:
    std::shared_ptr<Storage> storage_;
};

// ------------------------------------------------------------------ events

struct SharedEvent {
    // Holds 0 or 1, so several sets before a wait count as one.
    std::atomic<uint32_t> signaled;
    uint32_t manual;
    std::atomic<uint32_t> sequence;  // futex word: bumped by every set
};

long Futex(std::atomic<uint32_t>* word, int op, uint32_t val, const timespec* ts) {
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, val, ts, nullptr, 0);
}

class EventObject final : public Object {
public:
    explicit EventObject(std::shared_ptr<Storage> st) : Object(ObjectKind::Event), storage_(std::move(st)) {}

    SharedEvent* e() const { return static_cast<SharedEvent*>(storage_->payload()); }

    // A manual-reset event is only looked at and stays set for other waiters. An auto-reset one is
    // swapped from 1 to 0 in one atomic step, so a single set lets just one waiter through.
    bool TryConsume() {
        SharedEvent* ev = e();
        if (ev->manual != 0) {
            return ev->signaled.load(std::memory_order_acquire) != 0;
        }
        uint32_t expected = 1;
        return ev->signaled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    }

    WaitResult Acquire(const Deadline& deadline) override {
        SharedEvent* ev = e();
        for (;;) {
            // The sequence is read before the flag. If Set runs after TryConsume has failed, the
            // word no longer equals seq and the futex wait returns at once; read the other way
            // round, that wake-up could be missed.
            const uint32_t seq = ev->sequence.load(std::memory_order_acquire);
            if (TryConsume()) {
                return WaitResult::Signaled;
            }
            // Checked after the attempt above, so a time-out of 0 still consumes an event that is
            // already set.
            const uint64_t remaining = deadline.Remaining100ns();
            if (remaining == 0) {
                return WaitResult::Timeout;
            }
            timespec ts{};
            const timespec* pts = nullptr;
            if (!deadline.Infinite()) {
                // The futex takes a relative time: 25,000,000 units of 100 ns become 2 s and
                // 500,000,000 ns. A null pointer waits without limit.
                ts.tv_sec = static_cast<time_t>(remaining / 10000000u);
                ts.tv_nsec = static_cast<long>((remaining % 10000000u) * 100u);
                pts = &ts;
            }
            // The result is not needed. A wake, a changed word, a signal and a time-out all lead
            // back to the top, where the flag and the deadline decide.
            Futex(&ev->sequence, FUTEX_WAIT, seq, pts);
        }
    }

    WaitResult TryAcquire() override { return TryConsume() ? WaitResult::Signaled : WaitResult::Timeout; }

    void Set() {
        SharedEvent* ev = e();
        // The flag must be stored before the sequence moves. Otherwise a waiter could read the new
        // sequence, find the flag still clear and fall asleep after the wake call has passed.
        ev->signaled.store(1, std::memory_order_release);
        ev->sequence.fetch_add(1, std::memory_order_acq_rel);
        // Every waiter wakes and races for an auto-reset event; the losers sleep again.
        Futex(&ev->sequence, FUTEX_WAKE, INT_MAX, nullptr);
    }

    void Reset() { e()->signaled.store(0, std::memory_order_release); }

private:
    std::shared_ptr<Storage> storage_;
};

// ------------------------------------------------------------------ sections

class SectionObject final : public Object {
public:
    explicit SectionObject(std::shared_ptr<Storage> st) : Object(ObjectKind::Section), storage_(std::move(st)) {}
    const std::shared_ptr<Storage>& storage() const { return storage_; }

private:
    std::shared_ptr<Storage> storage_;
};

// One mapped view. Its storage reference keeps the section alive after the handle is closed, and
// base and length describe the whole mapping, which starts before the pointer the caller holds.
struct View {
    std::shared_ptr<Storage> storage;
    void* base;
    std::size_t length;
};

std::mutex& ViewLock() {
    static std::mutex* m = new std::mutex();
    return *m;
}
std::map<void*, View>& Views() {
    static auto* v = new std::map<void*, View>();
    return *v;
}

// Creates (or opens) the storage of a named object and initialises it when fresh.
template <typename Init>
std::shared_ptr<Storage> MakeStorage(const char* name, ObjectKind kind, std::size_t size, bool openOnly, bool* existed,
                                     Init init) {
    bool created = false;
    std::shared_ptr<Storage> st = Storage::Create(name, kind, size, openOnly, &created, init);
    if (!st) {
        return nullptr;
    }
    // Written only on success; after a failure the caller's variable keeps its earlier value.
    if (existed != nullptr) {
        *existed = !created;
    }
    return st;
}

}  // namespace

Handle CreateMutex(const char* name, bool initialOwner, bool* existed) {
    bool ex = false;
    auto st = MakeStorage(name, ObjectKind::Mutex, sizeof(SharedMutex), false, &ex,
                          [](void* p) { MutexObject::Init(static_cast<SharedMutex*>(p)); });
    if (!st) {
        return kNullHandle;
    }
    auto obj = std::make_shared<MutexObject>(std::move(st));
    // An existing mutex is not acquired, whatever initialOwner says, so a caller that needs
    // ownership must look at existed and then wait.
    if (initialOwner && !ex) {
        obj->Acquire(Deadline(kInfinite));
    }
    if (existed != nullptr) {
        *existed = ex;
    }
    return Register(std::move(obj));
}

Handle OpenMutex(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return kNullHandle;
    }
    auto st = MakeStorage(name, ObjectKind::Mutex, 0, true, nullptr, [](void*) {});
    return st ? Register(std::make_shared<MutexObject>(std::move(st))) : kNullHandle;
}

bool ReleaseMutex(Handle h) {
    auto obj = Lookup(h);
    if (!obj || obj->kind() != ObjectKind::Mutex) {
        // The kind check above is what makes this cast valid, as kind() tells which class the
        // object has.
        return false;
    }
    return static_cast<MutexObject*>(obj.get())->Release();
}

Handle CreateEvent(const char* name, bool manualReset, bool initialState, bool* existed) {
    // Runs only for a new event. Opening an existing one ignores manualReset and initialState and
    // leaves its current state alone.
    auto st = MakeStorage(name, ObjectKind::Event, sizeof(SharedEvent), false, existed, [&](void* p) {
        auto* ev = static_cast<SharedEvent*>(p);
        ev->manual = manualReset ? 1 : 0;
        ev->signaled.store(initialState ? 1 : 0);
        ev->sequence.store(0);
    });
    return st ? Register(std::make_shared<EventObject>(std::move(st))) : kNullHandle;
}

Handle OpenEvent(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return kNullHandle;
    }
    auto st = MakeStorage(name, ObjectKind::Event, 0, true, nullptr, [](void*) {});
    return st ? Register(std::make_shared<EventObject>(std::move(st))) : kNullHandle;
}

bool SetEvent(Handle h) {
    auto obj = Lookup(h);
    if (!obj || obj->kind() != ObjectKind::Event) {
        return false;
    }
    static_cast<EventObject*>(obj.get())->Set();
    return true;
}

bool ResetEvent(Handle h) {
    auto obj = Lookup(h);
    if (!obj || obj->kind() != ObjectKind::Event) {
        return false;
    }
    static_cast<EventObject*>(obj.get())->Reset();
    return true;
}

Handle CreateSection(const char* name, std::size_t size, bool* existed) {
    if (size == 0) {
        return kNullHandle;
    }
    auto st = MakeStorage(name, ObjectKind::Section, size, false, existed, [](void*) {});
    return st ? Register(std::make_shared<SectionObject>(std::move(st))) : kNullHandle;
}

Handle OpenSection(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return kNullHandle;
    }
    auto st = MakeStorage(name, ObjectKind::Section, 0, true, nullptr, [](void*) {});
    return st ? Register(std::make_shared<SectionObject>(std::move(st))) : kNullHandle;
}

std::size_t SectionSize(Handle section) {
    auto obj = Lookup(section);
    if (!obj || obj->kind() != ObjectKind::Section) {
        return 0;
    }
    // The size asked for at creation, not the page-rounded length that MapView maps.
    return static_cast<SectionObject*>(obj.get())->storage()->payloadSize();
}

void* MapView(Handle section) {
    auto obj = Lookup(section);
    if (!obj || obj->kind() != ObjectKind::Section) {
        return nullptr;
    }
    const auto& st = static_cast<SectionObject*>(obj.get())->storage();
    const std::size_t length = st->mapLength();
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, st->fd(), 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    // Skips the header. The offset must equal kHeaderSize, where Storage places the payload, or
    // views would not line up with it. The resulting pointer is the key UnmapView searches for, so
    // callers must pass back exactly this one.
    void* view = static_cast<char*>(base) + 4096;
    std::lock_guard<std::mutex> g(ViewLock());
    Views().emplace(view, View{st, base, length});
    return view;
}

bool UnmapView(void* view) {
    // Lives outside the locked block, so the unmapping and a possible last release of the storage,
    // with its file work, happen after the view lock is free.
    View v;
    {
        std::lock_guard<std::mutex> g(ViewLock());
        auto it = Views().find(view);
        if (it == Views().end()) {
            return false;
        }
        v = std::move(it->second);
        Views().erase(it);
    }
    ::munmap(v.base, v.length);
    return true;
}

// ------------------------------------------------------------------ generic handle operations

bool CloseHandle(Handle h) {
    auto obj = Unregister(h);
    if (!obj) {
        return false;
    }
    // The table no longer holds the object here, but a thread still waiting on it may keep it
    // alive beyond this call.
    obj->OnClose();
    return true;
}

bool IsValidHandle(Handle h) { return Lookup(h) != nullptr; }

WaitResult WaitForSingleObject(Handle h, uint32_t timeoutMs) {
    auto obj = Lookup(h);
    if (!obj) {
        return WaitResult::Failed;
    }
    return obj->Acquire(Deadline(timeoutMs));
}

WaitOutcome WaitForMultipleObjects(const Handle* handles, uint32_t count, bool waitAll, uint32_t timeoutMs) {
    // Starts as Failed with index 0, which is what bad arguments or an unknown handle return
    // before anything is acquired.
    WaitOutcome out;
    if (handles == nullptr || count == 0 || count > 64) {
        return out;
    }
    std::shared_ptr<Object> objs[64];
    for (uint32_t i = 0; i < count; ++i) {
        objs[i] = Lookup(handles[i]);
        if (!objs[i]) {
            return out;
        }
    }
    const Deadline deadline(timeoutMs);
    // A single object can use its own blocking wait, which avoids the polling below.
    if (count == 1) {
        out.result = objs[0]->Acquire(deadline);
        return out;
    }
    if (waitAll) {
        // Acquired one after another within the one deadline.
        bool abandoned = false;
        for (uint32_t i = 0; i < count; ++i) {
            const WaitResult r = objs[i]->Acquire(deadline);
            if (r == WaitResult::Abandoned) {
                abandoned = true;
            } else if (r != WaitResult::Signaled) {
                out.result = r;
                out.index = i;
                return out;
            }
        }
        out.result = abandoned ? WaitResult::Abandoned : WaitResult::Signaled;
        return out;
    }
    uint32_t pauseUs = 50;
    for (;;) {
        // Objects are tried in array order, so when several are ready the lowest index wins, and
        // only that one is acquired.
        for (uint32_t i = 0; i < count; ++i) {
            const WaitResult r = objs[i]->TryAcquire();
            if (r == WaitResult::Signaled || r == WaitResult::Abandoned || r == WaitResult::Failed) {
                out.result = r;
                out.index = i;
                return out;
            }
        }
        const uint64_t remaining = deadline.Remaining100ns();
        if (remaining == 0) {
            out.result = WaitResult::Timeout;
            return out;
        }
        // The pause doubles from 50 to 1600 microseconds and is cut to the time left: with 300
        // units remaining, a pause of 500 units becomes 300, or 30,000 ns.
        const uint64_t sleep100ns = std::min<uint64_t>(remaining, pauseUs * 10u);
        timespec ts{static_cast<time_t>(sleep100ns / 10000000u), static_cast<long>((sleep100ns % 10000000u) * 100u)};
        ::nanosleep(&ts, nullptr);
        if (pauseUs < 1000) {
            pauseUs *= 2;
        }
    }
}

}  // namespace qn::os
