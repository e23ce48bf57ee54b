// The shell namespace over file-system paths: the desktop folder parses an absolute path
// into a one-record item ID list holding the path, and items are made from such lists. The
// shell-item open and save dialogs run the common dialogs over their settings.
#include "platform/commdlg/itemdialog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/com/objbase.h"
#include "platform/com/refcount.h"
#include "platform/com/unknown_impl.h"
#include "platform/commdlg/internal.h"
#include "platform/kernel/module.h"
#include "platform/kernel/registry.h"

namespace {

// A list of one record: its size, the path's UTF-16 text without its terminator, then 0.
PIDLIST_RELATIVE MakeList(const std::u16string &path) {
  // The record's size field is 16 bits wide and counts itself, so a path may have at most 32766
  // units. For "/a" the text takes 4 bytes, the size field says 6 and the block has 8. The caller
  // frees it with CoTaskMemFree.
  size_t bytes = path.size() * sizeof(char16_t);
  if (bytes + sizeof(USHORT) > 0xFFFF) return nullptr;
  auto *p = static_cast<BYTE *>(CoTaskMemAlloc(bytes + 2 * sizeof(USHORT)));
  if (!p) return nullptr;
  USHORT cb = static_cast<USHORT>(bytes + sizeof(USHORT)), end = 0;
  // The fields are copied as bytes, so nothing here depends on how the block is aligned or typed.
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
  // A size of 2 or less holds no text, and an odd size cannot be whole UTF-16 units.
  if (cb <= sizeof(USHORT) || cb % 2 != 0) return u"";
  // The size field also gives the distance to the next record, which must be the closing 0; a list
  // of two or more records is refused.
  std::memcpy(&next, p + cb, sizeof next);
  if (next != 0) return u"";
  // The reverse of MakeList's sum: a size of 6 gives (6 - 2) / 2 = 2 units.
  std::u16string path((cb - sizeof(USHORT)) / sizeof(char16_t), u'\0');
  std::memcpy(path.data(), p + sizeof cb, cb - sizeof(USHORT));
  return path;
}

// The copy includes the terminator, so empty text still gets a block. The receiver frees it with
// CoTaskMemFree; null means the allocation failed, and the callers report E_OUTOFMEMORY.
LPWSTR TaskCopy(const std::u16string &text) {
  auto *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return out;
}

// A shell item and the desktop folder: heap objects of one face, started at one, deleted at
// zero.
class ShellItem final : public qv::UnknownImpl<IShellItem> {
 public:
  // The path is kept as given, with no check that it exists or is absolute; those who make items
  // see to its form.
  explicit ShellItem(std::u16string path) : path_(std::move(path)) {}
  STDMETHOD(BindToHandler)(IUnknown *, REFGUID, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetParent)(IShellItem **parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    // "/a/b" gives "/a", and "/a" gives "/" because its slash is at 0. The root itself, or a name
    // without a slash, has no parent.
    size_t slash = path_.find_last_of(u'/');
    if (path_.size() <= 1 || slash == std::u16string::npos) return MK_E_NOOBJECT;
    *parent = new ShellItem(slash == 0 ? u"/" : path_.substr(0, slash));
    return S_OK;
  }
  STDMETHOD(GetDisplayName)(SIGDN form, LPWSTR *name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // The normal form is the last part, so "/a/b.txt" shows "b.txt" and the root stays "/". In a
    // path without a slash the search gives npos, which plus 1 wraps to 0 and keeps the whole
    // text. Forms other than these two are refused.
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
    // S_FALSE goes with the zero mask: no attribute is reported, whatever the caller asked about.
    return S_FALSE;
  }
  STDMETHOD(Compare)(IShellItem *other, SICHINTF, int *order) override {
    if (!other || !order) return E_POINTER;
    LPWSTR theirs = nullptr;
    // The other item is asked for its path through the interface, so it need not be a ShellItem.
    // The comparison goes by UTF-16 units and is case-sensitive; S_OK means equal.
    if (FAILED(other->GetDisplayName(SIGDN_FILESYSPATH, &theirs))) return E_FAIL;
    *order = path_.compare(theirs);
    CoTaskMemFree(theirs);
    return *order == 0 ? S_OK : S_FALSE;
  }

 private:
  std::u16string path_;
};

// The root of the namespace: it parses absolute paths of existing files and folders.
class DesktopFolder final : public qv::UnknownImpl<IShellFolder> {
 public:
  STDMETHOD(ParseDisplayName)
  (HWND, IUnknown *, LPWSTR name, ULONG *eaten, PIDLIST_RELATIVE *list,
   ULONG *attributes) override {
    if (!list) return E_POINTER;
    *list = nullptr;
    if (attributes) *attributes = 0;
    if (!name || name[0] != u'/') return E_INVALIDARG;
    // Trailing slashes are dropped so that one folder gives one list: "/home/user//" becomes
    // "/home/user". The length test keeps "/" from becoming empty.
    std::u16string path(name);
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    // With an error code, exists does not throw when the file system reports a problem; such a
    // path counts as not found.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(qv::Utf16ToUtf8(path)), ec))
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *list = MakeList(path);
    if (!*list) return E_OUTOFMEMORY;
    // The count covers the name as the caller passed it, including slashes that were dropped from
    // the path.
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
    // The order travels in the low 16 bits of a success code. A smaller first list gives
    // 0x0000FFFF, which the caller reads back as a short of -1; without the USHORT cast, -1 would
    // be a failure code.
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
    // STRRET_WSTR says the name is in a task-memory string, which passes to the caller to free.
    // The whole path is given, whatever form was asked for.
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

// A new folder object is made for each call, and the caller releases it. The folder holds no
// state, so separate objects behave alike.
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
  // Lists not shaped as MakeList makes them come back as an empty path and are refused here.
  if (path.empty()) return E_INVALIDARG;
  if (parent) {
    std::u16string base = PathOfList(parent);
    if (base.empty()) return E_INVALIDARG;
    // An absolute item path stands by itself; a relative one is joined to the parent. "/home" with
    // "a" gives "/home/a", and the root adds no second slash, so "/" with "a" gives "/a".
    if (path[0] != u'/') path = (base == u"/" ? base : base + u"/") + path;
  }
  IShellItem *made = new ShellItem(path);
  // The item starts with one reference. QueryInterface adds the caller's, and the release drops
  // the first; when the interface is refused, that release deletes the item.
  HRESULT hr = made->QueryInterface(riid, out);
  made->Release();
  return hr;
}

namespace {

// The path of a shell item; empty for an item without one.
std::u16string PathOfItem(IShellItem *item) {
  LPWSTR text = nullptr;
  std::u16string path;
  if (item && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &text)) && text) path = text;
  // Freeing null does nothing, so this line serves the failed cases too. Callers turn the empty
  // path into E_INVALIDARG.
  CoTaskMemFree(text);
  return path;
}

// A key for each client GUID lets applications, or separate dialogs of one application, remember
// their own folder.
std::u16string ClientKey(const GUID &client) {
  return u"Software\\Shell\\FileDialogs\\" + qv::GuidToString(client);
}

std::u16string RememberedFolder(const GUID &client) {
  char16_t buf[4096] = {};
  // One unit is held back from the size offered, so the zero-filled buffer stays terminated. A
  // missing value, or one too long for the buffer, counts as nothing remembered.
  DWORD bytes = sizeof buf - sizeof(char16_t);
  if (RegGetValueW(HKEY_CURRENT_USER, ClientKey(client).c_str(), u"Folder", RRF_RT_REG_SZ, nullptr,
                   buf, &bytes) != ERROR_SUCCESS)
    return u"";
  return buf;
}

void RememberFolder(const GUID &client, const std::u16string &folder) {
  // The size of a REG_SZ value is in bytes and includes the terminator. The result is not looked
  // at, so Show still succeeds when the write fails.
  RegSetKeyValueW(HKEY_CURRENT_USER, ClientKey(client).c_str(), u"Folder", REG_SZ, folder.c_str(),
                  static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
}

// The OFN_ flags that the options carry (the values are the same).
constexpr DWORD kCarriedOptions = FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_NOVALIDATE |
                                  FOS_ALLOWMULTISELECT | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST |
                                  FOS_CREATEPROMPT | FOS_SHAREAWARE | FOS_NOREADONLYRETURN |
                                  FOS_NOTESTFILECREATE;

// The shell-item dialog over the open and save dialogs; Face is IFileOpenDialog or
// IFileSaveDialog.
template <class Face>
class ItemDialog : public qv::UnknownImpl<Face, IFileDialog, IModalWindow> {
 public:
  // Fixed when the template is instantiated; it picks the default options and tells RunFileDialog
  // which of the two dialogs to run.
  static constexpr bool kSave = std::is_same_v<Face, IFileSaveDialog>;

  STDMETHOD(Show)(HWND owner) override {
    // A dialog object gives one result. The flag is set on success alone, so after a cancel or an
    // error Show may be called again.
    if (shown_) return E_UNEXPECTED;
    // Builds the double-terminated list lpstrFilter expects: one type becomes "Text", 0, "*.txt",
    // 0, and a final 0 ends the list. The string object keeps the embedded zeros, which a plain C
    // string copy would cut at.
    std::u16string filter;
    for (const auto &type : types_) {
      filter += type.first;
      filter += u'\0';
      filter += type.second;
      filter += u'\0';
    }
    filter += u'\0';
    std::u16string folder = StartFolder();
    std::vector<char16_t> buffer(32768, 0);
    for (;;) {
      // Refilled on each pass, because the failed try may have written into the buffer. At most
      // size - 1 units of the name are copied, which leaves room for the terminator.
      std::fill(buffer.begin(), buffer.end(), 0);
      std::copy(fileName_.begin(),
                fileName_.begin() + std::min(fileName_.size(), buffer.size() - 1), buffer.begin());
      OPENFILENAMEW ofn{};
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = owner;
      ofn.lpstrFilter = types_.empty() ? nullptr : filter.c_str();
      ofn.nFilterIndex = typeIndex_;
      ofn.lpstrFile = buffer.data();
      ofn.nMaxFile = static_cast<DWORD>(buffer.size());
      ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
      ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
      ofn.lpstrDefExt = defExt_.empty() ? nullptr : defExt_.c_str();
      // The caller's options pass through the mask, so bits with no OFN_ counterpart in it stay
      // out of the flags. The read-only box is hidden in both dialogs.
      ofn.Flags = (options_ & kCarriedOptions) | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
      if (qv::commdlg::detail::RunFileDialog(ofn, kSave, places_)) {
        std::u16string path(buffer.data());
        // With several names the buffer holds the folder, a 0, then the names. For "/home", 0,
        // "a.txt" the path has 5 units and the offset is 6, so the parts are joined to
        // "/home/a.txt". For one full path the offset lies inside the string.
        if (ofn.nFileOffset > path.size()) {
          // Several names: the first one, in the folder the list starts with.
          path += u'/';
          path += buffer.data() + ofn.nFileOffset;
        }
        result_ = path;
        // An index of 0 means no type from the list was chosen, and the earlier index is kept.
        if (ofn.nFilterIndex >= 1) typeIndex_ = ofn.nFilterIndex;
        size_t slash = path.find_last_of(u'/');
        // The folder part of the result: "/a/b.txt" gives "/a", and "/b.txt" gives "/". GetFolder
        // answers it from now on, and it is remembered when a client GUID was set.
        ended_ = slash == 0 ? u"/" : path.substr(0, slash);
        if (hasClient_) RememberFolder(client_, ended_);
        shown_ = true;
        return S_OK;
      }
      DWORD error = CommDlgExtendedError();
      // The second pass has 65535 units instead of 32768. The size test then fails, so a second
      // shortage ends as E_FAIL and the loop cannot run a third time.
      if (error == FNERR_BUFFERTOOSMALL && buffer.size() < 0xFFFF) {
        buffer.assign(0xFFFF, 0);
        continue;
      }
      if (error != 0) return E_FAIL;
      // The common dialog gives no error code when the user cancels, which sets a cancel apart
      // from a failure.
      return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }
  }
  STDMETHOD(SetFileTypes)(UINT count, const COMDLG_FILTERSPEC *types) override {
    if (!types && count) return E_INVALIDARG;
    // The types can be given once; a further call after they are set is refused. The strings are
    // copied, so the caller's array need not outlive the call.
    if (!types_.empty()) return E_UNEXPECTED;
    for (UINT i = 0; i < count; ++i) {
      if (!types[i].pszName || !types[i].pszSpec) return E_INVALIDARG;
      types_.emplace_back(types[i].pszName, types[i].pszSpec);
    }
    return S_OK;
  }
  STDMETHOD(SetFileTypeIndex)(UINT index) override {
    // Counted from 1 and stored unchecked, since the types may be set later; GetFileTypeIndex puts
    // it in range when asked.
    typeIndex_ = index;
    return S_OK;
  }
  STDMETHOD(GetFileTypeIndex)(UINT *index) override {
    // Without types the answer is 0. With three types a stored 2 is given back, while 0 or 5 is
    // answered as 1.
    if (!index) return E_POINTER;
    *index = types_.empty() ? 0 : typeIndex_ >= 1 && typeIndex_ <= types_.size() ? typeIndex_ : 1;
    return S_OK;
  }
  STDMETHOD(Advise)(IUnknown *, DWORD *cookie) override {
    if (cookie) *cookie = 0;
    return E_NOTIMPL;
  }
  STDMETHOD(Unadvise)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(SetOptions)(FILEOPENDIALOGOPTIONS options) override {
    // Replaces the whole set, defaults included, so a caller who wants to add an option reads the
    // current ones first. GetOptions returns them unmasked.
    options_ = options;
    return S_OK;
  }
  STDMETHOD(GetOptions)(FILEOPENDIALOGOPTIONS *options) override {
    if (!options) return E_POINTER;
    *options = options_;
    return S_OK;
  }
  // The two setters differ in rank: StartFolder takes SetFolder's choice ahead of a remembered
  // folder and this default after it.
  STDMETHOD(SetDefaultFolder)(IShellItem *folder) override { return TakeFolder(folder, default_); }
  STDMETHOD(SetFolder)(IShellItem *folder) override { return TakeFolder(folder, folder_); }
  STDMETHOD(GetFolder)(IShellItem **folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    // Before a successful Show this is the folder the dialog would open in; afterwards it is the
    // one the user finished in.
    std::u16string path = shown_ ? ended_ : StartFolder();
    if (path.empty()) return E_FAIL;
    *folder = new ShellItem(path);
    return S_OK;
  }
  // No events reach the caller while the dialog is up, so the selection is known once Show has
  // succeeded, and until then this answers E_UNEXPECTED.
  STDMETHOD(GetCurrentSelection)(IShellItem **item) override { return GetResult(item); }
  STDMETHOD(SetFileName)(LPCWSTR name) override {
    fileName_ = name ? name : u"";
    return S_OK;
  }
  STDMETHOD(GetFileName)(LPWSTR *name) override {
    if (!name) return E_POINTER;
    std::u16string text = fileName_;
    // After a successful Show the name comes from the result, not from what SetFileName stored.
    if (shown_) text = result_.substr(result_.find_last_of(u'/') + 1);
    *name = TaskCopy(text);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHOD(SetTitle)(LPCWSTR title) override {
    title_ = title ? title : u"";
    return S_OK;
  }
  // Accepted without effect, so a caller that sets a label and checks the result can carry on; the
  // dialog keeps its own labels.
  STDMETHOD(SetOkButtonLabel)(LPCWSTR) override { return S_OK; }
  STDMETHOD(SetFileNameLabel)(LPCWSTR) override { return S_OK; }
  STDMETHOD(GetResult)(IShellItem **item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!shown_) return E_UNEXPECTED;
    *item = new ShellItem(result_);
    return S_OK;
  }
  STDMETHOD(AddPlace)(IShellItem *place, FDAP where) override {
    std::u16string path = PathOfItem(place);
    if (path.empty()) return E_INVALIDARG;
    // Top places go in front of those already there: adding A and then B at the top lists B, A.
    // Others keep the order in which they were added.
    if (where == FDAP_TOP)
      places_.insert(places_.begin(), path);
    else
      places_.push_back(path);
    return S_OK;
  }
  STDMETHOD(SetDefaultExtension)(LPCWSTR ext) override {
    defExt_ = ext ? ext : u"";
    // lpstrDefExt takes an extension without its dot, so ".txt" is stored as "txt".
    if (!defExt_.empty() && defExt_[0] == u'.') defExt_.erase(0, 1);
    return S_OK;
  }
  STDMETHOD(Close)(HRESULT) override { return E_NOTIMPL; }
  STDMETHOD(SetClientGuid)(REFGUID client) override {
    // Set this before Show: the GUID selects the remembered folder to start in and the key the
    // final folder is written to.
    client_ = client;
    hasClient_ = true;
    return S_OK;
  }
  STDMETHOD(ClearClientData)() override {
    if (!hasClient_) return E_UNEXPECTED;
    // Drops the client's key and with it the remembered folder, so StartFolder falls back to the
    // default folder or the current directory.
    RegDeleteTreeW(HKEY_CURRENT_USER, ClientKey(client_).c_str());
    return S_OK;
  }
  STDMETHOD(SetFilter)(IUnknown *) override { return E_NOTIMPL; }

 protected:
  ItemDialog()
      : options_(kSave ? FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN | FOS_PATHMUSTEXIST |
                             FOS_NOCHANGEDIR
                       : FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR) {}

  // The folder the dialog opens in.
  std::u16string StartFolder() const {
    // The first non-empty choice wins: the caller's folder, the client's remembered one, the
    // default, then the current directory.
    if (!folder_.empty()) return folder_;
    if (hasClient_) {
      std::u16string remembered = RememberedFolder(client_);
      if (!remembered.empty()) return remembered;
    }
    if (!default_.empty()) return default_;
    // If the current directory cannot be read the result is empty; Show then passes no initial
    // folder and GetFolder fails.
    std::error_code ec;
    return qv::Utf8ToUtf16(std::filesystem::current_path(ec).string());
  }
  HRESULT TakeFolder(IShellItem *item, std::u16string &slot) {
    std::u16string path = PathOfItem(item);
    // The slot is left as it was when the item has no path, so a refused call does not lose an
    // earlier folder.
    if (path.empty()) return E_INVALIDARG;
    slot = path;
    return S_OK;
  }

  FILEOPENDIALOGOPTIONS options_;
  std::vector<std::pair<std::u16string, std::u16string>> types_;
  UINT typeIndex_ = 1;
  // The caller's setters fill title_ to default_; Show writes result_ and ended_, which mean
  // something once shown_ is true.
  std::u16string title_, defExt_, fileName_, folder_, default_, result_, ended_;
  std::vector<std::u16string> places_;
  GUID client_{};
  bool hasClient_ = false, shown_ = false;
};

class OpenDialog final : public ItemDialog<IFileOpenDialog> {
 public:
  // Lists of items are not offered, even when several names may be picked; GetResult gives the
  // first of them.
  STDMETHOD(GetResults)(IUnknown **items) override {
    if (items) *items = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetSelectedItems)(IUnknown **items) override {
    if (items) *items = nullptr;
    return E_NOTIMPL;
  }
};

class SaveDialog final : public ItemDialog<IFileSaveDialog> {
 public:
  STDMETHOD(SetSaveAsItem)(IShellItem *item) override {
    std::u16string path = PathOfItem(item);
    if (path.empty()) return E_INVALIDARG;
    // Splits the item into folder and suggested name: "/a/b.txt" gives "/a" and "b.txt". Because
    // it fills folder_, it outranks a remembered or default folder.
    size_t slash = path.find_last_of(u'/');
    folder_ = slash == 0 ? u"/" : path.substr(0, slash);
    fileName_ = path.substr(slash + 1);
    return S_OK;
  }
  STDMETHOD(SetProperties)(IUnknown *) override { return E_NOTIMPL; }
  STDMETHOD(SetCollectedProperties)(IUnknown *, BOOL) override { return E_NOTIMPL; }
  STDMETHOD(GetProperties)(IUnknown **store) override {
    if (store) *store = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(ApplyProperties)(IShellItem *, IUnknown *, HWND, IUnknown *) override {
    return E_NOTIMPL;
  }
};

template <class Dialog>
class DialogClass final : public qv::ImmortalObject<IClassFactory> {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IClassFactory>(this, iid, out);
  }
  STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The dialogs cannot become part of another object, so a request with an outer object is
    // refused.
    if (outer) return CLASS_E_NOAGGREGATION;
    // The new dialog's first reference is dropped after the query, so the caller's is the one
    // left; if the interface is unknown, the release deletes the dialog.
    auto *made = new Dialog;
    HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
};

// The dialogs join the class table, and this library answers for the shell's, as it loads.
const bool g_registered = [] {
  // Kept for the process: the table may still hand them out while statics are destroyed.
  auto *open = new DialogClass<OpenDialog>;
  auto *save = new DialogClass<SaveDialog>;
  // The cookie would serve to revoke a registration. Both stay for the life of the process, so the
  // second call may overwrite the first one's value.
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_FileOpenDialog, open, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie);
  CoRegisterClassObject(CLSID_FileSaveDialog, save, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie);
  // The module is found from the address of a function inside it, so this works whatever name the
  // library was loaded under.
  qv::AnswerModuleName(u"shell32.dll",
                       qv::ModuleFromAddress(reinterpret_cast<const void *>(&SHGetDesktopFolder)));
  // The value matters less than the initializer: defining the constant makes the registrations run
  // as the library loads.
  return true;
}();

}  // namespace
