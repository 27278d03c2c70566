// The registry: keys and values, rights, the file and its safety, writers in
// parallel processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/platform/com/ComTestFixture.h"
#include "tests/support/Subprocess.h"

using qn::com::ComPtr;

namespace {

// Exercises the registry calls against a store kept in a single file, which registry_ points at.
// The helpers wrap creating a key, writing a value and reading it back. A typical test writes
// through one handle, closes it, then checks the result through a freshly opened one, so that what
// it sees has gone through the store. Other tests write the file themselves to check parsing, or
// start the helper program as separate processes to check that writers share the file without
// losing each other's changes.
class Registry : public ::testing::Test {
protected:
    // Opens or creates a key as the graph manager does for its decoder settings.
    static LONG Create(HKEY parent, const wchar_t* subKey, HKEY* key, DWORD* disposition = nullptr,
                       REGSAM access = KEY_ALL_ACCESS) {
        // One call can make a whole path, since missing parents are created on the way. A caller
        // that does not care whether the key is new leaves disposition null.
        return RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, disposition);
    }
    static LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
        // The data is the address of a parameter that ends with this call, so the registry has to
        // take the four bytes before it returns.
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    static LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
        // The size is in bytes and counts the terminator: three characters give (3 + 1) *
        // sizeof(wchar_t), which is 16 bytes where wchar_t has four.
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // The value of a key, read back through a new handle (so from the file).
    static LONG Query(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
        HKEY key = nullptr;
        LONG r = RegOpenKeyExW(root, subKey, 0, KEY_READ, &key);
        if (r != ERROR_SUCCESS) {
            return r;
        }
        DWORD size = 0;
        // With a null data pointer the call reports only the type and the size in bytes. The
        // second call then fills a buffer of just that size.
        r = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
        if (r == ERROR_SUCCESS) {
            data->resize(size);
            r = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
        }
        // Reached whether or not the queries succeeded, so a missing value does not leak the
        // handle.
        RegCloseKey(key);
        return r;
    }
    static DWORD QueryDword(HKEY root, const wchar_t* subKey, const wchar_t* name) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        // A key or value that is missing, another type or a size other than 4 gives 0xFFFFFFFF, so
        // a test that expects a small number such as 5 fails instead of matching by accident.
        if (Query(root, subKey, name, &type, &data) != ERROR_SUCCESS || type != REG_DWORD || data.size() != 4) {
            return 0xFFFFFFFFu;
        }
        DWORD value = 0;
        std::memcpy(&value, data.data(), 4);
        return value;
    }
    static std::vector<std::wstring> SubKeys(HKEY root, const wchar_t* subKey) {
        std::vector<std::wstring> names;
        HKEY key = nullptr;
        // A key that cannot be opened gives an empty list, the same as a key without sub-keys. A
        // test that must tell the two apart has to open the key itself.
        if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return names;
        }
        // The number of sub-keys is not asked for beforehand: the index runs up until the call
        // reports something other than success, normally ERROR_NO_MORE_ITEMS.
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // Goes in as the capacity in characters and comes out as the length without the
            // terminator, so it must be set again for each index. Left at 2 after a two-character
            // name, it would be too small for the next one.
            DWORD length = 256;
            if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            names.emplace_back(name, length);
        }
        RegCloseKey(key);
        return names;
    }

    // Both settings belong to the process and not to the fixture's file, so a refused key or a
    // window of 0 left behind would change how later tests behave.
    void TearDown() override {
        qn::com::ClearRegistryRefusalsForTesting();
        qn::com::SetRegistryRecheckWindowForTesting(-1);
    }

    // The test framework builds a new fixture for each test, so keys do not carry over. Tests that
    // expect a key to be missing, or to be the only one, depend on this.
    qn::com::test::TempRegistry registry_;
};

TEST_F(Registry, KeysAreCreatedWithTheirParentsAndReportTheirDisposition) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vendor\\Product", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    DWORD disposition = 0;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Vendor\\Product", &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // closed handles are refused
    // A root is not a handle that an open call gave out. Closing it succeeds and leaves it usable,
    // as the next calls show.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    // Names compare without regard to case; empty names in a path are skipped.
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"SOFTWARE\\\\vendor\\PRODUCT\\", &key, &disposition), ERROR_SUCCESS);
    // This disposition shows that the path led to the key made above and not to a second key that
    // differs only in case.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\vendor", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // The two roots are apart.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    struct stat st {};
    ASSERT_EQ(::stat(registry_.path().c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, ValuesOfEachTypeRoundTripAndShortBuffersLearnTheSize) {
    HKEY key = nullptr;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Values", &key), ERROR_SUCCESS);
    // The top bit is set, so a value that passed through a signed number on its way to the file
    // and back would show.
    const DWORD number = 0x80000001u;
    const std::wstring text = L"Caf\u00e9 \u4e2d";
    // The zero byte and the line feed (0x0A) would cut the data short if it were kept as plain
    // text.
    const BYTE bytes[] = {0x00, 0xFF, 0x10, 0x0A};
    // A null name stands for the key's unnamed default value. Sizes are in bytes and texts count
    // their terminator: "default" has 7 characters, hence 8 * sizeof(wchar_t).
    struct Row {
        const wchar_t* name;
        DWORD type;
        const BYTE* data;
        DWORD size;
    } rows[] = {
        {L"Number", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4},
        {L"Text", REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))},
        {L"Bytes", REG_BINARY, bytes, sizeof(bytes)},
        {nullptr, REG_SZ, reinterpret_cast<const BYTE*>(L"default"), 8 * sizeof(wchar_t)},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(RegSetValueExW(key, row.name, 0, row.type, row.data, row.size), ERROR_SUCCESS);
    }
    RegCloseKey(key);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name != nullptr ? qn::os::WideToUtf8(row.name) : "default");
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        ASSERT_EQ(Query(HKEY_CURRENT_USER, L"Values", row.name, &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(type, row.type);
        ASSERT_EQ(data.size(), row.size);
        EXPECT_EQ(std::memcmp(data.data(), row.data, row.size), 0);

        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Values", 0, KEY_READ, &key), ERROR_SUCCESS);
        // Two bytes are too few for each of the rows, the smallest of which take 4. The call must
        // refuse and put the size it needs in place of the 2 it was given.
        BYTE shortBuffer[2] = {0xAA, 0xAA};
        DWORD size = sizeof(shortBuffer);
        EXPECT_EQ(RegQueryValueExW(key, row.name, nullptr, &type, shortBuffer, &size), ERROR_MORE_DATA);
        EXPECT_EQ(size, row.size);
        RegCloseKey(key);
    }

    // Wrong sizes and types are refused; a missing value is not found.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Values", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"Short", 0, REG_DWORD, bytes, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key, L"Odd", 0, 99, bytes, 4), ERROR_INVALID_PARAMETER);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Names compare without regard to case.
    EXPECT_EQ(RegQueryValueExW(key, L"NUMBER", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    RegCloseKey(key);
}

TEST_F(Registry, HandlesKeepTheirRights) {
    HKEY key = nullptr;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Rights", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Rights", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The right belongs to the handle, not to the key: the same write succeeds below through a
    // handle opened with KEY_WRITE.
    EXPECT_EQ(SetDword(key, L"n", 1), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(Create(key, L"Child", &child), ERROR_ACCESS_DENIED);
    // A null sub-key means the contents of the key itself, so this too is a change that a read
    // handle may not make.
    EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Rights", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, L"n", 1), ERROR_SUCCESS);
    DWORD size = 4;
    DWORD value = 0;
    // KEY_WRITE does not include the right to read, even for the value this same handle has just
    // written.
    EXPECT_EQ(RegQueryValueExW(key, L"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The address of a local variable was never given out as a handle. It has to be refused with
    // an error code, like a closed handle.
    EXPECT_EQ(SetDword(reinterpret_cast<HKEY>(&value), L"n", 1), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, SubKeysEnumerateInOrderAndTreesDelete) {
    HKEY key = nullptr;
    // Created out of order and in mixed case, so neither the order of creation nor a plain
    // comparison of characters gives the order expected below.
    for (const wchar_t* name : {L"Tree\\b1\\c", L"Tree\\B0", L"Tree\\a2"}) {
        ASSERT_EQ(Create(HKEY_CURRENT_USER, name, &key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, L"v", 1), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The order ignores case. By character code "B0" would come first, since 'B' is 0x42 and 'a'
    // is 0x61.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Tree"), (std::vector<std::wstring>{L"a2", L"B0", L"b1"}));

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Tree", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Room for two characters is one too few for "a2", which needs a third for its terminator.
    wchar_t name[2];
    DWORD length = 2;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 2;
    // The three sub-keys have the indexes 0 to 2, so 3 is past the end. This must be told apart
    // from the short buffer, which the same call also has.
    EXPECT_EQ(RegEnumKeyExW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    HKEY below = nullptr;
    // Kept open across the delete below, to see what a handle does once its key is gone.
    ASSERT_EQ(RegOpenKeyExW(key, L"b1\\c", 0, KEY_READ, &below), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(key, L"B1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(key, L"B1"), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    // The handle must not serve the old value of the deleted key. It can still be closed in the
    // usual way.
    EXPECT_EQ(RegQueryValueExW(below, L"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(below);
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Tree"), (std::vector<std::wstring>{L"a2", L"B0"}));

    // Without a sub-key the key is emptied but stays.
    EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(SubKeys(HKEY_CURRENT_USER, L"Tree").empty());
    // SubKeys also returns an empty list for a missing key, so only this open proves that the key
    // outlived the delete.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Tree", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The decoder-settings keys the graph manager writes at start-up: one per
// demultiplexer, the second named after the host program.
TEST_F(Registry, DecoderSettingKeysAndRefusedWrites) {
    const std::wstring first = L"Software\\MainConcept\\MainConcept MPEG Demultiplexes\\Default";
    const std::wstring second = L"Software\\Elecard\\Elecard MPEG Demultiplexer\\\u64ad\u653e\u4e2d.exe";
    for (const std::wstring& path : {first, second}) {
        HKEY key = nullptr;
        // Opens first and creates only on failure. The fixture starts without these keys, so both
        // paths go through the create branch here.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
            ASSERT_EQ(Create(HKEY_CURRENT_USER, path.c_str(), &key, nullptr, KEY_WRITE), ERROR_SUCCESS);
        }
        EXPECT_EQ(SetDword(key, L"Subpicture support", 1), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, first.c_str(), L"Subpicture support"), 1u);
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, second.c_str(), L"Subpicture support"), 1u);
    // The bytes E4 B8 AD are the character U+4E2D, the last one before ".exe" in the second path.
    EXPECT_NE(registry_.Contents().find("\xe4\xb8\xad.exe"), std::string::npos);  // UTF-8 in the file

    // Writes under a refused key fail; the key may still be opened and read,
    // and writes elsewhere go on.
    qn::com::RefuseRegistryWritesForTesting(HKEY_CURRENT_USER, L"Software\\Elecard");
    HKEY key = nullptr;
    // The refusal takes effect at the change and not at the open, so a caller gets a handle with
    // write access and learns of the refusal from the next call.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, second.c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, L"Subpicture support", 0), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The refused key covers what lies beneath it, and creating a key there counts as a write.
    EXPECT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Elecard\\Elecard MPEG Demultiplexer\\other.exe", &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Elecard"), ERROR_ACCESS_DENIED);
    // Neither the refused write of 0 nor the refused delete may leave a trace, so the 1 from the
    // loop above must still be there.
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, second.c_str(), L"Subpicture support"), 1u);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, first.c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, L"Subpicture support", 0), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, NamesCannotAddOrChangeOtherEntries) {
    HKEY key = nullptr;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Safe", &key), ERROR_SUCCESS);
    // The value the names below try to change: their text holds lines that would set "Kept" to 9
    // or 7 if they were read as entries of their own.
    ASSERT_EQ(SetDword(key, L"Kept", 5), ERROR_SUCCESS);
    RegCloseKey(key);

    // Names and texts that would end their line, their quotes or their key in
    // a plain text file, and code units that are no Unicode scalar.
    const std::wstring evilKey = L"Evil\"\nkey \"HKCU\" \"Injected\"\n  value \"Kept\" dword 9\n";
    const std::wstring evilName = L"name\"\r\n  value \"Kept\" dword 7";
    const std::wstring evilText = std::wstring(L"text\n\"\\u{41}") + wchar_t(0xD800) + wchar_t(0x110000) + L'\x7f';
    ASSERT_EQ(Create(HKEY_CURRENT_USER, (L"Safe\\" + evilKey).c_str(), &key), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, evilName.c_str(), evilText), ERROR_SUCCESS);
    RegCloseKey(key);

    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Safe"), std::vector<std::wstring>{evilKey});
    // An empty path opens the root itself. "Safe" as its only sub-key shows that no further entry
    // was read from the file.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L""), std::vector<std::wstring>{L"Safe"});  // nothing "Injected"
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"Safe", L"Kept"), 5u);
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    ASSERT_EQ(Query(HKEY_CURRENT_USER, (L"Safe\\" + evilKey).c_str(), evilName.c_str(), &type, &data), ERROR_SUCCESS);
    ASSERT_EQ(data.size(), (evilText.size() + 1) * sizeof(wchar_t));
    // The string is built up to the first terminator. The size check above makes sure that nothing
    // was cut off or added behind it.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), evilText);
}

TEST_F(Registry, AFileThatCannotBeParsedIsLeftAlone) {
    const std::string header = "qn-registry 1\n";
    // Each entry breaks one rule: no header, a wrong header, a quote left open, a value before any
    // key, an unknown root, an unknown escape, a number one above the largest DWORD (4294967295),
    // a digit that is not hexadecimal, and a byte that is not valid UTF-8.
    const std::vector<std::string> corrupt = {
        "",
        "garbage\n",
        header + "key \"HKCU\" \"Open\n",
        header + "  value \"n\" dword 1\n",
        header + "key \"HKXX\" \"a\"\n",
        header + "key \"HKCU\" \"a\\q\"\n",
        header + "key \"HKCU\" \"a\"\n  value \"n\" dword 4294967296\n",
        header + "key \"HKCU\" \"a\"\n  value \"n\" binary \"0g\"\n",
        header + "key \"HKCU\" \"\xff\"\n",
    };
    for (const std::string& contents : corrupt) {
        SCOPED_TRACE(contents);
        registry_.Write(contents);
        HKEY key = nullptr;
        // Begun anew for each entry, so the message checked below must come from this entry and
        // not from an earlier one.
        qn::com::test::LogCapture log;
        EXPECT_EQ(Create(HKEY_CURRENT_USER, L"New", &key), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"a", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
        ComPtr<IUnknown> object;
        // Creating a class reports that it is not registered instead of passing on the registry's
        // own error.
        EXPECT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
                  REGDB_E_CLASSNOTREG);
        EXPECT_NE(log.Stop().find("cannot be parsed"), std::string::npos);
        // Compared byte for byte: the failed create must not replace the file with an empty or
        // repaired one, which would lose what a user could still rescue by hand.
        EXPECT_EQ(registry_.Contents(), contents);
    }
    // A file of ours parses: the same key read back from a written file.
    registry_.Write(header + "key \"HKCU\" \"a\"\n  value \"n\" dword 4294967295\n");
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"a", L"n"), 0xFFFFFFFFu);
}

TEST_F(Registry, ParallelWritersLoseNothing) {
    constexpr int kPerWriter = 25;
    // The two helper processes and the two threads below write to the same file, which tests
    // exclusion between processes as well as within one.
    qn::test::Subprocess a(QN_REGISTRY_HELPER, {"a", std::to_string(kPerWriter)});
    qn::test::Subprocess b(QN_REGISTRY_HELPER, {"b", std::to_string(kPerWriter)});
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (const wchar_t* prefix : {L"t", L"u"}) {
        // The prefix is copied because the loop variable changes while the thread runs. The rest
        // is taken by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, prefix] {
            for (int i = 0; i < kPerWriter; ++i) {
                HKEY key = nullptr;
                const std::wstring name = L"Stress\\" + std::wstring(prefix) + std::to_wstring(i);
                if (Create(HKEY_CURRENT_USER, name.c_str(), &key) != ERROR_SUCCESS ||
                    SetDword(key, L"n", static_cast<DWORD>(i)) != ERROR_SUCCESS) {
                    ++failures;
                }
                RegCloseKey(key);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(a.Wait(60000), 0);
    EXPECT_EQ(b.Wait(60000), 0);
    EXPECT_EQ(failures.load(), 0);
    // Four writers with 25 keys each make 100. A writer that put back a copy read before another's
    // change would leave fewer.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Stress").size(), 4u * kPerWriter);
    for (const wchar_t* prefix : {L"a", L"b", L"t", L"u"}) {
        for (int i = 0; i < kPerWriter; ++i) {
            const std::wstring name = L"Stress\\" + std::wstring(prefix) + std::to_wstring(i);
            // Creating the key and setting its value are two separate changes, so a value can be
            // lost although its key is there.
            EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, name.c_str(), L"n"), static_cast<DWORD>(i));
        }
    }
}

// This process keeps the parsed file; a writer in another process (which
// replaces the file) is seen by the next call, both on the file's identity
// alone (window 0) and within the window where the bytes are compared too.
TEST_F(Registry, WritesOfAnotherProcessAreSeenByTheNextCall) {
    for (const int window : {0, -1}) {
        SCOPED_TRACE(window);
        qn::com::SetRegistryRecheckWindowForTesting(window);
        HKEY key = nullptr;
        // A null sub-key empties the whole root, so the second round does not find p0 and p1 from
        // the first.
        ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Stress\\p0", &key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, L"n", 7), ERROR_SUCCESS);
        // Besides checking the write, this makes the process read the file while p0 is 7, so a
        // stale copy would show up as 7 after the helper has run.
        EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"Stress\\p0", L"n"), 7u);
        // Writes Stress\p0 = 0 and Stress\p1 = 1.
        qn::test::Subprocess writer(QN_REGISTRY_HELPER, {"p", "2"});
        ASSERT_EQ(writer.Wait(60000), 0);
        EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"Stress\\p0", L"n"), 0u);
        EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"Stress\\p1", L"n"), 1u);
        EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Stress"), (std::vector<std::wstring>{L"p0", L"p1"}));
        // A handle opened before the other writer's change reads the new value,
        // and this process's next write keeps what the other one wrote.
        DWORD n = 0;
        DWORD size = sizeof(n);
        EXPECT_EQ(RegQueryValueExW(key, L"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size), ERROR_SUCCESS);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(SetDword(key, L"m", 3), ERROR_SUCCESS);
        // The write of "m" must start from the file as the helper left it. Built on the older
        // copy, it would drop p1 and set p0 back to 7.
        EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"Stress\\p1", L"n"), 1u);
        EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"Stress\\p0", L"m"), 3u);
        RegCloseKey(key);
    }
}

// A file changed in place to the same length, its modification time put back
// (as a copy that keeps times leaves it), right after this process read it:
// the next call reads the new value.
TEST_F(Registry, AFileChangedInPlaceWithItsOldTimesIsReadAgain) {
    HKEY key = nullptr;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"a", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, L"n", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    // Reads the file just before it is changed, so that the copy held in memory is as recent as it
    // can be.
    ASSERT_EQ(QueryDword(HKEY_CURRENT_USER, L"a", L"n"), 1u);
    struct stat before {};
    ASSERT_EQ(::stat(registry_.path().c_str(), &before), 0);
    std::string text = registry_.Contents();
    const std::size_t at = text.find("dword 1");
    ASSERT_NE(at, std::string::npos);
    // "dword " takes six characters, so at + 6 is the digit. Swapping 1 for 2 leaves the length of
    // the file as it was.
    text[at + 6] = '2';
    registry_.Write(text);
    // The times carry nanoseconds, so the old modification time is restored exactly and neither it
    // nor the size gives the change away.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, registry_.path().c_str(), times, 0), 0);
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, L"a", L"n"), 2u);
}

}  // namespace
