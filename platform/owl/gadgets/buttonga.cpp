/*
 * Implements push buttons for gadget windows, with a glyph, optional text, and exclusive, toggling
 * or repeating behaviour. Mouse events change Pressed, which is the momentary look, while State
 * holds the lasting up, down or indeterminate setting; painting combines both with Enabled and
 * Hot. A completed click goes through Activate, which updates State and posts WM_COMMAND to the
 * window's parent, or to the window itself if it has none. Glyphs are built on first need, and
 * SetBounds must have placed BitmapOrigin before painting uses it. Command enabling runs the other
 * way: an enabler sent through the window sets the button's enabled state, check and text.
 */
#include "platform/owl/gadgets/buttonga.h"

#include <algorithm>

#include "platform/owl/app/applicat.h"
#include "platform/owl/gadgets/gadgetwi.h"

namespace owl {

// ---- TButtonGadget ----

TButtonGadget::TButtonGadget(TResId glyphResIdOrIndex, int id, TType type, bool enabled,
                             TState state, bool sharedGlyph)
    : TGadget(id, ButtonUp),
      ResId(glyphResIdOrIndex),
      Type(type),
      State(state),
      SharedGlyph(sharedGlyph) {
  // Enabled and State are stored directly, so creating a button in the Down state does not release
  // the other buttons of an exclusive run.
  Enabled = enabled;
  TrackMouse = true;
  SetShrinkWrap(true, true);
}

TButtonGadget::~TButtonGadget() { StopRepeat(); }

// A shared glyph lives in the window's cel array, so there is none until the gadget has a window,
// nor when its index is outside 0 to NumCels() - 1. Callers must accept nullptr.
const TCelArray *TButtonGadget::GlyphCels() const {
  if (!SharedGlyph) return CelArray.get();
  if (!Window) return nullptr;
  const TCelArray &cels = Window->GetCelArray();
  return GlyphCel() >= 0 && GlyphCel() < cels.NumCels() ? &cels : nullptr;
}

void TButtonGadget::SetGlyph(TBitmap *glyph) {
  CelArray.reset(glyph ? new TCelArray(glyph, 1) : nullptr);
  SharedGlyph = false;  // the given glyph is the gadget's own
  // Marks the work as done so that GlyphSize does not load ResId over the given glyph. It also
  // holds for a null glyph, which leaves the button without one.
  GlyphBuilt = true;
  if (Window) Window->GadgetChangedSize(*this);
}

// The caller hands the result back through ReleaseGlyphDib. A resource that fails to load gives
// nullptr, and the button is then drawn without a glyph instead of the exception spreading.
TDib *TButtonGadget::GetGlyphDib() {
  if (ResId.IsNull()) return nullptr;
  TModule *m = Window && Window->GetModule() ? Window->GetModule() : GetApplicationObject();
  try {
    auto *dib = new TDib(m ? m->GetHandle() : nullptr, ResId);
    dib->MapUIColors(TDib::MapFace | TDib::MapText | TDib::MapShadow | TDib::MapHighlight);
    return dib;
  } catch (const TXOwl &) {
    return nullptr;
  }
}

void TButtonGadget::ReleaseGlyphDib(TDib *glyph) { delete glyph; }

void TButtonGadget::BuildCelArray() {
  // Set before loading, so a missing or bad resource is not tried again at each size query or
  // paint.
  GlyphBuilt = true;
  if (SharedGlyph) return;  // the window's cels
  TDib *dib = GetGlyphDib();
  if (!dib) return;
  if (dib->IsOK()) CelArray = std::make_unique<TCelArray>(new TBitmap(*dib), 1);
  ReleaseGlyphDib(dib);
}

TSize TButtonGadget::GlyphSize() {
  if (!GlyphBuilt) BuildCelArray();
  const TCelArray *cels = GlyphCels();
  return cels ? cels->CelSize() : TSize(0, 0);
}

void TButtonGadget::SetButtonState(TState newState) {
  if (State == newState) return;
  State = newState;
  Invalidate(true);
  // Only a change to Down can leave two buttons of a run down, so going up needs no check.
  if (State == Down && (Type == Exclusive || Type == SemiExclusive)) CheckExclusively();
}

void TButtonGadget::SetShadowStyle(TShadowStyle style) {
  ShadowStyle = style;
  if (Window) Window->GadgetChangedSize(*this);
}

// Finds the unbroken run of exclusive and semi-exclusive buttons that holds this one and lifts the
// others. In A B, separator, C D E, a call on D drops A and B at the separator, collects C, D and
// E, and lifts C and E.
void TButtonGadget::CheckExclusively() {
  if (!Window) return;
  // The run of exclusive buttons around this one.
  auto exclusive = [](TGadget *g) {
    auto *b = dynamic_cast<TButtonGadget *>(g);
    return b && (b->Type == Exclusive || b->Type == SemiExclusive) ? b : nullptr;
  };
  std::vector<TButtonGadget *> run;
  TGadget *g = Window->FirstGadget();
  bool seen = false;
  for (; g; g = g->NextGadget()) {
    TButtonGadget *b = exclusive(g);
    if (!b) {
      // The first other gadget after this button ends its run; one met earlier only discards the
      // run collected so far.
      if (seen) break;
      run.clear();
      continue;
    }
    run.push_back(b);
    if (b == this) seen = true;
  }
  for (TButtonGadget *b : run)
    if (b != this && b->State != Up) {
      b->State = Up;
      b->Invalidate(true);
    }
}

void TButtonGadget::SetEnabled(bool enabled) {
  // A press in progress is cancelled before the button is disabled, so it is not left drawn as
  // held down.
  if (!enabled && Pressed) CancelPressed(TPoint(0, 0));
  if (!enabled) Hot = false;
  TGadget::SetEnabled(enabled);
}

void TButtonGadget::SetBounds(const TRect &rect) {
  TGadget::SetBounds(rect);
  TRect inner;
  GetInnerRect(inner);
  TSize g = GlyphSize();
  // Centres the glyph in the inner rectangle: with an inner width of 24 and a glyph 16 wide it
  // starts 4 pixels in. Paint relies on this stored origin, so a changed glyph size needs new
  // bounds.
  BitmapOrigin =
      TPoint(inner.left + (inner.Width() - g.cx) / 2, inner.top + (inner.Height() - g.cy) / 2);
}

void TButtonGadget::CommandEnable() {
  if (!Window || !Window->GetHandle()) return;
  // The enabler lives on the stack and its address travels in the message, so the message is
  // handled at once and not posted.
  TButtonGadgetEnabler ge(Window->GetHandle(), this);
  Window->HandleMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&ge));
  // A command nobody answers for cannot be sent.
  if (!ge.GetHandled()) SetEnabled(false);
}

void TButtonGadget::SysColorChange() {
  // Loaded glyphs had their colours mapped to the system colours of that moment. Dropping the cels
  // makes the next GlyphSize call load and map them afresh.
  if (!SharedGlyph && !ResId.IsNull()) {
    CelArray.reset();
    GlyphBuilt = false;
  }
  Invalidate(true);
}

void TButtonGadget::GetDesiredSize(TSize &size) {
  TGadget::GetDesiredSize(size);
  TSize g = GlyphSize();
  // The shadow term is 0 for a style value of 1 and 2 pixels for a value of 2.
  if (ShrinkWrapWidth) size.cx += g.cx + 2 * static_cast<int>(ShadowStyle) - 2;
  if (ShrinkWrapHeight) size.cy += g.cy + 2 * static_cast<int>(ShadowStyle) - 2;
}

void TButtonGadget::Inserted() {
  TGadget::Inserted();
  if (!GlyphBuilt) BuildCelArray();
}

void TButtonGadget::Removed() {
  // Runs before the base call, since killing the timer needs Window.
  StopRepeat();
  Pressed = false;
  Hot = false;
  TGadget::Removed();
}

// The order of the tests decides: a disabled button looks disabled even when it is down or
// indeterminate.
TUIFace::TState TButtonGadget::FaceState() const {
  if (!Enabled) return TUIFace::Disabled;
  if (State == Indeterminate) return TUIFace::Indeterminate;
  if (State == Down) return TUIFace::Down;
  return TUIFace::Normal;
}

void TButtonGadget::PaintBorder(TDC &dc) {
  bool down = Pressed || State == Down;
  bool flat = (TGadgetWindow::GetFlatStyle() & TGadgetWindow::FlatStandard) != 0;
  TRect r(0, 0, Bounds.Width(), Bounds.Height());
  if (flat) {
    // Flat buttons show a thin edge while hot or down.
    if (down)
      TUIBorder::DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
    else if (Hot && Enabled)
      TUIBorder::DrawEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
    return;
  }
  TUIBorder(r, down ? TUIBorder::ButtonDn : TUIBorder::ButtonUp).Paint(dc);
}

void TButtonGadget::Paint(TDC &dc) {
  PaintBorder(dc);
  TRect inner;
  GetInnerRect(inner);
  PaintFace(dc, inner);
}

void TButtonGadget::PaintFace(TDC &dc, const TRect &rect) {
  TUIFace::TState state = FaceState();
  TColor fill = TColor::Sys3dFace;
  // A button that stays down gets the highlight colour, while one still held by the mouse keeps
  // the normal face.
  if (state == TUIFace::Down && !Pressed) fill = TColor::Sys3dHilight;
  {
    TBrush b(fill);
    dc.FillRect(rect, b);
  }
  TSize g = GlyphSize();
  const TCelArray *cels = GlyphCels();
  if (!cels || g.cx <= 0) return;
  TUIFace face(TRect(TPoint(0, 0), g), *cels, GlyphCel(), TColor::None);
  face.Paint(dc, BitmapOrigin, state, Pressed, false);
}

void TButtonGadget::BeginPressed(const TPoint &) {
  Pressed = true;
  Invalidate(false);
  Update();
}

void TButtonGadget::CancelPressed(const TPoint &, bool mstate) {
  // Moved off, a held repeating button waits to be moved back on; cancelled, it stops.
  if (!mstate) StopRepeat();
  Pressed = false;
  Invalidate(false);
  Update();
}

// Exclusive buttons only go down, so a click on one already down leaves it down yet still sends
// its command. The other two kinds toggle; they differ in SetButtonState, where a semi-exclusive
// button going down lifts its neighbours.
void TButtonGadget::Activate(const TPoint &) {
  Pressed = false;
  bool send = true;
  switch (Type) {
    case Exclusive:
      if (State != Down) SetButtonState(Down);
      break;
    case SemiExclusive:
      SetButtonState(State == Down ? Up : Down);
      break;
    case NonExclusive:
      SetButtonState(State == Down ? Up : Down);
      break;
    default:
      break;
  }
  Invalidate(false);
  Update();
  if (send && Enabled) SendCommand();
}

// The command is posted, so its handler runs after the mouse handling here has returned. The cast
// through uint keeps a negative id from being sign-extended into a wider TParam1.
void TButtonGadget::SendCommand() {
  if (!Window) return;
  TWindow *target = Window->GetParentO() ? Window->GetParentO() : Window;
  if (target->GetHandle())
    target->PostMessage(WM_COMMAND, static_cast<TParam1>(static_cast<uint>(GetId())), 0);
}

void TButtonGadget::StartRepeat(uint delay) {
  if (!Window || !Window->GetHandle()) return;
  Repeating = Window->SetTimer(RepeatTimerId, delay) != 0;
}

void TButtonGadget::StopRepeat() {
  if (!Repeating) return;
  Repeating = false;
  if (Window && Window->GetHandle()) Window->KillTimer(RepeatTimerId);
}

// Runs on each timer tick and arms the timer again with the current keyboard speed. Speed 31 gives
// 1000 / 30, about 33 ms, and speed 0 gives 1000 / 2.5, or 400 ms.
void TButtonGadget::Repeat() {
  if (!Repeating) return;
  // Keyboard speed 0 to 31: about 2.5 to 30 repeats a second.
  UINT speed = 31;
  ::SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
  StartRepeat(static_cast<uint>(1000.0 / (2.5 + std::min<UINT>(speed, 31) * 27.5 / 31)));
  // With the mouse moved off, Pressed is false: the timer keeps running but sends nothing until
  // the mouse returns.
  if (Pressed && Enabled) SendCommand();
}

void TButtonGadget::MouseEnter(uint modKeys, const TPoint &p) {
  TGadget::MouseEnter(modKeys, p);
  if (Enabled) {
    Hot = true;
    // Only flat buttons look different when hot, so others need no repaint.
    if (TGadgetWindow::GetFlatStyle() & TGadgetWindow::FlatStandard) Invalidate(false);
  }
}

void TButtonGadget::MouseLeave(uint modKeys, const TPoint &p) {
  TGadget::MouseLeave(modKeys, p);
  if (Hot) {
    Hot = false;
    if (TGadgetWindow::GetFlatStyle() & TGadgetWindow::FlatStandard) Invalidate(false);
  }
}

void TButtonGadget::LButtonDown(uint modKeys, const TPoint &p) {
  if (!Enabled) return;
  TGadget::LButtonDown(modKeys, p);
  BeginPressed(p);
  // A repeating command goes out on the press, then again after the keyboard delay
  // (0 to 3: a quarter of a second to one second).
  if (Type == RepeatCmd) {
    SendCommand();
    UINT delay = 1;
    ::SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
    // The first wait is longer than the later ones: setting 0 gives 250 ms and 3 gives 1000 ms. If
    // the setting can't be read, the preset 1 gives 500 ms.
    StartRepeat((std::min<UINT>(delay, 3) + 1) * 250);
  }
}

void TButtonGadget::MouseMove(uint modKeys, const TPoint &p) {
  TGadget::MouseMove(modKeys, p);
  // Only the gadget that captured the mouse on the press follows it, so dragging a held button
  // across others does not press them.
  if (!Window || Window->GadgetGetCaptured() != this) return;
  bool inside = PtIn(p);
  if (inside && !Pressed)
    BeginPressed(p);
  else if (!inside && Pressed)
    CancelPressed(p, true);
}

void TButtonGadget::LButtonUp(uint modKeys, const TPoint &p) {
  // Read before the base class handles the release, so it tells who held the mouse when the button
  // went up.
  bool captured = Window && Window->GadgetGetCaptured() == this;
  TGadget::LButtonUp(modKeys, p);
  StopRepeat();
  if (!captured) return;
  // A repeating button has already sent its command on the press, so its release goes to
  // CancelPressed and sends no extra one.
  if (Pressed && PtIn(p) && Type != RepeatCmd)
    Activate(p);
  else if (Pressed)
    CancelPressed(p);
}

// ---- TButtonGadgetEnabler ----

void TButtonGadgetEnabler::Enable(bool enable) {
  TCommandEnabler::Enable(enable);
  Gadget->SetEnabled(enable);
}

void TButtonGadgetEnabler::SetText(LPCWSTR text) {
  TCommandEnabler::SetText(text);
  if (auto *tg = dynamic_cast<TButtonTextGadget *>(Gadget);
      tg && (tg->GetStyle() & TButtonTextGadget::sText))
    tg->SetText(text);
}

void TButtonGadgetEnabler::SetCheck(int state) {
  TCommandEnabler::SetCheck(state);
  // The check state is cast as it is, so its numbers must agree with TState. Going through
  // SetButtonState means that checking an exclusive button also lifts its neighbours.
  Gadget->SetButtonState(static_cast<TButtonGadget::TState>(state));
}

// ---- TButtonTextGadget ----

namespace {
constexpr int kTextGlyphGap = 2;
}

TButtonTextGadget::TButtonTextGadget(int id, TResId glyph, LPCWSTR text, TStyle style, TType type,
                                     bool enabled, TState state, bool sharedGlyph, uint numChars)
    : TButtonGadget(glyph, id, type, enabled, state, sharedGlyph),
      Text(text ? text : u""),
      NumChars(numChars),
      Style(style) {}

TButtonTextGadget::~TButtonTextGadget() = default;

// The gadget's own font wins; otherwise the window's is used, and nullptr is returned while there
// is neither.
TFont *TButtonTextGadget::GetFont() const {
  if (Font) return Font.get();
  return Window ? &Window->GetFont() : nullptr;
}

void TButtonTextGadget::SetFont(TFont *font, bool repaint) {
  // The gadget takes ownership of the font; nullptr returns it to the window's font.
  Font.reset(font);
  if (Window && repaint) Window->GadgetChangedSize(*this);
}

void TButtonTextGadget::SetText(LPCWSTR text, bool repaint) {
  tstring s = text ? text : u"";
  if (s == Text) return;
  Text = std::move(s);
  if (!Window || !repaint) return;
  // With NumChars set, the size does not follow the text, so a repaint is enough.
  if (NumChars == 0)
    Window->GadgetChangedSize(*this);
  else
    Invalidate(true);
}

void TButtonTextGadget::SetAlign(TAlign align, bool repaint) {
  Align = align;
  if (repaint) Invalidate(true);
}

void TButtonTextGadget::SetStyle(TStyle style, bool repaint) {
  Style = style;
  if (Window && repaint) Window->GadgetChangedSize(*this);
}

void TButtonTextGadget::SetLayoutStyle(TLayoutStyle style, bool repaint) {
  LayoutStyle = style;
  if (Window && repaint) Window->GadgetChangedSize(*this);
}

TSize TButtonTextGadget::TextSize() {
  if (!(Style & sText)) return TSize(0, 0);
  return MeasureText(GetFont(), Text, NumChars);
}

void TButtonTextGadget::GetDesiredSize(TSize &size) {
  // Starts from TGadget's size and not TButtonGadget's, which would already have added the glyph.
  TGadget::GetDesiredSize(size);
  TSize g = (Style & sBitmap) ? GlyphSize() : TSize(0, 0);
  TSize t = TextSize();
  int shadow = 2 * static_cast<int>(ShadowStyle) - 2;
  int gap = (g.cx && t.cx) ? kTextGlyphGap : 0;
  TSize c;
  // For a 16x16 glyph and a 40x13 text, side by side needs 58x16 and stacked needs 40x31, both
  // with the 2 pixel gap.
  if (LayoutStyle == lTextLeft || LayoutStyle == lTextRight)
    c = TSize(g.cx + gap + t.cx, std::max(g.cy, t.cy));
  else
    c = TSize(std::max(g.cx, t.cx), g.cy + ((g.cy && t.cy) ? kTextGlyphGap : 0) + t.cy);
  if (ShrinkWrapWidth) size.cx += c.cx + shadow;
  if (ShrinkWrapHeight) size.cy += c.cy + shadow;
}

// Splits the face between glyph and text; a part that isn't shown gets an empty rectangle. The
// text receives all the space left over, and PaintText aligns it in there.
void TButtonTextGadget::Layout(TRect &faceRect, TRect &textRect, TRect &btnRect) {
  TSize g = (Style & sBitmap) ? GlyphSize() : TSize(0, 0);
  TSize t = TextSize();
  textRect = TRect();
  btnRect = TRect();
  if (!(Style & sText) || !t.cy) {
    btnRect = TRect(TPoint(faceRect.left + (faceRect.Width() - g.cx) / 2,
                           faceRect.top + (faceRect.Height() - g.cy) / 2),
                    g);
    return;
  }
  if (!(Style & sBitmap) || !g.cx) {
    textRect = faceRect;
    return;
  }
  switch (LayoutStyle) {
    // In a face 60 wide and 20 high, a 16x16 glyph sits at x 44, y 2, and the text runs from 0 to
    // 42.
    case lTextLeft:
      btnRect =
          TRect(TPoint(faceRect.right - g.cx, faceRect.top + (faceRect.Height() - g.cy) / 2), g);
      textRect = TRect(faceRect.left, faceRect.top, btnRect.left - kTextGlyphGap, faceRect.bottom);
      break;
    case lTextRight:
      btnRect = TRect(TPoint(faceRect.left, faceRect.top + (faceRect.Height() - g.cy) / 2), g);
      textRect =
          TRect(btnRect.right + kTextGlyphGap, faceRect.top, faceRect.right, faceRect.bottom);
      break;
    case lTextTop:
      btnRect =
          TRect(TPoint(faceRect.left + (faceRect.Width() - g.cx) / 2, faceRect.bottom - g.cy), g);
      textRect = TRect(faceRect.left, faceRect.top, faceRect.right, btnRect.top - kTextGlyphGap);
      break;
    default:  // lTextBottom
      btnRect = TRect(TPoint(faceRect.left + (faceRect.Width() - g.cx) / 2, faceRect.top), g);
      textRect =
          TRect(faceRect.left, btnRect.bottom + kTextGlyphGap, faceRect.right, faceRect.bottom);
      break;
  }
}

void TButtonTextGadget::SetBounds(const TRect &rect) {
  TButtonGadget::SetBounds(rect);
  TRect inner, text, btn;
  GetInnerRect(inner);
  Layout(inner, text, btn);
  // Replaces the centred origin set by the base class, which stays in force when the layout has no
  // glyph rectangle.
  if (!btn.IsEmpty()) BitmapOrigin = btn.TopLeft();
}

void TButtonTextGadget::PaintFace(TDC &dc, const TRect &rect) {
  TRect face = rect, text, btn;
  Layout(face, text, btn);
  TButtonGadget::PaintFace(dc, rect);
  if (!text.IsEmpty()) {
    // Shifts the text by one pixel while the button is held or down, so that it seems to move in
    // with it.
    if (Pressed || State == Down) text.Offset(1, 1);
    PaintText(dc, text, Text);
  }
}

void TButtonTextGadget::PaintText(TDC &dc, TRect &rect, const tstring &text) {
  TFont *f = GetFont();
  // The font is selected only for this call; the previous one is put back below, so that the DC
  // does not keep the gadget's font.
  HGDIOBJ old = f ? ::SelectObject(dc, f->GetHandle()) : nullptr;
  uint format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  format |= Align == aLeft ? DT_LEFT : Align == aRight ? DT_RIGHT : DT_CENTER;
  TUIFace face(TRect(TPoint(0, 0), rect.Size()), text, TColor::None, format);
  face.Paint(dc, rect.TopLeft(), Enabled ? TUIFace::Normal : TUIFace::Disabled, false, false);
  if (old) ::SelectObject(dc, old);
}

void TButtonTextGadget::SysColorChange() { TButtonGadget::SysColorChange(); }

}  // namespace owl
