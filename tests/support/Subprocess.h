// Spawning helper processes from tests (posix_spawn, never a bare fork) and
// talking to them through their standard input and output.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace qn::test {

class Subprocess {
public:
    // Starts `path` with `args` (argv[1..]); the environment is inherited.
    Subprocess(const std::string& path, const std::vector<std::string>& args);
    ~Subprocess();  // kills the process if it is still running
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Reads one line of the child's output (without the line end); false at
    // end of output or after `timeoutMs`.
    bool ReadLine(std::string* line, int timeoutMs = 10000);
    // Reads the child's output up to its end (or for at most `timeoutMs`),
    // including what ReadLine has not given out yet.
    std::string ReadAll(int timeoutMs = 10000);
    // Writes a line to the child's input.
    bool WriteLine(const std::string& line);
    void CloseInput();
    void Kill(int signal = 9);
    // Waits for the end; returns the exit code, 128 + signal when killed, -1 on time-out.
    int Wait(int timeoutMs = 10000);

private:
    // Appends what the child writes next to buffer_; false at the end of its
    // output or after `timeoutMs`.
    bool ReadMore(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool reaped_ = false;
    int status_ = 0;
};

// Gives this test process a namespace of its own for named objects and the
// simulated card (QN_OS_NAMESPACE, QN_SIM_NAMESPACE) and removes what it left
// behind at exit.
void UseUniqueNamespace(const std::string& prefix);

}  // namespace qn::test
