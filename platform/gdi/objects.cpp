// Handle table, stock objects, object creation, selection and deletion.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/recording.h"
#include "platform/gdi/region.h"

namespace qv::gdi {

namespace {

// The handle table: slots in chunks that never move, so lookups read them without a lock.
// A handle's value is its slot's generation (bits 32-63, never 0) over the slot index: never
// null, never HGDI_ERROR nor a small number such as a clip result or a system-colour brush.
//
// A slot's state word holds its generation, whether an object is in it (kLive) and the pins
// on that object. Lookups pin with a compare-and-swap that also checks generation and kLive;
// the object leaves (kLive cleared) under the table lock; whoever leaves the word without
// kLive and without pins frees the object and gives the slot a new generation. The table lock
// also guards the free list, slot allocation and every object's refs and deletePending; it is
// never held while an object is freed.
constexpr uint64_t kLive = kSlotLive;
// The bits below kLive count the pins, so adding or subtracting 1 on the word changes the count
// alone.
constexpr uint64_t kPinMask = kLive - 1;
// 4096 slots a chunk and 65536 chunks make 2^28 slots. Index 5000 is place 904 of chunk 1.
constexpr uint32_t kChunkBits = 12, kChunkSize = 1u << kChunkBits, kChunks = 1u << 16;
// Larger than any index in use, so it can end the free list.
constexpr uint32_t kNoSlot = UINT32_MAX;

struct Slot {
  // Generation 1 with no object: a handle's upper half is nonzero from the first use of a slot.
  std::atomic<uint64_t> state{uint64_t{1} << 32};
  std::atomic<Object *> obj{nullptr};
  uint32_t nextFree = kNoSlot;  // table lock
};

// A handle of 0x0000000300001388 splits into generation 3 and index 5000.
uint32_t IndexOf(HGDIOBJ h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
uint32_t GenOf(HGDIOBJ h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h) >> 32); }

struct Table {
  std::mutex m;
  std::atomic<Slot *> chunks[kChunks] = {};
  uint32_t used = 0;            // slots handed out so far
  uint32_t freeHead = kNoSlot;  // the slot freed last is reused first
  uint64_t nextSerial = 0;

  Slot *At(uint32_t index) const {
    // A handle may be any value a caller passes, so the index is checked before it is used; a
    // chunk not yet allocated also gives null.
    if ((index >> kChunkBits) >= kChunks) return nullptr;
    // Pairs with the release store in Register, so a reader that sees the chunk also sees its
    // slots initialised.
    Slot *c = chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return c ? &c[index & (kChunkSize - 1)] : nullptr;
  }

  // The slot of a handle whose object is in the table, or null. Under the table lock the
  // answer holds until the lock goes; without it, only for a handle kept alive otherwise.
  Slot *Live(HGDIOBJ h) const {
    uint32_t gen = GenOf(h);
    Slot *s = gen ? At(IndexOf(h)) : nullptr;
    if (!s) return nullptr;
    uint64_t st = s->state.load(std::memory_order_acquire);
    // A stale handle fails on the generation, and one whose object was retired but is still pinned
    // fails on kLive.
    return (st >> 32) == gen && (st & kLive) ? s : nullptr;
  }

  // Takes the object out of its slot; true when no pins remain and the caller is to Free it.
  // Table lock held, slot live.
  bool Retire(Slot &s) {
    // Clearing kLive and reading the pins is one atomic step. Either the pins were 0 and the
    // caller frees, or a later Unpin sees kLive gone and frees; never both.
    uint64_t prev = s.state.fetch_and(~kLive, std::memory_order_acq_rel);
    return (prev & kPinMask) == 0;
  }

  // Gives an emptied slot a new generation and back to the free list. Table lock held.
  void Recycle(Slot &s, uint32_t index) {
    uint64_t gen = s.state.load(std::memory_order_relaxed) >> 32;
    // The generation wraps to 1, skipping 0, which would let a handle be null or a small number.
    if (++gen > UINT32_MAX) gen = 1;
    s.obj.store(nullptr, std::memory_order_relaxed);
    // From here old handles to this slot no longer match. This must wait until the object has no
    // pins, since Unpin finds the slot through the object's handle.
    s.state.store(gen << 32, std::memory_order_release);
    s.nextFree = freeHead;
    freeHead = index;
  }
};

Table &TheTable() {
  // Never deleted, so calls made from destructors at thread or program end still find the table.
  static auto *t = new Table();
  return *t;
}

// Frees a retired object whose last pin or reference has gone.
void Free(Object *o) {
  Table &t = TheTable();
  uint32_t index = IndexOf(o->handle);
  {
    std::lock_guard<std::mutex> lock(t.m);
    t.Recycle(*t.At(index), index);
  }
  // Deleted after the lock is gone: the mutex is not recursive, so a destructor that released
  // another handle would otherwise block on it.
  delete o;
}

}  // namespace

// Puts an object in a slot and gives it its handle. The fields that other threads read through the
// table, above all stock, have to be set before this call.
void Register(Object *o) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.m);
  uint32_t index = t.freeHead;
  Slot *s;
  if (index != kNoSlot) {
    s = t.At(index);
    // A reused slot already got its new generation in Recycle.
    t.freeHead = s->nextFree;
  } else {
    // A full table is out of memory, as the allocation of the object itself would be.
    if (t.used >= kChunks * kChunkSize) throw std::bad_alloc();
    index = t.used++;
    auto &chunk = t.chunks[index >> kChunkBits];
    // A relaxed load is enough, as chunks are stored under this same lock.
    if (!chunk.load(std::memory_order_relaxed))
      chunk.store(new Slot[kChunkSize], std::memory_order_release);
    s = t.At(index);
  }
  uint64_t gen = s->state.load(std::memory_order_relaxed) >> 32;
  o->serial = ++t.nextSerial;
  o->handle = reinterpret_cast<HGDIOBJ>((gen << 32) | index);
  s->obj.store(o, std::memory_order_relaxed);
  // Published last, with release: a Lookup that sees kLive then also sees the object pointer
  // stored above.
  s->state.store((gen << 32) | kLive, std::memory_order_release);
}

Pinned<Object> Lookup(HGDIOBJ h) {
  uint32_t gen = GenOf(h);
  Slot *s = gen ? TheTable().At(IndexOf(h)) : nullptr;
  if (!s) return {};
  uint64_t st = s->state.load(std::memory_order_acquire);
  // A failed exchange reloads st, and the checks run again, so a pin is never added to a slot that
  // was retired or reused in between.
  do {
    if ((st >> 32) != gen || !(st & kLive)) return {};
  } while (!s->state.compare_exchange_weak(st, st + 1, std::memory_order_acquire,
                                           std::memory_order_acquire));
  // Adopt takes over the pin just counted, without adding a second.
  return Pinned<Object>::Adopt(s->obj.load(std::memory_order_acquire));
}

void Pin(Object *o) {
  // No check of generation or kLive: the object must already be kept alive, by a pin for instance.
  TheTable().At(IndexOf(o->handle))->state.fetch_add(1, std::memory_order_relaxed);
}

void Unpin(Object *o) {
  uint64_t prev = TheTable().At(IndexOf(o->handle))->state.fetch_sub(1, std::memory_order_acq_rel);
  // With 2 pins at deletion, the first Unpin sees 2 and leaves the object; the second sees 1 with
  // kLive gone and frees it. While kLive is set, pins falling to 0 free nothing.
  if (!(prev & kLive) && (prev & kPinMask) == 1) Free(o);
}

// Returns a bare pointer with no pin, so something else, such as a selection's reference, must
// keep the object alive while it is used.
Object *SelectedObject(HGDIOBJ h) {
  Slot *s = TheTable().Live(h);
  return s ? s->obj.load(std::memory_order_acquire) : nullptr;
}

Pinned<DC> GetDC_(HDC h) { return As<DC>(h, OBJ_DC); }

namespace {

struct KeptDCEnd {
  // When the thread ends its kept pin is given back; otherwise a DC deleted later would never be
  // freed.
  ~KeptDCEnd() { ForgetKeptDC(t_keptDC.dc); }
};
thread_local KeptDCEnd t_keptDCEnd;  // set up when a pin is first kept

}  // namespace

constinit thread_local KeptDCPin t_keptDC __attribute__((tls_model("initial-exec"))) = {};

bool ThreadDC::OpenPinned(HDC h) {
  KeptDCPin &k = t_keptDC;
  if (h == k.h && k.open == 0) ForgetKeptDC(k.dc);  // deleted on another thread
  // Takes a pin of its own; if the DC is gone, nothing is kept and the open fails.
  Pinned<DC> dc = GetDC_(h);
  if (!dc) return false;
  if (k.open == 0) {
    (void)&t_keptDCEnd;
    // The pin kept before has to go before k is overwritten, or nobody would give it back.
    ForgetKeptDC(k.dc);
    k.dc = dc.Release();
    k.h = h;
    // The address stays valid because chunks never move.
    k.slotState = &TheTable().At(IndexOf(h))->state;
    k.open = 1;
    p_ = k.dc;
    kept_ = true;
    return true;
  }
  // The kept pin is in use by an outer open, so this one stands alone and is not stored in
  // t_keptDC.
  p_ = dc.Release();
  return true;
}

void ThreadDC::ClosePinned() { Unpin(p_); }

void ForgetKeptDC(DC *dc) {
  KeptDCPin &k = t_keptDC;
  // Does nothing unless dc is the one kept and no open is using it.
  if (!dc || k.dc != dc || k.open) return;
  // Cleared before the Unpin, which may free the DC that k would still point to.
  k = {};
  Unpin(dc);
}

// Takes an object out whatever its refs or stock flag say. Of two callers with the same object one
// gets true, as the second finds the slot no longer live.
bool Destroy(Object *o) {
  Table &t = TheTable();
  bool free;
  {
    std::lock_guard<std::mutex> lock(t.m);
    Slot *s = t.Live(o->handle);
    if (!s) return false;
    free = t.Retire(*s);
  }
  // Free takes the table lock itself, so it has to run after the block above has let go of it.
  if (free) Free(o);
  return true;
}

Object *AddRef(HGDIOBJ h) {
  Table &t = TheTable();
  // Finding the object and counting the reference under one lock leaves no moment in which
  // DeleteObject could retire it.
  std::lock_guard<std::mutex> lock(t.m);
  Slot *s = t.Live(h);
  if (!s) return nullptr;
  Object *o = s->obj.load(std::memory_order_relaxed);
  o->refs.fetch_add(1, std::memory_order_relaxed);
  return o;
}

void Release(HGDIOBJ h) {
  Table &t = TheTable();
  Object *dead = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.m);
    Slot *s = t.Live(h);
    if (!s) return;
    Object *o = s->obj.load(std::memory_order_relaxed);
    int refs = o->refs.load(std::memory_order_relaxed);
    // The count stops at 0.
    if (refs > 0) o->refs.store(--refs, std::memory_order_relaxed);
    // A brush selected into two DCs and then deleted has refs 2 and deletePending. The first
    // Release leaves 1, the second reaches 0 and retires it. If pins remain, Retire answers false
    // and the last Unpin frees it.
    if (refs == 0 && o->deletePending && !o->stock && t.Retire(*s)) dead = o;
  }
  if (dead) Free(dead);
}

bool ClaimBitmap(Bitmap *bm) {
  // Stock bitmaps may be in several DCs at once, so they are merely counted.
  if (bm->stock) {
    bm->dcCount.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  int none = 0;
  // Goes from 0 to 1 in one step, so of two DCs claiming the same bitmap at once, one succeeds.
  return bm->dcCount.compare_exchange_strong(none, 1, std::memory_order_acq_rel);
}

void UnclaimBitmap(Bitmap *bm) { bm->dcCount.fetch_sub(1, std::memory_order_acq_rel); }

uint32_t HandleSlot(HGDIOBJ h) { return IndexOf(h); }

size_t LiveObjectCount() {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.m);
  size_t n = 0;
  for (uint32_t i = 0; i < t.used; ++i) {
    Slot *s = t.At(i);
    // Objects marked deletePending still count, being live until their last reference goes; stock
    // ones don't.
    if (s->state.load(std::memory_order_acquire) & kLive)
      n += !s->obj.load(std::memory_order_relaxed)->stock;
  }
  return n;
}

namespace {

std::atomic<SysColorFunction> g_sysColor{nullptr};

COLORREF ClassicSysColor(int i) {
  static const COLORREF c[] = {
      RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
      RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
      RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
      RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
      RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
      RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};
  // The table covers indices 0 to 30; others give black.
  return i >= 0 && i < static_cast<int>(std::size(c)) ? c[i] : 0;
}

template <class T>
T *NewStock() {
  T *o = new T();
  // Set before Register, so the object is never counted by LiveObjectCount.
  o->stock = true;
  Register(o);
  return o;
}

Font *StockFont(const char16_t *face, LONG height, LONG weight, BYTE pitch) {
  Font *f = NewStock<Font>();
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = DEFAULT_CHARSET;
  f->lf.lfPitchAndFamily = pitch;
  // Copies at most LF_FACESIZE - 1 characters, leaving the last place for the terminator.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f->lf.lfFaceName[i] = face[i];
  return f;
}

struct Stock {
  // Indexed by the stock constants; an index with no object stays null, and GetStockObject then
  // returns null.
  Object *obj[STOCK_LAST + 1] = {};
  HBITMAP defaultBitmap = nullptr;
  Stock() {
    auto brush = [](COLORREF c, UINT style = BS_SOLID) {
      Brush *b = NewStock<Brush>();
      b->style = style;
      b->color = c;
      return b;
    };
    auto pen = [](COLORREF c, DWORD style = PS_SOLID) {
      Pen *p = NewStock<Pen>();
      p->color = c;
      p->style = style;
      p->width = 0;
      return p;
    };
    obj[WHITE_BRUSH] = brush(RGB(255, 255, 255));
    obj[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
    obj[GRAY_BRUSH] = brush(RGB(128, 128, 128));
    obj[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
    obj[BLACK_BRUSH] = brush(RGB(0, 0, 0));
    obj[NULL_BRUSH] = brush(0, BS_NULL);
    obj[WHITE_PEN] = pen(RGB(255, 255, 255));
    obj[BLACK_PEN] = pen(0);
    obj[NULL_PEN] = pen(0, PS_NULL);
    obj[OEM_FIXED_FONT] = StockFont(u"Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    obj[ANSI_FIXED_FONT] = StockFont(u"Courier", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    obj[ANSI_VAR_FONT] = StockFont(u"MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    obj[SYSTEM_FONT] = StockFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    obj[DEVICE_DEFAULT_FONT] = StockFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    obj[SYSTEM_FIXED_FONT] = StockFont(u"Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    // A negative height asks for a character height, the positive ones above for a cell height.
    obj[DEFAULT_GUI_FONT] = StockFont(u"MS Shell Dlg", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    Palette *pal = NewStock<Palette>();
    static const BYTE sys[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (auto &e : sys) pal->entries.push_back({e[0], e[1], e[2], 0});
    obj[DEFAULT_PALETTE] = pal;
    Brush *dcb = brush(RGB(255, 255, 255));
    // The flag tells this brush from the plain white one, which has the same colour.
    dcb->dcBrush = true;
    obj[DC_BRUSH] = dcb;
    Pen *dcp = pen(0);
    dcp->dcPen = true;
    obj[DC_PEN] = dcp;
    // A 1x1 monochrome bitmap. Being stock, it passes ClaimBitmap for any number of DCs.
    Bitmap *bm = NewStock<Bitmap>();
    bm->width = bm->height = 1;
    bm->bpp = 1;
    bm->px.assign(1, 0xFFFFFFFF);
    defaultBitmap = static_cast<HBITMAP>(Handle(bm));
  }
};

Stock &Stocks() {
  // Built on first use, once even when threads race, and never destroyed.
  static Stock *s = new Stock();
  return *s;
}

}  // namespace

HBITMAP DefaultBitmap() { return Stocks().defaultBitmap; }

void SetSysColorFunction(SysColorFunction f) { g_sysColor.store(f, std::memory_order_release); }
COLORREF SysColor(int index) {
  // Loaded once into f, so a change made by another thread can't fall between the test and the
  // call.
  SysColorFunction f = g_sysColor.load(std::memory_order_acquire);
  return f ? f(index) : ClassicSysColor(index);
}

HBRUSH SysColorBrush(int index) {
  static std::mutex m;
  static Brush *brushes[31] = {};
  // The same 31 indices that ClassicSysColor covers.
  if (index < 0 || index >= 31) return nullptr;
  // Held over both the test and the creation, so two threads can't make a brush for the same
  // index.
  std::lock_guard<std::mutex> lock(m);
  if (!brushes[index]) {
    // Drawing reads the colour through sysColor; `color` keeps the first one.
    Brush *b = new Brush();
    b->stock = true;
    b->sysColor = index;
    b->color = SysColor(index);
    Register(b);
    brushes[index] = b;
  }
  return static_cast<HBRUSH>(Handle(brushes[index]));
}

HRGN NewRegion(RegionData d) {
  Region *r = new Region();
  r->rgn = std::move(d);
  Register(r);
  return static_cast<HRGN>(Handle(r));
}

uint32_t DevicePixel(const Target &t, COLORREF c) {
  if (!t.mono) return ToPixel(c);
  // The weights add up to 100, hence the threshold of 128 * 100. RGB(200, 100, 50) gives 6000 +
  // 5900 + 550 = 12450 and becomes black; pure green gives 15045 and becomes white.
  int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
  return lum >= 128 * 100 ? 0xFFFFFFFFu : 0xFF000000u;
}

}  // namespace qv::gdi

using namespace qv::gdi;

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > STOCK_LAST) return nullptr;
  Object *o = Stocks().obj[index];
  return o ? Handle(o) : nullptr;
}

// Read under the table lock, which keeps a live object, so no pin is needed.
DWORD GetObjectType(HGDIOBJ h) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> lock(t.m);
  Slot *s = t.Live(h);
  if (!s) return 0;
  Object *o = s->obj.load(std::memory_order_relaxed);
  // DCs are registered as OBJ_DC whatever their kind; memory and recording DCs are told apart
  // here.
  if (o->type == OBJ_DC) {
    switch (static_cast<DC *>(o)->kind) {
      case DCKind::Memory:
        return OBJ_MEMDC;
      case DCKind::Metafile:
        return OBJ_ENHMETADC;
      default:
        return OBJ_DC;
    }
  }
  // Icons share the handle table but have no GDI type to report, so they look like an unknown
  // handle.
  return o->type == kObjIcon ? 0 : o->type;
}

namespace {

// Selects obj, whose reference the caller has taken, in place of the slot's object.
template <class H>
HGDIOBJ Swap(H &slot, HGDIOBJ obj) {
  HGDIOBJ old = slot;
  // The slot changes before the old object is released, as Release may free it. The handle
  // returned is then already dead if the old object had been deleted while selected.
  slot = static_cast<H>(obj);
  Release(old);
  return old;
}

}  // namespace

namespace qv::gdi {
void RecordSelect(DC *dc, HGDIOBJ obj);
void EmfSelect(DC *dc, HGDIOBJ obj);
}  // namespace qv::gdi

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  auto dc = GetDC_(hdc);
  // The reference keeps the object for this call, and afterwards while it stays selected.
  Object *o = dc ? AddRef(obj) : nullptr;
  if (!o) return nullptr;
  // A recording DC notes the selection before its own state changes.
  if (dc->emf) EmfSelect(dc, obj);
  HGDIOBJ result = nullptr;
  switch (o->type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      return Swap(dc->st.pen, obj);
    case OBJ_BRUSH:
      return Swap(dc->st.brush, obj);
    case OBJ_FONT:
      return Swap(dc->st.font, obj);
    case OBJ_PAL:
      return Swap(dc->st.palette, obj);
    case OBJ_REGION:
      // A region is not held by the DC as a selection: it becomes the clip, the result is the
      // clip's complexity instead of an old handle, and the reference is dropped at the end.
      result = reinterpret_cast<HGDIOBJ>(
          static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(obj))));
      break;
    case OBJ_BITMAP: {
      auto *bm = static_cast<Bitmap *>(o);
      // Bitmaps go into memory DCs alone; elsewhere the call returns null.
      if (dc->kind != DCKind::Memory) break;
      // Selecting the current bitmap again must be caught here, since ClaimBitmap would refuse one
      // already counted as in a DC.
      if (obj == dc->st.bitmap) {
        result = obj;
        break;
      }
      if (!ClaimBitmap(bm)) break;  // selected into another DC
      // The old bitmap is given up after the new one is claimed, so a refused claim leaves the DC
      // as it was.
      if (Bitmap *old = SelectedBitmap(dc)) UnclaimBitmap(old);
      // Selecting a bitmap resets the clip region to the whole bitmap.
      dc->st.clip.reset();
      return Swap(dc->st.bitmap, obj);
    }
    default:
      break;
  }
  Release(obj);  // not selected
  return result;
}

BOOL DeleteObject(HGDIOBJ h) {
  Table &t = TheTable();
  Object *dead = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.m);
    Slot *s = t.Live(h);
    if (!s) return FALSE;
    Object *o = s->obj.load(std::memory_order_relaxed);
    // DCs are refused; this function does not delete them.
    if (o->type == OBJ_DC) return FALSE;
    // Deleting a stock object reports success and changes nothing.
    if (o->stock) return TRUE;
    if (o->refs.load(std::memory_order_relaxed) > 0)
      o->deletePending = true;  // freed at the last Release
    else if (t.Retire(*s))
      dead = o;
  }
  if (dead) Free(dead);
  return TRUE;
}

int GetObjectW(HGDIOBJ h, int size, LPVOID out) {
  // The pin keeps the object's fields readable for the whole call, even if another thread deletes
  // it.
  auto o = Lookup(h);
  if (!o) return 0;
  // A null out asks for the size needed; a buffer that is too small gets the leading bytes that
  // fit, and their number is returned.
  auto copy = [&](const void *src, int n) {
    if (!out) return n;
    if (size < n) n = size;
    if (n > 0) std::memcpy(out, src, n);
    return n;
  };
  switch (o->type) {
    case OBJ_PEN: {
      auto *p = static_cast<Pen *>(o.get());
      LOGPEN lp{p->style, {p->width, 0}, p->color};
      return copy(&lp, sizeof lp);
    }
    case OBJ_EXTPEN: {
      auto *p = static_cast<Pen *>(o.get());
      EXTLOGPEN ep{};
      ep.elpPenStyle = p->style;
      ep.elpWidth = static_cast<DWORD>(p->width);
      ep.elpBrushStyle = p->brush.lbStyle;
      ep.elpColor = p->color;
      ep.elpHatch = p->brush.lbHatch;
      ep.elpNumEntries = static_cast<DWORD>(p->user.size());
      // Room for at least one style entry is counted, even for a pen that has none.
      int need = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) +
                                  sizeof(DWORD) * std::max<size_t>(1, p->user.size()));
      if (!out) return need;
      // Unlike the other types, an extended pen is not cut short: too small a buffer gives 0.
      if (size < need) return 0;
      std::memcpy(out, &ep, offsetof(EXTLOGPEN, elpStyleEntry));
      auto *entries =
          reinterpret_cast<DWORD *>(static_cast<char *>(out) + offsetof(EXTLOGPEN, elpStyleEntry));
      for (size_t i = 0; i < p->user.size(); ++i) entries[i] = p->user[i];
      return need;
    }
    case OBJ_BRUSH: {
      auto *b = static_cast<Brush *>(o.get());
      // A system colour brush reports the colour of now, not the one saved when it was made.
      LOGBRUSH lb{b->style, b->sysColor >= 0 ? SysColor(b->sysColor) : b->color,
                  static_cast<ULONG_PTR>(b->hatch)};
      return copy(&lb, sizeof lb);
    }
    case OBJ_FONT:
      return copy(&static_cast<Font *>(o.get())->lf, sizeof(LOGFONTW));
    case OBJ_PAL: {
      // For a palette the answer is its number of entries, as a WORD.
      WORD n = static_cast<WORD>(static_cast<Palette *>(o.get())->entries.size());
      return copy(&n, sizeof n);
    }
    case OBJ_BITMAP: {
      auto *bm = static_cast<Bitmap *>(o.get());
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = bm->width;
      ds.dsBm.bmHeight = bm->height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(bm->bpp);
      if (bm->dib) {
        ds.dsBm.bmWidthBytes = bm->RawStride();
        // Points at the bitmap's own storage, not a copy, so it is of use only while the bitmap
        // exists.
        ds.dsBm.bmBits = bm->raw.data();
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = bm->width;
        // A negative height marks rows stored from the top down.
        ds.dsBmih.biHeight = bm->topDown ? -bm->height : bm->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(bm->bpp);
        ds.dsBmih.biSizeImage = static_cast<DWORD>(bm->RawStride() * bm->height);
        ds.dsBmih.biClrUsed = static_cast<DWORD>(bm->colors.size());
        // A buffer with room for a DIBSECTION gets all of it; a smaller one gets the BITMAP part
        // below.
        if (size >= static_cast<int>(sizeof(DIBSECTION))) return copy(&ds, sizeof ds);
      } else {
        // Rows are rounded up to 16 bits: 17 pixels at 1 bit give (17 + 15) / 16 = 2 words, 4
        // bytes.
        ds.dsBm.bmWidthBytes = ((bm->width * bm->bpp + 15) / 16) * 2;
      }
      return copy(&ds.dsBm, sizeof(BITMAP));
    }
    default:
      return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = GetDC_(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      // The handle comes without a reference, so it is the selection that keeps the object.
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_BITMAP:
      return dc->st.bitmap;
    case OBJ_PAL:
      return dc->st.palette;
    default:
      return nullptr;
  }
}

// Nothing is reset: the answer tells whether the handle is live.
BOOL UnrealizeObject(HGDIOBJ h) { return Lookup(h) ? TRUE : FALSE; }

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD count,
                  const DWORD *styles) {
  if (!brush) return nullptr;
  DWORD dash = style & PS_STYLE_MASK;
  bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  // A user style needs 1 to 16 lengths, and the other styles must come with none.
  if (dash == PS_USERSTYLE && (count == 0 || !styles || count > 16)) return nullptr;
  if (dash != PS_USERSTYLE && (count != 0 || styles)) return nullptr;
  // Cosmetic pens must be asked for with width 1 and are stored with width 0.
  if (!geometric && width != 1) return nullptr;
  if (!geometric && dash == PS_INSIDEFRAME) return nullptr;
  if (geometric && dash == PS_ALTERNATE) return nullptr;
  Pen *p = new Pen();
  p->type = OBJ_EXTPEN;
  p->style = style;
  p->width = geometric ? static_cast<int>(width) : 0;
  p->color = brush->lbColor;
  p->brush = *brush;
  // A null brush makes the pen draw nothing, so the style becomes PS_NULL while its other bits are
  // kept.
  if (brush->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
  if (styles) p->user.assign(styles, styles + count);
  Register(p);
  return static_cast<HPEN>(Handle(p));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  DWORD s = static_cast<DWORD>(style) & PS_STYLE_MASK;
  // Unknown styles, and the two reserved for ExtCreatePen, fall back to solid instead of failing.
  if (s > PS_ALTERNATE || s == PS_USERSTYLE || s == PS_ALTERNATE) s = PS_SOLID;
  Pen *p = new Pen();
  p->style = s;
  p->width = width < 0 ? 0 : width;
  // Dashed styles are drawn one pixel wide.
  if (s >= PS_DASH && s <= PS_DASHDOTDOT && p->width > 1) p->width = 1;
  // The top byte is dropped, leaving plain red, green and blue.
  p->color = color & 0x00FFFFFF;
  p->brush = {BS_SOLID, p->color, 0};
  Register(p);
  return static_cast<HPEN>(Handle(p));
}

HPEN CreatePenIndirect(const LOGPEN *lp) {
  // The width is a point, of which x alone counts.
  return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Brush *b = new Brush();
  b->color = color & 0x00FFFFFF;
  Register(b);
  return static_cast<HBRUSH>(Handle(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // Other hatch numbers fail here, before anything is allocated.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  Brush *b = new Brush();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0x00FFFFFF;
  Register(b);
  return static_cast<HBRUSH>(Handle(b));
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  auto bm = GetBitmap(hbm);
  if (!bm || bm->width <= 0 || bm->height <= 0) return nullptr;
  Brush *b = new Brush();
  b->style = BS_PATTERN;
  b->pattern.w = bm->width;
  b->pattern.h = bm->height;
  bm->SyncIn();
  // The brush gets its own copy of the pixels, so the bitmap can be changed or deleted afterwards.
  b->pattern.px.resize(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y)
    std::memcpy(&b->pattern.px[static_cast<size_t>(y) * bm->width], bm->Row(y),
                sizeof(uint32_t) * bm->width);
  if (bm->bpp == 1) {
    b->pattern.mono = true;
    b->pattern.bits.resize(b->pattern.px.size());
    // One flag per pixel: 0 for black, 1 for any other colour, with alpha left out.
    for (size_t i = 0; i < b->pattern.px.size(); ++i)
      b->pattern.bits[i] = (b->pattern.px[i] & 0xFFFFFF) != 0;
  }
  Register(b);
  return static_cast<HBRUSH>(Handle(b));
}

HBRUSH CreateDIBPatternBrushPt(const void *packed, UINT usage) {
  if (!packed) return nullptr;
  auto *bmi = static_cast<const BITMAPINFO *>(packed);
  HBITMAP bm = CreateDIBitmapFromPacked(bmi, usage);
  if (!bm) return nullptr;
  HBRUSH b = CreatePatternBrush(bm);
  // CreatePatternBrush labels it BS_PATTERN, so the style is corrected here; if it failed, there
  // is no brush to touch.
  if (auto br = GetBrush(b)) br->style = BS_DIBPATTERNPT;
  // The temporary bitmap can go, since the brush has copied its pixels.
  DeleteObject(bm);
  return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH *lb) {
  if (!lb) return nullptr;
  // lbHatch changes meaning with the style: a hatch number, a bitmap handle or a pointer to a
  // packed DIB, for which lbColor carries the usage.
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
      // Returns the shared stock brush, on which DeleteObject succeeds without effect.
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8:
      return CreateDIBPatternBrushPt(reinterpret_cast<const void *>(lb->lbHatch), lb->lbColor);
    default:
      return nullptr;
  }
}

HFONT CreateFontIndirectW(const LOGFONTW *lf) {
  if (!lf) return nullptr;
  Font *f = new Font();
  f->lf = *lf;
  // The caller's name may fill the whole array, so a terminator is forced into the last place.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  Register(f);
  return static_cast<HFONT>(Handle(f));
}

HFONT CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic,
                  DWORD underline, DWORD strike, DWORD charSet, DWORD outPrec, DWORD clipPrec,
                  DWORD quality, DWORD pitch, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrec);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrec);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
  // lf starts zeroed and the last place is not written, so the name ends in 0; a null face leaves
  // it empty.
  if (face)
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

HPALETTE CreatePalette(const LOGPALETTE *lp) {
  if (!lp) return nullptr;
  Palette *p = new Palette();
  // Copies the entries, so the caller's structure is not needed afterwards.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  Register(p);
  return static_cast<HPALETTE>(Handle(p));
}

HPALETTE CreateHalftonePalette(HDC) {
  Palette *p = new Palette();
  // A cube of 6 x 6 x 6 = 216 colours in steps of 51, blue changing fastest: red 5, green 0, blue
  // 2 is entry 5 * 36 + 2 = 182.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p->entries.push_back(
            {static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0});
  Register(p);
  return static_cast<HPALETTE>(Handle(p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL) {
  auto dc = GetDC_(hdc);
  // The reference is taken before the type is read, so the object can't vanish in between; a
  // handle that isn't a palette gives it back.
  Object *o = dc ? AddRef(pal) : nullptr;
  if (!o) return nullptr;
  if (o->type != OBJ_PAL) {
    Release(pal);
    return nullptr;
  }
  return static_cast<HPALETTE>(Swap(dc->st.palette, pal));
}

// Palettes do not change colours on 32-bit surfaces.
UINT RealizePalette(HDC hdc) { return GetDC_(hdc) ? 0 : GDI_ERROR; }

UINT GetPaletteEntries(HPALETTE h, UINT start, UINT count, PALETTEENTRY *out) {
  auto p = As<Palette>(h, OBJ_PAL);
  if (!p) return 0;
  // Without a buffer the answer is the total number of entries, whatever start and count say.
  if (!out) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  // Stops at the palette's end or at count. With 20 entries, start 18 and count 5 copy 2; a start
  // past the end copies none.
  for (UINT i = start; i < p->entries.size() && n < count; ++i) out[n++] = p->entries[i];
  return n;
}

UINT GetSystemPaletteEntries(HDC, UINT, UINT, PALETTEENTRY *) { return 0; }

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = GetDC_(hdc);
  if (!dc) return FALSE;
  // The old origin is handed out before it is overwritten; a null old is allowed here, while
  // GetBrushOrgEx fails without a place to write.
  if (old) *old = dc->st.brushOrg;
  dc->st.brushOrg = {x, y};
  return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT org) {
  auto dc = GetDC_(hdc);
  if (!dc || !org) return FALSE;
  *org = dc->st.brushOrg;
  return TRUE;
}
