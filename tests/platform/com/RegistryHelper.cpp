// Writes COUNT keys HKEY_CURRENT_USER\Stress\PREFIX<i>, each with the value
// "n" = i, one registry change at a time; prints "done" and exits 0 when all
// writes succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/com/Registry.h"
#include "platform/os/Os.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::wstring prefix = qn::os::Utf8ToWide(argv[1]);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        const std::wstring name = L"Stress\\" + prefix + std::to_wstring(i);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS) {
            return 1;
        }
        const DWORD n = static_cast<DWORD>(i);
        const LONG r = RegSetValueExW(key, L"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof(n));
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) {
            return 1;
        }
    }
    std::printf("done\n");
    return 0;
}
