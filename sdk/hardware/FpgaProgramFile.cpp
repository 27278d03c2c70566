// The configuration image: from a file or a caller buffer.
#include <cstring>
#include <new>

#include "sdk/hardware/FpgaConfig.h"

// Holds a configuration image behind one read and write interface, whether it comes from a file or
// from caller memory. SetBuffer or SetPath picks the source, and Open then prepares a private
// buffer or, for writing to a file, a stream. Read and Write advance a shared position that Open
// and Rewind reset. For a caller buffer opened for writing, CopyBack must run before Close, which
// frees the private copy.
CFpgaProgramFile::~CFpgaProgramFile() { Close(); }

// Only the address is kept, so the memory must stay valid until Open has copied it or CopyBack has
// filled it.
uint8_t* CFpgaProgramFile::SetBuffer(uint8_t* address, uint32_t size) {
    source_ = kSourceBuffer;
    callerBuffer_ = address;
    callerSize_ = size;
    size_ = size;
    return address;
}

void CFpgaProgramFile::SetPath(const std::wstring& path) {
    source_ = kSourceFile;
    path_ = path;
}

uint32_t CFpgaProgramFile::Open(uint32_t mode) {
    // Releases the previous file and buffer, so an image can be opened repeatedly.
    Close();
    mode_ = mode;
    position_ = 0;
    if (source_ == kSourceFile) {
        const std::string path = qn::os::WideToUtf8(path_);
        if (mode == kModeWrite) {
            file_ = std::fopen(path.c_str(), "wb");
            size_ = 0;
            return file_ != nullptr ? 1 : 0;
        }
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) {
            return 0;
        }
        if (std::fseek(file_, 0, SEEK_END) != 0) {
            Close();
            return 0;
        }
        const long length = std::ftell(file_);
        // ftell reports failure as -1, and sizes are kept in 32 bits, so longer files are refused.
        if (length < 0 || static_cast<unsigned long>(length) > 0xFFFFFFFFul || std::fseek(file_, 0, SEEK_SET) != 0) {
            Close();
            return 0;
        }
        size_ = static_cast<uint32_t>(length);
        // An empty image still gets one byte, so a null buffer_ can mean that no buffer is open.
        buffer_ = new (std::nothrow) uint8_t[size_ == 0 ? 1 : size_];
        if (buffer_ == nullptr || (size_ != 0 && std::fread(buffer_, 1, size_, file_) != size_)) {
            Close();
            return 0;
        }
        return 1;
    }
    size_ = callerSize_;
    if (size_ != 0 && callerBuffer_ == nullptr) {
        return 0;
    }
    buffer_ = new (std::nothrow) uint8_t[size_ == 0 ? 1 : size_];
    if (buffer_ == nullptr) {
        return 0;
    }
    if (mode == kModeRead) {
        if (size_ != 0) {
            std::memcpy(buffer_, callerBuffer_, size_);
        }
    } else {
        // 0xFF is what erased flash reads as.
        std::memset(buffer_, 0xFF, size_ == 0 ? 1 : size_);
    }
    return 1;
}

// May be called repeatedly. The size and position survive, so GetSize still answers afterwards.
uint32_t CFpgaProgramFile::Close() {
    uint32_t result = 1;
    if (file_ != nullptr) {
        result = std::fclose(file_) == 0 ? 1 : 0;
        file_ = nullptr;
    }
    delete[] buffer_;
    buffer_ = nullptr;
    return result;
}

uint32_t CFpgaProgramFile::GetSize(uint32_t* size) {
    if (size != nullptr) {
        *size = size_;
    }
    return 1;
}

uint32_t CFpgaProgramFile::Read(uint8_t* destination, uint32_t count) {
    // All or nothing: at position 590 of 600, a request for 20 bytes fails and the position stays.
    // The 64-bit sum cannot wrap.
    if (buffer_ == nullptr || static_cast<uint64_t>(position_) + count > size_) {
        return 0;
    }
    std::memcpy(destination, buffer_ + position_, count);
    position_ += count;
    return 1;
}

uint32_t CFpgaProgramFile::Write(const uint8_t* source, uint32_t count) {
    if (mode_ == kModeRead) {
        return 0;
    }
    if (source_ == kSourceFile) {
        if (file_ == nullptr || std::fwrite(source, 1, count, file_) != count) {
            return 0;
        }
        position_ += count;
        // The size is the furthest point written, so rewriting the start after Rewind does not
        // shrink it.
        size_ = position_ > size_ ? position_ : size_;
        return 1;
    }
    if (buffer_ == nullptr || static_cast<uint64_t>(position_) + count > size_) {
        return 0;
    }
    std::memcpy(buffer_ + position_, source, count);
    position_ += count;
    return 1;
}

uint32_t CFpgaProgramFile::Rewind() {
    if (source_ == kSourceFile && mode_ == kModeWrite && file_ != nullptr) {
        std::fseek(file_, 0, SEEK_SET);
    }
    position_ = 0;
    return 1;
}

uint32_t CFpgaProgramFile::GetBuffer(uint8_t** address) {
    if (address != nullptr) {
        *address = buffer_;
    }
    return 1;
}

uint32_t CFpgaProgramFile::CopyBack() {
    if (source_ != kSourceBuffer || mode_ != kModeWrite) {
        return 1;
    }
    if (buffer_ == nullptr || callerBuffer_ == nullptr) {
        return callerSize_ == 0 ? 1 : 0;
    }
    // Copies no more than was written: 524288 bytes read into a 1048576-byte buffer leave its
    // second half untouched.
    std::memcpy(callerBuffer_, buffer_, position_ < callerSize_ ? position_ : callerSize_);
    return 1;
}
