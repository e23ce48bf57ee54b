// What the saving tests share: a data object over a recording file that keeps its boxes and
// start-up log and whose write step can fail, a site that records the save notices, file
// lock bytes that fail or end the process at a chosen write, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "platform/testing/com_stubs.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/saving/docsave.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevodoccore/baredocument.h"

namespace savetest {

namespace fs = std::filesystem;
using namespace OwlOpenMode;

struct Box {
  std::u16string text, caption;
  UINT style;
  DWORD id;
};

// Records the three save notices.
class Site final : public qv::UnknownImpl<IDocumentSite> {
 public:
  struct Notice {
    int slot;
    DWORD a;
    std::u16string text;
    bool operator==(const Notice &) const = default;
  };
  std::vector<Notice> notices;
  std::vector<DWORD> modes;  // of the slot 9 notices
  STDMETHODIMP RelayToChildren9(DWORD a, const WCHAR *path, DWORD c, void *, void *) override {
    notices.push_back({9, a, path ? path : u""});
    modes.push_back(c);
    return S_OK;
  }
  STDMETHODIMP RelayToChildren10(DWORD a, void *b) override {
    notices.push_back({10, a, b ? static_cast<const WCHAR *>(b) : u""});
    return S_OK;
  }
  STDMETHODIMP RelayToChildren11(DWORD a, void *b) override {
    notices.push_back({11, a, b ? static_cast<const WCHAR *>(b) : u""});
    return S_OK;
  }
  QV_NOTIMPL(AddChildDocument, IDocument *)
  QV_NOTIMPL(RemoveChildDocument, IDocument *)
  QV_NOTIMPL(EnumChildDocuments, IEnumDocuments **)
  QV_NOTIMPL(SetContainer, void *)
  QV_NOTIMPL(AddPart, IDocument *, DWORD, IUnknown *, DWORD, IZELString *, IZELString **)
  QV_NOTIMPL(RelayToChildren8, DWORD)
  QV_NOTIMPL(CreateChildDocument, DWORD, IStorage *, IZELString *, DWORD, DWORD, IDocument **)
  QV_NOTIMPL(ExcludeName, IZELString *)
  QV_NOTIMPL(GetPersistStorageDocument, DWORD, IPersistStorageDocument **)
  QV_NOTIMPL(AddChildHandler, IUnknown *)
  QV_NOTIMPL(RemoveChildHandler, IUnknown *)
};

// The data object with its boxes and start-up log kept and a write step that can fail.
class SaveData final : public DocDataInfo {
 public:
  using DocDataInfo::DocDataInfo;
  std::vector<Box> boxes;
  std::vector<std::u16string> log;
  int boxAnswer = IDOK;
  bool savingPossible = true;
  bool SavingPossible() override { return savingPossible; }
  std::function<HRESULT()> writeFault;  // runs before the write; a failure is its answer
  void WriteStartupLog(const ZEL::String &line) override { log.push_back(line.ToStdWString()); }
  // No windows here: the window order is not saved.
  HRESULT SaveZOrder(IStorage *) override { return S_OK; }
  int ShowBox(const ZEL::String &text, const ZEL::String &caption, UINT style, DWORD id) override {
    boxes.push_back({text.ToStdWString(), caption.ToStdWString(), style, id});
    return boxAnswer;
  }
  STDMETHODIMP Save(IStorage *storage, BOOL same, DWORD mode, BOOL pass) override {
    if (writeFault) {
      const HRESULT hr = writeFault();
      if (FAILED(hr)) return hr;
    }
    return DocDataInfo::Save(storage, same, mode, pass);
  }
  bool Logged(const char16_t *text) const {
    for (const std::u16string &line : log)
      if (line.find(text) != std::u16string::npos) return true;
    return false;
  }
};

inline ino_t Inode(const fs::path &p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Files this process holds open or mapped inside dir ("(deleted)" marks a replaced one).
inline std::set<std::string> HeldFiles(const fs::path &dir) {
  std::set<std::string> held;
  const std::string prefix = dir.string();
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (!ec && target.rfind(prefix, 0) == 0) held.insert(target.substr(prefix.size() + 1));
  }
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t at = line.find(prefix);
    if (at != std::string::npos) held.insert(line.substr(at + prefix.size() + 1));
  }
  return held;
}

inline std::vector<std::string> FilesIn(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A sample of every channel at the start, middle and end of each block.
inline std::vector<double> Samples(ZELData::TrevoMemData &data) {
  std::vector<double> values;
  ZELData::Record *record = data.RecordAt(0);
  if (!record) return values;
  for (DWORD c = 0; c < datatesting::kRecChannels; ++c) {
    ZELData::RecordChannelBase *channel = record->GetChannel(ZELData::kSampledKind, c);
    if (!channel) continue;
    for (LONGLONG at = 0; at < record->length; at += datatesting::kRecBlockTicks / 2) {
      double v = 0;
      channel->GetValueAt64(0, at, nullptr, &v);
      values.push_back(v);
    }
  }
  return values;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trevotest::EnsureFramework();
    // The documents here tell the site the test sets, not a framework aggregate's.
    aggregate.emplace();
    aggregate->Refuse();
    dir = fs::temp_directory_path() / ("docsave_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    owner.SetTitle(u"Recording One");
  }
  void TearDown() override {
    Drop();
    fs::remove_all(dir);
    aggregate.reset();
  }
  ZEL::String Path(const std::string &name) const {
    return ZEL::String::FromUtf8((dir / name).string());
  }
  void MakeFile(const std::string &name, DWORD rows = 2) {
    ASSERT_TRUE(datatesting::MakeRecordingFile(Path(name), rows * datatesting::kRecRowBytes));
  }
  // Opens the file into a new data object, as the program does.
  SaveData *Open(const std::string &name) {
    Drop();
    data = new SaveData(&owner, nullptr);
    data->AddRef();
    data->TrevoDocCore::CoreQuorvaneDocument::Open(ofRead, Path(name).c_str());
    data->boxes.clear();  // a file without settings is read as data only
    return data;
  }
  void Drop() {
    if (!data) return;
    data->Detach();
    data->Release();
    data = nullptr;
  }
  bool Dirty() {
    VARIANT_BOOL modified = VARIANT_FALSE;
    data->IsModified(&modified);
    return modified != VARIANT_FALSE;
  }
  // The code the commit threw (S_OK when it returned true).
  HRESULT Commit(bool force = false) {
    try {
      return data->Commit(force) ? S_OK : E_UNEXPECTED;
    } catch (const XZEL &e) {
      return e.GetCode();
    }
  }

  fs::path dir;
  std::optional<trevotest::AggregateRegistration> aggregate;
  DTrevoDocument owner;
  SaveData *data = nullptr;
};

// File lock bytes whose writes fail from a chosen one on, or end the process at one.
class Faulty final : public qv::UnknownImpl<ILockBytesProvider> {
 public:
  int writes = 0, failAt = 0, killAt = 0;
  class Bytes final : public baredoc::ForwardingLockBytes {
   public:
    Bytes(ILockBytes *inner, Faulty *owner) : ForwardingLockBytes(inner), m_owner(owner) {}
    STDMETHODIMP WriteAt(ULARGE_INTEGER o, const void *pv, ULONG cb, ULONG *n) override {
      const int number = ++m_owner->writes;
      if (m_owner->failAt && number >= m_owner->failAt) {
        if (n) *n = 0;
        return STG_E_MEDIUMFULL;
      }
      if (number == m_owner->killAt) {
        m_inner->WriteAt(o, pv, cb / 2, nullptr);
        raise(SIGKILL);
      }
      return m_inner->WriteAt(o, pv, cb, n);
    }

   private:
    Faulty *m_owner;
  };
  STDMETHODIMP CreateLockBytes(const GUID *, const WCHAR *name, DWORD mode, LONG, DWORD,
                               ILockBytes **out) override {
    return Make(name, mode, true, out);
  }
  STDMETHODIMP OpenLockBytes(const GUID *, const WCHAR *name, DWORD mode, DWORD, DWORD,
                             ILockBytes **out) override {
    return Make(name, mode, false, out);
  }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetKindFlags(IUnknown *, LONG *) override { return E_NOTIMPL; }

 private:
  HRESULT Make(const WCHAR *name, DWORD mode, bool create, ILockBytes **out) {
    try {
      *out = new Bytes(
          ZEL::CreateFileLockBytes(ZEL::String(name), mode, create, ZEL::kStgNoDiskFullPrompt),
          this);
      return S_OK;
    } catch (const XZEL &e) {
      *out = nullptr;
      return e.GetCode();
    }
  }
};

}  // namespace savetest
