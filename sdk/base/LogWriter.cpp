#include "sdk/base/LogWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Local time in the given strftime format.
std::string LocalTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

std::string FileStamp() { return LocalTimeText("%Y%m%d-%H%M%S"); }

// What a name gets after it in its file name: "_" + "%Y%m%d-%H%M%S" + ".log".
constexpr std::size_t kFileNameTail = 1 + 15 + 4;

// A C0 or C1 control character, or DEL, at the start of the UTF-8 text (the
// C1 ones are two bytes, C2 80 to C2 9F); 0 when there is none, else its length.
std::size_t ControlAt(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

// The name as it may stand in a log line: control characters written as \xNN.
std::string Printable(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t control = ControlAt(name, i);
        if (control == 0) {
            out.push_back(name[i++]);
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i + control - 1]);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
        i += control;
    }
    return out;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    return n;
}

void MessageBoxToLog(const std::string& text, const std::string& caption) {
    GetLogWriter().WriteLineUtf8("MessageBox [" + caption + "]: " + text);
}

void LogLineToLog(const std::string& line) { GetLogWriter().WriteLineUtf8(line); }

}  // namespace

CLogWriter::CLogWriter() { message_[0] = '\0'; }

CLogWriter::~CLogWriter() = default;

std::string CLogWriter::LogFolder() {
    const char* base = std::getenv("QN_LOG_DIR");
    std::string folder = (base != nullptr && base[0] != '\0') ? std::string(base) : qn::os::HostProgramFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/Logfile/";
}

bool CLogWriter::IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

uint32_t CLogWriter::SetPathFor(const std::string& stem) {
    const std::string folder = LogFolder();
    qn::os::MakeDirectories(folder);  // when it fails, the writes fail to open the file
    const std::string path = folder + stem + "_" + FileStamp() + ".log";
    qn::os::ScopedLock hold(lock_);
    path_ = path;
    writing_.store(true, std::memory_order_relaxed);
    return 1;
}

uint32_t CLogWriter::OpenDefault() { return SetPathFor(qn::os::HostProgramTitle()); }

uint32_t CLogWriter::OpenNamed(const wchar_t* name) {
    if (name == nullptr) return 0;
    return OpenNamed(qn::os::WideToUtf8(name));
}

const char* CLogWriter::RefusalOf(std::string_view name, const std::string& folder) {
    if (!IsPlainFileName(name)) return "not a plain file name";
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (ControlAt(name, i) != 0) return "it holds a control character";
    }
    long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    if (name.size() + kFileNameTail > static_cast<std::size_t>(nameMax) ||
        folder.size() + name.size() + kFileNameTail >= PATH_MAX) {
        return "longer than the file system allows";
    }
    return nullptr;
}

uint32_t CLogWriter::OpenNamed(std::string_view utf8Name) {
    const std::string folder = LogFolder();
    qn::os::MakeDirectories(folder);  // the file system's limits are those of the folder
    const char* refusal = RefusalOf(utf8Name, folder);
    if (refusal == nullptr) return SetPathFor(std::string(utf8Name));
    // Path and flag stay as they were; the current log says why.
    WriteLineUtf8("Log file name refused (" + std::string(refusal) + "): " + Printable(utf8Name));
    return 0;
}

uint32_t CLogWriter::SetWriteFlag(uint32_t flag) {
    qn::os::ScopedLock hold(lock_);
    writing_.store(flag != 0, std::memory_order_relaxed);
    return 1;
}

std::string CLogWriter::GetPath() const {
    qn::os::ScopedLock hold(lock_);
    return path_;
}

void CLogWriter::WriteRecord(std::FILE* file) const {
    // Text mode of the Windows kit: every line end on disk is CR LF.
    std::string record = LocalTimeText("%m/%d/%Y %H:%M:%S");
    record += " : ";
    for (const char* p = message_; *p != '\0'; ++p) {
        if (*p == '\n') record += '\r';
        record += *p;
    }
    record += "\r\n";
    std::fwrite(record.data(), 1, record.size(), file);
}

uint32_t CLogWriter::WriteLine(const wchar_t* text) {
    if (text == nullptr) return 0;
    return WriteLineUtf8(qn::os::WideToUtf8(text));
}

uint32_t CLogWriter::WriteLineUtf8(std::string_view text) {
    qn::os::ScopedLock hold(lock_);
    if (path_.empty()) return 0;
    if (!writing_.load(std::memory_order_relaxed)) return 1;
    const std::size_t n = Utf8CutLength(text, kMessageBufferSize - 1);
    std::memcpy(message_, text.data(), n);
    message_[n] = '\0';
    std::FILE* file = std::fopen(path_.c_str(), "ab");
    if (file == nullptr) return 0;
    WriteRecord(file);
    std::fclose(file);
    return 1;
}

uint32_t CLogWriter::WriteFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t result = WriteFormatV(format, args);
    va_end(args);
    return result;
}

uint32_t CLogWriter::WriteFormatV(const char* format, va_list args) {
    std::string failedPath;
    {
        qn::os::ScopedLock hold(lock_);
        if (path_.empty()) return 0;
        if (!writing_.load(std::memory_order_relaxed)) return 1;
        if (format == nullptr) return 0;
        if (std::vsnprintf(message_, sizeof message_, format, args) < 0) message_[0] = '\0';
        message_[sizeof message_ - 1] = '\0';

        std::FILE* file = std::fopen(path_.c_str(), "ab");
        if (file != nullptr) {
            struct stat info {};
            if (::fstat(fileno(file), &info) == 0 && static_cast<uint64_t>(info.st_size) > kRolloverSize) {
                std::fclose(file);
                const std::size_t underscore = path_.find_last_of('_');
                const std::string head = underscore == std::string::npos ? path_ : path_.substr(0, underscore);
                path_ = head + "_" + FileStamp() + ".log";
                file = std::fopen(path_.c_str(), "ab");
            }
        }
        if (file != nullptr) {
            WriteRecord(file);
            std::fclose(file);
            return 1;
        }
        failedPath = path_;
    }
    // Reported outside the lock: the debug sink may call back into the log.
    qn::os::OutputDebugString("\n Open file " + failedPath + "faild!!");
    return 0;
}

CLogWriter& GetLogWriter() {
    // Never destroyed: objects that write from their own teardown at process
    // exit still find a working writer.
    static CLogWriter* const writer = [] {
        auto* w = new CLogWriter();
        return w;
    }();
    static const bool hooked = [] {
        qn::os::SetMessageBoxHook(&MessageBoxToLog);
        qn::os::SetLogHook(&LogLineToLog);
        return true;
    }();
    (void)hooked;
    return *writer;
}

namespace {
// The writer exists from library load on.
[[maybe_unused]] const bool g_logWriterLoaded = (GetLogWriter(), true);
}  // namespace
