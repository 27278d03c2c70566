// The file name a writer records to (IFileSinkFilter's state), and the
// result codes of a path that cannot be written.
#pragma once

#include <mutex>
#include <string>

#include "platform/com/MediaType.h"
#include "platform/com/Result.h"

namespace qn::rec {

// The result of a file that cannot be created or written, by its errno
// value: a missing folder, access refused, a full disk, a file too large (a
// file-size limit), or E_FAIL.
HRESULT ResultFromErrno(int code);
// A writer paused without a file name.
inline constexpr HRESULT kNoFileName = E_INVALIDARG;

class FileSinkName {
public:
    // E_POINTER for a null name, VFW_E_NOT_STOPPED while the writer is not
    // `stopped`; the type (may be null) is kept with the name.
    HRESULT Set(LPCOLESTR name, const AM_MEDIA_TYPE* type, bool stopped);
    // The name in task memory; E_FAIL (and null) before one was set. `type`
    // (may be null) receives the type set with it, or an empty type.
    HRESULT Get(LPOLESTR* name, AM_MEDIA_TYPE* type) const;
    // The name as a path (empty when none was set).
    std::string Path() const;

private:
    mutable std::mutex lock_;
    bool set_ = false;
    std::wstring name_;
    CMediaType type_;
};

}  // namespace qn::rec
