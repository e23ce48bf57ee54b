/*
 * Implements the comments that sit on recording blocks: their position, order, copying and drawing
 * entry points. A comment stores its tick relative to the block and a plain pointer to that block,
 * which it asks for the block index and for the start ticks that turn its own tick into a record
 * or data position. Drawing, hit tests and popups check the request and then go to the one
 * installed painter, and answer E_NOTIMPL without it. An ordinary comment whose kOrdinary flag is
 * clear passes these calls to a temporary LegacyEventComment. Copies start as a blank object of
 * the right class, which CopyFrom then fills.
 */
#include "data/comments/comment.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "data/recording/allchan.h"
#include "platform/base/rect.h"
#include "platform/com/atlbase.h"
#include "platform/com/com_error.h"
#include "platform/vek/vek_ids.h"
#include "storage/persist.h"
#include "utility/xzel.h"

namespace {

// Packs the tick into the high half and the block index into the low half: tick 5 in block 2 gives
// 0x0000000500000002. A tick of -1 becomes 0xFFFFFFFF in the high half and turns back into -1 when
// cast to INT32.
ULONGLONG BlockPosition(INT32 tick, DWORD blockIndex) {
  return (ULONGLONG(DWORD(tick)) << 32) | blockIndex;
}

// The block must not be null. The call's result is not checked, so the index stays 0 if the block
// writes nothing.
DWORD IndexOf(IAllChan *block) {
  INT32 index = 0;
  block->GetBlockIndex(&index);
  return DWORD(index);
}

// Code units compared as unsigned 16-bit values; a text that ends first is the smaller.
int CompareUnits(const ZEL::String &a, const ZEL::String &b) {
  // The order is by code unit and not by language rules, so "Z" (0x5A) comes before "a" (0x61),
  // and "ab" before "abc".
  const ULONG n = std::min(a.length(), b.length());
  for (ULONG i = 0; i < n; ++i)
    if (a.c_str()[i] != b.c_str()[i]) return a.c_str()[i] < b.c_str()[i] ? -1 : 1;
  return a.length() == b.length() ? 0 : (a.length() < b.length() ? -1 : 1);
}

// What the order and sameness of two comments compare, as the comment reports it.
struct Compared {
  ULONGLONG position = 0;
  INT32 channel = 0;
  INT32 number = 0;
  DWORD kind = 0;
  ZEL::String text;

  // The string is attached before the result is tested, so one delivered along with a failure is
  // still owned and released. The kind needs its own call because GetComment does not report it.
  HRESULT Read(ITrevoComment *comment) {
    IZELString *t = nullptr;
    HRESULT hr = comment->GetComment(&position, &channel, &number, &t);
    text.Attach(t);
    if (FAILED(hr)) return hr;
    return comment->GetKind(&kind);
  }
  DWORD Block() const { return DWORD(position); }
  DWORD Tick() const { return DWORD(position >> 32); }
};

const WCHAR kCopyFailure[] =
    u"Internal error.  Failed to construct comment from ITrevoComment pointer";

// A found id is kept for the run; a failed lookup keeps nothing and is asked again next time.
DWORD CachedId(std::atomic<WORD> &cache, const GUID &space, WORD number) {
  // Space 0 means the lookup failed; the answer is then 0 instead of an id built on a space that
  // does not exist.
  const WORD s = ZEL::CachedIdSpace(cache, space);
  return s == 0 ? 0 : VEKMakeId(s, number);
}

}  // namespace

// A request a comment can read: present and at least as large as the record it knows.
static bool Usable(const CommentDrawRequest *request) {
  return request && request->size >= sizeof(CommentDrawRequest);
}

namespace {
CommentPainter *g_painter = nullptr;
}  // namespace

// Stores the plain pointer without taking ownership, so a painter has to stay alive until another,
// or null, replaces it. The previous one is returned so that the caller can put it back.
CommentPainter *SetCommentPainter(CommentPainter *painter) {
  CommentPainter *previous = g_painter;
  g_painter = painter;
  return previous;
}

CommentPainter *GetCommentPainter() { return g_painter; }

// The cache is local to the function, so each id keeps its own space. Callers get 0 while the
// space cannot be found, and GetEventClass passes that on with S_OK.
DWORD VEKIds::Framework_18() {
  static std::atomic<WORD> space{0};
  return CachedId(space, GUID_VEKFrameworkSpace, 18);
}

DWORD VEKIds::SpaceEA881A0C_26() {
  static std::atomic<WORD> space{0};
  return CachedId(space, kMarkerKindSpace, 26);
}

// --- TrevoCommentBase -----------------------------------------------------------------------

TrevoCommentBase::TrevoCommentBase(ZEL::String text, INT32 channel, ULONGLONG blockPosition,
                                   DWORD kind, DWORD flags)
    : m_text(std::move(text)),
      m_kind(kind),
      m_tick(INT32(DWORD(blockPosition >> 32))),
      m_channel(channel),
      m_flags(flags),
      m_blockIndex(DWORD(blockPosition)) {}

STDMETHODIMP TrevoCommentBase::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ITrevoCommentEx, qv::As<ITrevoComment, ITrevoCommentEx>,
                                IZELComment>(this, iid, object);
}

// While attached, the index is asked of the block each time; m_blockIndex may be out of date then
// and counts only for a detached comment.
DWORD TrevoCommentBase::BlockIndex() const { return m_owner ? IndexOf(m_owner) : m_blockIndex; }

STDMETHODIMP TrevoCommentBase::GetComment(ULONGLONG *blockPosition, INT32 *channel, INT32 *number,
                                          IZELString **text) {
  if (blockPosition) *blockPosition = BlockPosition(m_tick, BlockIndex());
  if (channel) *channel = m_channel;
  if (number) *number = m_number;
  if (text) m_text.GetInterface(text);
  return S_OK;
}

// The caller supplies room for two values: the tick first, then the block index.
STDMETHODIMP TrevoCommentBase::GetTickAndBlock(INT32 *values) {
  if (!values) return E_POINTER;
  values[0] = m_tick;
  values[1] = INT32(BlockIndex());
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::GetTick(INT32 *tick) {
  if (!tick) return E_POINTER;
  *tick = m_tick;
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::GetKind(DWORD *kind) {
  if (!kind) return E_POINTER;
  *kind = m_kind;
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::QueryChannel(INT32 *channel) {
  if (!channel) return E_POINTER;
  *channel = m_channel;
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::GetNumber(INT32 *number) {
  if (!number) return E_POINTER;
  *number = m_number;
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::SetNumber(INT32 number) {
  m_number = number;
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::ChangeChannel(INT32 channel) {
  m_channel = channel;
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::GetBlockPosition(ULONGLONG *position) {
  if (!position) return E_POINTER;
  *position = BlockPosition(m_tick, BlockIndex());
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::SetBlock(IAllChan *block) {
  // The index has to be saved before the pointer is dropped, since the old block may be gone
  // afterwards and BlockIndex then has only this number. A new block needs no such step because it
  // is asked directly.
  if (!block && m_owner) m_blockIndex = IndexOf(m_owner);
  m_owner = block;
  return S_OK;
}

// A detached comment gives null and S_FALSE, which SUCCEEDED accepts, so callers have to test for
// S_OK or for the pointer. Otherwise the caller receives a reference to release.
STDMETHODIMP TrevoCommentBase::GetBlock(IAllChan **block) {
  if (!block) return E_POINTER;
  *block = m_owner;
  if (!m_owner) return S_FALSE;
  m_owner->AddRef();
  return S_OK;
}

// Adds the block's 64-bit start to the tick: start 1000000 and tick 250 give 1000250. Without a
// block the result is E_FAIL and the output is left as it was.
STDMETHODIMP TrevoCommentBase::GetDataTick(LONGLONG *tick) {
  if (!tick) return E_POINTER;
  if (!m_owner) return E_FAIL;
  ULONGLONG start = 0;
  HRESULT hr = m_owner->GetDataStart64(&start);
  if (FAILED(hr)) return hr;
  *tick = LONGLONG(start) + m_tick;
  return S_OK;
}

// A null text clears the comment to an empty string and is not an error.
STDMETHODIMP TrevoCommentBase::SetText(IZELString *text) {
  return qv::ComBoundary([&] {
    if (text)
      m_text.AssignInterface(text);
    else
      m_text = ZEL::String();
    return S_OK;
  });
}

// S_OK means before and S_FALSE not before, so SUCCEEDED cannot tell them apart. Block index
// decides first, then tick, number, kind, channel and text: block 1 tick 900 comes before block 2
// tick 5. Equal comments give S_FALSE in both directions, which keeps the order strict.
STDMETHODIMP TrevoCommentBase::IsBefore(ITrevoComment *other) {
  if (!other) return E_POINTER;
  return qv::ComBoundary([&] {
    Compared b;
    HRESULT hr = b.Read(other);
    if (FAILED(hr)) return hr;
    const DWORD block = BlockIndex();
    if (block != b.Block()) return block < b.Block() ? S_OK : S_FALSE;
    // Ticks compare unsigned, so a tick of -1 counts as 0xFFFFFFFF and sorts behind the
    // non-negative ticks of its block.
    if (DWORD(m_tick) != b.Tick()) return DWORD(m_tick) < b.Tick() ? S_OK : S_FALSE;
    if (m_number != b.number) return m_number < b.number ? S_OK : S_FALSE;
    if (m_kind != b.kind) return m_kind < b.kind ? S_OK : S_FALSE;
    if (m_channel != b.channel) return m_channel < b.channel ? S_OK : S_FALSE;
    return CompareUnits(m_text, b.text) < 0 ? S_OK : S_FALSE;
  });
}

// Compares the same six values as IsBefore. A null or unreadable other comment is simply not the
// same and gives S_FALSE, where IsBefore returns an error.
STDMETHODIMP TrevoCommentBase::IsSame(ITrevoComment *other) {
  if (other == static_cast<ITrevoComment *>(this)) return S_OK;
  if (!other) return S_FALSE;
  return qv::ComBoundary([&] {
    Compared b;
    if (FAILED(b.Read(other))) return S_FALSE;
    if (m_number != b.number || m_channel != b.channel || m_kind != b.kind ||
        BlockIndex() != b.Block() || DWORD(m_tick) != b.Tick())
      return S_FALSE;
    return m_text.SharesWith(b.text) || m_text.Equals(b.text) ? S_OK : S_FALSE;
  });
}

// A block starting at record tick 5000 and a tick of 20 give 5020. On failure the output is -1
// along with E_FAIL, and GetInfo relies on that value. The sum is formed in DWORD, where overflow
// wraps and is not undefined as it would be for signed values.
STDMETHODIMP TrevoCommentBase::GetRecordTick(INT32 *tick) {
  if (!tick) return E_POINTER;
  INT32 start = 0;
  if (!m_owner || FAILED(m_owner->GetStartInRecord(&start))) {
    *tick = -1;
    return E_FAIL;
  }
  *tick = INT32(DWORD(start) + DWORD(m_tick));
  return S_OK;
}

// Only the field changes. The tick is part of the order in IsBefore and no list is told, so a
// comment already in a sorted list is not moved by this call.
STDMETHODIMP TrevoCommentBase::SetTick(INT32 tick) {
  m_tick = tick;
  return S_OK;
}

// Packs the record index above the tick in the record: record 2, start 5000 and tick 20 give
// 0x000000020000139C. The output may be null, which leaves a plain test of whether the position
// can be found.
STDMETHODIMP TrevoCommentBase::GetRecordPosition(ULONGLONG *position) {
  INT32 record = 0, start = 0;
  if (!m_owner || FAILED(m_owner->GetRecordIndex(&record)) ||
      FAILED(m_owner->GetStartInRecord(&start)))
    return E_FAIL;
  if (position) *position = (ULONGLONG(DWORD(record)) << 32) | DWORD(DWORD(start) + DWORD(m_tick));
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::GetInfo(INT32 *recordTick, INT32 *channel, INT32 *number,
                                       IZELString **text) {
  // The result is dropped on purpose of the contract here: a detached comment reports record tick
  // -1 while the call still returns S_OK with the other values.
  if (recordTick) GetRecordTick(recordTick);
  if (channel) *channel = m_channel;
  if (number) *number = m_number;
  if (text) m_text.GetInterface(text);
  return S_OK;
}

STDMETHODIMP TrevoCommentBase::ShowPopup(HWND window, const CommentDrawRequest *request,
                                         IZELString *extra, ICommentPopupWindow **popup,
                                         void *spare) {
  if (popup) *popup = nullptr;
  if (!Usable(request)) return E_INVALIDARG;
  // Without a drawn shape to go by, the anchor is a 10 by 10 square at the request's x: x = 50
  // gives left 50, top 10, right 60, bottom 20. The derived classes anchor at their mark or label
  // instead.
  const RECT anchor{request->x, 10, request->x + 10, 20};
  return OpenPopup(window, request, extra, popup, spare, &anchor);
}

STDMETHODIMP TrevoCommentBase::OpenPopup(HWND window, const CommentDrawRequest *,
                                         IZELString *extra, ICommentPopupWindow **popup, void *,
                                         const RECT *anchor) {
  if (popup) *popup = nullptr;
  // S_FALSE is a success code without a window, so callers must look at the popup pointer too. The
  // flag is tested first and therefore wins over a missing anchor or painter.
  if (m_flags & CommentFlags::kNoPopup) return S_FALSE;
  if (!anchor) return E_INVALIDARG;
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary([&] { return painter->OpenPopup(*this, window, extra, *anchor, popup); });
}

STDMETHODIMP TrevoCommentBase::AnimateRect(HWND window, const RECT *from, const RECT *to,
                                           DWORD ms) {
  return Animate(window, CommentDraw::kAnimateRect, from, to, ms);
}

STDMETHODIMP TrevoCommentBase::AnimateEllipse(HWND window, const RECT *from, const RECT *to,
                                              DWORD ms) {
  return Animate(window, CommentDraw::kAnimateEllipse, from, to, ms);
}

STDMETHODIMP TrevoCommentBase::Animate(HWND window, DWORD mode, const RECT *from, const RECT *to,
                                       DWORD ms) {
  // Both rectangles are required because they are handed to the painter by reference.
  if (!from || !to) return E_INVALIDARG;
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary([&] { return painter->Animate(window, mode, *from, *to, ms); });
}

// Everything is read from the source before a member is written, so a source that fails leaves
// this object unchanged; the failure is thrown, and CloneWith calls this inside ComBoundary for
// that reason. A tick of 0 or more replaces the source's tick, while a negative one keeps it: 40
// gives 40, -1 gives the source's own. The second text and the highlight are reset, not copied.
void TrevoCommentBase::CopyFrom(ITrevoComment *source, IAllChan *block, INT32 tick) {
  Compared s;
  DWORD flags = 0;
  if (!source || FAILED(s.Read(source)) || FAILED(source->GetFlags(&flags)))
    throw XZEL::ConstructWithMessage(ZEL::String(kCopyFailure), ZEL_E_SIZEMISMATCH);
  m_owner = block;
  // With no block to ask, the copy keeps the index the source reported.
  m_blockIndex = block ? IndexOf(block) : s.Block();
  m_tick = tick >= 0 ? tick : INT32(s.Tick());
  m_number = s.number;
  m_channel = s.channel;
  m_kind = s.kind;
  m_text = s.text;
  m_flags = flags;
  m_secondText = ZEL::String();
  m_highlighted = false;
}

// The make function supplies a blank object of the caller's class and CopyFrom fills it. The copy
// is attached to the block but not added to its comment list; that is left to the caller. A null
// block is refused here although CopyFrom would take one.
template <class Make>
HRESULT TrevoCommentBase::CloneWith(IAllChan *block, INT32 tick, ITrevoComment **copy, Make make) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (!block) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    // The unique_ptr deletes the blank object if CopyFrom throws. Once it has succeeded, AddRef
    // takes the caller's reference and release ends the unique_ptr's ownership, in that order.
    std::unique_ptr<TrevoCommentBase> made(make());
    made->CopyFrom(this, block, tick);
    made->AddRef();
    *copy = static_cast<ITrevoCommentEx *>(made.release());
    return S_OK;
  });
}

// --- Event comments --------------------------------------------------------------------------

STDMETHODIMP EventCommentBase::Draw(HDC target, HDC reference, const CommentDrawRequest *request,
                                    CommentDrawResult *, void *) {
  if (!Usable(request)) return E_INVALIDARG;
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary([&] { return painter->DrawEvent(*this, target, reference, *request); });
}

STDMETHODIMP EventCommentBase::HitTest(HDC dc, const CommentDrawRequest *request, POINT point,
                                       void *, INT32 *where) {
  if (!where) return E_POINTER;
  *where = 0;
  if (!Usable(request)) return E_INVALIDARG;
  // Checked here because CalcMarkRect reports no error: without a painter it leaves an empty
  // rectangle, and the call would look like an ordinary miss.
  if (!GetCommentPainter()) return E_NOTIMPL;
  return qv::ComBoundary([&] {
    RECT mark{};
    CalcMarkRect(dc, dc, request, &mark);
    // PtInRect counts the left and top edges as inside but not the right and bottom ones: a mark
    // from (10,10) to (20,20) is hit at (10,10) and missed at (20,20). An empty rectangle is never
    // hit. A miss returns S_FALSE with where at 0.
    if (!::PtInRect(&mark, point)) return S_FALSE;
    *where = CommentDraw::kHitBox;
    return S_OK;
  });
}

STDMETHODIMP EventCommentBase::Flash(HWND window, const CommentDrawRequest *request,
                                     DWORD milliseconds, void *) {
  if (!Usable(request)) return E_INVALIDARG;
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary(
      [&] { return painter->FlashEvent(*this, window, *request, milliseconds); });
}

STDMETHODIMP EventCommentBase::ShowPopup(HWND window, const CommentDrawRequest *request,
                                         IZELString *extra, ICommentPopupWindow **popup,
                                         void *spare) {
  if (popup) *popup = nullptr;
  if (!Usable(request)) return E_INVALIDARG;
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary([&] {
    RECT mark{};
    // The popup opens at the mark the painter reports for this window; if that fails, its error is
    // returned and no popup is opened.
    HRESULT hr = painter->MarkRect(*this, window, *request, &mark);
    if (FAILED(hr)) return hr;
    return OpenPopup(window, request, extra, popup, spare, &mark);
  });
}

STDMETHODIMP EventCommentBase::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

// Event comments refuse both stream calls and leave the stream untouched.
STDMETHODIMP EventCommentBase::Load(IBinInStream *) { return E_FAIL; }
STDMETHODIMP EventCommentBase::Save(IBinOutStream *) { return E_FAIL; }

// A highlighted mark is drawn in colour 0, which is black as a COLORREF, whatever its own colour.
COLORREF EventCommentBase::GetMarkColour(BOOL highlighted) { return highlighted ? 0 : m_colour; }

void EventCommentBase::GetMarkRect(HDC dc, HDC reference, const CommentDrawRequest *request,
                                   RECT *rect) {
  CalcMarkRect(dc, reference, request, rect);
}

// The rectangle is cleared first, so with no painter or an unusable request the caller gets an
// empty rectangle and not stale values.
void EventCommentBase::CalcMarkRect(HDC dc, HDC reference, const CommentDrawRequest *request,
                                    RECT *rect) {
  if (!rect) return;
  *rect = RECT{};
  CommentPainter *painter = GetCommentPainter();
  if (painter && Usable(request)) painter->CalcMarkRect(*this, dc, reference, *request, rect);
}

namespace {
// The event information of comments that carry no event class.
HRESULT NoEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) {
  if (eventClass) *eventClass = 0;
  if (colour) *colour = 0;
  if (third) *third = 0;
  return S_OK;
}
// The output is required here, whereas NoEventInfo skips each null output.
HRESULT NoEventClass(DWORD *eventClass) {
  if (!eventClass) return E_POINTER;
  *eventClass = 0;
  return S_OK;
}
}  // namespace

// The colour goes in through the constructor because CopyFrom does not carry it; the other
// arguments are placeholders that CopyFrom overwrites.
STDMETHODIMP Trevo::EventCommentStd::CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) {
  return CloneWith(block, tick, copy,
                   [this] { return new EventCommentStd(ZEL::String(), -1, 0, 0, 0, m_colour); });
}

STDMETHODIMP Trevo::EventCommentStd::GetEventClass(DWORD *eventClass) {
  if (!eventClass) return E_POINTER;
  *eventClass = VEKIds::Framework_18();
  return S_OK;
}

STDMETHODIMP Trevo::EventCommentStd::GetEventInfo(DWORD *eventClass, COLORREF *colour,
                                                  DWORD *third) {
  if (eventClass) *eventClass = VEKIds::Framework_18();
  if (colour) *colour = m_colour;
  if (third) *third = 0;
  return S_OK;
}

// Takes over the source's text, channel, position and kind, and uses the fixed kColour. The packed
// position also carries the block index, which keeps it right for a source without a block.
LegacyEventComment::LegacyEventComment(ZELTrevoComment &source)
    : EventCommentBase(source.Text(), source.Channel(),
                       BlockPosition(source.Tick(), source.BlockIndex()), source.Kind(), 0,
                       kColour) {
  IAllChan *owner = nullptr;
  if (source.GetBlock(&owner) == S_OK && owner) {
    m_owner = owner;
    // GetBlock added a reference, but a comment holds its block by plain pointer, so the reference
    // is given back at once. The block must outlive this object or detach it.
    owner->Release();
  }
}

STDMETHODIMP LegacyEventComment::CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) {
  return CloneWith(block, tick, copy, [this] {
    auto *blank = new LegacyEventComment();
    // Set by hand because the default constructor takes no colour and CopyFrom leaves it alone.
    blank->m_colour = m_colour;
    return blank;
  });
}

STDMETHODIMP LegacyEventComment::GetEventClass(DWORD *eventClass) {
  return NoEventClass(eventClass);
}

STDMETHODIMP LegacyEventComment::GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) {
  return NoEventInfo(eventClass, colour, third);
}

// --- ZELTrevoComment ------------------------------------------------------------------------

// An ordinary comment whose ordinary flag is clear answers as the event marker it stands for.
#define QV_AS_LEGACY_EVENT(call)                                   \
  if (!(m_flags & CommentFlags::kOrdinary)) {                      \
    return qv::ComBoundary([&] {                                   \
      CComPtr<LegacyEventComment> legacy(new LegacyEventComment(*this)); \
      return legacy->call;                                         \
    });                                                            \
  }

STDMETHODIMP ZELTrevoComment::Draw(HDC target, HDC reference, const CommentDrawRequest *request,
                                   CommentDrawResult *result, void *spare) {
  if (!Usable(request)) return E_INVALIDARG;
  // Returns from the method here when kOrdinary is clear, with the result of a temporary event
  // comment built from this one. The code below runs for ordinary comments only.
  QV_AS_LEGACY_EVENT(Draw(target, reference, request, result, spare));
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary(
      [&] { return painter->DrawComment(*this, target, reference, *request, result); });
}

STDMETHODIMP ZELTrevoComment::HitTest(HDC dc, const CommentDrawRequest *request, POINT point,
                                      void *spare, INT32 *where) {
  if (!where) return E_POINTER;
  *where = 0;
  if (!Usable(request)) return E_INVALIDARG;
  QV_AS_LEGACY_EVENT(HitTest(dc, request, point, spare, where));
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary(
      [&] { return painter->HitTestComment(*this, dc, *request, point, where); });
}

STDMETHODIMP ZELTrevoComment::Flash(HWND window, const CommentDrawRequest *request,
                                    DWORD milliseconds, void *spare) {
  if (!Usable(request)) return E_INVALIDARG;
  QV_AS_LEGACY_EVENT(Flash(window, request, milliseconds, spare));
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary(
      [&] { return painter->FlashComment(*this, window, *request, milliseconds); });
}

STDMETHODIMP ZELTrevoComment::ShowPopup(HWND window, const CommentDrawRequest *request,
                                        IZELString *extra, ICommentPopupWindow **popup,
                                        void *spare) {
  if (popup) *popup = nullptr;
  if (!Usable(request)) return E_INVALIDARG;
  QV_AS_LEGACY_EVENT(ShowPopup(window, request, extra, popup, spare));
  CommentPainter *painter = GetCommentPainter();
  if (!painter) return E_NOTIMPL;
  return qv::ComBoundary([&] {
    RECT box{};
    // An ordinary comment anchors its popup at the label box, where an event comment uses its
    // mark.
    HRESULT hr = painter->LabelRect(*this, window, *request, &box);
    if (FAILED(hr)) return hr;
    return OpenPopup(window, request, extra, popup, spare, &box);
  });
}

#undef QV_AS_LEGACY_EVENT

STDMETHODIMP ZELTrevoComment::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

// The blank object starts with flags 0 and gets the source's from CopyFrom. Without that step a
// copied ordinary comment would have kOrdinary clear and behave as an event marker.
STDMETHODIMP ZELTrevoComment::CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) {
  return CloneWith(block, tick, copy,
                   [] { return new ZELTrevoComment(ZEL::String(), -1, 0, 0, 0); });
}

STDMETHODIMP ZELTrevoComment::GetEventClass(DWORD *eventClass) { return NoEventClass(eventClass); }

STDMETHODIMP ZELTrevoComment::GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) {
  return NoEventInfo(eventClass, colour, third);
}

// Makes a comment with no text, channel -1 and tick -1, to be filled in later. Unlike CloneWith it
// calls no AddRef, so taking the first reference is up to the caller. The block may be null, which
// gives index 0; otherwise it is kept as a plain pointer, and the comment is not added to its
// list.
ZELTrevoComment *ZELTrevoComment::MakeEmpty(IAllChan *block, DWORD flags) {
  auto *comment = new ZELTrevoComment(ZEL::String(), -1,
                                      BlockPosition(-1, block ? IndexOf(block) : 0), 0, flags);
  comment->m_owner = block;
  return comment;
}
