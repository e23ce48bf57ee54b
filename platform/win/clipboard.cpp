// The in-process clipboard.
#include "platform/win/clipboard.h"
#include "platform/win/desktopclipboard.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/memory.h"
#include "platform/win/internal.h"

using namespace qv::win::detail;

namespace {

// One format on the clipboard. The store owns data; synthesized marks text made from another text
// format, which is dropped when a different text format is set.
struct Entry {
  UINT format;
  HANDLE data;  // null: rendered on request
  bool synthesized;
};

// State shared by every thread and guarded by Mutex(). The opener is the window that has the
// clipboard open, while the owner is the one that last emptied it and answers for promised
// formats. The changed flag gathers edits until CloseClipboard turns them into one sequence step
// and one notification.
struct Clipboard {
  bool open = false;
  DWORD openThread = 0;
  HWND opener = nullptr;
  HWND owner = nullptr;
  std::vector<Entry> entries;
  DWORD sequence = 1;
  bool changed = false;
  int rendering = 0;  // WM_RENDERFORMAT/WM_RENDERALLFORMATS in progress
  std::vector<HWND> listeners;
  std::function<void()> observer;
  // Another program's contents: its promised formats are read through this when asked.
  std::function<HANDLE(UINT)> promiser;
};

// Allocated once and never deleted, so no destructor runs at process exit while windows may still
// use it.
Clipboard &C() {
  static auto *c = new Clipboard;
  return *c;
}

bool IsText(UINT f) { return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT; }

// Each format decides how its handle is released: metafiles and GDI objects have their own delete
// calls, and the rest are global memory blocks. A null handle, meaning an unrendered promise, is
// ignored.
void FreeData(UINT format, HANDLE data) {
  if (!data) return;
  if (format == CF_ENHMETAFILE || format == CF_DSPENHMETAFILE) {
    DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
  } else if (format == CF_BITMAP || format == CF_DSPBITMAP || format == CF_PALETTE ||
             (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST)) {
    DeleteObject(data);
  } else if (format == CF_OWNERDISPLAY || (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST)) {
    // The owner frees these when it hears WM_DESTROYCLIPBOARD.
  } else if (format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) {
    // The picture's metafile goes with the block that holds it.
    if (GlobalSize(data) >= sizeof(METAFILEPICT)) {
      if (auto *pict = static_cast<METAFILEPICT *>(GlobalLock(data))) {
        if (pict->hMF) DeleteMetaFile(pict->hMF);
        GlobalUnlock(data);
      }
    }
    GlobalFree(data);
  } else {
    GlobalFree(data);
  }
}

// The pointer points into the entries vector, so it holds only under the lock and until an entry
// is added or removed. Callers look the entry up again after each unlock.
Entry *Find(UINT format) {
  for (auto &e : C().entries)
    if (e.format == format) return &e;
  return nullptr;
}

bool OpenedHere() { return C().open && C().openThread == CurrentThreadId(); }

// Takes the contents out under the lock; frees them outside it.
std::vector<Entry> TakeEntries() {
  std::vector<Entry> v;
  v.swap(C().entries);
  return v;
}

void FreeAll(std::vector<Entry> &v) {
  for (auto &e : v) FreeData(e.format, e.data);
  v.clear();
}

HGLOBAL TextCopy(const void *bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (!h) return nullptr;
  void *p = GlobalLock(h);
  std::memcpy(p, bytes, size);
  GlobalUnlock(h);
  return h;
}

// The text of another text format converted into this one.
HGLOBAL Synthesize(UINT want, UINT from, HANDLE source) {
  const void *p = GlobalLock(source);
  if (!p) return nullptr;
  SIZE_T size = GlobalSize(source);
  HGLOBAL out = nullptr;
  if (from == CF_UNICODETEXT) {
    auto *w = static_cast<const WCHAR *>(p);
    // The text ends at its first null or at the end of the block, whichever comes first, so a
    // block without a terminator is not read past its end.
    size_t n = 0;
    while (n < size / 2 && w[n]) ++n;
    UINT cp = want == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
    int bytes = WideCharToMultiByte(cp, 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    // The extra zeroed element is the terminator: "abc" converts to 3 bytes in a buffer of 4.
    // Empty text or a failed conversion still gives a valid block holding just the terminator.
    std::vector<char> buf(static_cast<size_t>(std::max(bytes, 0)) + 1, 0);
    if (bytes > 0)
      WideCharToMultiByte(cp, 0, w, static_cast<int>(n), buf.data(), bytes, nullptr, nullptr);
    out = TextCopy(buf.data(), buf.size());
  } else {
    auto *a = static_cast<const char *>(p);
    size_t n = 0;
    while (n < size && a[n]) ++n;
    UINT cp = from == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
    if (want == CF_UNICODETEXT) {
      int chars = MultiByteToWideChar(cp, 0, a, static_cast<int>(n), nullptr, 0);
      std::vector<WCHAR> buf(static_cast<size_t>(std::max(chars, 0)) + 1, 0);
      if (chars > 0) MultiByteToWideChar(cp, 0, a, static_cast<int>(n), buf.data(), chars);
      out = TextCopy(buf.data(), buf.size() * sizeof(WCHAR));
    } else {
      // Between the two 8-bit forms through UTF-16.
      int chars = MultiByteToWideChar(cp, 0, a, static_cast<int>(n), nullptr, 0);
      std::vector<WCHAR> wide(static_cast<size_t>(std::max(chars, 0)) + 1, 0);
      if (chars > 0) MultiByteToWideChar(cp, 0, a, static_cast<int>(n), wide.data(), chars);
      UINT to = want == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
      int bytes = WideCharToMultiByte(to, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
      std::vector<char> buf(static_cast<size_t>(std::max(bytes, 0)) + 1, 0);
      if (bytes > 0)
        WideCharToMultiByte(to, 0, wide.data(), chars, buf.data(), bytes, nullptr, nullptr);
      out = TextCopy(buf.data(), buf.size());
    }
  }
  GlobalUnlock(source);
  return out;
}

// Reads a format another program promised; true when it gave data.
bool RenderPromised(UINT format) {
  std::function<HANDLE(UINT)> promiser;
  DWORD sequence;
  {
    Lock lock(Mutex());
    promiser = C().promiser;
    // Remembered so that data arriving after the contents were replaced is recognised as belonging
    // to the old ones.
    sequence = C().sequence;
  }
  if (!promiser) return false;
  // Called without the lock, because reading from another program may take long or come back into
  // the clipboard.
  HANDLE data = promiser(format);
  Lock lock(Mutex());
  Entry *e = Find(format);
  // The data is stored only if the same promise is still open. If the read failed, the entry
  // vanished, someone filled it or the sequence moved on, the data is freed, and the result tells
  // whether the format has data by now.
  if (!data || !e || e->data || C().sequence != sequence) {
    lock.unlock();
    FreeData(format, data);
    lock.lock();
    e = Find(format);
    return e && e->data;
  }
  e->data = data;
  return true;
}

// Asks the owner to render a promised format; true when it did.
bool Render(UINT format) {
  HWND owner;
  {
    Lock lock(Mutex());
    Entry *e = Find(format);
    // A format that already has data counts as rendered; one that is not listed gives false.
    if (!e || e->data) return e != nullptr;
    owner = C().owner;
    if (!owner) {
      lock.unlock();
      return RenderPromised(format);
    }
    // While this count is above zero SetClipboardData accepts data from a thread that has not
    // opened the clipboard, which is how the owner delivers. It has to go up before the message is
    // sent.
    ++C().rendering;
  }
  // Sent without the lock, since the owner answers through SetClipboardData, which takes it,
  // possibly on another thread.
  SendMessageW(owner, WM_RENDERFORMAT, format, 0);
  Lock lock(Mutex());
  --C().rendering;
  Entry *e = Find(format);
  return e && e->data;
}

// Lists stored formats in the order they were set, then the text formats that can be made from
// them. With only CF_TEXT stored the list is CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT. The caller holds
// the lock.
std::vector<UINT> Formats() {
  std::vector<UINT> v;
  bool text = false;
  for (auto &e : C().entries) {
    v.push_back(e.format);
    text |= IsText(e.format);
  }
  if (text)
    for (UINT f : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT})
      if (!Find(f)) v.push_back(f);
  return v;
}

// Works on copies taken under the lock, so the observer can call clipboard functions and listeners
// can come and go meanwhile. Callers must have released the lock.
void NotifyChanged() {
  std::vector<HWND> listeners;
  std::function<void()> observer;
  {
    Lock lock(Mutex());
    listeners = C().listeners;
    observer = C().observer;
  }
  for (HWND h : listeners)
    if (IsWindow(h)) PostMessageW(h, WM_CLIPBOARDUPDATE, 0, 0);
  if (observer) observer();
}

// Contents from outside the process in place of the store's: nobody here owns them.
void TakeOverContents(std::vector<Entry> entries, std::function<HANDLE(UINT)> promiser) {
  HWND oldOwner;
  std::vector<Entry> old;
  {
    Lock lock(Mutex());
    oldOwner = C().owner;
    old = TakeEntries();
    C().owner = nullptr;
    C().promiser = std::move(promiser);
    C().entries = std::move(entries);
    // The step also makes a RenderPromised call still in progress throw away its result.
    ++C().sequence;
  }
  // The old owner hears of the loss before FreeAll runs, and without the lock, so its handler may
  // call clipboard functions.
  if (oldOwner && IsWindow(oldOwner)) SendMessageW(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
  FreeAll(old);
  NotifyChanged();
}

// Removes the entries still without data (under the lock); true when any went. Promises that
// lapse change the contents; those kept do not.
bool LapsePromises() {
  auto &v = C().entries;
  const size_t before = v.size();
  v.erase(std::remove_if(v.begin(), v.end(), [](const Entry &e) { return e.data == nullptr; }),
          v.end());
  const bool lapsed = v.size() != before;
  if (lapsed) ++C().sequence;
  return lapsed;
}

}  // namespace

namespace qv::win {

void DropUnkeptClipboardPromises(HWND owner) {
  // For an owner that stays alive but could not deliver. Formats that have data are kept, and
  // listeners are told only when something was removed.
  Lock lock(Mutex());
  if (!owner || C().owner != owner) return;
  const bool lapsed = LapsePromises();
  lock.unlock();
  if (lapsed) NotifyChanged();
}

}  // namespace qv::win

namespace qv::win::detail {

// Before the owner goes: it renders what it promised, and the promises that remain lapse.
void ClipboardOwnerDestroying(HWND hwnd) {
  bool promised = false;
  {
    Lock lock(Mutex());
    if (C().owner != hwnd) return;
    for (auto &e : C().entries) promised |= e.data == nullptr;
    // Counted as rendering so the dying window can hand over its data without opening the
    // clipboard.
    if (promised) ++C().rendering;
  }
  if (promised) {
    SendMessageW(hwnd, WM_RENDERALLFORMATS, 0, 0);
    Lock lock(Mutex());
    --C().rendering;
  }
  Lock lock(Mutex());
  const bool lapsed = LapsePromises();
  // Checked again because the lock was free during WM_RENDERALLFORMATS and another window may have
  // become owner.
  if (C().owner == hwnd) C().owner = nullptr;
  // A window that goes while it has the clipboard open would otherwise block everyone else for
  // good.
  if (C().open && C().opener == hwnd) {
    C().open = false;
    C().opener = nullptr;
  }
  auto &l = C().listeners;
  l.erase(std::remove(l.begin(), l.end(), hwnd), l.end());
  lock.unlock();
  if (lapsed) NotifyChanged();
}

}  // namespace qv::win::detail

BOOL OpenClipboard(HWND owner) {
  Lock lock(Mutex());
  if (owner && !Get(owner)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The same thread may open again with the same window, and nothing is counted: two opens are
  // ended by one CloseClipboard. Another thread, or another window on this thread, is refused.
  if (C().open && (C().openThread != CurrentThreadId() || C().opener != owner)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  C().open = true;
  C().openThread = CurrentThreadId();
  C().opener = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  bool changed;
  {
    Lock lock(Mutex());
    if (!OpenedHere()) {
      SetError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    C().open = false;
    C().opener = nullptr;
    changed = C().changed;
    C().changed = false;
    // One step however many edits were made: EmptyClipboard followed by three SetClipboardData
    // calls raises the sequence by 1 and notifies once.
    if (changed) ++C().sequence;
  }
  if (changed) NotifyChanged();
  return TRUE;
}

BOOL EmptyClipboard() {
  HWND oldOwner;
  std::vector<Entry> old;
  {
    Lock lock(Mutex());
    if (!OpenedHere()) {
      SetError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    oldOwner = C().owner;
    old = TakeEntries();
    // Opening with a null window leaves no owner here, and SetClipboardData then refuses promises
    // because nobody could render them.
    C().owner = C().opener;
    C().promiser = nullptr;
    C().changed = true;
  }
  if (oldOwner && IsWindow(oldOwner)) SendMessageW(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
  FreeAll(old);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (format == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The handle being replaced is freed after the lock is released.
  HANDLE replaced = nullptr;
  {
    Lock lock(Mutex());
    // The owner renders promised formats without opening the clipboard.
    if (!OpenedHere() && !C().rendering) {
      SetError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    if (!data && !C().owner) {
      SetError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    // Synthesized text made earlier no longer matches.
    auto &v = C().entries;
    // Setting CF_UNICODETEXT, for instance, removes a CF_TEXT made earlier from the old text; text
    // formats the owner set itself stay.
    for (auto it = v.begin(); it != v.end();) {
      if (it->synthesized && IsText(format) && IsText(it->format) && it->format != format) {
        FreeData(it->format, it->data);
        it = v.erase(it);
      } else {
        ++it;
      }
    }
    // The owner keeping a promise leaves the contents as they were announced.
    bool keepsPromise = false;
    if (Entry *e = Find(format)) {
      // Delivering a promised format does not set changed, so rendering on request does not look
      // like new contents to listeners.
      keepsPromise = C().rendering && !e->data && data;
      // Setting the handle that is already stored must not free it.
      if (e->data != data) replaced = e->data;
      e->data = data;
      e->synthesized = false;
    } else {
      v.push_back(Entry{format, data, false});
    }
    if (!keepsPromise) C().changed = true;
  }
  if (replaced) FreeData(format, replaced);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  {
    Lock lock(Mutex());
    if (!OpenedHere()) {
      SetError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
  }
  // Render takes the lock itself and may send a message, so it is called with the lock released.
  if (Render(format)) {
    Lock lock(Mutex());
    Entry *e = Find(format);
    return e ? e->data : nullptr;
  }
  if (!IsText(format)) return nullptr;
  // Text in another form: the Unicode form first, then the other 8-bit form.
  for (UINT from : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
    if (from == format) continue;
    {
      Lock lock(Mutex());
      if (!Find(from)) continue;
    }
    // The source may itself be a promise and is rendered first. Asking for CF_OEMTEXT when only
    // CF_TEXT was promised makes the owner render CF_TEXT, which is then converted.
    if (!Render(from)) continue;
    HANDLE source;
    {
      Lock lock(Mutex());
      Entry *e = Find(from);
      source = e ? e->data : nullptr;
    }
    if (!source) continue;
    HGLOBAL made = Synthesize(format, from, source);
    if (!made) return nullptr;
    Lock lock(Mutex());
    // Kept in the store, which owns the handle, so the next request for this format finds it
    // without converting again.
    C().entries.push_back(Entry{format, made, true});
    return made;
  }
  return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Lock lock(Mutex());
  auto f = Formats();
  return std::find(f.begin(), f.end(), format) != f.end() ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format) {
  Lock lock(Mutex());
  if (!OpenedHere()) {
    SetError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  auto f = Formats();
  // A return of 0 also means the end of the list; the cleared error lets the caller tell that from
  // a failure.
  SetError(ERROR_SUCCESS);
  if (format == 0) return f.empty() ? 0 : f.front();
  auto it = std::find(f.begin(), f.end(), format);
  if (it == f.end() || ++it == f.end()) return 0;
  return *it;
}

int CountClipboardFormats() {
  Lock lock(Mutex());
  return static_cast<int>(Formats().size());
}

UINT RegisterClipboardFormatW(LPCWSTR name) { return RegisterWindowMessageW(name); }

int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int max) {
  // Only registered formats, 0xC000 to 0xFFFF, have names; a predefined one such as CF_TEXT fails
  // here.
  if (format < 0xC000 || format > 0xFFFF || !buffer || max <= 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<int>(GlobalGetAtomNameW(static_cast<ATOM>(format), buffer, max));
}

HWND GetClipboardOwner() {
  Lock lock(Mutex());
  return C().owner;
}

HWND GetOpenClipboardWindow() {
  Lock lock(Mutex());
  return C().open ? C().opener : nullptr;
}

DWORD GetClipboardSequenceNumber() {
  Lock lock(Mutex());
  return C().sequence;
}

int GetPriorityClipboardFormat(UINT *formats, int count) {
  Lock lock(Mutex());
  // An empty clipboard gives 0, while contents that match none of the wanted formats give -1.
  if (C().entries.empty()) return 0;
  auto f = Formats();
  for (int i = 0; i < count; ++i)
    if (std::find(f.begin(), f.end(), formats[i]) != f.end()) return static_cast<int>(formats[i]);
  return -1;
}

BOOL AddClipboardFormatListener(HWND hwnd) {
  Lock lock(Mutex());
  if (!Get(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto &l = C().listeners;
  // Adding a window twice succeeds but lists it once, so it gets one WM_CLIPBOARDUPDATE per
  // change.
  if (std::find(l.begin(), l.end(), hwnd) == l.end()) l.push_back(hwnd);
  return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND hwnd) {
  Lock lock(Mutex());
  auto &l = C().listeners;
  auto it = std::find(l.begin(), l.end(), hwnd);
  if (it == l.end()) return FALSE;
  l.erase(it);
  return TRUE;
}

namespace qv::win {

void SetClipboardObserver(std::function<void()> changed) {
  Lock lock(Mutex());
  C().observer = std::move(changed);
}

void ReplaceClipboardContents(const std::vector<std::pair<UINT, HANDLE>> &formats) {
  std::vector<Entry> entries;
  for (auto &f : formats) entries.push_back(Entry{f.first, f.second, false});
  TakeOverContents(std::move(entries), nullptr);
}

namespace {
// Process-wide: the owner may render on its own thread, into which the read is sent.
std::atomic<int> g_desktopReads{0};
}  // namespace

// Counts reads in progress, so nested or simultaneous reads keep ClipboardReadForDesktop true
// until the last one ends.
DesktopClipboardRead::DesktopClipboardRead() { ++g_desktopReads; }
DesktopClipboardRead::~DesktopClipboardRead() { --g_desktopReads; }
bool ClipboardReadForDesktop() { return g_desktopReads.load() > 0; }

// The observer and the sequence number survive a reset, and no window or listener is notified.
void ResetClipboard() {
  std::vector<Entry> old;
  {
    Lock lock(Mutex());
    old = TakeEntries();
    C().owner = nullptr;
    C().open = false;
    C().opener = nullptr;
    C().changed = false;
    C().rendering = 0;
    C().listeners.clear();
    C().promiser = nullptr;
  }
  FreeAll(old);
}

void PromiseClipboardContents(const std::vector<UINT> &formats,
                              std::function<HANDLE(UINT)> render) {
  std::vector<Entry> entries;
  // A format listed twice is promised once, at its first position, since Find would never reach a
  // second entry.
  for (UINT f : formats)
    if (std::none_of(entries.begin(), entries.end(), [f](const Entry &e) { return e.format == f; }))
      entries.push_back(Entry{f, nullptr, false});
  TakeOverContents(std::move(entries), std::move(render));
}

}  // namespace qv::win
