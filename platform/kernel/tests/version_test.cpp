/*
 * Checks version resource queries, the reported OS version, and the texts that describe the system
 * and its processor. NodeBytes, Text and SampleBlock build a version block in memory;
 * VerQueryValueW walks it directly, or after a reader function has supplied it through
 * GetFileVersionInfoW. The reader and the OS version are settings that outlast a test, so the
 * tests that change them put them back. The description tests write small etc and proc trees under
 * a temporary root and pass that root in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/version.h"
#include "platform/testing/kernel_env.h"

namespace {

// Builds one VS_VERSIONINFO node as Windows lays it out: header, key, padding to four
// bytes, value, padding, children.
std::vector<BYTE> NodeBytes(const std::u16string &key, const std::vector<BYTE> &value,
                            WORD valueLength, WORD type,
                            const std::vector<std::vector<BYTE>> &children) {
  // Room for three little-endian words: length, value length and type. They are filled in at the
  // end, when the size is known.
  std::vector<BYTE> b(6, 0);
  for (char16_t c : key + u'\0') {
    b.push_back(static_cast<BYTE>(c & 0xFF));
    b.push_back(static_cast<BYTE>(c >> 8));
  }
  while (b.size() % 4) b.push_back(0);
  b.insert(b.end(), value.begin(), value.end());
  // Padding goes before a child, not after it, so a node's length ends at its last real byte. Each
  // child starts on a multiple of four, so padding counted from its own start still lines up in
  // the whole block.
  for (const auto &c : children) {
    while (b.size() % 4) b.push_back(0);
    b.insert(b.end(), c.begin(), c.end());
  }
  // The length field is a WORD, so a node has to stay below 65536 bytes.
  WORD len = static_cast<WORD>(b.size());
  b[0] = static_cast<BYTE>(len & 0xFF);
  b[1] = static_cast<BYTE>(len >> 8);
  // Passed in rather than taken from value.size(), because text nodes count characters and binary
  // nodes count bytes.
  b[2] = static_cast<BYTE>(valueLength & 0xFF);
  b[3] = static_cast<BYTE>(valueLength >> 8);
  b[4] = static_cast<BYTE>(type);
  return b;
}

std::vector<BYTE> Text(const std::u16string &key, const std::u16string &value) {
  std::vector<BYTE> v;
  for (char16_t c : value + u'\0') {
    v.push_back(static_cast<BYTE>(c & 0xFF));
    v.push_back(static_cast<BYTE>(c >> 8));
  }
  return NodeBytes(key, v, static_cast<WORD>(value.size() + 1), 1, {});
}

std::vector<BYTE> SampleBlock() {
  VS_FIXEDFILEINFO ffi{};
  ffi.dwSignature = VS_FFI_SIGNATURE;
  ffi.dwStrucVersion = VS_FFI_STRUCVERSION;
  // Each DWORD packs two parts, high word first: 0x00090001 and 0x00020003 make 9.1.2.3.
  ffi.dwFileVersionMS = 0x00090001;
  ffi.dwFileVersionLS = 0x00020003;
  ffi.dwProductVersionMS = 0x00090000;
  ffi.dwFileOS = VOS_NT_WINDOWS32;
  ffi.dwFileType = VFT_DLL;
  std::vector<BYTE> fixed(sizeof ffi);
  std::memcpy(fixed.data(), &ffi, sizeof ffi);
  auto table = NodeBytes(u"040904b0", {}, 0, 1,
                         {Text(u"CompanyName", u"Example Works"),
                          Text(u"ProductVersion", u"9.1.2.3"), Text(u"Comments", u"")});
  auto sfi = NodeBytes(u"StringFileInfo", {}, 0, 1, {table});
  // The words 0x0409 and 0x04B0 in little-endian bytes, the same pair that the table key 040904b0
  // spells out.
  auto translation = NodeBytes(u"Translation", {0x09, 0x04, 0xB0, 0x04}, 4, 0, {});
  auto vfi = NodeBytes(u"VarFileInfo", {}, 0, 1, {translation});
  // VarFileInfo must stay last, because OverclaimingReader cuts the end of the block and the test
  // expects the translation to be lost.
  return NodeBytes(u"VS_VERSION_INFO", fixed, sizeof ffi, 0, {sfi, vfi});
}

// Knows a single path. For any other it returns false, which the caller of GetFileVersionInfoSizeW
// sees as size 0.
bool SampleReader(const char16_t *path, std::vector<BYTE> &out) {
  if (std::u16string(path) != u"/opt/ext/sample.vlxext") return false;
  out = SampleBlock();
  return true;
}

// The sample block, its last node cut off, its root still claiming the whole length.
bool OverclaimingReader(const char16_t *, std::vector<BYTE> &out) {
  out = SampleBlock();
  // The Translation node is 36 bytes: 6 of header, 24 of key, 2 of padding and 4 of value.
  // Dropping 8 removes the value, the padding and the key's NUL.
  out.resize(out.size() - 8);
  return true;
}

}  // namespace

TEST(VersionInfo, QueriesFixedInfoTranslationAndStrings) {
  auto block = SampleBlock();
  LPVOID p = nullptr;
  UINT len = 0;
  // A lone backslash asks for the root's value, the fixed info. The pointer returned points into
  // block, so it is valid only as long as block is, and is not freed.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  auto *ffi = static_cast<VS_FIXEDFILEINFO *>(p);
  EXPECT_EQ(ffi->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(HIWORD(ffi->dwFileVersionMS), 9);
  EXPECT_EQ(LOWORD(ffi->dwFileVersionLS), 3);

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &len));
  // For a binary value the length is in bytes, here two WORDs.
  ASSERT_EQ(len, 4u);
  auto *words = static_cast<WORD *>(p);
  EXPECT_EQ(words[0], 0x0409);
  EXPECT_EQ(words[1], 0x04B0);

  ASSERT_TRUE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductVersion", &p, &len));
  EXPECT_EQ(std::u16string(static_cast<char16_t *>(p)), u"9.1.2.3");
  EXPECT_EQ(len, 8u);  // characters with the NUL
  // Names compare without regard to case.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\stringfileinfo\\040904B0\\companyname", &p, &len));
  EXPECT_EQ(std::u16string(static_cast<char16_t *>(p)), u"Example Works");

  EXPECT_FALSE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileDescription", &p, &len));
  // There is no table 040704b0, and the query does not fall back to the one that exists.
  EXPECT_FALSE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040704b0\\ProductVersion", &p, &len));
  // A value stored empty holds just its NUL.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\Comments", &p, &len));
  EXPECT_EQ(len, 1u);
}

TEST(VersionInfo, DamagedBlocksAreRefused) {
  auto block = SampleBlock();
  LPVOID p;
  UINT len;
  auto cut = block;
  cut[0] = 4;  // a length shorter than the header
  cut[1] = 0;
  EXPECT_FALSE(VerQueryValueW(cut.data(), u"\\", &p, &len));
  // A child claiming more than its parent holds stops the search.
  auto bad = block;
  // The root key has 15 characters and a NUL, so it ends at 6 + 32 = 38. Padding brings that to
  // 40, and the 52 bytes of fixed info to 92, where the first child's length word lies.
  size_t at = 6 + 2 * 16;  // after the root key
  while (at % 4) ++at;
  at += sizeof(VS_FIXEDFILEINFO);
  // The two bytes make 0x7FFF, or 32767, far more than the block holds.
  bad[at] = 0xFF;
  bad[at + 1] = 0x7F;
  EXPECT_FALSE(VerQueryValueW(bad.data(), u"\\StringFileInfo\\040904b0\\ProductVersion", &p, &len));
}

TEST(VersionInfo, FileVersionInfoComesFromTheReader) {
  // Starts at 1, so the 0 expected later shows that the call wrote it.
  DWORD handle = 1;
  // Relies on no reader being installed, which is why each test that sets one clears it at the
  // end.
  EXPECT_EQ(GetFileVersionInfoSizeW(u"/opt/ext/sample.vlxext", &handle), 0u);  // no reader yet
  qv::SetVersionResourceReader(SampleReader);
  DWORD size = GetFileVersionInfoSizeW(u"/opt/ext/sample.vlxext", &handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_EQ(size, SampleBlock().size());
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"/opt/ext/sample.vlxext", 0, size, data.data()));
  LPVOID p;
  UINT len;
  EXPECT_TRUE(VerQueryValueW(data.data(), u"\\StringFileInfo\\040904b0\\ProductVersion", &p, &len));
  // The reader returns false for this path, which shows up as a missing resource.
  EXPECT_EQ(GetFileVersionInfoSizeW(u"/opt/ext/other.vlxext", &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  qv::SetVersionResourceReader(nullptr);
}

TEST(VersionInfo, TheWalkIsBoundedByTheCopy) {
  qv::SetVersionResourceReader(OverclaimingReader);
  DWORD size = GetFileVersionInfoSizeW(u"/opt/ext/cut.vlxext", nullptr);
  ASSERT_EQ(size, SampleBlock().size() - 8);
  for (DWORD have : {size, DWORD{100}}) {
    // Exactly as large as the copy, so a memory checker can catch a walk that runs past the end.
    auto data = std::make_unique<BYTE[]>(have);
    ASSERT_TRUE(GetFileVersionInfoW(u"/opt/ext/cut.vlxext", 0, have, data.get()));
    // VerQueryValueW is given no size and has only the root's length to stop at, so the copy must
    // lower that length to what was really copied.
    EXPECT_LE(static_cast<DWORD>(data[0] | (data[1] << 8)), have);
    LPVOID p;
    UINT len;
    // The translation was in the cut-off tail; the strings before it remain when copied.
    EXPECT_FALSE(VerQueryValueW(data.get(), u"\\VarFileInfo\\Translation", &p, &len));
    // 100 bytes hold the root's first 92 and only 8 of StringFileInfo, so the name is found in the
    // full copy alone.
    EXPECT_EQ(VerQueryValueW(data.get(), u"\\StringFileInfo\\040904b0\\CompanyName", &p, &len),
              have == size);
  }
  // Four bytes cannot hold even the 6-byte node header, so the call fails instead of cutting the
  // copy short.
  BYTE tiny[4];
  EXPECT_FALSE(GetFileVersionInfoW(u"/opt/ext/cut.vlxext", 0, sizeof tiny, tiny));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  qv::SetVersionResourceReader(nullptr);
}

TEST(OsVersion, ReportsWindows10AndCanBeInjected) {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&v)));
  EXPECT_EQ(v.dwMajorVersion, 10u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 19041u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  OSVERSIONINFOW bad{};
  // A size that matches neither version structure is refused.
  bad.dwOSVersionInfoSize = 3;
  EXPECT_FALSE(GetVersionExW(&bad));

  // Tells whether the reported version is at least major.minor. The second VerSetConditionMask
  // call must start from the first one's result, or the condition on the major version is lost.
  auto atLeast = [](DWORD major, DWORD minor) {
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = major;
    want.dwMinorVersion = minor;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
  };
  // The major version decides first: 10.0 passes for 6.2 although its minor 0 is below 2. Against
  // 10.1 the majors are equal, so the minor decides and the check fails.
  EXPECT_TRUE(atLeast(6, 2));
  EXPECT_TRUE(atLeast(10, 0));
  EXPECT_FALSE(atLeast(10, 1));
  EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);

  auto prev = qv::SetOsVersion({5, 1, 2600, VER_PLATFORM_WIN32_NT});
  EXPECT_FALSE(atLeast(6, 0));
  EXPECT_TRUE(atLeast(5, 1));
  // The major version is in the low byte and the minor in the next, so 5.1 reads as 0x0105.
  EXPECT_EQ(GetVersion() & 0xFFFF, 0x0105u);
  qv::SetOsVersion(prev);
}

// The system is described by its distribution's name and its kernel, never as Windows.
TEST(SystemDescription, NamesTheDistributionAndTheKernel) {
  qv::testing::ScopedTempDir root;
  // The folder has to exist first, since an ofstream creates the file but not its directory.
  ASSERT_TRUE(qv::MakeFolders(root.File("etc")));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(root.File("etc/os-release")) << "NAME=\"Test\"\nPRETTY_NAME=\"Test Linux 1 (x)\"\n";
  const std::string named = qv::SystemDescription(root.path());
  // rfind with position 0 matches only at the start, so this tests for a prefix.
  EXPECT_EQ(named.rfind("Test Linux 1 (x), Linux ", 0), 0u) << named;
  // Without os-release only the kernel is named.
  qv::testing::ScopedTempDir bare;
  const std::string kernel = qv::SystemDescription(bare.path());
  EXPECT_EQ(kernel.rfind("Linux ", 0), 0u) << kernel;
  // The kernel part has to be the same with and without a distribution name in front of it.
  EXPECT_EQ(named.substr(named.size() - kernel.size()), kernel);
  EXPECT_EQ(qv::SystemDescription().find("Windows"), std::string::npos);
}

// The processor's model by the first line the kernel names it with, whatever the machine.
TEST(ProcessorModel, ReadsTheKernelsProcessorDescription) {
  // Of two model name lines the first wins; model name is preferred to a Processor line before it;
  // cpu serves where there is no model name; with none of these the result is empty.
  const struct {
    const char *cpuinfo, *model;
  } cases[] = {
      {"processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.40GHz\n\nprocessor\t: 1\n"
       "model name\t: Other\n",
       "Intel(R) Xeon(R) CPU @ 2.40GHz"},
      {"Processor\t: ARMv7 Processor rev 4 (v7l)\nmodel name\t: ARMv7 rev 4\n", "ARMv7 rev 4"},
      {"processor\t: 0\ncpu\t\t: POWER9 (architected)\n", "POWER9 (architected)"},
      {"processor\t: 0\nBogoMIPS\t: 50.00\n", ""},
  };
  for (const auto &c : cases) {
    qv::testing::ScopedTempDir root;
    ASSERT_TRUE(qv::MakeFolders(root.File("proc")));
    std::ofstream(root.File("proc/cpuinfo")) << c.cpuinfo;
    EXPECT_EQ(qv::ProcessorModel(root.path()), c.model) << c.cpuinfo;
  }
  // Without a proc folder the result is an empty string as well.
  qv::testing::ScopedTempDir none;
  EXPECT_EQ(qv::ProcessorModel(none.path()), "");
}
