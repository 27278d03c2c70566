/*
 * Holds a writer's file name together with its media type, and maps errno values to the HRESULTs
 * callers return. One mutex guards the name, the type and the set flag, so a reader gets a
 * matching pair even while another thread sets a new one.
 */
#include "platform/avfilters/recording/FileSinkName.h"

#include <cerrno>
#include <cstring>

#include "platform/com/Runtime.h"
#include "platform/graph/GraphResults.h"
#include "platform/os/Os.h"

namespace qn::rec {

namespace {

// Results in the system's customary numbering of operating-system errors.
constexpr HRESULT kPathNotFound = QnResult(0x80070003u);
constexpr HRESULT kDiskFull = QnResult(0x80070070u);
constexpr HRESULT kFileTooLarge = QnResult(0x800700DFu);

}  // namespace

HRESULT ResultFromErrno(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return E_ACCESSDENIED;
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        case EFBIG:
            return kFileTooLarge;
        default:
            return E_FAIL;
    }
}

HRESULT FileSinkName::Set(LPCOLESTR name, const AM_MEDIA_TYPE* type, bool stopped) {
    if (name == nullptr) {
        return E_POINTER;
    }
    if (!stopped) {
        return VFW_E_NOT_STOPPED;
    }
    std::lock_guard<std::mutex> hold(lock_);
    name_ = name;
    set_ = true;
    // Reset first, so a name given without a type does not keep the type of the name before it.
    type_ = CMediaType();
    if (type != nullptr) {
        type_ = *type;
    }
    return S_OK;
}

HRESULT FileSinkName::Get(LPOLESTR* name, AM_MEDIA_TYPE* type) const {
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    // The type is copied before the name is looked at, so a caller asking too early still receives
    // the empty type along with E_FAIL.
    if (type != nullptr) {
        const HRESULT hr = CopyMediaType(type, &type_);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (!set_) {
        return E_FAIL;
    }
    // The count includes the terminator: a name of 5 characters takes 6 OLECHARs. The caller owns
    // the block and frees it with CoTaskMemFree.
    const std::size_t bytes = (name_.size() + 1) * sizeof(OLECHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*name == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*name, name_.c_str(), bytes);
    return S_OK;
}

std::string FileSinkName::Path() const {
    std::lock_guard<std::mutex> hold(lock_);
    return qn::os::WideToUtf8(name_);
}

}  // namespace qn::rec
