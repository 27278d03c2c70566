// Runs a media graph manager's Init under whatever name this program was
// started as, and prints what it gave and wrote:
//   init <result>
//   mainconcept <value or -1>
//   elecard <value or -1>
//   logged <lines about the settings>
// With the argument "refuse" every registry write is refused first; with
// "key=NAME" the second setting is read under NAME, else under the program's
// file name.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/Registry.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "sdk/graphs/CardGraphManager.h"
#include "tests/support/LogTail.h"

namespace {

long ReadValue(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return -1;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    const LONG read =
        RegQueryValueExW(handle, L"Subpicture support", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(handle);
    return read == ERROR_SUCCESS && type == REG_DWORD && size == 4 ? static_cast<long>(value) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::wstring program = qn::os::Utf8ToWide(qn::os::HostProgramFileName());
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "refuse") == 0) {
            qn::com::RefuseRegistryWritesForTesting(HKEY_CURRENT_USER, L"Software");
        } else if (std::strncmp(argv[i], "key=", 4) == 0) {
            program = qn::os::Utf8ToWide(argv[i] + 4);
        }
    }
    qn::graph::RegisterManagerClasses();
    ::setenv("QN_LOG_DIR", qn::os::HostProgramFolder().c_str(), 1);
    GetLogWriter().OpenNamed(L"init");
    qn::test::LogTail log;
    uint32_t result = 0;
    {
        CCardGraphManager manager;
        result = manager.Init(0, 0);
        manager.CloseAll();
    }
    std::printf("init %u\n", result);
    std::printf("mainconcept %ld\n", ReadValue(L"Software\\MainConcept\\MainConcept MPEG Demultiplexes\\Default"));
    std::printf("elecard %ld\n", ReadValue(L"Software\\Elecard\\Elecard MPEG Demultiplexer\\" + program));
    std::printf("logged %u\n", log.Count("sub-picture settings"));
    return 0;
}
