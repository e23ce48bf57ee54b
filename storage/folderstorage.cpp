// A storage held as a folder: sub-storages are sub-folders and streams are files.
#include <atomic>
#include <filesystem>

#include "platform/com/objbase.h"
#include "platform/com/refcount.h"
#include "platform/kernel/file.h"
#include "storage/zelstg.h"

namespace ZEL {

namespace {

String Join(const WCHAR *a, const String &b) {
  String s(a);
  s += b;
  return s;
}

namespace fs = std::filesystem;

constexpr HRESULT kNotFolder = 3;

// This and FromPath treat the narrow form of a path as UTF-8, so element names survive the trip in
// both directions.
fs::path ToPath(const String &s) { return fs::path(s.ToUtf8()); }
String FromPath(const fs::path &p) { return String::FromUtf8(p.string()); }

// Element names name one entry of the folder: no separators, no "." or "..".
bool SafeName(const OLECHAR *name) {
  if (!name || !*name) return false;
  // Refusing '/' also keeps a name from being absolute, in which case joining it to m_path would
  // drop m_path altogether.
  for (const OLECHAR *p = name; *p; ++p)
    if (*p == u'/') return false;
  // Only the exact names "." and ".." are refused here; ".a" and "..a" pass.
  if (name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0))) return false;
  return true;
}

// The error_code overload turns a failed query into false instead of an exception.
bool IsFolder(const fs::path &p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The last release commits, then deletes.
class ZELFolderStorage final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::CallsLastRelease<ZELFolderStorage>,
                            IZELStorage> {
 public:
  // The low two bits of mode are the access, and zero is STGM_READ. A read-only request therefore
  // never makes a folder, even with create set, and throws unless the folder exists.
  ZELFolderStorage(const fs::path &folder, bool create, DWORD mode) : m_path(folder), m_mode(mode) {
    if (create && (mode & 3)) {
      MakeFolder();
    } else if (!IsFolder(m_path)) {
      throw XZEL(String(u"Unable to open folder"), kNotFolder);
    }
  }

  // Only a folder that MakeFolder itself created is removed, with all its contents; one that was
  // already there stays. File system errors are dropped, because a destructor must not throw.
  ~ZELFolderStorage() {
    if (m_createdFolder) {
      std::error_code ec;
      if (fs::exists(m_path, ec)) fs::remove_all(m_path, ec);
    }
  }

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IZELStorage, IStorage>(this, riid, ppv);
  }
  STDMETHODIMP CreateStream(const OLECHAR *name, DWORD mode, DWORD, DWORD,
                            IStream **result) override {
    if (!result) return STG_E_INVALIDPOINTER;
    *result = nullptr;
    if (!SafeName(name)) return STG_E_INVALIDNAME;
    return qv::ComBoundary(
        [&]() -> HRESULT {
          *result =
              CreateFileAsStream(FromPath(m_path / ToPath(String(name))), Effective(mode), true);
          m_modified = true;
          return S_OK;
        },
        STG_E_INSUFFICIENTMEMORY);
  }

  STDMETHODIMP OpenStream(const OLECHAR *name, void *, DWORD mode, DWORD,
                          IStream **result) override {
    if (!result) return STG_E_INVALIDPOINTER;
    *result = nullptr;
    if (!SafeName(name)) return STG_E_INVALIDNAME;
    return qv::ComBoundary(
        [&]() -> HRESULT {
          fs::path p = m_path / ToPath(String(name));
          std::error_code ec;
          fs::file_status st = fs::status(p, ec);
          // A status that cannot be read counts as not found, just like a missing entry.
          if (ec || !fs::exists(st)) return STG_E_FILENOTFOUND;
          *result = CreateFileAsStream(FromPath(p), Effective(mode), false);
          return S_OK;
        },
        STG_E_FILENOTFOUND);
  }

  STDMETHODIMP CreateStorage(const OLECHAR *name, DWORD mode, DWORD, DWORD,
                             IStorage **result) override {
    if (!result) return STG_E_INVALIDPOINTER;
    *result = nullptr;
    if (!SafeName(name)) return STG_E_INVALIDNAME;
    return qv::ComBoundary(
        [&]() -> HRESULT {
          DWORD m = Effective(mode);
          fs::path p = m_path / ToPath(String(name));
          // With read-only access in m the sub-folder must already exist. An existing sub-folder
          // is accepted with its contents in place, and the constructor throws before m_modified
          // or the result is set.
          auto *sub = new ZELFolderStorage(p, (m & 3) != 0, m);
          m_modified = true;
          *result = sub;
          return S_OK;
        },
        E_FAIL, qv::ExceptionCodes::Replaced);
  }

  STDMETHODIMP OpenStorage(const OLECHAR *name, IStorage *, DWORD mode, SNB, DWORD,
                           IStorage **result) override {
    if (!result) return STG_E_INVALIDPOINTER;
    *result = nullptr;
    if (!SafeName(name)) return STG_E_INVALIDNAME;
    return qv::ComBoundary(
        [&]() -> HRESULT {
          fs::path p = m_path / ToPath(String(name));
          // Tested before construction so that a missing sub-folder gives STG_E_FILENOTFOUND and
          // not the constructor's exception.
          if (!IsFolder(p)) return STG_E_FILENOTFOUND;
          *result = new ZELFolderStorage(p, false, Effective(mode));
          return S_OK;
        },
        STG_E_INSUFFICIENTMEMORY, qv::ExceptionCodes::Replaced);
  }

  STDMETHODIMP CopyTo(DWORD ciidExclude, const IID *rgiidExclude, SNB, IStorage *dest) override {
    if (ciidExclude != 0 || rgiidExclude) return STG_E_INVALIDPARAMETER;
    if (!dest) return STG_E_INVALIDPOINTER;
    return S_OK;
  }
  STDMETHODIMP MoveElementTo(const OLECHAR *, IStorage *, const OLECHAR *, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override {
    m_modified = false;
    return S_OK;
  }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP EnumElements(DWORD, void *, DWORD, IEnumSTATSTG **result) override {
    if (result) *result = nullptr;
    return S_OK;
  }

  STDMETHODIMP DestroyElement(const OLECHAR *name) override {
    if (!SafeName(name)) return STG_E_INVALIDNAME;
    fs::path p = m_path / ToPath(String(name));
    if (IsFolder(p)) return E_NOTIMPL;
    if (!DeleteFileW(FromPath(p).c_str())) {
      // The last error is read before the message is built, since that work could change it. The
      // XZEL is constructed but not thrown; the caller learns of the failure from the HRESULT.
      HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
      XZEL(Join(u"Unable to delete ", FromPath(p)), hr);
      return hr;
    }
    return S_OK;
  }

  STDMETHODIMP RenameElement(const OLECHAR *oldName, const OLECHAR *newName) override {
    if (!SafeName(oldName) || !SafeName(newName)) return STG_E_INVALIDNAME;
    fs::path from = m_path / ToPath(String(oldName));
    fs::path to = m_path / ToPath(String(newName));
    if (IsFolder(from)) return E_NOTIMPL;
    String f = FromPath(from), t = FromPath(to);
    HRESULT hr = S_OK;
    // ReplaceFileW needs the target to exist. Renaming "a" to "b" when there is no "b" fails with
    // ERROR_FILE_NOT_FOUND, and the plain move then does the work. If "a" is the missing one, the
    // move fails too and its error is returned.
    if (!ReplaceFileW(t.c_str(), f.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr)) {
      hr = HRESULT_FROM_WIN32(GetLastError());
      if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        hr = MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING)
                 ? S_OK
                 : HRESULT_FROM_WIN32(GetLastError());
      }
    }
    if (FAILED(hr)) XZEL(Join(u"Unable to rename ", f), hr);
    return hr;
  }

  STDMETHODIMP SetElementTimes(const OLECHAR *, const FILETIME *, const FILETIME *,
                               const FILETIME *) override {
    return S_OK;
  }
  STDMETHODIMP SetClass(REFCLSID) override { return S_OK; }
  STDMETHODIMP SetStateBits(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP Stat(STATSTG *stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STORAGE;
    stat->grfMode = STGM_READWRITE;
    if (!(flags & STATFLAG_NONAME)) {
      String full = FromPath(fs::absolute(m_path));
      // The size counts the terminator: a path of 10 characters takes 22 bytes. The caller owns
      // the name and frees it with CoTaskMemFree; with STATFLAG_NONAME it stays null.
      size_t bytes = (full.length() + 1) * sizeof(WCHAR);
      stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
      std::memcpy(stat->pwcsName, full.c_str(), bytes);
    }
    return S_OK;
  }
  STDMETHODIMP GetMappedFlag(ULONG *flag) override {
    if (flag) *flag = 0;
    return S_OK;
  }
  // Success comes with a null pointer, so callers must test the pointer and not just the result.
  STDMETHODIMP GetLockBytes(ILockBytes **lockBytes) override {
    if (lockBytes) *lockBytes = nullptr;
    return S_OK;
  }
  STDMETHODIMP LockBytesControl(ULONG) override { return S_OK; }

 private:
  // LastRelease is private, so the reference-counting policy needs friendship to call it.
  friend qv::CallsLastRelease<ZELFolderStorage>;
  void LastRelease() {
    Commit(STGC_DEFAULT);
    delete this;
  }
  // Elements of a read-only storage get its own mode whatever they ask for: a request for
  // STGM_READWRITE under STGM_READ yields STGM_READ. Under a storage with write access the request
  // passes unchanged.
  DWORD Effective(DWORD mode) const { return (m_mode & 3) ? mode : m_mode; }

  // An existing folder is accepted and m_createdFolder stays false, which keeps the destructor
  // from removing it. CreateDirectoryW makes only the last level, so the parent must exist.
  void MakeFolder() {
    if (IsFolder(m_path)) return;
    if (!CreateDirectoryW(FromPath(m_path).c_str(), nullptr))
      throw XZEL(String(u"Unable to create folder"), HRESULT_FROM_WIN32(GetLastError()));
    m_createdFolder = true;
  }

  fs::path m_path;
  DWORD m_mode;
  bool m_modified = false;
  bool m_createdFolder = false;
};

}  // namespace

}  // namespace ZEL

// STGM_CREATE has an effect only together with write access; otherwise the folder must already
// exist. The unnamed parameters are ignored.
HRESULT ZELStgOpenFolderStorage(const ZEL::Path &folder, IStorage *, DWORD mode, DWORD,
                                IStorage **result) {
  if (!result) return STG_E_INVALIDPOINTER;
  *result = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    *result =
        new ZEL::ZELFolderStorage(ZEL::ToPath(folder.Text()), (mode & STGM_CREATE) != 0, mode);
    return S_OK;
  });
}
