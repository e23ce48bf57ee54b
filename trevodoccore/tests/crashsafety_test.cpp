// Saves that meet a full disk or die: the document path holds exactly the old or the new
// document afterwards. A lock-bytes provider fails (STG_E_MEDIUMFULL) or kills the process
// (SIGKILL) at a chosen write of the save file; children are also killed at random moments.
// The kills run in child processes, seeded, a bounded number of them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/kernel/file.h"
#include "trevodoccore/tests/doc_fixtures.h"

using namespace doctest;
using namespace OwlOpenMode;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
const std::string kOld(120000, 'o');
const std::string kNew(180000, 'n');

class Provider;

// File lock bytes whose writes the provider counts, fails or ends the process at.
class FaultyLockBytes final : public baredoc::ForwardingLockBytes {
 public:
  FaultyLockBytes(ILockBytes *inner, Provider *provider)
      : ForwardingLockBytes(inner), m_provider(provider) {}
  STDMETHODIMP WriteAt(ULARGE_INTEGER o, const void *pv, ULONG cb, ULONG *n) override;

 private:
  Provider *m_provider;
};

class Provider final : public qv::UnknownImpl<ILockBytesProvider> {
 public:
  int writes = 0;
  int failAt = 0;  // this write and all after it fail with STG_E_MEDIUMFULL
  int killAt = 0;  // this write writes half and kills the process

  STDMETHODIMP CreateLockBytes(const GUID *, const WCHAR *name, DWORD mode, LONG, DWORD,
                               ILockBytes **out) override {
    try {
      *out = new FaultyLockBytes(
          ZEL::CreateFileLockBytes(ZEL::String(name), mode, true, ZEL::kStgNoDiskFullPrompt), this);
      return S_OK;
    } catch (const XZEL &e) {
      *out = nullptr;
      return e.GetCode();
    }
  }
  STDMETHODIMP OpenLockBytes(const GUID *, const WCHAR *name, DWORD mode, DWORD, DWORD,
                             ILockBytes **out) override {
    try {
      *out = ZEL::CreateFileLockBytes(ZEL::String(name), mode, false, ZEL::kStgNoDiskFullPrompt);
      return S_OK;
    } catch (const XZEL &e) {
      *out = nullptr;
      return e.GetCode();
    }
  }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetKindFlags(IUnknown *, LONG *) override { return E_NOTIMPL; }
};

STDMETHODIMP FaultyLockBytes::WriteAt(ULARGE_INTEGER o, const void *pv, ULONG cb, ULONG *n) {
  const int number = ++m_provider->writes;
  if (m_provider->failAt && number >= m_provider->failAt) {
    if (n) *n = 0;
    return STG_E_MEDIUMFULL;
  }
  if (number == m_provider->killAt) {
    m_inner->WriteAt(o, pv, cb / 2, nullptr);
    raise(SIGKILL);
  }
  return m_inner->WriteAt(o, pv, cb, n);
}

// A document whose save writes one large stream.
class ContentDoc : public TestDoc {
 public:
  std::string content = kNew;
  STDMETHODIMP Save(IStorage *storage, BOOL, DWORD, BOOL) override {
    CComPtr<IStream> stream;
    HRESULT hr = storage->CreateStream(u"Content", STGM_CREATE | kRW, 0, 0, &stream.p);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    return stream->Write(content.data(), ULONG(content.size()), &written);
  }
};

void MakeFile(const ZEL::String &path, const std::string &content) {
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgCreateStorage(path, STGM_CREATE | kRW, 0, &storage.p), S_OK);
  PutStreamBytes(storage, u"Content", content);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
}

// "old", "new", or what else the file holds.
std::string Holds(const ZEL::String &path) {
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                               &storage.p)))
    return "unreadable";
  const std::string content = StreamBytes(storage, u"Content");
  if (content == kOld) return "old";
  if (content == kNew) return "new";
  // A copy saved by SaveToNewFile: the document's own streams.
  if (content == "<none>" && StreamBytes(storage, u"Version") != "<none>" &&
      StreamBytes(storage, u"Map") != "<none>")
    return "new";
  return "mixed";
}

class CrashSafety : public DocTest {
 protected:
  // Opens the document at path and saves it in place (or, with copyTo, a copy over that
  // file) through the provider.
  static HRESULT SaveOnce(const ZEL::String &path, Provider *provider, const ZEL::String *copyTo) {
    auto *doc = new ContentDoc();
    HRESULT hr = S_OK;
    try {
      doc->ZEL::StorageDocBase::Open(ofRead | ofWrite | ofNoCreate, path.c_str());
      doc->forcedDirty = true;
      if (copyTo) {
        hr = doc->SaveToNewFile(*copyTo, false, 0, provider, nullptr, nullptr);
      } else {
        doc->SetLockBytesProvider(provider);
        doc->Commit();
      }
    } catch (const XZEL &e) {
      hr = e.GetCode();
    }
    doc->Release();
    return hr;
  }

  // Runs one save in a child that the provider kills at write killAt (or that is killed
  // after delay); answers whether the child died.
  bool SaveInChild(const ZEL::String &path, int killAt, int delayMicroseconds, bool copy) {
    const ZEL::String target = Path("copy.zeltvo");
    const pid_t child = fork();
    if (child == 0) {
      Provider provider;
      provider.AddRef();
      provider.killAt = killAt;
      for (int i = 0; i < (delayMicroseconds ? 1000 : 1); ++i)
        SaveOnce(path, &provider, copy ? &target : nullptr);
      _exit(0);
    }
    if (delayMicroseconds) {
      std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  }

  int WritesOfOneSave(bool copy) {
    MakeFile(Path("doc.zeltvo"), kOld);
    MakeFile(Path("copy.zeltvo"), kOld);
    Provider counter;
    counter.AddRef();
    const ZEL::String target = Path("copy.zeltvo");
    EXPECT_EQ(SaveOnce(Path("doc.zeltvo"), &counter, copy ? &target : nullptr), S_OK);
    return counter.writes;
  }
};

TEST_F(CrashSafety, FullDiskAtEachWriteOfASave) {
  const int total = WritesOfOneSave(false);
  ASSERT_GT(total, 2);
  for (int failAt = 1; failAt <= total; ++failAt) {
    SCOPED_TRACE(failAt);
    const ZEL::String path = Path("doc.zeltvo");
    MakeFile(path, kOld);
    Provider provider;
    provider.AddRef();
    provider.failAt = failAt;
    auto *doc = new ContentDoc();
    ASSERT_TRUE(doc->ZEL::StorageDocBase::Open(ofRead | ofWrite | ofNoCreate, path.c_str()));
    doc->SetLockBytesProvider(&provider);
    doc->forcedDirty = true;
    IStorage *before = doc->CurrentStorage();
    try {
      doc->Commit();
      ADD_FAILURE() << "the save succeeded";
    } catch (const XZEL &e) {
      EXPECT_NE(e.GetDescription().ToStdWString().find(path.ToStdWString()), std::u16string::npos)
          << e.GetDescription().ToUtf8();
    }
    EXPECT_TRUE(doc->forcedDirty);
    EXPECT_EQ(doc->CurrentStorage(), before);
    doc->Release();
    EXPECT_EQ(Holds(path), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"copy.zeltvo", "doc.zeltvo"}));
  }
}

TEST_F(CrashSafety, FullDiskInASaveToNewFile) {
  const int total = WritesOfOneSave(true);
  ASSERT_GT(total, 2);
  for (int failAt = 1; failAt <= total; ++failAt) {
    SCOPED_TRACE(failAt);
    MakeFile(Path("copy.zeltvo"), kOld);
    Provider provider;
    provider.AddRef();
    provider.failAt = failAt;
    app->boxes.clear();
    const ZEL::String target = Path("copy.zeltvo");
    EXPECT_EQ(SaveOnce(Path("doc.zeltvo"), &provider, &target), static_cast<HRESULT>(0xA004820F));
    EXPECT_EQ(app->boxes.size(), 1u);
    EXPECT_EQ(Holds(target), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"copy.zeltvo", "doc.zeltvo"}));
  }
}

TEST_F(CrashSafety, KilledAtAWriteOrAMoment) {
  std::mt19937 random(20261219);
  for (bool copy : {false, true}) {
    const int total = WritesOfOneSave(copy);
    ASSERT_GT(total, 2);
    const ZEL::String watched = copy ? Path("copy.zeltvo") : Path("doc.zeltvo");
    // Kills at chosen writes: the first, the last and a few between.
    std::vector<int> at = {1, total};
    for (int i = 0; i < 6; ++i) at.push_back(1 + int(random() % unsigned(total)));
    for (int killAt : at) {
      SCOPED_TRACE(killAt);
      MakeFile(Path("doc.zeltvo"), kOld);
      MakeFile(Path("copy.zeltvo"), kOld);
      EXPECT_TRUE(SaveInChild(Path("doc.zeltvo"), killAt, 0, copy));
      EXPECT_EQ(Holds(watched), "old");
    }
    // Kills at random moments of repeated saves.
    for (int i = 0; i < 6; ++i) {
      MakeFile(Path("doc.zeltvo"), kOld);
      MakeFile(Path("copy.zeltvo"), kOld);
      SaveInChild(Path("doc.zeltvo"), 0, 2000 + int(random() % 40000), copy);
      const std::string holds = Holds(watched);
      EXPECT_TRUE(holds == "old" || holds == "new") << holds;
    }
  }
}

}  // namespace
