// WTL::CBalloonHelp: a popup in the shape of a speech balloon whose tail points at an anchor
// point on the screen, with an optional icon, a bold title, a close button, a body text and a
// link line. Owners make it with new, set the anchor and the icon, call Show and let it
// delete itself (option DeleteThisOnClose) once its window is gone.
// The look is the classic one in the tooltip colours; texts and the close button use the
// "TOOLTIP" and "TEXTSTYLE" themes when visual styles are on, falling back to the classic
// drawing when a theme call fails. No exception leaves the window procedure.
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win/atlwin.h"
#include "platform/win/stockicon.h"
#include "platform/win/win.h"
#include "utility/text/zelstring.h"

namespace WTL {

// A theme handle of the balloon's window for one theme class, opened on first use.
class BalloonThemeHandle {
 public:
  BalloonThemeHandle(HWND window, const ZEL::String &className);
  ~BalloonThemeHandle();
  BalloonThemeHandle(const BalloonThemeHandle &) = delete;
  BalloonThemeHandle &operator=(const BalloonThemeHandle &) = delete;
  // Throws XZEL 0xA0048210 when the theme cannot be opened.
  HTHEME Get();
  // Throws XZEL 0xA0048210 when a held handle cannot be closed.
  void Close();

 private:
  HWND window;
  ZEL::String className;
  HTHEME theme = nullptr;
};

class CBalloonHelp
    : public ATL::CWindowImpl<CBalloonHelp, ATL::CWindow, ATL::CWinTraits<1442840576, 0>> {
 public:
  DECLARE_WND_CLASS_EX(u"XPBalloonHelp", 0x080B, COLOR_WINDOW + 1)

  // Options.
  static constexpr DWORD ShowCloseButton = 0x1;
  static constexpr DWORD ShowInnerShadow = 0x2;
  static constexpr DWORD ShowTopmost = 0x4;
  static constexpr DWORD CloseOnButtonDown = 0x38;  // any of the three bits
  static constexpr DWORD CloseOnMouseMove = 0x200;
  static constexpr DWORD CloseOnDeactivate = 0x800;
  static constexpr DWORD DeleteThisOnClose = 0x1000;
  static constexpr DWORD NoFadeIn = 0x2000;
  static constexpr DWORD NoFadeOut = 0x4000;
  static constexpr DWORD LayOutOnly = 0x8000;
  static constexpr DWORD MoveTailWithTip = 0x10000;
  static constexpr DWORD AllowMouseInside = 0x20000;
  static constexpr DWORD ClickableLink = 0x40000;
  static constexpr DWORD CloseOutsideFirstRect = 0x80000;
  // Layout flags.
  static constexpr DWORD IconLeft = 0x1, IconRight = 0x2;
  static constexpr DWORD BodyLeft = 0x10, BodyCentre = 0x20, BodyRight = 0x40;
  static constexpr DWORD TitleLeft = 0x100, TitleCentre = 0x200, TitleRight = 0x400;
  static constexpr DWORD CloseLeft = 0x1000, CloseRight = 0x2000;
  static constexpr DWORD DefaultLayout = 0x2111;

  static constexpr int kCloseTimer = 1;
  static constexpr int kHoverTimer = 2;
  static constexpr COLORREF kLinkColour = 0x00840000;  // RGB(0, 0, 132)

  CBalloonHelp();
  ~CBalloonHelp() override;

  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result,
                            DWORD mapId = 0) override;
  void OnFinalMessage(HWND hwnd) override;

  // 1 when the balloon exists afterwards, 0 when its window cannot be made.
  virtual BOOL Show(HWND parent, LPCWSTR title, LPCWSTR text, const POINT *anchorPoint,
                    DWORD options, LPCWSTR url, int timeout, DWORD layout);
  virtual SIZE GetContentSize();
  // Whether the screen point keeps the balloon open under the mouse-move rules.
  virtual bool IsNearLaunchPoint(const POINT &screen);

  // Fades out when allowed, then closes the window (posted WM_CLOSE).
  void Hide();
  // Lays the window out around the anchor; nothing without a window.
  void Reposition();
  void SetAnchorToWindow(HWND window);
  void SetIconByName(LPCWSTR name);
  void SetStockIcon(SHSTOCKICONID id);
  void SetIconBitmap(HBITMAP bitmap, COLORREF mask);
  // 0 upper right, 1 upper left, 2 lower left, 3 lower right quarter of the work area.
  int GetQuadrant();
  // The tail triangle of the last Reposition, window coordinates; [1] is the tip.
  const POINT *GetTail() const { return tail; }
  bool HasIcon() const { return icons != nullptr; }

  // Settings of the owner.
  int margin;
  int tailSize;
  int fadeTime = 200;
  DWORD options = 3;
  int timeout = 0;
  int mouseTolerance = 3;
  HFONT titleFont = nullptr;
  HFONT bodyFont = nullptr;
  DWORD textColour = 0x80000017;
  DWORD backgroundColour = 0x80000018;
  std::u16string bodyText;
  std::u16string linkText;
  std::u16string url;
  POINT anchor{0, 0};
  std::function<void()> linkCallback;
  int minimumWidth = 0;

  // State, readable by tests.
  POINT launchCursor{0, 0};
  DWORD closeState = 0;
  DWORD layout = DefaultLayout;
  RECT linkRect{0, 0, 0, 0};
  RECT firstWindowRect{0, 0, 0, 0};
  SIZE closeSize{14, 14};
  bool IsClassicOnly() const { return classicOnly; }
  // How often a new region was handed to the window.
  int regionChanges = 0;

 protected:
  void DrawHeader(SIZE &size, HDC dc, bool draw);
  void DrawContent(SIZE &size, HDC dc, int top, bool draw);
  void DrawBackground(HDC dc);
  void PaintClient(HDC dc);
  void PaintNonClient(HDC dc, bool excludeClient);
  void CalcClientRect(RECT &rect);
  HRGN BuildRegion();
  void OnMouseMove(POINT client);
  void OnLButtonDown(POINT client);
  void OnLButtonUp(POINT client);
  void OnPrint(HDC dc, LPARAM flags);
  void OnThemeChanged();
  const RECT &GetWorkArea();
  RECT CloseRect();

 private:
  BOOL Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result);
  COLORREF Colour(DWORD oleColour) const;
  bool Themed() const;
  bool FadesAllowed() const;
  void DrawCloseButton(HDC dc, const RECT &r, UINT state);
  // The header's text: at most 254 characters of the window text.
  std::u16string Title() const;

  double scale;
  HIMAGELIST icons = nullptr;
  RECT workArea{0, 0, 0, 0};
  HRGN region = nullptr;
  POINT tail[3]{};
  std::unique_ptr<BalloonThemeHandle> tooltipTheme;
  std::unique_ptr<BalloonThemeHandle> textTheme;
  bool ownsBodyFont = false;
  // Set once a theme failure reached the window procedure: the classic look from then on.
  bool classicOnly = false;
};

// Whether a balloon may open the address: an http or https address only.
bool IsWebAddress(const std::u16string &address);

}  // namespace WTL
