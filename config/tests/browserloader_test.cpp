// The page loader over TAR archives made by GNU tar and Python's tarfile: address forms, the
// case rule, MIME types, archive folders, stream reads and seeks, and readers failing inside
// a member.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/browserloader.h"
#include "framework/vekcore.h"
#include "platform/testing/kernel_env.h"

namespace {

using ZEL::BrowserVoskTARLoader;
using ZEL::String;

void Write(const std::string &path, const std::string &data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Reading in small pieces makes a position lost between two reads show up in the text: the 18
// bytes of index.html need at least three reads of 7. The cap on reads ends the loop for a stream
// that keeps giving nothing without ever reporting its end.
std::string ReadAll(IZELStreamReader *stream, ULONG piece = 7) {
  std::string text;
  std::vector<char> buffer(piece);
  for (int reads = 0; reads < 100000 && !stream->IsAtEnd(); ++reads) {
    ULONG got = 0;
    // Returns a marker and not the part read so far, so a failure midway cannot pass for a shorter
    // member.
    if (stream->Read(buffer.data(), 1, piece, &got) != S_OK) return "<failed>";
    text.append(buffer.data(), got);
  }
  return text;
}

struct Answer {
  HRESULT result;
  std::string mime;
  std::string data;
};

Answer Get(IZELBrowserResourceLoader *loader, const char16_t *address) {
  CComPtr<IZELString> mime;
  CComPtr<IZELStreamReader> stream;
  const HRESULT hr = loader->GetResource(String(address).AsInterface(), &mime, &stream);
  // A failed request has an empty MIME type, but so do data.bin and noext, which succeed; the
  // result has to be compared as well to tell them apart.
  if (hr != S_OK) return {hr, "", ""};
  return {hr, String::FromInterface(mime).ToUtf8(), ReadAll(stream)};
}

CComPtr<BrowserVoskTARLoader> Loader(const std::string &location, bool caseSensitive = false) {
  return CComPtr<BrowserVoskTARLoader>(
      new BrowserVoskTARLoader(u"http://qvpages/", caseSensitive, String::FromUtf8(location)));
}

class BrowserLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(VEK::GetClassRegistry()); }
  // With -C the member names are stored relative to the tree, for example help/My Page.html, which
  // is what follows the prefix in an address. Naming the folders help and Images also puts entries
  // for the folders themselves into the archive.
  std::string GnuArchive() {
    const std::string tree = dir.File("tree");
    Write(tree + "/index.html", "<html>index</html>");
    Write(tree + "/help/My Page.html", "blank");
    Write(tree + "/Images/Logo.PNG", "png");
    Write(tree + "/pointer.cur", "cur");
    Write(tree + "/data.bin", "bin");
    Write(tree + "/noext", "none");
    Write(tree + "/pct%41.html", "percent");
    Write(tree + "/digits.txt", "0123456789");
    const std::string archive = dir.File("pages.tar");
    // The paths are quoted for the shell with single quotes, so the temporary folder's name must
    // not contain one.
    EXPECT_EQ(std::system(("tar --format=ustar -C '" + tree + "' -cf '" + archive +
                           "' index.html help Images pointer.cur data.bin noext pct%41.html "
                           "digits.txt")
                              .c_str()),
              0);
    return archive;
  }
  // Makes an archive with a single member by running a short script. Mode 'w' starts the archive
  // afresh, so a second call with the same path replaces it. The size is set by hand because
  // addfile copies just that many bytes; left at zero, the member would be empty.
  void PythonArchive(const std::string &archive, const std::string &member,
                     const std::string &data) {
    Write(dir.File("make.py"),
          "import io, tarfile, sys\n"
          "t = tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT)\n"
          "i = tarfile.TarInfo(sys.argv[2]); d = sys.argv[3].encode()\n"
          "i.size = len(d); t.addfile(i, io.BytesIO(d)); t.close()\n");
    ASSERT_EQ(std::system(("python3 '" + dir.File("make.py") + "' '" + archive + "' '" + member +
                           "' '" + data + "'")
                              .c_str()),
              0);
  }
  qv::testing::ScopedTempDir dir;
};

TEST_F(BrowserLoaderTest, AddressesAndMimeTypes) {
  auto loader = Loader(GnuArchive());
  // The prefix must open the address, in either case, and be followed by a member's name. A
  // fragment after # is dropped, and %20 finds the stored space. The member stored as pct%41.html
  // answers to that literal spelling and not to pctA.html, its decoded form. An extension without
  // a known type still succeeds, with an empty MIME type.
  struct Case {
    const char16_t *address;
    HRESULT result;
    const char *mime;
    const char *data;
  } cases[] = {
      {u"http://qvpages/index.html", S_OK, "text/html", "<html>index</html>"},
      {u"http://qvpages/index.html#part-2", S_OK, "text/html", "<html>index</html>"},
      {u"http://qvpages/help/my%20page.html", S_OK, "text/html", "blank"},
      {u"http://qvpages/pct%41.html", S_OK, "text/html", "percent"},
      {u"http://qvpages/pctA.html", E_FAIL, "", ""},
      {u"HTTP://QVPAGES/IMAGES/LOGO.PNG", S_OK, "image/png", "png"},
      {u"http://qvpages/pointer.cur", S_OK, "application/octet-stream", "cur"},
      {u"http://qvpages/data.bin", S_OK, "", "bin"},
      {u"http://qvpages/noext", S_OK, "", "none"},
      {u"http://qvpages/missing.html", E_FAIL, "", ""},
      {u"http://qvpages/", E_FAIL, "", ""},
      {u"http://elsewhere/index.html", E_FAIL, "", ""},
      {u"see http://qvpages/index.html", E_FAIL, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(String(c.address).ToUtf8());
    const Answer got = Get(loader, c.address);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.mime, c.mime);
    EXPECT_EQ(got.data, c.data);
  }
  // Case-sensitive: only the stored spelling.
  auto exact = Loader(dir.File("pages.tar"), true);
  EXPECT_EQ(Get(exact, u"http://qvpages/images/logo.png").result, E_FAIL);
  EXPECT_EQ(Get(exact, u"http://qvpages/Images/Logo.PNG").mime, "image/png");

  CComPtr<IZELString> mime;
  CComPtr<IZELStreamReader> stream;
  // Each of the three calls leaves out one pointer, so each argument is shown to be required by
  // itself.
  EXPECT_EQ(loader->GetResource(nullptr, &mime, &stream), E_INVALIDARG);
  EXPECT_EQ(loader->GetResource(String(u"http://qvpages/noext").AsInterface(), nullptr, &stream),
            E_INVALIDARG);
  EXPECT_EQ(loader->GetResource(String(u"http://qvpages/noext").AsInterface(), &mime, nullptr),
            E_INVALIDARG);
}

TEST_F(BrowserLoaderTest, FoldersOfArchives) {
  const std::string folder = dir.File("archives");
  std::filesystem::create_directories(folder);
  PythonArchive(folder + "/a.tar", "same.html", "from a");
  PythonArchive(folder + "/b.tar", "same.html", "from b");
  PythonArchive(folder + "/b.tar", "same.html", "from b");
  PythonArchive(dir.File("c.tar"), "only-c.html", "from c");
  std::filesystem::copy_file(dir.File("c.tar"), folder + "/c.tar");
  Write(folder + "/notes.txt", "not an archive");
  std::filesystem::create_directories(folder + "/sub.tar");

  auto loader = Loader(folder);
  // Both a.tar and b.tar hold same.html, and the copy in a.tar wins; only-c.html is in neither, so
  // the search has to go on to c.tar.
  EXPECT_EQ(Get(loader, u"http://qvpages/same.html").data, "from a");
  EXPECT_EQ(Get(loader, u"http://qvpages/only-c.html").data, "from c");
  // The three are a.tar, b.tar and c.tar: notes.txt has another extension, and sub.tar is a folder
  // in spite of its name.
  EXPECT_EQ(loader->ArchiveCount(), 3u);
  // An archive added later is not seen by a loader that has archives.
  PythonArchive(folder + "/d.tar", "late.html", "late");
  EXPECT_EQ(Get(loader, u"http://qvpages/late.html").result, E_FAIL);

  // An empty folder and a missing location fail every request, and try again on the next.
  std::filesystem::create_directories(dir.File("empty"));
  auto empty = Loader(dir.File("empty"));
  EXPECT_EQ(Get(empty, u"http://qvpages/same.html").result, E_FAIL);
  PythonArchive(dir.File("empty") + "/now.tar", "same.html", "now");
  EXPECT_EQ(Get(empty, u"http://qvpages/same.html").data, "now");
  EXPECT_EQ(Get(Loader(dir.File("nowhere")), u"http://qvpages/same.html").result, E_FAIL);
}

TEST_F(BrowserLoaderTest, StreamSeeksAndReads) {
  auto loader = Loader(GnuArchive());
  CComPtr<IZELString> mime;
  CComPtr<IZELStreamReader> stream, other;
  ASSERT_EQ(loader->GetResource(String(u"http://qvpages/digits.txt").AsInterface(), &mime, &stream),
            S_OK);
  ASSERT_EQ(loader->GetResource(String(u"http://qvpages/digits.txt").AsInterface(), &mime, &other),
            S_OK);
  // Reads up to n bytes and returns those that came, so at the end of the member it gives an empty
  // string. Such a read must still return S_OK.
  auto next = [&](ULONG n) {
    std::string text(n, '\0');
    ULONG got = 0;
    EXPECT_EQ(stream->Read(text.data(), 1, n, &got), S_OK);
    text.resize(got);
    return text;
  };
  // Outside the ten bytes of digits.txt, so a GetPosition that wrote nothing would be noticed.
  ULONG position = 99;
  EXPECT_EQ(next(3), "012");
  // Origin 0 counts from the current position, 1 from the end and 2 from the start, unlike the
  // order of C's SEEK constants. After "012" and "34" the position is 5, so 2 from origin 0 gives
  // 7. Targets past the end stop at 10, and -1 from the start lands at 10 as well, not at 0.
  struct Case {
    LONG offset;
    DWORD origin;
    ULONG position;
    bool atEnd;
    const char *then;  // the next two bytes
  } cases[] = {
      {0, 0, 3, false, "34"},  {2, 0, 7, false, "78"},  {0, 2, 0, false, "01"},
      {-3, 1, 7, false, "78"}, {-8, 0, 1, false, "12"}, {0, 1, 10, true, ""},
      {100, 2, 10, true, ""},  {5, 2, 5, false, "56"},  {-1, 2, 10, true, ""},
  };
  // The rows are one sequence: reading two bytes moves the stream on, and rows with origin 0 count
  // from there. Reordering them, or reading a different amount, changes the expected positions.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
    ASSERT_EQ(stream->Seek(c.offset, c.origin), S_OK);
    ASSERT_EQ(stream->GetPosition(&position), S_OK);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(stream->IsAtEnd(), c.atEnd);
    EXPECT_EQ(next(2), c.then);
  }
  EXPECT_EQ(stream->Seek(0, 3), E_INVALIDARG);
  EXPECT_EQ(stream->GetPosition(nullptr), E_INVALIDARG);
  ULONG got = 0;
  EXPECT_EQ(stream->Read(nullptr, 1, 1, &got), E_INVALIDARG);
  // A second stream of the same member reads on its own.
  EXPECT_EQ(ReadAll(other, 4), "0123456789");
}

// A reader of one 100-byte member that fails (or gives nothing without reporting its end)
// after the first `good` bytes.
class FailingReader : public IZELVoskTarReader {
 public:
  // good is the number of bytes handed out before reads stop, and failure is what each later read
  // returns.
  FailingReader(ULONG good, HRESULT failure) : good_(good), failure_(failure) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Counts but never deletes, because the test keeps the reader on its stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  // The copy is this same object with one more reference, so the counters take in the reads made
  // through clones too, and the position is shared between them.
  STDMETHODIMP Clone(IZELVoskTarReader **copy) override {
    *copy = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetArchivePath(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetEntryCount(ULONGLONG *count) override {
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetEntrySize(ULONGLONG, ULONGLONG *size) override {
    *size = 100;
    return S_OK;
  }
  STDMETHODIMP GetEntryType(ULONGLONG, DWORD *type) override {
    *type = TAR_TYPE_FILE;
    return S_OK;
  }
  STDMETHODIMP GetEntryName(ULONGLONG, DWORD, IZELString **name) override {
    String(u"page.html").GetInterface(name);
    return S_OK;
  }
  // Nothing else in this reader moves the position back, so a stream that seeks backwards has to
  // open the entry again.
  STDMETHODIMP OpenEntry(ULONGLONG) override {
    at_ = 0;
    return S_OK;
  }
  // With 40 good bytes, a first request for 64 gives min(64, 40 - 0) = 40 and S_OK. The next one
  // finds the position at 40 and gives zero bytes with failure_, although the entry claims a size
  // of 100.
  STDMETHODIMP Read(void *, DWORD count, DWORD *read) override {
    ++reads;
    largest = std::max(largest, count);
    *read = 0;
    if (at_ >= good_) return failure_;
    *read = std::min(count, good_ - at_);
    at_ += *read;
    return S_OK;
  }
  STDMETHODIMP CloseEntry() override { return S_OK; }
  ULONG refs = 1;
  int reads = 0;
  // The largest count asked for in one read, whatever was given; it shows whether a long seek is
  // cut into pieces.
  DWORD largest = 0;

 private:
  ULONG good_, at_ = 0;
  HRESULT failure_;
};

// Hands the same reader to whoever opens an archive, whatever the path. It lives on the test's
// stack, so its reference counts are fixed numbers that free nothing.
class FakeTarFactory : public IZELVoskTarReaderFactory {
 public:
  explicit FakeTarFactory(IZELVoskTarReader *reader) : reader_(reader) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP OpenArchive(IZELString *, IZELVoskTarReader **reader) override {
    *reader = reader_;
    // The caller receives a reference of its own, which it will release.
    reader_->AddRef();
    return S_OK;
  }

 private:
  IZELVoskTarReader *reader_;
};

TEST_F(BrowserLoaderTest, AReaderFailingInsideAMemberEndsTheStream) {
  // The loader needs a file with this name to find. Its content does not matter, as the fake
  // factory never opens it.
  Write(dir.File("fake.tar"), "x");
  for (HRESULT failure : {E_FAIL, S_OK}) {  // S_OK: empty reads that never reach the end
    SCOPED_TRACE(failure);
    // Both are declared ahead of the loader and the stream, so they are destroyed after the
    // objects that point to them.
    FailingReader reader(40, failure);
    FakeTarFactory factory(&reader);
    CComPtr<BrowserVoskTARLoader> loader(new BrowserVoskTARLoader(
        u"http://qvpages/", false, String::FromUtf8(dir.File("fake.tar")), &factory));
    CComPtr<IZELString> mime;
    CComPtr<IZELStreamReader> stream;
    ASSERT_EQ(
        loader->GetResource(String(u"http://qvpages/page.html").AsInterface(), &mime, &stream),
        S_OK);
    // The seek stops at the failing read, in pieces of at most 64 KiB.
    EXPECT_TRUE(FAILED(stream->Seek(0x7FFFFFFF, 2)));
    EXPECT_LE(reader.largest, 64u * 1024);
    // One read can give the 40 bytes and the next gives none, which is enough to stop. A seek that
    // went on after empty S_OK reads would run far past ten.
    EXPECT_LT(reader.reads, 10);
    ULONG position = 0;
    stream->GetPosition(&position);
    EXPECT_EQ(position, 40u);

    // Going back to the start must work after the failure and make the 40 good bytes readable
    // again.
    ASSERT_EQ(stream->Seek(0, 2), S_OK);
    char buffer[64];
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, 1, 64, &got), S_OK);
    EXPECT_EQ(got, 40u);
    // The stream passes on the reader's own result, E_FAIL in one round and S_OK with zero bytes
    // in the other. In both it must then report its end, or a loop such as the one in ReadAll
    // would go on reading.
    const HRESULT failed = stream->Read(buffer, 1, 64, &got);
    EXPECT_EQ(failed, failure);
    EXPECT_TRUE(stream->IsAtEnd());
    EXPECT_EQ(got, 0u);
  }
}

}  // namespace
