// The TAR reader of libvek, reached through the class registry: archives made by GNU tar and
// Python's tarfile, members read in pieces and by independent clones, and damaged archives
// refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/com/com.h"
#include "platform/kernel/module.h"
#include "platform/testing/kernel_env.h"
#include "platform/vek/src/zel_string_internal.h"
#include "platform/vek/tarreader.h"
#include "platform/vek/vek_ids.h"

namespace {

// Loads the library, gets the registry from its DllGetClassObject and asks that for the reader's
// class. The library is loaded on the first call and kept. The result is null when the entry
// point, the registry or the class cannot be had, which SetUp checks.
CComPtr<IZELVoskTarReaderFactory> Factory() {
  static HMODULE library = [] {
    const std::string path = QV_VEK_LIBRARY;
    return LoadLibraryW(qv::Utf8ToUtf16(path).c_str());
  }();
  CComPtr<IZELVoskTarReaderFactory> factory;
  auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(library, "DllGetClassObject"));
  if (!get) return factory;
  CComPtr<IVEKClassRegistry> registry;
  get(CLSID_VEKFrameWork, IID_IVEKClassRegistry, reinterpret_cast<void **>(&registry.p));
  if (registry)
    registry->GetClassObject(kVEKTarReaderClassId, IID_IZELVoskTarReaderFactory,
                             reinterpret_cast<void **>(&factory.p));
  return factory;
}

CComPtr<IZELString> Str(const std::string &text) {
  CComPtr<IZELString> s;
  // Attach takes over the reference that MakeString returns; plain assignment would add a second
  // one and leak the string.
  s.Attach(vek::MakeString(qv::Utf8ToUtf16(text)));
  return s;
}

// Calls through Factory() unchecked, relying on SetUp. A refused archive gives a null reader, with
// the code in *result when asked for.
CComPtr<IZELVoskTarReader> Open(const std::string &path, HRESULT *result = nullptr) {
  CComPtr<IZELVoskTarReader> reader;
  const HRESULT hr = Factory()->OpenArchive(Str(path), &reader);
  if (result) *result = hr;
  return reader;
}

// The default flags are TAR_NAME_WITH_PREFIX and TAR_NAME_RELATIVE together, so names come out as
// full paths without a leading "./" or a trailing slash.
std::string Name(IZELVoskTarReader *reader, ULONGLONG entry, DWORD flags = 0xC0000000) {
  CComPtr<IZELString> name;
  if (FAILED(reader->GetEntryName(entry, flags, &name))) return "<failed>";
  return qv::Utf16ToUtf8(vek::ReadString(name));
}

// The whole member, read `piece` bytes at a time; "<S_FALSE early>" and the like on faults.
std::string Contents(IZELVoskTarReader *reader, ULONGLONG entry, DWORD piece = 100) {
  if (FAILED(reader->OpenEntry(entry))) return "<no entry>";
  std::string text;
  std::vector<char> buffer(piece);
  // Bounded, so a reader that never answers S_FALSE fails the test instead of hanging it.
  for (int reads = 0; reads < 100000; ++reads) {
    DWORD got = 0;
    const HRESULT hr = reader->Read(buffer.data(), piece, &got);
    // Appended before the result is looked at, because the read that answers S_FALSE can carry the
    // last bytes.
    text.append(buffer.data(), got);
    if (hr == S_FALSE) return text;
    if (hr != S_OK) return "<failed>";
  }
  return "<no end>";
}

std::map<std::string, ULONGLONG> Index(IZELVoskTarReader *reader) {
  std::map<std::string, ULONGLONG> index;
  ULONGLONG count = 0;
  reader->GetEntryCount(&count);
  for (ULONGLONG i = 0; i < count; ++i) index[Name(reader, i)] = i;
  return index;
}

void Write(const std::string &path, const std::string &bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// One ustar header block with a right checksum.
std::string Header(const std::string &name, uint64_t size, char type = '0',
                   const std::string &prefix = "") {
  std::string block(512, '\0');
  std::memcpy(&block[0], name.data(), std::min<size_t>(name.size(), 100));
  std::snprintf(&block[100], 8, "%07o", 0644);
  // Eleven octal digits and a NUL fill the 12-byte field: 5000 is written as 00000011610.
  std::snprintf(&block[124], 12, "%011llo", static_cast<unsigned long long>(size));
  block[156] = type;
  // The literal is in two pieces because "\000" would be read as a single octal escape.
  std::memcpy(&block[257],
              "ustar\0"
              "00",
              8);
  std::memcpy(&block[345], prefix.data(), std::min<size_t>(prefix.size(), 155));
  // The field has to hold blanks while the sum is taken, as ChecksumMatches assumes. Six digits
  // and a NUL then replace seven of them and the eighth stays blank; the largest possible sum, 512
  // * 255 = 130560, fits in six octal digits.
  std::memset(&block[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  std::snprintf(&block[148], 8, "%06o", sum);
  return block;
}

// The outer remainder leaves full blocks as they are: 5 bytes get 507 zeros, 512 bytes get none.
std::string Padded(const std::string &data) {
  return data + std::string((512 - data.size() % 512) % 512, '\0');
}

// Two zero blocks, the usual end of a tar file.
const std::string kEnd(1024, '\0');

class TarReaderTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, which uses Factory() without a check.
  void SetUp() override { ASSERT_TRUE(Factory()); }
  qv::testing::ScopedTempDir dir;
};

TEST_F(TarReaderTest, GnuTarArchiveMembersByName) {
  const std::string tree = dir.File("tree");
  // 162 characters, too long for the 100-byte name field, so tar has to split the path at a slash.
  // More than one slash would do, which is why the checks below ask only that the bare name be a
  // shorter tail of the path.
  const std::string deep = "d/" + std::string(90, 'x') + "/" + std::string(60, 'y') + "/deep.txt";
  Write(tree + "/index.html", "<html>home</html>");
  Write(tree + "/css/site.css", std::string(1500, 'c'));
  Write(tree + "/My Page.htm", "blank");
  Write(tree + "/empty.txt", "");
  Write(tree + "/" + deep, "deep");
  std::filesystem::create_symlink("index.html", tree + "/link.html");
  const std::string archive = dir.File("pages.tar");
  ASSERT_EQ(std::system(("tar --format=ustar -C '" + tree + "' -cf '" + archive +
                         "' index.html css 'My Page.htm' empty.txt d link.html")
                            .c_str()),
            0);

  CComPtr<IZELVoskTarReader> reader = Open(archive);
  ASSERT_TRUE(reader);
  auto index = Index(reader);
  ASSERT_TRUE(index.count("index.html") && index.count("css/site.css") && index.count(deep) &&
              index.count("My Page.htm") && index.count("css") && index.count("link.html"));
  EXPECT_EQ(Contents(reader, index["index.html"]), "<html>home</html>");
  // Three reads: 512, 512 and 476 bytes, the last answering S_FALSE.
  EXPECT_EQ(Contents(reader, index["css/site.css"], 512), std::string(1500, 'c'));
  EXPECT_EQ(Contents(reader, index["My Page.htm"], 5), "blank");  // ends on the last byte
  EXPECT_EQ(Contents(reader, index["empty.txt"]), "");
  EXPECT_EQ(Contents(reader, index[deep]), "deep");
  // A long path is split over the prefix field; without the flag the name field alone.
  const std::string bare = Name(reader, index[deep], 0);
  EXPECT_LT(bare.size(), deep.size());
  EXPECT_EQ(deep.substr(deep.size() - bare.size()), bare);
  EXPECT_EQ(Name(reader, index["css"], 0), "css/");

  DWORD type = 0;
  // Starts at 1, so the 0 expected for the link must have been stored by the call.
  ULONGLONG size = 1;
  ASSERT_EQ(reader->GetEntryType(index["css"], &type), S_OK);
  EXPECT_EQ(type, TAR_TYPE_DIRECTORY);
  ASSERT_EQ(reader->GetEntryType(index["link.html"], &type), S_OK);
  EXPECT_EQ(type, TAR_TYPE_SYMLINK);
  ASSERT_EQ(reader->GetEntrySize(index["link.html"], &size), S_OK);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(reader->GetEntrySize(index["css/site.css"], &size), S_OK);
  EXPECT_EQ(size, 1500u);
}

// The members are 512 bytes long, filling a block exactly; 768 bytes, where byte k holds k modulo
// 256; and 4 bytes under a 126-character path that needs the prefix field. With the first header
// at 0, the second is at 1024 and the third at 2560.
TEST_F(TarReaderTest, PythonTarfileArchiveAndIndependentClones) {
  const std::string archive = dir.File("py.tar");
  const std::string script =
      "import io, tarfile, sys\n"
      "t = tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT)\n"
      "for name, data in [('./a.txt', b'A' * 512), ('sub/b.bin', bytes(range(256)) * 3),\n"
      "                   ('p' * 120 + '/q.txt', b'long')]:\n"
      "    i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))\n"
      "t.close()\n";
  Write(dir.File("make.py"), script);
  ASSERT_EQ(std::system(("python3 '" + dir.File("make.py") + "' '" + archive + "'").c_str()), 0);

  CComPtr<IZELVoskTarReader> reader = Open(archive);
  ASSERT_TRUE(reader);
  ULONGLONG count = 0;
  ASSERT_EQ(reader->GetEntryCount(&count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(Name(reader, 0), "a.txt");
  EXPECT_EQ(Name(reader, 0, 0), "./a.txt");
  EXPECT_EQ(Name(reader, 2), std::string(120, 'p') + "/q.txt");
  EXPECT_EQ(Contents(reader, 0, 512), std::string(512, 'A'));
  EXPECT_EQ(Contents(reader, 2), "long");

  // A clone reads on its own: reading one does not move the other.
  CComPtr<IZELVoskTarReader> clone;
  ASSERT_EQ(reader->Clone(&clone), S_OK);
  ASSERT_EQ(reader->OpenEntry(1), S_OK);
  ASSERT_EQ(clone->OpenEntry(1), S_OK);
  unsigned char first[10] = {}, second[10] = {};
  DWORD got = 0;
  ASSERT_EQ(reader->Read(first, 10, &got), S_OK);
  // After these 4 bytes the clone's next read begins at byte 4, so second[0] is 4, whatever the
  // reader has read.
  ASSERT_EQ(clone->Read(second, 4, &got), S_OK);
  ASSERT_EQ(clone->Read(second, 10, &got), S_OK);
  EXPECT_EQ(first[9], 9);
  EXPECT_EQ(second[0], 4);
  reader.Release();  // the clone keeps the archive
  // Opening the member again starts from byte 0, so the 14 bytes the clone has already read do not
  // shorten the count.
  EXPECT_EQ(Contents(clone, 1).size(), 768u);
  CComPtr<IZELString> path;
  ASSERT_EQ(clone->GetArchivePath(&path), S_OK);
  EXPECT_EQ(qv::Utf16ToUtf8(vek::ReadString(path)), archive);
}

TEST_F(TarReaderTest, DamagedArchivesAreRefused) {
  const std::string good = Header("a.txt", 5) + Padded("hello");
  std::string badSum = good;
  badSum[0] = 'b';  // the checksum no longer matches
  std::string noMagic = Header("a.txt", 5);
  std::memcpy(&noMagic[257], "xxxxx", 5);
  std::string badSize = Header("a.txt", 5);
  badSize[126] = '9';
  // The size of 5000 meets only 1536 bytes after its header, the half header leaves 300 bytes
  // where 512 are needed, and the "!" in the last byte of the second header adds 33 to its sum.
  // That last case shows that a good first member does not save the archive.
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"a bad checksum", badSum + kEnd},
      {"no magic", noMagic + Padded("hello") + kEnd},
      {"a size field past the file", Header("a.txt", 5000) + Padded("hello") + kEnd},
      {"a size that is not octal", badSize + kEnd},
      {"half a header", good + std::string(300, 'z')},
      {"not an archive", "just a text file\n"},
      {"an empty file", ""},
      {"a bad second header", good + Header("b", 0).substr(0, 511) + "!" + kEnd},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Write(dir.File("bad.tar"), c.bytes);
    // Starts as S_OK, so a result left unset would fail the check.
    HRESULT hr = S_OK;
    EXPECT_FALSE(Open(dir.File("bad.tar"), &hr));
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
  }
  HRESULT hr = S_OK;
  EXPECT_FALSE(Open(dir.File("missing.tar"), &hr));
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A directory opens for reading but is not a regular file, so the answer is a format error, not
  // an open error.
  EXPECT_FALSE(Open(dir.path(), &hr));
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));

  // Without end blocks the file's end ends the archive; a prefix joins the name.
  Write(dir.File("plain.tar"), good + Header("c.txt", 2, '0', "pre/fix") + Padded("cc"));
  CComPtr<IZELVoskTarReader> reader = Open(dir.File("plain.tar"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(Name(reader, 1), "pre/fix/c.txt");
  EXPECT_EQ(Contents(reader, 1), "cc");
}

TEST_F(TarReaderTest, CallsOutOfPlace) {
  Write(dir.File("one.tar"), Header("a.txt", 5) + Padded("hello") + kEnd);
  CComPtr<IZELVoskTarReader> reader = Open(dir.File("one.tar"));
  ASSERT_TRUE(reader);
  ULONGLONG size = 0;
  // got starts at 7, so the 0 after the refused Read shows that the count was cleared.
  DWORD type = 0, got = 7;
  char buffer[8];
  CComPtr<IZELString> name;
  EXPECT_EQ(reader->GetEntrySize(1, &size), E_INVALIDARG);
  EXPECT_EQ(reader->GetEntryType(1, &type), E_INVALIDARG);
  EXPECT_EQ(reader->GetEntryName(1, 0, &name), E_INVALIDARG);
  EXPECT_EQ(reader->OpenEntry(1), E_INVALIDARG);
  EXPECT_EQ(reader->Read(buffer, 8, &got), E_UNEXPECTED);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader->CloseEntry(), E_UNEXPECTED);
  ASSERT_EQ(reader->OpenEntry(0), S_OK);
  // Only 5 of the 8 bytes exist, and the read that reaches the end already answers S_FALSE.
  EXPECT_EQ(reader->Read(buffer, 8, &got), S_FALSE);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(reader->Read(buffer, 8, &got), S_FALSE);  // still at the end
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader->CloseEntry(), S_OK);
  EXPECT_EQ(reader->Read(buffer, 8, &got), E_UNEXPECTED);

  // The non-null start shows that CreateInstance clears the pointer even though it refuses.
  void *object = reinterpret_cast<void *>(1);
  EXPECT_EQ(Factory()->CreateInstance(nullptr, IID_IZELVoskTarReader, &object), E_NOTIMPL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Factory()->OpenArchive(Str(dir.File("one.tar")), nullptr), E_POINTER);
}

}  // namespace
