// Helper process of the FPGA mutex tests.
//   fpga_mutex_probe <name> try        exit 0: the mutex was free (taken and
//                                      released), 1: held elsewhere, 3: no such mutex
//   fpga_mutex_probe <name> hold <ms>  takes the mutex, writes the line "held" to
//                                      standard output, holds it for <ms>, releases it; exit 0
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/Os.h"

int main(int argc, char** argv) {
    if (argc < 3) return 4;
    const qn::os::Handle mutex = qn::os::OpenMutex(argv[1]);
    if (mutex == qn::os::kNullHandle) return 3;
    int code = 4;
    if (std::strcmp(argv[2], "try") == 0) {
        const qn::os::WaitResult r = qn::os::WaitForSingleObject(mutex, 0);
        if (r == qn::os::WaitResult::Signaled || r == qn::os::WaitResult::Abandoned) {
            qn::os::ReleaseMutex(mutex);
            code = 0;
        } else {
            code = r == qn::os::WaitResult::Timeout ? 1 : 2;
        }
    } else if (std::strcmp(argv[2], "hold") == 0 && argc >= 4) {
        const qn::os::WaitResult r = qn::os::WaitForSingleObject(mutex, qn::os::kInfinite);
        if (r == qn::os::WaitResult::Signaled || r == qn::os::WaitResult::Abandoned) {
            std::fputs("held\n", stdout);
            std::fflush(stdout);
            qn::os::Sleep(static_cast<uint32_t>(std::atoi(argv[3])));
            qn::os::ReleaseMutex(mutex);
            code = 0;
        } else {
            code = 2;
        }
    }
    qn::os::CloseHandle(mutex);
    return code;
}
