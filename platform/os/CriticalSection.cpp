// The recursive critical section.
#include "platform/os/Os.h"

#include <mutex>

namespace qn::os {

struct CriticalSection::Impl {
    // The owning thread may enter again. Each Enter or successful TryEnter needs its own Leave
    // before another thread gets in.
    std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : impl_(new Impl()) {}
CriticalSection::~CriticalSection() { delete impl_; }
void CriticalSection::Enter() { impl_->mutex.lock(); }
bool CriticalSection::TryEnter() { return impl_->mutex.try_lock(); }
void CriticalSection::Leave() { impl_->mutex.unlock(); }

}  // namespace qn::os
