// The per-user registry values and the key reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/registry.h"
#include "platform/testing/kernel_env.h"
#include "trevo/app/registrysettings.h"

namespace {

// Runs RegistrySettings and RegKeyValueReader against a registry that the fixture's scoped folders
// provide. The helpers write and read values under this one key with the plain registry calls, so
// what the classes store or read is checked from outside them. A test prepares the key, closes its
// handle, constructs the object and then compares its members with what the key holds. The reader
// is tested both with bytes handed to it directly and through an opened key.
const char16_t *kKey = u"Quorvane Test";

HKEY OpenUserKey() {
  HKEY k = nullptr;
  // Opens the key, or creates it when it does not exist, so a test can call this before or after
  // the settings object has made it. The caller must close the handle.
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  return k;
}
void SetText(HKEY k, const char16_t *name, const std::u16string &text, DWORD type = REG_SZ) {
  // The size is in bytes and includes the terminating NUL: "v9" is stored as (2 + 1) * 2 = 6
  // bytes.
  RegSetValueExW(k, name, 0, type, reinterpret_cast<const BYTE *>(text.c_str()),
                 DWORD((text.size() + 1) * 2));
}
void SetDword(HKEY k, const char16_t *name, DWORD v) {
  RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
}
// The stored "Version" with its type and size, or "-" when missing.
std::string StoredVersion(DWORD *type = nullptr, DWORD *size = nullptr) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return "-";
  char16_t buf[300] = {};
  // The size goes in as the buffer's bytes and comes back as the bytes of the value, which the
  // first-run test compares.
  DWORD t = 0, n = sizeof buf;
  LSTATUS s = RegQueryValueExW(k, u"Version", nullptr, &t, reinterpret_cast<BYTE *>(buf), &n);
  RegCloseKey(k);
  if (s != ERROR_SUCCESS) return "-";
  if (type) *type = t;
  if (size) *size = n;
  return ZEL::String(buf).ToUtf8();
}

class RegistrySettingsTest : public ::testing::Test {
 protected:
  // A new fixture object is made for each test, so the folders are set up again and the first-run
  // test does not meet a key left by another test.
  qv::testing::ScopedKernelFolders folders;
};

TEST_F(RegistrySettingsTest, AFirstRunMakesTheKeyKeepsTheDefaultsAndWritesTheVersion) {
  RegistrySettings s(ZEL::String(kKey), ZEL::String(u"v9.0.0.0"));
  EXPECT_TRUE(s.DiskBufUpdate);
  EXPECT_TRUE(s.DiskBufDrive.IsEmpty());
  EXPECT_FALSE(s.RestoreSettings);
  EXPECT_TRUE(s.StoredVersion().IsEmpty());
  DWORD type = 0, size = 0;
  EXPECT_EQ(StoredVersion(&type, &size), "v9.0.0.0");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, (8u + 1) * 2) << "the NUL is stored";
}

TEST_F(RegistrySettingsTest, TheOptionsAreReadOnlyInTheirOrder) {
  // The stored values are the opposite of the defaults (update 0 against true, restore 1 against
  // false), so a value that was not read shows as its default. The rows follow the reading order:
  // Version opens the way to the options, and both disk-buffer values to RestoreSettings.
  struct Case {
    const char *what;
    DWORD versionType;
    bool updateAsText;
    bool drivePresent;
    // expected
    bool update;
    const char16_t *drive;
    bool restore;
  } cases[] = {
      {"all present", REG_SZ, false, true, false, u"/mnt/fast", true},
      {"Version as REG_EXPAND_SZ reads nothing", REG_EXPAND_SZ, false, true, true, u"", false},
      {"DiskBufUpdate as text: drive read, restore not", REG_SZ, true, true, true, u"/mnt/fast",
       false},
      {"no DiskBufDrive: restore not read", REG_SZ, false, false, false, u"", false},
  };
  for (const Case &c : cases) {
    HKEY k = OpenUserKey();
    // The key lives on from row to row. Without this the last row would still find the drive
    // written by the rows before it.
    RegDeleteValueW(k, u"DiskBufDrive");
    SetText(k, u"Version", u"v9", c.versionType);
    if (c.updateAsText)
      SetText(k, u"DiskBufUpdate", u"0");
    else
      SetDword(k, u"DiskBufUpdate", 0);
    if (c.drivePresent) SetText(k, u"DiskBufDrive", u"/mnt/fast");
    SetDword(k, u"RestoreSettings", 1);
    RegCloseKey(k);
    RegistrySettings s(ZEL::String(kKey), ZEL::String(u"v9"));
    EXPECT_EQ(s.DiskBufUpdate, c.update) << c.what;
    EXPECT_EQ(s.DiskBufDrive, ZEL::String(c.drive)) << c.what;
    EXPECT_EQ(s.RestoreSettings, c.restore) << c.what;
    DWORD type = 0;
    StoredVersion(&type);
    EXPECT_EQ(type, REG_SZ) << c.what << ": a version of another type is rewritten";
  }
}

TEST_F(RegistrySettingsTest, ASameVersionWritesNothingAndAnOverLongStringIsUnread) {
  HKEY k = OpenUserKey();
  SetText(k, u"Version", u"v9");
  // 300 characters and the NUL take 602 bytes, above the 512 that ReadString accepts, so the drive
  // stays at its empty default.
  SetText(k, u"DiskBufDrive", std::u16string(300, u'd'));
  RegCloseKey(k);
  {
    RegistrySettings s(ZEL::String(kKey), ZEL::String(u"v9"));
    EXPECT_TRUE(s.DiskBufDrive.IsEmpty()) << "more than 512 bytes counts as unread";
    ZEL::String text(u"kept");
    EXPECT_FALSE(s.ReadString(ZEL::String(u"Missing"), text));
    EXPECT_EQ(text, ZEL::String(u"kept"));
  }
  // A newer version replaces the stored one.
  RegistrySettings newer(ZEL::String(kKey), ZEL::String(u"v10"));
  // StoredVersion keeps what construction found, although construction has by then written v10 to
  // the registry.
  EXPECT_EQ(newer.StoredVersion(), ZEL::String(u"v9"));
  EXPECT_EQ(StoredVersion(), "v10");
}

TEST_F(RegistrySettingsTest, TheReaderDecodesEachTypeFromTheBytesItWasGiven) {
  RegKeyValueReader r;
  struct Case {
    const char *what;
    DWORD type;
    // The rows with embedded NULs give std::string an explicit length; built from the literal
    // alone, the bytes would end at the first NUL.
    std::string bytes;
    const char16_t *text;
  } cases[] = {
      {"dword all ones", REG_DWORD, std::string(4, '\xFF'), u"4294967295"},
      {"qword all ones", REG_QWORD, std::string(8, '\xFF'), u"-1"},
      {"binary", REG_BINARY, "ab", u"-- data not decoded --"},
      {"multi string: the first", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10), u"a"},
      {"a string without its NUL stops at the data's end", REG_SZ, std::string("x\0y\0", 4), u"xy"},
      {"an odd last byte is no character", REG_EXPAND_SZ, std::string("x\0y", 3), u"x"},
      {"a short dword", REG_DWORD, "ab", u"-- data not decoded --"},
      {"a short qword", REG_QWORD, "abcd", u"-- data not decoded --"},
  };
  for (const Case &c : cases) {
    ZEL::String name = ZEL::String::FromUtf8(c.what);
    // No key is open here. StoreValue fills the cache and GetValue answers from it, so the
    // decoding is tested without the registry.
    r.StoreValue(name, c.type, reinterpret_cast<const BYTE *>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(r.GetValue(name), ZEL::String(c.text)) << c.what;
    EXPECT_EQ(r.Cache().at(name).type, c.type) << c.what;
  }
  EXPECT_EQ(r.ReadingOrder().size(), std::size(cases));
}

TEST_F(RegistrySettingsTest, TheReaderOpensNamesItsPathAndAsksTheRegistryOncePerValue) {
  HKEY k = OpenUserKey();
  SetText(k, u"Name", u"first");
  RegCloseKey(k);
  RegKeyValueReader r;
  // With a null key name the reader finds the base key's own name, which GetPath then shows before
  // the subkey.
  ASSERT_TRUE(r.Open(HKEY_CURRENT_USER, nullptr, ZEL::String(kKey)));
  EXPECT_EQ(r.GetPath(), ZEL::String(u"HKEY_CURRENT_USER\\Quorvane Test"));
  EXPECT_EQ(r.GetValue(ZEL::String(u"Name")), ZEL::String(u"first"));
  k = OpenUserKey();
  SetText(k, u"Name", u"second");
  RegCloseKey(k);
  EXPECT_EQ(r.GetValue(ZEL::String(u"Name")), ZEL::String(u"first")) << "kept from the first read";
  EXPECT_EQ(r.ReadingOrder().size(), 1u);
  EXPECT_TRUE(r.GetValue(ZEL::String(u"Missing")).IsEmpty());
  EXPECT_EQ(r.Cache().count(ZEL::String(u"Missing")), 0u) << "a failed read is not kept";

  // A failed Open still replaces the path and empties the cache, so nothing read from the former
  // key can be taken for a value of this one.
  EXPECT_FALSE(r.Open(HKEY_LOCAL_MACHINE, u"HKLM", ZEL::String(u"No\\Such\\Key")));
  EXPECT_NE(r.LastError(), ERROR_SUCCESS);
  EXPECT_EQ(r.GetPath(), ZEL::String(u"HKLM\\No\\Such\\Key")) << "a backslash is added";
  EXPECT_TRUE(r.Cache().empty());
  // This name already ends with a backslash, and GetPath must not double it.
  r.Open(HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE\\", ZEL::String(u"SOFTWARE"));
  EXPECT_EQ(r.GetPath(), ZEL::String(u"HKEY_LOCAL_MACHINE\\SOFTWARE"));
  // A made-up handle that is no base key: the path falls back to a fixed name, whether or not the
  // open succeeds.
  r.Open(reinterpret_cast<HKEY>(uintptr_t(0x1234)), nullptr, ZEL::String(u"x"));
  EXPECT_EQ(r.GetPath(), ZEL::String(u"BadBaseKey\\x"));
}

}  // namespace
