/*
 * Tests registry keys and values that are kept in files, from single values up to several
 * processes sharing one hive. Each Registry test creates ScopedKernelFolders before it touches a
 * key, because the hive files are found under that root. ResetRegistryCache stands in for a
 * restart, so that what is read next comes from the file. The DISABLED_ child tests are started by
 * a parent test in a second process, with folders.Environment() passed along so that both sides
 * work on the same files.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/kernel_env.h"

namespace {

// Parent and child tests meet under this key, so both must use the same path.
const char16_t kApp[] = u"Software\\Example\\Quorvane";

// Creates or opens the key, including missing levels of the path. The caller owns the handle and
// has to close it; a failure is recorded and the test goes on.
HKEY Create(HKEY root, const char16_t *path, REGSAM sam = KEY_ALL_ACCESS) {
  HKEY k = nullptr;
  DWORD disp = 0;
  EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &k, &disp), ERROR_SUCCESS);
  return k;
}

// Asks twice: first without a buffer for the size, then with a buffer of that size. The result is
// empty both for a missing value and for one without data, but type is written only if the value
// exists, so a caller who must tell them apart looks at type.
std::vector<BYTE> Query(HKEY k, const char16_t *name, DWORD *type = nullptr) {
  DWORD size = 0, t = 0;
  if (RegQueryValueExW(k, name, nullptr, &t, nullptr, &size) != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(size);
  EXPECT_EQ(RegQueryValueExW(k, name, nullptr, &t, data.data(), &size), ERROR_SUCCESS);
  if (type) *type = t;
  return data;
}

// n counts bytes, not elements, so that callers can pass sizeof directly.
template <class T>
std::vector<BYTE> Bytes(const T *p, size_t n) {
  auto *b = reinterpret_cast<const BYTE *>(p);
  return std::vector<BYTE>(b, b + n);
}

// Gives the raw bytes of the file, or an empty string if it cannot be opened.
std::string ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Registry, ValuesOfEveryTypeSurviveARestart) {
  qv::testing::ScopedKernelFolders folders;
  const char16_t text[] = u"C:";
  // The literal adds its own terminator, so the list ends in two zeros as REG_MULTI_SZ wants: 9
  // units, 18 bytes.
  const char16_t multi[] = u"one\0two\0";
  DWORD dw = 0xDEADBEEF;
  ULONGLONG qw = 0x0123456789ABCDEFull;
  BYTE position[18];
  // Gives 0, 7, 14 and so on up to 119. The leading zero would cut the data short if it were
  // handled as text.
  for (int i = 0; i < 18; ++i) position[i] = static_cast<BYTE>(i * 7);
  {
    HKEY k = Create(HKEY_CURRENT_USER, kApp);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(RegSetValueExW(k, u"DiskBufDrive", 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                             sizeof text),
              ERROR_SUCCESS);
    RegSetValueExW(k, u"DiskBufUpdate", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dw), 4);
    RegSetValueExW(k, u"Big", 0, REG_QWORD, reinterpret_cast<const BYTE *>(&qw), 8);
    RegSetValueExW(k, u"Position", 0, REG_BINARY, position, 18);
    RegSetValueExW(k, u"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(multi),
                   sizeof multi);
    // The name holds blanks, a percent sign and a backslash, which in a key path would separate
    // levels; in a value name it is an ordinary character. The data is 7 units with the
    // terminator, 14 bytes.
    RegSetValueExW(k, u"With space\\and %", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE *>(u"%HOME%"), 14);
    // A null name means the key's default value, which is read back below under the empty name.
    // Seven letters and the terminator make 16 bytes.
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(u"default"), 16);
    RegSetValueExW(k, u"Empty", 0, REG_BINARY, nullptr, 0);
    RegCloseKey(k);
  }
  qv::ResetRegistryCache();  // as a new process would start
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD type;
  EXPECT_EQ(Query(k, u"DiskBufDrive", &type), Bytes(text, sizeof text));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Query(k, u"DiskBufUpdate", &type), Bytes(&dw, 4));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(Query(k, u"Big", &type), Bytes(&qw, 8));
  EXPECT_EQ(type, REG_QWORD);
  EXPECT_EQ(Query(k, u"Position", &type), Bytes(position, 18));
  EXPECT_EQ(Query(k, u"List", &type), Bytes(multi, sizeof multi));
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(Query(k, u"with SPACE\\AND %", &type).size(), 14u);  // names ignore case
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(Query(k, u"", &type).size(), 16u);
  EXPECT_TRUE(Query(k, u"Empty", &type).empty());
  // An empty result alone could mean that the value is missing. Query would then have left type at
  // REG_SZ from the default value read just before, so REG_BINARY shows that the empty value was
  // stored.
  EXPECT_EQ(type, REG_BINARY);
  RegCloseKey(k);
  struct stat st;
  EXPECT_EQ(stat(qv::UserRegistryFile().c_str(), &st), 0);
  EXPECT_EQ(qv::UserRegistryFile(), folders.root().File("config") + "/Quorvane/registry.qvreg");
}

TEST(Registry, QueryBufferRulesAndMissingKeys) {
  qv::testing::ScopedKernelFolders folders;
  HKEY k = Create(HKEY_CURRENT_USER, kApp);
  DWORD v = 5;
  RegSetValueExW(k, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
  DWORD size = 0, type = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"V", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  BYTE small[2];
  size = 2;
  // Two bytes cannot hold a DWORD. The call fails, but size still comes back as the 4 bytes
  // needed, so a caller can enlarge the buffer and retry.
  EXPECT_EQ(RegQueryValueExW(k, u"V", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  HKEY none;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &none),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234)), u"x", 0, KEY_READ,
                          &none),
            ERROR_INVALID_HANDLE);
  // A key opened for reading refuses writes.
  HKEY ro;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &ro), ERROR_SUCCESS);
  // Access belongs to the handle, not the key: k, open on the same key, may still write.
  EXPECT_EQ(RegSetValueExW(ro, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4),
            ERROR_ACCESS_DENIED);
  // Opening again reports an existing key.
  HKEY again;
  DWORD disp = 0;
  // The path differs from kApp only in case and must lead to the same key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\EXAMPLE\\quorvane", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &again, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  for (HKEY h : {k, ro, again}) RegCloseKey(h);
  // The loop above has closed k already, so the handle is no longer known.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
}

TEST(Registry, EnumerateAndDelete) {
  qv::testing::ScopedKernelFolders folders;
  HKEY k = Create(HKEY_CURRENT_USER, kApp);
  // The path mid\deep creates two levels, but only mid is a direct subkey of k and shows up in the
  // enumeration.
  for (const char16_t *sub : {u"zeta", u"Alpha", u"mid\\deep"}) RegCloseKey(Create(k, sub));
  for (const char16_t *name : {u"b", u"a", u"c"})
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(u"x"), 4);
  std::vector<std::u16string> keys, values;
  WCHAR name[256];
  for (DWORD i = 0;; ++i) {
    // len is the buffer size with the terminator on the way in and the name length without it on
    // the way out, so it must be set again on every pass.
    DWORD len = 256;
    LONG r = RegEnumKeyExW(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(len, qv::StrLen(name));
    keys.push_back(name);
  }
  // Subkeys come back in name order, although they were created as zeta, Alpha, mid.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));
  for (DWORD i = 0;; ++i) {
    DWORD len = 256, type, size = 0;
    LONG r = RegEnumValueW(k, i, name, &len, nullptr, &type, nullptr, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    values.push_back(name);
  }
  // Values, unlike subkeys, keep the order in which they were set.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"b", u"a", u"c"}));
  // The first name is Alpha, which needs six units with its terminator.
  DWORD len = 2;
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  DWORD subKeys = 0, nValues = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &nValues,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(nValues, 3u);

  // Deleting A removes the value stored as a, so the second call finds nothing.
  EXPECT_EQ(RegDeleteValueW(k, u"A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(k, u"a"), ERROR_FILE_NOT_FOUND);
  HKEY mid = nullptr;
  // Opened before the deletion, so that a live handle to a deleted key exists for the check below.
  ASSERT_EQ(RegOpenKeyExW(k, u"mid", 0, KEY_ALL_ACCESS, &mid), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(k, u"mid"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(SHDeleteKeyW(k, u"mid"), ERROR_SUCCESS);
  // The handle to the deleted key no longer works.
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(mid, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyW(k, u"zeta"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(k, u"zeta"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(mid);
  RegCloseKey(k);
}

TEST(Registry, HivesLiveInTheirFiles) {
  qv::testing::ScopedKernelFolders folders;
  HKEY lm = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Example\\Installed");
  ASSERT_NE(lm, nullptr);
  RegSetValueExW(lm, u"family|product", 0, REG_SZ, reinterpret_cast<const BYTE *>(u"/opt/x"), 14);
  RegCloseKey(lm);
  // Classes written through HKEY_CLASSES_ROOT land in the user's hive: the key is found below
  // under the current user's Software\Classes and not under the local machine's.
  HKEY cr = Create(HKEY_CLASSES_ROOT, u".trv");
  RegCloseKey(cr);
  EXPECT_EQ(qv::MachineRegistryFile(), folders.root().File("machine") + "/registry.qvreg");
  // Reading the file directly shows that the value has reached the disk and that the bar in its
  // name is stored as it is.
  EXPECT_NE(ReadAll(qv::MachineRegistryFile()).find("family|product"), std::string::npos);
  HKEY viaUser;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\.trv", 0, KEY_READ, &viaUser),
            ERROR_SUCCESS);
  RegCloseKey(viaUser);
  HKEY none;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.trv", 0, KEY_READ, &none),
            ERROR_FILE_NOT_FOUND);
}

TEST(Registry, DamagedFileIsKeptAndNotFatal) {
  qv::testing::ScopedKernelFolders folders;
  std::string file = qv::UserRegistryFile();
  // The folder has to be there first, since ofstream does not create it.
  qv::MakeFolders(file.substr(0, file.rfind('/')));
  // One complete DWORD value, then a last line that breaks off, with no END line to close the
  // file. The temporary stream is closed at the end of the statement, so the text is on disk
  // before the key is opened.
  std::ofstream(file) << "QVREG 1\nK Software\nV 4 =ok 01000000\nK Software\\x\nV zz";
  HKEY k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  EXPECT_EQ(Query(k, u"ok").size(), 4u);  // what could be read is there
  DWORD v = 2;
  ASSERT_EQ(RegSetValueExW(k, u"new", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // After the write the damaged text is found in a file beside the hive, while the hive itself is
  // whole again and closed by its END line.
  EXPECT_NE(ReadAll(file + ".damaged").find("V zz"), std::string::npos);
  std::string fresh = ReadAll(file);
  EXPECT_EQ(fresh.substr(fresh.size() - 4), "END\n");
}

// Child side: reads the parent's value and answers with one of its own.
TEST(RegistryChild, DISABLED_ReadAndAnswer) {
  HKEY k;
  // Opens rather than creates, so the child fails if the parent's key is not in the file. A failed
  // assertion here reaches the parent as a nonzero exit code.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  ASSERT_EQ(
      RegQueryValueExW(k, u"FromParent", nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size),
      ERROR_SUCCESS);
  ASSERT_EQ(v, 1234u);
  v = 4321;
  ASSERT_EQ(RegSetValueExW(k, u"FromChild", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(Registry, ValuesCrossBetweenProcesses) {
  qv::testing::ScopedKernelFolders folders;
  HKEY k = Create(HKEY_CURRENT_USER, kApp);
  DWORD v = 1234;
  RegSetValueExW(k, u"FromParent", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
  // Read once, so that a stale copy would be what we see without a reload.
  EXPECT_TRUE(Query(k, u"FromChild").empty());
  ASSERT_EQ(
      qv::testing::RunChildTest("RegistryChild.DISABLED_ReadAndAnswer", folders.Environment()), 0);
  DWORD got = 0, size = 4;
  // k has been open all along and the cache was not reset, so the handle itself must notice that
  // another process changed the file.
  ASSERT_EQ(
      RegQueryValueExW(k, u"FromChild", nullptr, nullptr, reinterpret_cast<BYTE *>(&got), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(got, 4321u);
  // Our own values were not lost by the child's write.
  EXPECT_EQ(Query(k, u"FromParent").size(), 4u);
  RegCloseKey(k);
}

// Child side: writes a growing counter with a block that matches it, without end.
TEST(RegistryChild, DISABLED_WriteForever) {
  HKEY k;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, kApp, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  // The parent sets this variable; the test cannot run without it.
  std::string dir = getenv("QV_TEST_DIR");
  std::vector<BYTE> block(64 * 1024);
  for (DWORD i = 1;; ++i) {
    // The cast keeps the low byte, so pass 256 fills the block with 0.
    std::fill(block.begin(), block.end(), static_cast<BYTE>(i));
    // The block must be written before the counter. The parent relies on this order when it allows
    // the block to be one ahead but never behind.
    ASSERT_EQ(
        RegSetValueExW(k, u"Block", 0, REG_BINARY, block.data(), static_cast<DWORD>(block.size())),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&i), 4),
              ERROR_SUCCESS);
    // By the third pass both values of this run are in the file, so the parent does not judge what
    // an earlier round left there.
    if (i == 3) qv::testing::TouchFile(dir + "/started");
  }
}

TEST(Registry, AtomicWriteSurvivesAKilledWriter) {
  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir dir;
  auto env = folders.Environment();
  env.push_back("QV_TEST_DIR=" + dir.path());
  for (int round = 0; round < 3; ++round) {
    int pid = qv::testing::StartChildTest("RegistryChild.DISABLED_WriteForever", env);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(qv::testing::WaitForFile(dir.File("started")));
    // Waits 5, 12 and 19 ms in the three rounds, so that the kill hits the writer at different
    // moments.
    Sleep(static_cast<DWORD>(5 + round * 7));
    kill(pid, SIGKILL);
    // A child ended by a signal is reported as 128 plus the signal number, 137 for SIGKILL.
    EXPECT_EQ(qv::testing::WaitChild(pid), 128 + SIGKILL);
    // If the marker stayed, the next round would find it at once and not wait for its own child.
    unlink(dir.File("started").c_str());

    qv::ResetRegistryCache();
    std::string text = ReadAll(qv::UserRegistryFile());
    // The next line steps back four from the end, which needs at least four characters.
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "END\n");  // a whole file, never a torn one
    HKEY k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApp, 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD counter = 0, size = 4;
    ASSERT_EQ(RegQueryValueExW(k, u"Counter", nullptr, nullptr, reinterpret_cast<BYTE *>(&counter),
                               &size),
              ERROR_SUCCESS);
    auto block = Query(k, u"Block");
    ASSERT_EQ(block.size(), 64u * 1024);
    // The block is never behind the counter's write and at most one ahead.
    BYTE b = block[0];
    // A kill between the two writes of pass 41 leaves block 41 and counter 40, which is allowed.
    // Casting the sums to a byte keeps this right at the wrap: counter 255 goes with block 255 or
    // 0.
    EXPECT_TRUE(b == static_cast<BYTE>(counter) || b == static_cast<BYTE>(counter + 1))
        << counter << " " << int(b);
    // Mixed bytes would mean that parts of two writes ended up in one value.
    for (BYTE x : block) ASSERT_EQ(x, b);
    RegCloseKey(k);
  }
}
