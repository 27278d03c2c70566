// Test helper: records card 0's composed output through the exports while the
// files of this process may not grow past a limit (RLIMIT_FSIZE, set once the
// card is open, with SIGXFSZ ignored: a write past it fails with EFBIG, as on
// a full disk), and prints what the kit reports. The simulated card, the
// registry and the log folder are the ones the test's environment names.
//
//   recorder_limit_probe TYPE FILE LIMIT record
//       configures recorder TYPE (1 or 3), opens FILE and starts recording
//       the output; every 100 ms it prints "length F size B" when the
//       recorded length (in frames) or the file's size changed, until the
//       kit's log names the file as failed (at most 60 s: "no failure"),
//       and for 12 periods after: "failed" when the line came. Then it stops:
//       "stop R", then the length the kit reports after the stop, "after F".
//   recorder_limit_probe TYPE FILE LIMIT start
//       opens and starts once: "open R", "start R"; then stops.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

int64_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

uint32_t Length() {
    MediaTimeCode t{};
    Quarnel_RecorderGetCurrentFileLength(&t, 0);
    return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 25 + t.frames;
}

// Whether a log of this process's log folder holds `text`.
bool Logged(const std::string& text) {
    const char* base = std::getenv("QN_LOG_DIR");
    if (base == nullptr) return false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::string(base) + "/Logfile", ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find(text) != std::string::npos) return true;
    }
    return false;
}

int Record(const std::wstring& file, const std::string& path) {
    if (!Quarnel_RecorderOpen(file.c_str(), 2, 0) || !Quarnel_RecorderStart(2, 0)) {
        std::printf("not started\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto bound = Clock::now() + std::chrono::seconds(60);
    const std::string failed = "\"" + path + "\" failed";
    uint32_t length = Length();
    int64_t size = SizeOf(path);
    // After the line, what the recording does for half a second more.
    auto until = bound;
    bool seen = false;
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The size first: a length read after the file was seen at its end
        // is no earlier than where the recording was when the file stopped.
        const int64_t s = SizeOf(path);
        const uint32_t l = Length();
        if (l != length || s != size) {
            length = l;
            size = s;
            std::printf("length %u size %lld\n", l, static_cast<long long>(s));
            std::fflush(stdout);
        }
        if (!seen && Logged(failed)) {
            seen = true;
            std::printf("failed\n");
            until = Clock::now() + std::chrono::milliseconds(12 * 40);
        }
    }
    if (!seen) std::printf("no failure\n");
    std::printf("stop %u\n", Quarnel_RecorderStop(2, 0));
    std::printf("after %u\n", Length());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s TYPE FILE LIMIT record|start\n", argv[0]);
        return 2;
    }
    const uint32_t type = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const std::string path = argv[2];
    const rlimit limit{static_cast<rlim_t>(std::strtoull(argv[3], nullptr, 10)), RLIM_INFINITY};
    const std::string mode = argv[4];
    // FFmpeg stays mapped for the whole run, as in the test programs, which
    // link it: what its libraries allocate for themselves when they load is
    // not taken for lost when the recorder lets them go at the card's close.
    std::printf("ffmpeg %s\n", av_version_info());
    if (!Quarnel_OpenCard(QN_OPEN_OWNER, 0)) {
        std::printf("card 0 cannot be opened\n");
        return 1;
    }
    // Once the card is open: the simulated card's memory and the overlay
    // buffer are shared files larger than the limits the tests set.
    ::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::perror("setrlimit");
        Quarnel_CloseCard(0);
        return 2;
    }
    RecorderConfiguration config{type, type == 1 ? 4200u : 2000u, 0, 1, 50, 576, 720};
    const std::wstring file = qn::os::Utf8ToWide(path);
    int rc = 0;
    if (!Quarnel_RecorderConfig(&config, 0)) {
        std::printf("not configured\n");
        rc = 1;
    } else if (mode == "record") {
        rc = Record(file, path);
    } else {
        std::printf("open %u\n", Quarnel_RecorderOpen(file.c_str(), 2, 0));
        std::printf("start %u\n", Quarnel_RecorderStart(2, 0));
        Quarnel_RecorderStop(2, 0);
    }
    std::fflush(stdout);
    Quarnel_CloseCard(0);
    return rc;
}
