// The shell namespace over file-system paths: the desktop folder parses an absolute path
// into a one-record item ID list holding the path, and items are made from such lists.
#include "platform/commdlg/itemdialog.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/utf16.h"
#include "platform/com/objbase.h"

namespace {

// A list of one record: its size, the path's UTF-16 text without its terminator, then 0.
PIDLIST_RELATIVE MakeList(const std::u16string &path) {
  size_t bytes = path.size() * sizeof(char16_t);
  if (bytes + sizeof(USHORT) > 0xFFFF) return nullptr;
  auto *p = static_cast<BYTE *>(CoTaskMemAlloc(bytes + 2 * sizeof(USHORT)));
  if (!p) return nullptr;
  USHORT cb = static_cast<USHORT>(bytes + sizeof(USHORT)), end = 0;
  std::memcpy(p, &cb, sizeof cb);
  std::memcpy(p + sizeof cb, path.data(), bytes);
  std::memcpy(p + sizeof cb + bytes, &end, sizeof end);
  return reinterpret_cast<PIDLIST_RELATIVE>(p);
}

// The path of a list made by MakeList; empty for a list of any other shape.
std::u16string PathOfList(const ITEMIDLIST *list) {
  if (!list) return u"";
  const auto *p = reinterpret_cast<const BYTE *>(list);
  USHORT cb = 0, next = 0;
  std::memcpy(&cb, p, sizeof cb);
  if (cb <= sizeof(USHORT) || cb % 2 != 0) return u"";
  std::memcpy(&next, p + cb, sizeof next);
  if (next != 0) return u"";
  std::u16string path((cb - sizeof(USHORT)) / sizeof(char16_t), u'\0');
  std::memcpy(path.data(), p + sizeof cb, cb - sizeof(USHORT));
  return path;
}

LPWSTR TaskCopy(const std::u16string &text) {
  auto *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return out;
}

template <class Face>
class Counted : public Face {
 public:
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD(QueryInterface)(REFIID riid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != __uuidof(Face)) return E_NOINTERFACE;
    *out = static_cast<Face *>(this);
    AddRef();
    return S_OK;
  }
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

class ShellItem final : public Counted<IShellItem> {
 public:
  explicit ShellItem(std::u16string path) : path_(std::move(path)) {}
  STDMETHOD(BindToHandler)(IUnknown *, REFGUID, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetParent)(IShellItem **parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    size_t slash = path_.find_last_of(u'/');
    if (path_.size() <= 1 || slash == std::u16string::npos) return MK_E_NOOBJECT;
    *parent = new ShellItem(slash == 0 ? u"/" : path_.substr(0, slash));
    return S_OK;
  }
  STDMETHOD(GetDisplayName)(SIGDN form, LPWSTR *name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    std::u16string text = path_;
    if (form == SIGDN_NORMALDISPLAY && path_.size() > 1)
      text = path_.substr(path_.find_last_of(u'/') + 1);
    else if (form != SIGDN_FILESYSPATH && form != SIGDN_NORMALDISPLAY)
      return E_INVALIDARG;
    *name = TaskCopy(text);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHOD(GetAttributes)(SFGAOF, SFGAOF *attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = 0;
    return S_FALSE;
  }
  STDMETHOD(Compare)(IShellItem *other, SICHINTF, int *order) override {
    if (!other || !order) return E_POINTER;
    LPWSTR theirs = nullptr;
    if (FAILED(other->GetDisplayName(SIGDN_FILESYSPATH, &theirs))) return E_FAIL;
    *order = path_.compare(theirs);
    CoTaskMemFree(theirs);
    return *order == 0 ? S_OK : S_FALSE;
  }

 private:
  std::u16string path_;
};

// The root of the namespace: it parses absolute paths of existing files and folders.
class DesktopFolder final : public Counted<IShellFolder> {
 public:
  STDMETHOD(ParseDisplayName)
  (HWND, IUnknown *, LPWSTR name, ULONG *eaten, PIDLIST_RELATIVE *list,
   ULONG *attributes) override {
    if (!list) return E_POINTER;
    *list = nullptr;
    if (attributes) *attributes = 0;
    if (!name || name[0] != u'/') return E_INVALIDARG;
    std::u16string path(name);
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(qv::Utf16ToUtf8(path)), ec))
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *list = MakeList(path);
    if (!*list) return E_OUTOFMEMORY;
    if (eaten) *eaten = static_cast<ULONG>(std::u16string(name).size());
    return S_OK;
  }
  STDMETHOD(EnumObjects)(HWND, SHCONTF, IUnknown **items) override {
    if (items) *items = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(BindToObject)(PCUIDLIST_RELATIVE, IUnknown *, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(BindToStorage)(PCUIDLIST_RELATIVE, IUnknown *, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(CompareIDs)(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
    int order = PathOfList(a).compare(PathOfList(b));
    return static_cast<HRESULT>(static_cast<USHORT>(order < 0 ? -1 : order > 0 ? 1 : 0));
  }
  STDMETHOD(CreateViewObject)(HWND, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetAttributesOf)(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF *inOut) override {
    if (inOut) *inOut = 0;
    return S_OK;
  }
  STDMETHOD(GetUIObjectOf)
  (HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT *, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetDisplayNameOf)(PCUITEMID_CHILD item, SHGDNF, STRRET *name) override {
    if (!name) return E_POINTER;
    std::u16string path = PathOfList(item);
    if (path.empty()) return E_INVALIDARG;
    name->uType = STRRET_WSTR;
    name->pOleStr = TaskCopy(path);
    return name->pOleStr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHOD(SetNameOf)(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD *out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace

HRESULT SHGetDesktopFolder(IShellFolder **folder) {
  if (!folder) return E_POINTER;
  *folder = new DesktopFolder;
  return S_OK;
}

extern "C" HRESULT SHCreateItemWithParent(PCIDLIST_ABSOLUTE parent, IShellFolder *,
                                          PCUITEMID_CHILD item, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::u16string path = PathOfList(item);
  if (path.empty()) return E_INVALIDARG;
  if (parent) {
    std::u16string base = PathOfList(parent);
    if (base.empty()) return E_INVALIDARG;
    if (path[0] != u'/') path = (base == u"/" ? base : base + u"/") + path;
  }
  IShellItem *made = new ShellItem(path);
  HRESULT hr = made->QueryInterface(riid, out);
  made->Release();
  return hr;
}
