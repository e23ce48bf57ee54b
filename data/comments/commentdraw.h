// The records of comment drawing, the popup face a comment hands out, and the hook through
// which comments draw, hit-test, pop up and flash themselves.
//
// The comment objects live below the fonts and windows their drawing needs, so a library
// above installs a CommentPainter at start-up; without one, the operations that need it
// answer E_NOTIMPL.
//
// Threads: GUI thread only; the painter is installed before any comment is drawn and stays
// installed for the process (it is not counted).
#pragma once

#include <cstddef>

#include "platform/com/unknwn.h"
#include "platform/base/wintypes.h"
#include "platform/win/types.h"

struct ITrevoComment;
class ZELTrevoComment;
class EventCommentBase;
class TrevoCommentBase;
struct IZELString;

// What a view asks of a comment it draws. Positions in the target's device units.
struct CommentDrawRequest {
  UINT size = sizeof(CommentDrawRequest);  // 24; smaller records are refused
  INT32 x = 0;
  INT32 top = 0;       // top of the stem: event marks hang here, the active square sits here
  INT32 bottom = 0;    // the label line: the bottom of the number box
  INT32 labelRow = 0;  // where the stem ends instead, with the stacked flag
  DWORD flags = 0;
};
static_assert(sizeof(CommentDrawRequest) == 24);
static_assert(offsetof(CommentDrawRequest, x) == 4 && offsetof(CommentDrawRequest, top) == 8 &&
              offsetof(CommentDrawRequest, bottom) == 12 &&
              offsetof(CommentDrawRequest, labelRow) == 16 &&
              offsetof(CommentDrawRequest, flags) == 20);

// What an ordinary comment answers, when the caller passes one.
struct CommentDrawResult {
  UINT size = sizeof(CommentDrawResult);  // 12, set by the caller
  INT32 labelRow = 0;                     // the y at which the stem ended
  INT32 labelRight = 0;                   // x plus half the box width when the box was drawn
};
static_assert(sizeof(CommentDrawResult) == 12);
static_assert(offsetof(CommentDrawResult, labelRow) == 4 &&
              offsetof(CommentDrawResult, labelRight) == 8);

// Request flags.
namespace CommentDraw {
inline constexpr DWORD kDark = 0x00020000;         // dark background: light and dark swap
inline constexpr DWORD kActive = 0x00040000;       // the active square; hit test and flash use it
inline constexpr DWORD kEventText = 0x00080000;    // event comments draw their text
inline constexpr DWORD kEventStem = 0x00100000;    // event comments draw the dotted stem
inline constexpr DWORD kEventStem2 = 0x00800000;   // so does this one
inline constexpr DWORD kHighlight = 0x01000000;    // box inverted, event mark filled black
inline constexpr DWORD kStacked = 0x02000000;      // the stem ends at labelRow
inline constexpr DWORD kBox = 0x08000000;          // ordinary comments draw the number box
inline constexpr DWORD kText = 0x10000000;         // ordinary comments with text shown draw it
inline constexpr DWORD kStem = 0x20000000;         // ordinary comments draw the stem
// Where a hit lands.
inline constexpr INT32 kHitBox = 4;     // the number box, or an event mark
inline constexpr INT32 kHitSquare = 8;  // the active square
// Animation modes.
inline constexpr DWORD kAnimateRect = 0;
inline constexpr DWORD kAnimateEllipse = 1;
}  // namespace CommentDraw

// A comment's popup: on screen while a reference is held; the last Release destroys it.
QV_DEFINE_IID(ICommentPopupWindow, "{06EE9460-57A7-4354-8171-8C533E8C12DE}");
struct DECLSPEC_NOVTABLE ICommentPopupWindow : public IUnknown {
  // The comment shown, with a reference; E_INVALIDARG for a null out-pointer.
  STDMETHOD(GetComment)(ITrevoComment **comment) PURE;  // 3
  // Repaints the whole window at once; the size is not recomputed.
  STDMETHOD(Redraw)() PURE;  // 4
};

// What draws comments. Requests are checked by the comments before they forward (a null or
// short request never reaches the painter); exceptions must not leave a painter.
class CommentPainter {
 public:
  virtual ~CommentPainter() = default;
  // Ordinary comments: the box, text, stem and active square; fills result when given.
  virtual HRESULT DrawComment(ZELTrevoComment &comment, HDC target, HDC reference,
                              const CommentDrawRequest &request, CommentDrawResult *result) = 0;
  virtual HRESULT HitTestComment(ZELTrevoComment &comment, HDC dc,
                                 const CommentDrawRequest &request, POINT point,
                                 INT32 *where) = 0;
  // Event comments: the text, the stem and the mark.
  virtual HRESULT DrawEvent(EventCommentBase &comment, HDC target, HDC reference,
                            const CommentDrawRequest &request) = 0;
  virtual void CalcMarkRect(EventCommentBase &comment, HDC dc, HDC reference,
                            const CommentDrawRequest &request, RECT *rect) = 0;
  // The rectangle a popup stands on (client coordinates of window).
  virtual HRESULT LabelRect(ZELTrevoComment &comment, HWND window,
                            const CommentDrawRequest &request, RECT *rect) = 0;
  virtual HRESULT MarkRect(EventCommentBase &comment, HWND window,
                           const CommentDrawRequest &request, RECT *rect) = 0;
  // Flash: the shrinking shapes onto the box, the square or the mark.
  virtual HRESULT FlashComment(ZELTrevoComment &comment, HWND window,
                               const CommentDrawRequest &request, DWORD milliseconds) = 0;
  virtual HRESULT FlashEvent(EventCommentBase &comment, HWND window,
                             const CommentDrawRequest &request, DWORD milliseconds) = 0;
  // The popup over anchor (client coordinates of window), with extra as its time text.
  virtual HRESULT OpenPopup(TrevoCommentBase &comment, HWND window, IZELString *extra,
                            const RECT &anchor, ICommentPopupWindow **popup) = 0;
  virtual HRESULT Animate(HWND window, DWORD mode, const RECT &from, const RECT &to,
                          DWORD milliseconds) = 0;
};

// Installs the painter (null removes it) and answers the one before.
CommentPainter *SetCommentPainter(CommentPainter *painter);
CommentPainter *GetCommentPainter();
