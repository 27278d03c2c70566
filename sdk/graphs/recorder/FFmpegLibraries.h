// The FFmpeg libraries the recorder encodes and multiplexes with, loaded at run
// time: libavformat, libavcodec and libavutil of the FFmpeg this kit was built
// against, by their full path in the folder the build found them in (never the
// library search path, never the program's folder), and the table of the
// functions the recorder calls, every one of them checked at load.
//
// The kit itself does not link FFmpeg: a program that never records never
// loads it.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include "platform/os/Os.h"

namespace qn::recorder {

// The libraries, by the order the recorder loads them in.
enum class FFmpegLibrary { Format = 0, Codec = 1, Utility = 2 };
inline constexpr int kFFmpegLibraries = 3;

// Every function the recorder calls: the library it comes from and its name.
#define QN_FFMPEG_FUNCTIONS(X)                \
    X(Format, av_guess_format)                \
    X(Format, avformat_alloc_context)         \
    X(Format, avformat_free_context)          \
    X(Format, avformat_new_stream)            \
    X(Format, av_stream_new_side_data)        \
    X(Format, av_dump_format)                 \
    X(Format, avio_alloc_context)             \
    X(Format, avio_context_free)              \
    X(Format, avio_flush)                     \
    X(Format, avformat_write_header)          \
    X(Format, av_write_trailer)               \
    X(Format, av_interleaved_write_frame)     \
    X(Codec, avcodec_find_encoder)            \
    X(Codec, avcodec_alloc_context3)          \
    X(Codec, avcodec_free_context)            \
    X(Codec, avcodec_open2)                   \
    X(Codec, avcodec_parameters_from_context) \
    X(Codec, avcodec_send_frame)              \
    X(Codec, avcodec_receive_packet)          \
    X(Codec, av_packet_alloc)                 \
    X(Codec, av_packet_free)                  \
    X(Codec, av_packet_unref)                 \
    X(Utility, av_frame_alloc)                \
    X(Utility, av_frame_free)                 \
    X(Utility, av_image_get_buffer_size)      \
    X(Utility, av_image_fill_arrays)          \
    X(Utility, av_channel_layout_default)     \
    X(Utility, av_opt_set_int)                \
    X(Utility, av_dict_set)                   \
    X(Utility, av_dict_set_int)               \
    X(Utility, av_dict_free)                  \
    X(Utility, av_malloc)                     \
    X(Utility, av_free)                       \
    X(Utility, av_freep)                      \
    X(Utility, av_strdup)                     \
    X(Utility, av_rescale_q)                  \
    X(Utility, av_d2q)

// The entry points, typed as FFmpeg's headers declare them.
struct FFmpegApi {
#define QN_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    QN_FFMPEG_FUNCTIONS(QN_FFMPEG_POINTER)
#undef QN_FFMPEG_POINTER
};

// The file name of a library: its soname, with the major version of the
// headers this kit was compiled against (so that the structures agree).
std::string FFmpegFileName(FFmpegLibrary library);

// The three libraries of one folder. Each Load takes what is missing and keeps
// what an earlier call loaded; the destructor frees them. Shared by the
// recorder and every output it opened, so that the code of an output stays
// mapped as long as the output exists.
class FFmpegLibraries {
public:
    explicit FFmpegLibraries(std::string folder) : folder_(std::move(folder)) {}
    ~FFmpegLibraries();
    FFmpegLibraries(const FFmpegLibraries&) = delete;
    FFmpegLibraries& operator=(const FFmpegLibraries&) = delete;

    // Loads the libraries still missing, in order, then resolves the table.
    // A library that does not load shows a message box of its full path and
    // " failed!" and stops there (those before it stay loaded); a function
    // that is missing shows one naming it and its library. False then.
    bool Load();
    bool Loaded() const { return complete_; }
    const FFmpegApi& Api() const { return api_; }
    qn::os::ModuleHandle Handle(FFmpegLibrary library) const { return handles_[static_cast<int>(library)]; }
    std::string Path(FFmpegLibrary library) const;
    const std::string& Folder() const { return folder_; }

private:
    bool Resolve();

    std::string folder_;
    qn::os::ModuleHandle handles_[kFFmpegLibraries] = {nullptr, nullptr, nullptr};
    FFmpegApi api_;
    bool complete_ = false;
};

// The folder of Debian's FFmpeg that the build was configured with.
std::string DefaultFFmpegFolder();

}  // namespace qn::recorder
