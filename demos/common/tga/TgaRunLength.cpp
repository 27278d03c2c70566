#include "demos/common/tga/TgaRunLength.h"

#include <cstring>

namespace qn::demo::tga {

bool RunLengthRows::NextByte(uint8_t* byte) {
    if (inputPosition_ == inputSize_) {
        if (ended_) return false;
        source_.Seek(next_);
        inputSize_ = source_.Read(input_.data(), input_.size());
        inputPosition_ = 0;
        next_ += inputSize_;
        if (inputSize_ == 0) {
            ended_ = true;
            return false;
        }
    }
    *byte = input_[inputPosition_++];
    return true;
}

bool RunLengthRows::NextPixel(uint8_t* pixel) {
    for (std::size_t i = 0; i < bytesPerPixel_; ++i) {
        if (!NextByte(&pixel[i])) return false;
    }
    return true;
}

void RunLengthRows::Append(const uint8_t* pixel) {
    // The buffer has room for the longest packet past the row; a pixel beyond
    // it could only come from a caller that broke that rule, and is dropped.
    if (filled_ >= capacity_) return;
    std::memcpy(row_ + filled_ * bytesPerPixel_, pixel, bytesPerPixel_);
    ++filled_;
}

bool RunLengthRows::NextRow() {
    // The pixels decoded past the last row start this one.
    if (surplus_ > 0) {
        std::memmove(row_, row_ + (filled_ - surplus_) * bytesPerPixel_, surplus_ * bytesPerPixel_);
    }
    filled_ = surplus_;
    surplus_ = 0;
    uint8_t pixel[32];
    while (filled_ < width_) {
        uint8_t header = 0;
        if (!NextByte(&header)) break;
        const std::size_t count = (header & 0x7Fu) + 1u;
        if ((header & 0x80u) != 0) {
            if (!NextPixel(pixel)) break;
            for (std::size_t i = 0; i < count; ++i) Append(pixel);
        } else {
            std::size_t i = 0;
            for (; i < count && NextPixel(pixel); ++i) Append(pixel);
            if (i < count) break;
        }
    }
    if (filled_ >= width_) {
        surplus_ = filled_ - width_;
        return true;
    }
    std::memset(row_ + filled_ * bytesPerPixel_, 0, (width_ - filled_) * bytesPerPixel_);
    filled_ = width_;
    return false;
}

}  // namespace qn::demo::tga
