// The small window that shows one comment while the user points at it: the comment's label
// at the top left, "t = " and a time text in bold beside it, and the comment's text below,
// word-wrapped. It never takes the focus or input.
//
// Ownership: the popup lives while a reference to it is held; the last Release destroys its
// window. It holds a reference on its comment. Threads: GUI thread; only the count is atomic.
#pragma once

#include "data/comments/comment.h"
#include "data/comments/commentdraw.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/gdi/gdi.h"
#include "utility/text/zelstring.h"

namespace TrevoComment {

class CommentPopup final : public qv::HeapObject<ICommentPopupWindow> {
 public:
  static constexpr DWORD kStyle = 0x88800000;  // WS_POPUP | WS_DISABLED | WS_BORDER

  // anchor: screen point, the middle of the top edge of the comment's label; labelHeight the
  // label's height. The window is placed at once and shown when the application is visible.
  CommentPopup(HWND parent, POINT anchor, ITrevoComment *comment, const ZEL::String &timeText,
               int labelHeight);
  ~CommentPopup() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP GetComment(ITrevoComment **comment) override;
  STDMETHODIMP Redraw() override;

  HWND GetHandle() const { return m_hwnd; }
  // Client coordinates of the parts.
  const RECT &LabelArea() const { return m_labelArea; }
  const RECT &TextRect() const { return m_textRect; }
  POINT TimePosition() const { return m_timePosition; }
  // "t = " and the time text, 31 characters at most.
  ZEL::String TimeLine() const;

  static const WCHAR *ClassName() { return u"CommentPopup"; }

 private:
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void SetupWindow();
  void Paint(HDC dc);

  HWND m_hwnd = nullptr;
  ZEL::String m_timeText;
  CComPtr<ITrevoComment> m_comment;
  POINT m_anchor;
  HFONT m_font = nullptr;
  HFONT m_boldFont = nullptr;
  int m_labelHeight;
  RECT m_labelArea{};
  RECT m_textRect{};
  POINT m_timePosition{};
};

}  // namespace TrevoComment
