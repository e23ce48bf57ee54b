// Scroll bars, gauges and the common controls: up-down, tabs, tooltips, list views, and
// buttons with a glyph.
#pragma once

#include <memory>

#include "platform/owl/controls/control.h"
#include "platform/owl/gdi/gdiobjec.h"

namespace owl {

// The common-controls library's version.
class TCommCtrl {
 public:
  static TCommCtrl *Dll();
  // 0x60000 and up: version 6.
  DWORD GetCtrlVersion() const;
  bool IsAvailable() const { return true; }
};

class TSystem {
 public:
  static bool Has3dUI() { return true; }
};

struct TScrollBarData {
  int LowValue;
  int HighValue;
  int Position;
};

class TScrollBar : public TControl {
 public:
  TScrollBar(TWindow *parent, int id, int x, int y, int w, int h, bool isHScrollBar,
             TModule *module = nullptr);
  TScrollBar(TWindow *parent, int resourceId, TModule *module = nullptr);

  int GetPosition() const;
  void SetPosition(int thumbPos);
  void GetRange(int &min, int &max) const;
  void SetRange(int min, int max);
  // Moves by delta within the range; answers the distance moved.
  int DeltaPos(int delta);
  int LineMagnitude = 1;
  int PageMagnitude = 10;

  // Handlers of the scroll requests the parent passes on.
  virtual void SBLineUp() { SetPosition(GetPosition() - LineMagnitude); }
  virtual void SBLineDown() { SetPosition(GetPosition() + LineMagnitude); }
  virtual void SBPageUp() { SetPosition(GetPosition() - PageMagnitude); }
  virtual void SBPageDown() { SetPosition(GetPosition() + PageMagnitude); }
  virtual void SBThumbPosition(int thumbPos) { SetPosition(thumbPos); }
  virtual void SBThumbTrack(int thumbPos) { SetPosition(thumbPos); }
  virtual void SBTop();
  virtual void SBBottom();
  virtual void SBEndScroll() {}
  // Dispatches a WM_HSCROLL/WM_VSCROLL request code to the handlers above.
  void HandleScroll(uint code, int thumbPos);

  uint Transfer(void *buffer, TTransferDirection direction) override;
  uint TransferAlignment() const override { return alignof(TScrollBarData); }

 protected:
  LPCWSTR GetClassName() override { return u"ScrollBar"; }
  void SetupWindow() override;
};

// A progress gauge drawn by the framework: a solid bar, or LED blocks.
class TGauge : public TControl {
 public:
  TGauge(TWindow *parent, LPCWSTR title, int id, int x, int y, int w, int h,
         bool isHorizontal = true, int margin = 1, TModule *module = nullptr);
  TGauge(TWindow *parent, int resourceId, TModule *module = nullptr);
  void SetRange(int min, int max);
  void GetRange(int &min, int &max) const {
    min = Min;
    max = Max;
  }
  void SetValue(int value);
  int GetValue() const { return Value; }
  void DeltaValue(int delta) { SetValue(Value + delta); }
  void SetStep(int step) { Step = step; }
  void StepIt() { DeltaValue(Step); }
  void SetLed(int spacing, int thickPercent = 90);
  void SetColor(const TColor &color) {
    BarColor = color;
    if (Handle) Invalidate();
  }
  void Paint(TDC &dc, bool erase, TRect &rect) override;

 protected:
  LPCWSTR GetClassName() override { return u"OWL_Gauge"; }
  bool Register() override { return TWindow::Register(); }
  bool EvEraseBkgnd(HDC) override { return true; }
  int Min = 0, Max = 100, Value = 0, Step = 10;
  int Margin;
  bool IsHorizontal;
  int LedSpacing = 0, LedThick = 0;
  TColor BarColor = TColor::SysHighlight;
};

class TUpDown : public TControl {
 public:
  TUpDown(TWindow *parent, int id, int x, int y, int w, int h, TWindow *buddy = nullptr,
          TModule *module = nullptr);
  TUpDown(TWindow *parent, int resourceId, TWindow *buddy = nullptr, TModule *module = nullptr);
  void SetRange(int lower, int upper);
  void GetRange(int &lower, int &upper) const;
  int SetPos(int pos);
  int GetPos() const;
  HWND SetBuddy(HWND buddy);
  HWND GetBuddy() const;

 protected:
  LPCWSTR GetClassName() override { return u"msctls_updown32"; }
  void SetupWindow() override;
  TWindow *Buddy;
  int Lower = 0, Upper = 100, Pos = 0;
};

class TTabControl : public TControl {
 public:
  TTabControl(TWindow *parent, int id, int x, int y, int w, int h, TModule *module = nullptr);
  TTabControl(TWindow *parent, int resourceId, TModule *module = nullptr);
  int Add(LPCWSTR label, LPARAM param = 0);
  int Insert(LPCWSTR label, int index, LPARAM param = 0);
  bool Delete(int index);
  bool DeleteAll();
  int GetCount() const;
  int GetSel() const;
  int SetSel(int index);
  tstring GetItemText(int index) const;
  LPARAM GetItemParam(int index) const;

 protected:
  LPCWSTR GetClassName() override { return u"SysTabControl32"; }
};

class TTooltip : public TControl {
 public:
  explicit TTooltip(TWindow *parent, bool alwaysTip = true, TModule *module = nullptr);
  // A tip for a whole child window.
  bool AddTool(HWND tool, LPCWSTR text);
  bool AddTool(HWND owner, uint id, const TRect &area, LPCWSTR text);
  void DeleteTool(HWND owner, UINT_PTR id);
  void UpdateTipText(HWND owner, UINT_PTR id, LPCWSTR text);
  int GetToolCount() const;
  void Activate(bool activate = true);
  void SetMaxTipWidth(int width);
  void SetDelayTime(uint duration, int ms);

 protected:
  LPCWSTR GetClassName() override { return u"tooltips_class32"; }
};

class TListViewCtrl : public TControl {
 public:
  TListViewCtrl(TWindow *parent, int id, int x, int y, int w, int h, TModule *module = nullptr);
  TListViewCtrl(TWindow *parent, int resourceId, TModule *module = nullptr);
  int InsertColumn(int index, LPCWSTR text, int width, int format = 0);
  bool DeleteColumn(int index);
  int InsertItem(int index, LPCWSTR text, LPARAM param = 0);
  bool SetItemText(int index, int subItem, LPCWSTR text);
  tstring GetItemText(int index, int subItem) const;
  LPARAM GetItemData(int index) const;
  bool DeleteItem(int index);
  bool DeleteAllItems();
  int GetItemCount() const;
  int GetNextItem(int start, uint flags) const;
  int GetSelIndex() const;
  bool SetSel(int index, bool select);
  bool EnsureVisible(int index, bool partialOk = false);
  DWORD SetExtStyle(DWORD mask, DWORD style);
  DWORD GetExtStyle() const;
  // Orders the items by the comparison of their item data; the callback answers <0, 0 or >0.
  using TCompareFunc = int (*)(LPARAM item1, LPARAM item2, LPARAM lParam);
  bool SortItems(TCompareFunc compare, LPARAM lParam = 0);

 protected:
  LPCWSTR GetClassName() override { return u"SysListView32"; }
};
using TListWindow = TListViewCtrl;

class TCelArray;
class TDC;

// A push button drawn by the framework with a glyph beside or above its text. A standard
// button is owner-drawn through its parent; a painted one (btPainted) paints itself in steps
// (frame, default rectangle, face, focus rectangle) from its state flags and handles its own
// mouse and keys.
class TGlyphButton : public TButton {
 public:
  enum TGlyphType { gtUp, gtSelected, gtDisabled, gtFocus };
  enum TBtnType { btStandard = 0, btPainted = 16 };
  // What the painting reads.
  enum TStateFlags : uint {
    sfPressed = 0x01,
    sfFocus = 0x02,
    sfDefault = 0x04,
    sfDisabled = 0x08,
    sfShowText = 0x10,
    sfShowGlyph = 0x20,
    sfPressedCel = 0x40,   // the cel array holds a pressed glyph
    sfDisabledCel = 0x80,  // the cel array holds a disabled glyph
  };
  // Takes over the button resourceId of the parent dialog.
  TGlyphButton(TWindow *parent, int resourceId, TBtnType type, TModule *module = nullptr);
  TGlyphButton(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h, TBtnType type,
               TModule *module = nullptr);
  enum TLayoutStyle { lsNone, lsH_SGST, lsH_GTGT, lsV_SGST, lsV_GTGT };
  enum TGlyphFlags { gbfNone = 0, gbfFlat = 0x1, gbfMonochrome = 0x2, gbfHasFocus = 0x4 };
  TGlyphButton(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
               TModule *module = nullptr);
  TGlyphButton(TWindow *parent, int resourceId, TModule *module = nullptr);
  ~TGlyphButton() override;
  // Takes ownership of the bitmap.
  void SetGlyph(TBitmap *bitmap, TGlyphType type = gtUp);
  void SetGlyph(HBITMAP bitmap, TGlyphType type = gtUp, TAutoDelete autoDelete = NoAutoDelete);
  void SetGlyph(TResId resId, TModule *module = nullptr, TGlyphType type = gtUp);
  TBitmap *GetGlyph(TGlyphType type) const { return Glyphs[type].get(); }
  void SetLayoutStyle(TLayoutStyle style) { LayoutStyle = style; }
  TLayoutStyle GetLayoutStyle() const { return LayoutStyle; }
  void SetFlags(uint flags) { Flags = flags; }
  uint GetFlags() const { return Flags; }
  // Where the text and the glyph go inside the face.
  virtual void LayoutTextGlyph(const TRect &face, TRect &textRect, TRect &glyphRect);
  void ODADrawEntire(const DRAWITEMSTRUCT &drawInfo) override;
  void ODASelect(const DRAWITEMSTRUCT &drawInfo) override { ODADrawEntire(drawInfo); }
  void ODAFocus(const DRAWITEMSTRUCT &drawInfo) override { ODADrawEntire(drawInfo); }

  TBtnType GetType() const { return Type; }
  uint GetStates() const { return States; }
  bool IsSet(uint flags) const { return (States & flags) == flags; }
  void Set(uint flags, bool on = true) { States = on ? (States | flags) : (States & ~flags); }
  // The glyphs as cels of the up glyph's size: 0 up, 1 pressed, 2 disabled (the up glyph
  // where one is missing). Null without an up glyph.
  const TCelArray *GetCelArray();
  // The text's font (not owned); null: the parent's.
  void SetButtonFont(HFONT font) { Font = font; }
  HFONT GetButtonFont() const { return Font; }

  // The painted button's steps: PaintButton runs the others over the client rectangle.
  virtual void PaintButton(TDC &dc);
  // Draws the border and leaves rect on the face inside it.
  virtual void PaintFrame(TDC &dc, TRect &rect);
  // Frames a default button and leaves rect inside the frame.
  virtual void PaintDefaultRect(TDC &dc, TRect &rect);
  virtual void PaintFace(TDC &dc, const TRect &rect);
  virtual void PaintFocusRect(TDC &dc, const TRect &faceRect);
  // Ends a press: releases a held capture, clears the pressed state and repaints.
  void EndPress();
  void SetupWindow() override;

 protected:
  TResult WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override;
  // The painted button's own handling of a message; false leaves it to the button class.
  bool PaintedMessage(TMsgId msg, TParam1 p1, TParam2 p2, TResult &result);
  void Click();

  std::unique_ptr<TBitmap> Glyphs[4];
  TLayoutStyle LayoutStyle = lsH_GTGT;
  uint Flags = gbfNone;
  TBtnType Type = btStandard;
  uint States = sfShowText | sfShowGlyph;
  HFONT Font = nullptr;
  std::unique_ptr<TCelArray> Cels;
};

}  // namespace owl
