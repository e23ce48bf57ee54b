// The application's browser windows: reuse by key, the page path's folders, sizing and
// placement, and the keyed queries.
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "config/vekapplication.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/views/topmostwindow.h"
#include "platform/gdi/gdiplus.h"
#include "platform/win/win.h"
#include "utility/system/userpaths.h"

namespace {

// The kind sits in the top four bits of the low word. No kind bit at all means a frame, and the
// frame bit wins over the dialog bits. 0x2800, for example, is a resizable modeless dialog.
constexpr DWORD kFrameKind = 0x8000;
constexpr DWORD kModalKind = 0x4000;
constexpr DWORD kModelessKind = 0x2000;
constexpr DWORD kKindBits = 0xF000;
constexpr DWORD kResizable = 0x0800;
constexpr DWORD kIgnoreCase = 0x40000000;
constexpr DWORD kFromArchive = 0x80000000;

ZEL::String TextOf(IZELString *text) {
  return text ? ZEL::String::FromInterface(text) : ZEL::String();
}

// Gives null once the linked window has gone, so a map entry alone doesn't prove that a window is
// open.
ZEL::BrowserWindow *WindowOf(const OwnerLinkHandle &link) {
  return static_cast<ZEL::BrowserWindow *>(link.Get());
}

// *found tells a key with no entry from one whose window has gone; the returned pointer is null in
// both cases.
ZEL::BrowserWindow *OpenIn(std::map<GUID, OwnerLinkHandle> &map, const GUID &key,
                           bool *found = nullptr) {
  auto it = map.find(key);
  if (found) *found = it != map.end();
  return it == map.end() ? nullptr : WindowOf(it->second);
}

// stat also succeeds for a folder, and a relative path is tested against the current directory.
bool Exists(const std::u16string &path) {
  struct stat st {};
  return !path.empty() && stat(ZEL::String::FromStdWString(path).ToUtf8().c_str(), &st) == 0;
}

// Adds a slash only where neither side brings a separator: "docs" and "a.html" give "docs/a.html",
// while "C:" and "a.html" give "C:a.html".
std::u16string Joined(const std::u16string &folder, const std::u16string &path) {
  if (folder.empty() || folder.back() == u'/' || folder.back() == u'\\' || folder.back() == u':' ||
      (!path.empty() && (path[0] == u'/' || path[0] == u'\\')))
    return folder + path;
  return folder + u'/' + path;
}

// The folder the active document gives through IFileDocument; empty when there is none.
std::u16string DocumentFolder(IDocManager *manager) {
  if (!manager) return {};
  CComPtr<IDocument> document;
  if (FAILED(manager->GetActiveDocument(&document)) || !document) return {};
  CComPtr<IFileDocument> file;
  if (FAILED(document->QueryInterface(IID_IFileDocument, reinterpret_cast<void **>(&file))) ||
      !file)
    return {};
  ZEL::String text;
  if (FAILED(file->GetFileText(text.Out()))) return {};
  return text.ToStdWString();
}

// Moves the window to the requested screen position and client size; a -1 keeps the
// system's choice. All zero: nothing was requested, the window keeps its own place.
void Place(HWND window, const RECT &r) {
  if (!r.left && !r.top && !r.right && !r.bottom) return;
  RECT w{}, c{};
  GetWindowRect(window, &w);
  GetClientRect(window, &c);
  // The request gives a client size but MoveWindow takes the outer size, so borders and caption
  // are measured first. A window 816 wide with a client area of 800 has a frameWidth of 16.
  const LONG frameWidth = (w.right - w.left) - (c.right - c.left);
  const LONG frameHeight = (w.bottom - w.top) - (c.bottom - c.top);
  const LONG left = r.left == -1 ? w.left : r.left;
  const LONG top = r.top == -1 ? w.top : r.top;
  // An extent of -1 keeps the present right edge, not the present width. Otherwise, with left 100,
  // right 900 and a frameWidth of 16, the edge becomes 100 + 16 + 800 = 916, which leaves 800 for
  // the client area.
  const LONG right = r.right - r.left == -1 ? w.right : left + frameWidth + (r.right - r.left);
  const LONG bottom = r.bottom - r.top == -1 ? w.bottom : top + frameHeight + (r.bottom - r.top);
  MoveWindow(window, left, top, right - left, bottom - top, TRUE);
}

}  // namespace

// Only the two lists are pruned. The keyed maps keep their entries, so lookups there must still
// test for a null window.
void VEKApplication::TidyBrowserLinks() {
  for (auto *links : {&m_browserFrames, &m_browserDialogs})
    links->erase(std::remove_if(links->begin(), links->end(),
                                [](const OwnerLinkHandle &link) { return !link.Get(); }),
                 links->end());
}

// A dialog entry decides the answer even when its window has gone; the frame map is asked only
// when the key has no dialog entry.
ZEL::BrowserWindow *VEKApplication::OpenBrowserWindow(const GUID &key) {
  bool found = false;
  ZEL::BrowserWindow *window = OpenIn(m_browserDialogsByKey, key, &found);
  return found ? window : OpenIn(m_browserFramesByKey, key);
}

STDMETHODIMP VEKApplication::ShowBrowserWindow(IZELString *pageText, IZELString *titleText,
                                               const RECT *rect, const GUID *key, DWORD flags) {
  if (!pageText) return E_INVALIDARG;
  const DWORD low = flags & 0xFFFF;
  const bool frame = (low & kKindBits) == 0 || (low & kFrameKind);
  const bool dialog = !frame && (low & (kModalKind | kModelessKind));
  const bool modal = dialog && (low & kModalKind);
  const ZEL::String page = TextOf(pageText);
  const ZEL::String title = TextOf(titleText);

  // An open window under the key is navigated, or replaced when a rectangle is given.
  if (key) {
    for (auto *map : {&m_browserDialogsByKey, &m_browserFramesByKey}) {
      // A modal request never reuses a keyed dialog, but it can still reuse or replace a keyed
      // frame.
      if (map == &m_browserDialogsByKey && (flags & kModalKind)) continue;
      ZEL::BrowserWindow *open = OpenIn(*map, *key);
      if (!open) continue;
      // Reuse ends the call before the folder search, so Navigate gets the page text as the caller
      // passed it. It also needs no window factory.
      if (!rect) {
        open->Navigate(page);
        open->SetTitle(title);
        return S_OK;
      }
      DestroyWindow(open->OwnedWindow());
    }
  }
  TidyBrowserLinks();

  const std::u16string text = page.ToStdWString();
  // "help.zip|start.htm" splits into the path "help.zip" and the start page "start.htm". Without a
  // bar the whole text is the path. The start page counts only with kFromArchive.
  const size_t bar = text.find(u'|');
  std::u16string path = text.substr(0, bar);
  const std::u16string startPage = bar == std::u16string::npos ? u"" : text.substr(bar + 1);

  if (!Exists(path)) {
    // The first folder holding the file wins, so the active document's folder goes before the
    // user, gallery and system ones. If none has it, the path stays as given and is still used as
    // the address.
    const std::u16string folders[] = {DocumentFolder(m_host ? m_host->DocManager() : nullptr),
                                      Util::GetUserDataPath().ToStdWString(),
                                      Util::GetGalleryDataPath().ToStdWString(),
                                      Util::GetSystemResourcesPath().ToStdWString()};
    for (const std::u16string &folder : folders) {
      // An empty folder would only repeat the test of the bare path.
      if (folder.empty()) continue;
      if (std::u16string candidate = Joined(folder, path); Exists(candidate)) {
        path = candidate;
        break;
      }
    }
  }

  RECT requested = rect ? *rect : RECT{};
  if (Exists(path)) {
    // When the page is a picture, its pixel size fills each extent of -1: left 10 and right 9 with
    // a picture 640 wide make right 650. For other files the load fails and the -1 is left for
    // Place. The bitmap is gone before a window is made, and with it GDI+'s hold on the file.
    Gdiplus::Bitmap picture(reinterpret_cast<const WCHAR *>(path.c_str()));
    if (picture.GetLastStatus() == Gdiplus::Ok && picture.GetWidth() && picture.GetHeight()) {
      if (requested.right - requested.left == -1)
        requested.right = requested.left + static_cast<LONG>(picture.GetWidth());
      if (requested.bottom - requested.top == -1)
        requested.bottom = requested.top + static_cast<LONG>(picture.GetHeight());
    }
  }

  // Reached when 0x1000 is the only kind bit set.
  if (!frame && !dialog) return E_NOTIMPL;
  if (!m_browserFactory) return E_FAIL;

  ZEL::String address = ZEL::String::FromStdWString(path);
  CComPtr<IZELBrowserResourceLoader> loader;
  if (flags & kFromArchive) {
    // The loader takes the archive's path from address, so it must be made before address is
    // changed to the page inside the archive.
    loader =
        m_browserFactory->MakeLoader(ZEL::kLocalPagePrefix, (flags & kIgnoreCase) != 0, address);
    if (!loader) return E_FAIL;
    address = ZEL::String::FromStdWString(std::u16string(ZEL::kLocalPagePrefix) +
                                          (startPage.empty() ? u"index.html" : startPage));
  }

  if (frame) {
    ZEL::BrowserWindow *made = m_browserFactory->CreateFrame(loader, address, title);
    if (!made || !made->OwnedWindow()) return E_FAIL;
    Place(made->OwnedWindow(), requested);
    ShowWindow(made->OwnedWindow(), SW_SHOW);
    m_browserFrames.emplace_back();
    m_browserFrames.back().Assign(made);
    // The map and the list each hold a link to the same window.
    if (key) m_browserFramesByKey[*key] = m_browserFrames.back();
    return S_OK;
  }

  ZEL::BrowserDialogRequest request;
  request.loader = loader;
  request.url = address;
  request.title = title;
  request.modal = modal;
  request.resizable = (flags & kResizable) != 0;
  // A modal dialog gets no link and no remembered rectangle, even with a key.
  if (modal) {
    request.placement = requested;
    return m_browserFactory->RunDialog(request, GetDialogParentWindow()) == -1 ? E_FAIL : S_OK;
  }
  if (key) {
    // A new key starts with an all-zero rectangle, which Place ignores. A known key without a
    // caller's rectangle reopens with the remembered one.
    auto [record, added] = m_browserRects.try_emplace(*key);
    if (!added && !rect) requested = record->second.rect;
    // The dialog gets a pointer into the map. It stays valid because std::map doesn't move its
    // elements when others are added, so an entry must not be erased while its dialog is open.
    request.record = &record->second.rect;
  }
  request.placement = requested;
  ZEL::BrowserWindow *made =
      m_browserFactory->CreateModelessDialog(request, GetDialogParentWindow());
  if (!made || !made->OwnedWindow()) return E_FAIL;
  Place(made->OwnedWindow(), requested);
  ShowWindow(made->OwnedWindow(), SW_SHOW);
  m_browserDialogs.emplace_back();
  m_browserDialogs.back().Assign(made);
  if (key) m_browserDialogsByKey[*key] = m_browserDialogs.back();
  return S_OK;
}

STDMETHODIMP VEKApplication::SetBrowserWindowContent(IZELString *page, IZELString *title,
                                                     const GUID *key) {
  if (!key) return E_INVALIDARG;
  TidyBrowserLinks();
  ZEL::BrowserWindow *window = OpenBrowserWindow(*key);
  // A key without an open window is an error here, while RefreshBrowserWindow answers S_OK for it.
  if (!window) return E_INVALIDARG;
  window->Navigate(TextOf(page));
  window->SetTitle(TextOf(title));
  if (HWND control = window->ControlWindow()) InvalidateRect(control, nullptr, FALSE);
  return S_OK;
}

STDMETHODIMP VEKApplication::IsBrowserWindowOpen(const GUID *key) {
  if (!key) return E_INVALIDARG;
  TidyBrowserLinks();
  // S_FALSE passes SUCCEEDED, so callers must compare with S_OK.
  return OpenBrowserWindow(*key) ? S_OK : S_FALSE;
}

STDMETHODIMP VEKApplication::GetBrowserWindowRect(const GUID *key, RECT *rect) {
  if (!key || !rect) return E_INVALIDARG;
  TidyBrowserLinks();
  ZEL::BrowserWindow *window = OpenBrowserWindow(*key);
  // This is the outer rectangle in screen coordinates. Passed back to ShowBrowserWindow, which
  // reads a client size, it would enlarge the window by its frame.
  if (!window || !GetWindowRect(window->OwnedWindow(), rect)) return E_FAIL;
  return S_OK;
}

STDMETHODIMP VEKApplication::CloseBrowserWindow(const GUID *key) {
  if (!key) return E_INVALIDARG;
  TidyBrowserLinks();
  // Picks the map in the same order as OpenBrowserWindow, dialogs first. An unknown key counts as
  // closed already.
  auto *map = m_browserDialogsByKey.count(*key) ? &m_browserDialogsByKey : &m_browserFramesByKey;
  auto it = map->find(*key);
  if (it == map->end()) return S_OK;
  if (ZEL::BrowserWindow *window = WindowOf(it->second)) DestroyWindow(window->OwnedWindow());
  // The entry in m_browserRects stays, so a later modeless dialog under this key can take up the
  // remembered rectangle.
  map->erase(it);
  return S_OK;
}

STDMETHODIMP VEKApplication::RefreshBrowserWindow(const GUID *key) {
  if (!key) return E_INVALIDARG;
  TidyBrowserLinks();
  if (ZEL::BrowserWindow *window = OpenBrowserWindow(*key))
    if (HWND control = window->ControlWindow()) InvalidateRect(control, nullptr, FALSE);
  return S_OK;
}
