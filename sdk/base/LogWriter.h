// The library's log writer: appends diagnostic lines to a text file in the
// "Logfile" folder beside the host program.
//
// One process-wide instance (GetLogWriter) exists from library load to unload;
// it also receives the message boxes of the kernel-object layer. Each line is the
// local time "%m/%d/%Y %H:%M:%S", " : " and the message; every line end is
// written as CR LF, as the logs of the Windows kit look. The file is opened and
// closed for every line under the writer's lock, so lines of several threads
// never interleave.
//
// The log folder is "<host program folder>/Logfile/". When the environment
// variable QN_LOG_DIR is set (non-empty), it takes the place of the host program
// folder, so tests and tools can keep their logs elsewhere; it is read each time
// a file name is set.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/os/Os.h"

class CLogWriter {
public:
    static constexpr std::size_t kMessageBufferSize = 3000;  // with the terminator
    static constexpr uint64_t kRolloverSize = 8000000;       // bytes

    CLogWriter();
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // Writing on; the path becomes folder + program title + "_" + time stamp
    // ("%Y%m%d-%H%M%S", local time) + ".log". Creates the folder. Returns 1.
    // The file itself is created by the first write.
    uint32_t OpenDefault();
    // Writing on; the path becomes folder + name + "_" + time stamp + ".log".
    // The name is taken only when that file can be created: it must be a plain
    // file-name component (not empty, no '/' or '\\', not "." or ".."), hold no
    // control character, and give a file name and path the file system allows.
    // Any other name is refused: path and flag stay as they were, one line in
    // the current log says why, and the result is 0. Returns 1 when the name
    // was taken.
    uint32_t OpenNamed(const wchar_t* name);
    uint32_t OpenNamed(std::string_view utf8Name);
    // Writing on when flag is non-zero, off otherwise. Returns 1.
    uint32_t SetWriteFlag(uint32_t flag);

    // Writes one line whose message is the text (converted to UTF-8), cut to
    // 2,999 bytes. Never starts a new file. Returns 0 when no path is set, the
    // text is null or the file cannot be opened; 1 when writing is off (nothing
    // written) or the line was written.
    uint32_t WriteLine(const wchar_t* text);
    // The same for text that is UTF-8 already.
    uint32_t WriteLineUtf8(std::string_view text);
    // Writes one line whose message is formatted printf-style (at most 2,999
    // bytes). When the current file has grown past 8,000,000 bytes, the line goes
    // to a new file named from the path up to its last "_" with a new time
    // stamp, which becomes the current path. Returns 0 when no path is set, the
    // format is null or no file could be opened (also reported on the debugger
    // output); 1 when writing is off or the line was written.
    uint32_t WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint32_t WriteFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    std::string GetPath() const;  // empty until a name is set
    bool GetWriteFlag() const { return writing_.load(std::memory_order_relaxed); }

    // The folder the file names are built in, with its trailing separator.
    static std::string LogFolder();
    // True for a plain file-name component (see OpenNamed).
    static bool IsPlainFileName(std::string_view utf8Name);
    // Why OpenNamed refuses the name for a file in `folder`, or null when it
    // takes it.
    static const char* RefusalOf(std::string_view utf8Name, const std::string& folder);

private:
    uint32_t SetPathFor(const std::string& stem);
    // Appends one formatted line (message_ holds the message) to an open file.
    void WriteRecord(std::FILE* file) const;

    mutable qn::os::CriticalSection lock_;
    std::string path_;                  // guarded by lock_
    char message_[kMessageBufferSize];  // guarded by lock_
    std::atomic<bool> writing_{true};
};

// The process-wide log writer. It is built on first use (at the latest when the
// library loads) with writing on and no path, installs itself as the message-box
// hook of the kernel-object layer, and stays usable until the process ends.
CLogWriter& GetLogWriter();
