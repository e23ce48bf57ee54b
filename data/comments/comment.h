// Comment objects: ordinary comments (ZELTrevoComment) and event markers (the event comment
// classes), their faces ITrevoCommentEx (with ITrevoComment as its leading part) and
// IZELComment, their flags, and the order and sameness of two comments.
//
// Positions: a comment sits at a tick within one all-channel block (IAllChan). Its block
// position is (tick << 32) | block index; its record position (record << 32) | (the block's
// first tick in the record + tick); its data tick the block's first tick in the data + tick.
//
// Threads: comments take no lock; the data model changes a comment in a block's array under
// its data lock. Reference counts are atomic. Ownership: a comment holds no reference on its
// block; the block detaches its comments (SetBlock(nullptr)) when it removes them or ends.
// Out-parameters of comments, blocks and strings carry one reference for the caller.
// Exceptions: none cross a face; TrevoCommentBase::CopyFrom throws XZEL 0xA0048210.
// Drawing, hit tests, popups and the flash go through the installed CommentPainter
// (commentdraw.h): E_NOTIMPL without one; E_INVALIDARG, nothing drawn, for a missing request or
// one smaller than CommentDrawRequest.
#pragma once

#include <utility>

#include "data/comments/commentdraw.h"
#include "platform/com/refcount.h"
#include "platform/vek/binstreams.h"
#include "utility/text/zelstring.h"

// The all-channel block that owns a comment (data/recording/allchan.h).
struct IAllChan;
struct StoredCommentBody;
namespace ZEL {
class BinIStream;
}

// Comment flags. The comment keeps every bit and hands it out unchanged.
namespace CommentFlags {
inline constexpr DWORD kStored = 0x80000000;      // written by the block's comment list
inline constexpr DWORD kNumbered = 0x40000000;    // the data gives it the next number
inline constexpr DWORD kFindable = 0x20000000;    // found by the data's comment search
inline constexpr DWORD kPrinted = 0x04000000;     // shown in printouts
inline constexpr DWORD kOrdinary = 0x01000000;    // clear: an event marker
inline constexpr DWORD kTextShown = 0x00800000;   // text drawn beside the stem
inline constexpr DWORD kActiveMark = 0x00200000;  // the overlay marks it as active
inline constexpr DWORD kNoPopup = 0x00080000;     // opening its popup does nothing
// Comments made by the data model for reading and for its calculation interface.
inline constexpr DWORD kDataMade = 0xF7F40000;
}  // namespace CommentFlags

// The id space of the event-marker comment kind (number 26 of it, below).
inline constexpr GUID kMarkerKindSpace = qv::MakeGuid("{EA881A0C-B5E6-42DD-9B2E-4714888D1B5B}");

// Framework ids the comments compare against, each looked up once in the type-id registry
// of the persistence streams and kept; 0 while the registry cannot be had.
namespace VEKIds {
// Number 18 of the framework's id space: the event class of standard event comments.
DWORD Framework_18();
// Number 26 of the space of {EA881A0C-B5E6-42DD-9B2E-4714888D1B5B}: the kind of stored
// comments that are read back as event markers.
DWORD SpaceEA881A0C_26();
}  // namespace VEKIds

QV_DEFINE_IID(ITrevoComment, "{2CA4E021-3F50-11D1-9980-00C0DF492697}");
struct DECLSPEC_NOVTABLE ITrevoComment : public IUnknown {
  // Each output only when its pointer is not null; the text with a reference.
  STDMETHOD(GetComment)
  (ULONGLONG *blockPosition, INT32 *channel, INT32 *number, IZELString **text) PURE;  // 3
  // values[0] the tick within the block, values[1] the block index.
  STDMETHOD(GetTickAndBlock)(INT32 *values) PURE;  // 4
  STDMETHOD(GetTick)(INT32 *tick) PURE;            // 5
  STDMETHOD(GetKind)(DWORD *kind) PURE;            // 6
  STDMETHOD(QueryChannel)(INT32 *channel) PURE;    // 7: -1 for all channels
  STDMETHOD(Draw)
  (HDC target, HDC reference, const CommentDrawRequest *request, CommentDrawResult *result,
   void *spare) PURE;  // 8
  STDMETHOD(HitTest)
  (HDC dc, const CommentDrawRequest *request, POINT point, void *spare, INT32 *where) PURE;  // 9
  STDMETHOD(ShowPopup)
  (HWND window, const CommentDrawRequest *request, IZELString *extra,
   ICommentPopupWindow **popup, void *spare) PURE;  // 10
  STDMETHOD(Flash)
  (HWND window, const CommentDrawRequest *request, DWORD milliseconds, void *spare) PURE;  // 11
  STDMETHOD(GetNumber)(INT32 *number) PURE;                                                // 12
  STDMETHOD(SetNumber)(INT32 number) PURE;                                                 // 13
  STDMETHOD(ChangeChannel)(INT32 channel) PURE;                                            // 14
  STDMETHOD(GetBlockPosition)(ULONGLONG *position) PURE;                                   // 15
  STDMETHOD(SetBlock)(IAllChan *block) PURE;    // 16: null detaches
  STDMETHOD(GetBlock)(IAllChan **block) PURE;   // 17: S_FALSE and null detached
  STDMETHOD(GetDataTick)(LONGLONG *tick) PURE;  // 18: E_FAIL detached
  STDMETHOD(SetText)(IZELString *text) PURE;    // 19
  STDMETHOD(GetFlags)(DWORD *flags) PURE;       // 20
  STDMETHOD(Load)(IBinInStream *in) PURE;       // 21
  STDMETHOD(Save)(IBinOutStream *out) PURE;     // 22
  STDMETHOD(CloneInto)(IAllChan *block, INT32 tick, ITrevoComment **copy) PURE;  // 23
  STDMETHOD(IsBefore)(ITrevoComment *other) PURE;  // 24: S_OK or S_FALSE
  STDMETHOD(IsSame)(ITrevoComment *other) PURE;    // 25: S_OK or S_FALSE
  STDMETHOD(GetRecordTick)(INT32 *tick) PURE;      // 26: -1 and E_FAIL detached
  STDMETHOD(SetTick)(INT32 tick) PURE;             // 27
};

QV_DEFINE_IID(ITrevoCommentEx, "{710456DC-001C-4750-9311-DAFBDCBE4A80}");
struct DECLSPEC_NOVTABLE ITrevoCommentEx : public ITrevoComment {
  STDMETHOD(GetEventClass)(DWORD *eventClass) PURE;                                 // 28
  STDMETHOD(GetEventInfo)(DWORD *eventClass, COLORREF *colour, DWORD *third) PURE;  // 29
  // Optional output; E_FAIL and the output untouched when detached.
  STDMETHOD(GetRecordPosition)(ULONGLONG *position) PURE;  // 30
  STDMETHOD(OpenPopup)
  (HWND window, const CommentDrawRequest *request, IZELString *extra,
   ICommentPopupWindow **popup, void *spare, const RECT *anchor) PURE;                                                               // 31
  STDMETHOD(AnimateRect)(HWND window, const RECT *from, const RECT *to, DWORD ms) PURE;     // 32
  STDMETHOD(AnimateEllipse)(HWND window, const RECT *from, const RECT *to, DWORD ms) PURE;  // 33
  STDMETHOD(Animate)
  (HWND window, DWORD mode, const RECT *from, const RECT *to, DWORD ms) PURE;  // 34
};

// The face data consumers use; its IUnknown forwards to the primary face.
QV_DEFINE_IID(IZELComment, "{C58850BE-1FB1-4E11-B39E-8B1B3A36C58B}");
struct DECLSPEC_NOVTABLE IZELComment : public IUnknown {
  // Each output only when its pointer is not null; the tick as GetRecordTick.
  STDMETHOD(GetInfo)(INT32 *recordTick, INT32 *channel, INT32 *number, IZELString **text) PURE;
  STDMETHOD(QueryChannel)(INT32 *channel) PURE;      // 4
  STDMETHOD(GetRecordTick)(INT32 *tick) PURE;        // 5
  STDMETHOD(GetNumber)(INT32 *number) PURE;          // 6
  STDMETHOD(GetEventClass)(DWORD *eventClass) PURE;  // 7
  STDMETHOD(GetFlags)(DWORD *flags) PURE;            // 8
};

// The state and the common operations of every comment. Its count starts at 0: the creator
// takes the first reference. Operations of both faces with one name and signature are one
// operation.
class TrevoCommentBase : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>,
                                               ITrevoCommentEx, IZELComment> {
 public:
  // blockPosition: (tick << 32) | block index; the comment starts detached.
  TrevoCommentBase(ZEL::String text, INT32 channel, ULONGLONG blockPosition, DWORD kind,
                   DWORD flags);
  TrevoCommentBase(const TrevoCommentBase &) = delete;
  TrevoCommentBase &operator=(const TrevoCommentBase &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP GetComment(ULONGLONG *blockPosition, INT32 *channel, INT32 *number,
                          IZELString **text) override;
  STDMETHODIMP GetTickAndBlock(INT32 *values) override;
  STDMETHODIMP GetTick(INT32 *tick) override;
  STDMETHODIMP GetKind(DWORD *kind) override;
  STDMETHODIMP QueryChannel(INT32 *channel) override;
  // The rectangle (x, 10, x + 10, 20): a comment with neither box nor mark.
  STDMETHODIMP ShowPopup(HWND window, const CommentDrawRequest *request, IZELString *extra,
                         ICommentPopupWindow **popup, void *spare) override;
  STDMETHODIMP GetNumber(INT32 *number) override;
  STDMETHODIMP SetNumber(INT32 number) override;
  STDMETHODIMP ChangeChannel(INT32 channel) override;
  STDMETHODIMP GetBlockPosition(ULONGLONG *position) override;
  STDMETHODIMP SetBlock(IAllChan *block) override;
  STDMETHODIMP GetBlock(IAllChan **block) override;
  STDMETHODIMP GetDataTick(LONGLONG *tick) override;
  STDMETHODIMP SetText(IZELString *text) override;
  STDMETHODIMP IsBefore(ITrevoComment *other) override;
  STDMETHODIMP IsSame(ITrevoComment *other) override;
  STDMETHODIMP GetRecordTick(INT32 *tick) override;
  STDMETHODIMP SetTick(INT32 tick) override;
  STDMETHODIMP GetRecordPosition(ULONGLONG *position) override;
  // S_FALSE and no popup with the no-popup flag.
  STDMETHODIMP OpenPopup(HWND window, const CommentDrawRequest *request, IZELString *extra,
                         ICommentPopupWindow **popup, void *spare, const RECT *anchor) override;
  STDMETHODIMP AnimateRect(HWND window, const RECT *from, const RECT *to, DWORD ms) override;
  STDMETHODIMP AnimateEllipse(HWND window, const RECT *from, const RECT *to, DWORD ms) override;
  STDMETHODIMP Animate(HWND window, DWORD mode, const RECT *from, const RECT *to,
                       DWORD ms) override;
  STDMETHODIMP GetInfo(INT32 *recordTick, INT32 *channel, INT32 *number,
                       IZELString **text) override;

  // The fields as they stand (for the data model and tests).
  const ZEL::String &Text() const { return m_text; }
  const ZEL::String &SecondText() const { return m_secondText; }
  INT32 Channel() const { return m_channel; }
  INT32 Number() const { return m_number; }
  INT32 Tick() const { return m_tick; }
  DWORD Kind() const { return m_kind; }
  DWORD Flags() const { return m_flags; }
  IAllChan *Owner() const { return m_owner; }
  // The owner's index, or the one cached while detached.
  DWORD BlockIndex() const;
  // Whether the last drawing showed it highlighted (set by the painter).
  bool Highlighted() const { return m_highlighted; }
  void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }

  // Takes number, channel, kind, text and flags of source, owned by block at tick (the
  // source's own tick when tick is negative); throws XZEL 0xA0048210 with its text when
  // source is null or cannot be read.
  void CopyFrom(ITrevoComment *source, IAllChan *block, INT32 tick);

 protected:
  // CloneInto's frame: a null out-pointer or block is refused; make() gives a blank object
  // of the caller's class (with its own extra fields set), which CopyFrom fills; the copy
  // goes out with one reference, a failure as its code with a null copy.
  template <class Make>
  HRESULT CloneWith(IAllChan *block, INT32 tick, ITrevoComment **copy, Make make);

  ZEL::String m_text;
  ZEL::String m_secondText;  // read from object version 3 on; never handed out or copied
  IAllChan *m_owner = nullptr;
  DWORD m_kind;
  INT32 m_number = 0;
  INT32 m_tick;
  INT32 m_channel;
  DWORD m_flags;
  DWORD m_blockIndex;
  bool m_highlighted = false;
};

// The base of event markers: a circular mark in a colour of its own.
class EventCommentBase : public TrevoCommentBase {
 public:
  EventCommentBase(ZEL::String text, INT32 channel, ULONGLONG blockPosition, DWORD kind,
                   DWORD flags, COLORREF colour)
      : TrevoCommentBase(std::move(text), channel, blockPosition, kind, flags), m_colour(colour) {}

  STDMETHODIMP Draw(HDC target, HDC reference, const CommentDrawRequest *request,
                    CommentDrawResult *result, void *spare) override;
  STDMETHODIMP HitTest(HDC dc, const CommentDrawRequest *request, POINT point, void *spare,
                       INT32 *where) override;
  STDMETHODIMP Flash(HWND window, const CommentDrawRequest *request, DWORD milliseconds,
                     void *spare) override;
  STDMETHODIMP ShowPopup(HWND window, const CommentDrawRequest *request, IZELString *extra,
                         ICommentPopupWindow **popup, void *spare) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  // Event markers are not stored: E_FAIL, no byte read or written.
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;

  // The fill colour; black when highlighted.
  virtual COLORREF GetMarkColour(BOOL highlighted);
  virtual void GetMarkRect(HDC dc, HDC reference, const CommentDrawRequest *request, RECT *rect);
  virtual void CalcMarkRect(HDC dc, HDC reference, const CommentDrawRequest *request, RECT *rect);

  COLORREF Colour() const { return m_colour; }

 protected:
  COLORREF m_colour;
};

namespace Trevo {

// The standard event comment; its event class is VEKIds::Framework_18().
class EventCommentStd : public EventCommentBase {
 public:
  using EventCommentBase::EventCommentBase;

  STDMETHODIMP CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) override;
  STDMETHODIMP GetEventClass(DWORD *eventClass) override;
  STDMETHODIMP GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) override;
};

}  // namespace Trevo

class ZELTrevoComment;

// The event marker that stands in for an ordinary comment whose ordinary flag is clear.
class LegacyEventComment : public EventCommentBase {
 public:
  static constexpr COLORREF kColour = 0xFFFFFF;

  // Text, channel, block position and kind of source; number 0, flags 0, white; owned by
  // the source's block, or detached with its block index.
  explicit LegacyEventComment(ZELTrevoComment &source);

  STDMETHODIMP CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) override;
  STDMETHODIMP GetEventClass(DWORD *eventClass) override;
  STDMETHODIMP GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) override;

 private:
  LegacyEventComment() : EventCommentBase(ZEL::String(), -1, 0, 0, 0, kColour) {}
};

// The ordinary comment, the one class that loads and saves itself (commentstream.cpp).
class ZELTrevoComment : public TrevoCommentBase {
 public:
  using TrevoCommentBase::TrevoCommentBase;

  STDMETHODIMP Draw(HDC target, HDC reference, const CommentDrawRequest *request,
                    CommentDrawResult *result, void *spare) override;
  STDMETHODIMP HitTest(HDC dc, const CommentDrawRequest *request, POINT point, void *spare,
                       INT32 *where) override;
  STDMETHODIMP Flash(HWND window, const CommentDrawRequest *request, DWORD milliseconds,
                     void *spare) override;
  STDMETHODIMP ShowPopup(HWND window, const CommentDrawRequest *request, IZELString *extra,
                         ICommentPopupWindow **popup, void *spare) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  // One stored body. Load reads into the object only what the stream gave whole; it answers
  // the stream's status. Save answers E_FAIL, writes nothing and fails the stream when the
  // tick or the channel does not fit in 16 bits.
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  STDMETHODIMP CloneInto(IAllChan *block, INT32 tick, ITrevoComment **copy) override;
  STDMETHODIMP GetEventClass(DWORD *eventClass) override;
  STDMETHODIMP GetEventInfo(DWORD *eventClass, COLORREF *colour, DWORD *third) override;
  // Load from a stream of this library, without going through its face.
  HRESULT LoadFrom(ZEL::BinIStream &in);
  // A comment owned by block made from a body as read (its texts move into the comment),
  // with flags marked as stored; with no reference yet.
  static ZELTrevoComment *FromBody(StoredCommentBody &body, IAllChan *block, DWORD flags);

  // An empty ordinary comment owned by block (its index cached): empty texts, tick -1,
  // kind 0, the given flags; with no reference yet.
  static ZELTrevoComment *MakeEmpty(IAllChan *block, DWORD flags);

  // The top of the stem end drawn last (set by the painter).
  INT32 LabelTop() const { return m_labelTop; }
  void SetLabelTop(INT32 top) { m_labelTop = top; }

 private:
  void Take(StoredCommentBody &body);

  INT32 m_labelTop = 0;  // top of the stem end drawn last
};
