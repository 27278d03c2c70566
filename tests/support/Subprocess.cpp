/*
 * Runs a child process with its standard input and output on pipes, and gives a test process a
 * namespace of its own. Output passes from the pipe through ReadMore into buffer_, from which
 * ReadLine and ReadAll take it. Kill and the destructor rely on reaped_, which Wait sets once the
 * child's status is collected. Variables set by UseUniqueNamespace reach children spawned after it
 * through environ.
 */
#include "tests/support/Subprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/Os.h"

extern char** environ;

namespace qn::test {

Subprocess::Subprocess(const std::string& path, const std::vector<std::string>& args) {
    int inPipe[2];
    int outPipe[2];
    // Close-on-exec keeps the child from inheriting the parent's ends. Holding the write end of
    // its own input, it would never see end of file after CloseInput.
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The path is used as given, without a search of PATH. On failure pid_ is not set, and Wait
    // then returns -1.
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        pid_ = pid;
    }
    // The parent must drop the child's ends: with its own copy of the output's write end open,
    // reading would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
}

Subprocess::~Subprocess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        // Collects the killed child so that no zombie stays behind.
        Wait(10000);
    }
    if (in_ >= 0) {
        ::close(in_);
    }
    if (out_ >= 0) {
        ::close(out_);
    }
}

namespace {
// Never negative, since poll takes a negative timeout as no limit. Part of a millisecond rounds
// down to 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
}  // namespace

// False means timeout, end of file or error alike. A timeout of 0 gives false even if bytes are
// waiting in the pipe.
bool Subprocess::ReadMore(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = MillisecondsLeft(end);
        if (left <= 0 || out_ < 0) {
            return false;
        }
        pollfd p{out_, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r <= 0) {
            if (r < 0 && errno == EINTR) {
                // A signal cut the wait short; the next turn waits only for the time left.
                continue;
            }
            return false;
        }
        char buf[512];
        const ssize_t n = ::read(out_, buf, sizeof(buf));
        if (n <= 0) {
            return false;
        }
        buffer_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
}

bool Subprocess::ReadLine(std::string* line, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched first, so a complete line already read is returned even with a
        // timeout of 0. After "a\nb" the call gives "a", and "b" stays for a later call.
        const std::size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            *line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        if (!ReadMore(MillisecondsLeft(end))) {
            return false;
        }
    }
}

// Returns what came before end of file or the timeout, including any unfinished line ReadLine left
// behind.
std::string Subprocess::ReadAll(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadMore(MillisecondsLeft(end))) {
    }
    std::string all;
    all.swap(buffer_);
    return all;
}

bool Subprocess::WriteLine(const std::string& line) {
    if (in_ < 0) {
        return false;
    }
    const std::string data = line + "\n";
    return ::write(in_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

void Subprocess::CloseInput() {
    if (in_ >= 0) {
        ::close(in_);
        // Marks the end as closed, so that WriteLine refuses and the destructor does not close the
        // number again.
        in_ = -1;
    }
}

void Subprocess::Kill(int signal) {
    // Once reaped, the process number may belong to another process, which the signal would hit.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, signal);
    }
}

// Gives the exit code, or 128 plus the signal (137 for SIGKILL), or -1 when there is no child or
// time runs out; the child then runs on. The status is kept, so later calls return the same result
// at once.
int Subprocess::Wait(int timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reaped_) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status_)) {
        return WEXITSTATUS(status_);
    }
    if (WIFSIGNALED(status_)) {
        return 128 + WTERMSIG(status_);
    }
    return -1;
}

namespace {
std::string g_osNamespace;
std::string g_objectFolder;
void RemoveNamespaceFolder() {
    if (g_objectFolder.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(g_objectFolder, ec);
}
}  // namespace

void UseUniqueNamespace(const std::string& prefix) {
    // The first call decides; later ones change nothing, whatever their prefix.
    if (!g_osNamespace.empty()) {
        return;
    }
    g_osNamespace = prefix + "-" + std::to_string(::getpid());
    ::setenv("QN_OS_NAMESPACE", g_osNamespace.c_str(), 1);
    ::setenv("QN_SIM_NAMESPACE", g_osNamespace.c_str(), 1);
    g_objectFolder = os::ObjectDirectory();
    std::atexit(&RemoveNamespaceFolder);
}

}  // namespace qn::test
