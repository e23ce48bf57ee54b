/*
 * Builds the window attributes for the standard controls and moves their contents to and from
 * transfer buffers. Constructors only record id, position, style and flags; they send nothing to a
 * window, so the style bits must be right before the window is made. At run time WindowProc
 * catches the two owner-draw messages and leads them through DrawItem or MeasureItem to virtual
 * hooks that a derived control overrides. Check boxes report a state set through SetCheck to their
 * group box, which can pass it on to the parent.
 */
#include "platform/owl/controls/control.h"

#include <cstring>

#include "platform/owl/controls/ctlconst.h"
#include "platform/owl/app/module.h"

namespace owl {

// ---- TControl ----

TControl::TControl(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
                   TModule *module)
    : TWindow(parent, title, module) {
  Attr.Id = id;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
  SetFlag(wfPredefinedClass);
}

TControl::TControl(TWindow *parent, int resourceId, TModule *module)
    : TWindow(parent, nullptr, module) {
  // Only the id is recorded: style and position come from the dialog template.
  Attr.Id = resourceId;
  SetFlag(wfFromResource | wfPredefinedClass);
}

TControl::TControl(HWND hwnd, TModule *module) : TWindow(hwnd, module) {
  SetFlag(wfPredefinedClass);
}

TControl::~TControl() = default;

// Registers nothing; it succeeds if the class already exists, looked up first among the system's
// classes and then in the module's own. A control that brings its own class must override this, as
// TGauge does.
bool TControl::Register() {
  WNDCLASSW wc{};
  return ::GetClassInfoW(nullptr, GetClassName(), &wc) ||
         ::GetClassInfoW(Module ? Module->GetHandle() : nullptr, GetClassName(), &wc);
}

TResult TControl::WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  // A message without a structure falls through to TWindow, so the handlers can take a reference.
  if (msg == WM_OWLDRAWITEM && p2) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(p2));
    return TRUE;
  }
  if (msg == WM_OWLMEASUREITEM && p2) {
    MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT *>(p2));
    return TRUE;
  }
  return TWindow::WindowProc(msg, p1, p2);
}

void TControl::DrawItem(const DRAWITEMSTRUCT &d) {
  // The action is a set of bits, so one request may call several hooks, in this order. A control
  // that sends all three to one routine paints once per bit.
  if (d.itemAction & ODA_DRAWENTIRE) ODADrawEntire(d);
  if (d.itemAction & ODA_FOCUS) ODAFocus(d);
  if (d.itemAction & ODA_SELECT) ODASelect(d);
}

void TControl::MeasureItem(MEASUREITEMSTRUCT &) {}
void TControl::ODADrawEntire(const DRAWITEMSTRUCT &) {}
void TControl::ODAFocus(const DRAWITEMSTRUCT &) {}
void TControl::ODASelect(const DRAWITEMSTRUCT &) {}

// ---- TStatic ----

TStatic::TStatic(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h, uint textLimit,
                 TModule *module)
    : TControl(parent, id, title, x, y, w, h, module), TextLimit(textLimit) {
  Attr.Style = (Attr.Style | ctl::SsLeft) & ~WS_TABSTOP;
  DisableTransfer();
}

TStatic::TStatic(TWindow *parent, int resourceId, uint textLimit, TModule *module)
    : TControl(parent, resourceId, module), TextLimit(textLimit) {
  DisableTransfer();
}

// With a limit of 0, Transfer moves no text and reports size 0 until SetTextLimit is called.
TStatic::TStatic(HWND hwnd, TModule *module) : TControl(hwnd, module), TextLimit(0) {}

void TStatic::SetText(LPCWSTR text) { SetCaption(text); }

namespace {

// Copies a text into or out of a fixed buffer of `limit` characters with the NUL.
uint TransferText(TWindow &w, void *buffer, TTransferDirection direction, uint limit) {
  uint size = limit * sizeof(tchar);
  // A zero limit must leave here, as limit - 1 below would wrap round. The size returned is the
  // whole field whatever the text's length, which keeps the offsets of later fields fixed.
  if (!limit || direction == tdSizeData || !buffer) return size;
  auto *b = static_cast<tchar *>(buffer);
  if (direction == tdGetData) {
    tstring s = w.GetWindowText();
    // Longer text is cut to leave room for the NUL: with a limit of 10, a text of 12 characters
    // gives 9 and the NUL.
    size_t n = std::min<size_t>(s.size(), limit - 1);
    std::memcpy(b, s.data(), n * sizeof(tchar));
    b[n] = 0;
  } else {
    tstring s;
    // Stops at the limit too, so a field filled without a NUL is not read past its end.
    for (uint i = 0; i < limit && b[i]; ++i) s += b[i];
    w.SetCaption(s.c_str());
  }
  return size;
}

}  // namespace

uint TStatic::Transfer(void *buffer, TTransferDirection direction) {
  return TransferText(*this, buffer, direction, TextLimit);
}

// ---- Buttons ----

TMsgId TButton::ctlBmClick() { return ctl::BmClick; }

TButton::TButton(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h, bool isDefault,
                 TModule *module)
    : TControl(parent, id, text, x, y, w, h, module), IsDefPB(isDefault) {
  // The button type can be ORed in because TControl's style leaves the low four bits zero.
  Attr.Style |= isDefault ? ctl::BsDefPushButton : ctl::BsPushButton;
}

TButton::TButton(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module) {
  DisableTransfer();
}

TButton::TButton(HWND hwnd, TModule *module) : TControl(hwnd, module) {}

TCheckBox::TCheckBox(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
                     TGroupBox *group, TModule *module)
    : TButton(parent, id, title, x, y, w, h, false, module), Group(group) {
  // The base has already put a push button type in the low four bits; it must be cleared, since
  // types are numbers and not flags.
  Attr.Style = (Attr.Style & ~0xFu) | ctl::BsAutoCheckBox;
  EnableTransfer();
}

TCheckBox::TCheckBox(TWindow *parent, int resourceId, TGroupBox *group, TModule *module)
    : TButton(parent, resourceId, module), Group(group) {
  // Undoes the DisableTransfer of TButton's resource constructor, because a check box has a state
  // to transfer.
  EnableTransfer();
}

TCheckBox::TCheckBox(HWND hwnd, TModule *module) : TButton(hwnd, module), Group(nullptr) {}

uint TCheckBox::GetCheck() const { return static_cast<uint>(SendMessage(ctl::BmGetCheck)); }

// The group is told after the state is set, so its handler reads the new one. It is told even if
// the state did not change, and also when Transfer sets the data.
void TCheckBox::SetCheck(uint check) {
  SendMessage(ctl::BmSetCheck, check);
  if (Group) Group->SelectionChanged(GetId());
}

void TCheckBox::Toggle() {
  bool threeState = (GetStyle() & 0xF) == ctl::BsAuto3State || (GetStyle() & 0xF) == 0x5;
  uint c = GetCheck();
  // Three states run 0, 1, 2 and back to 0; with two, anything but checked becomes checked.
  SetCheck(threeState ? (c + 1) % 3 : (c == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED));
}

uint TCheckBox::Transfer(void *buffer, TTransferDirection direction) {
  if (buffer && direction == tdGetData) {
    uint16 v = static_cast<uint16>(GetCheck());
    std::memcpy(buffer, &v, sizeof v);
  } else if (buffer && direction == tdSetData) {
    uint16 v;
    std::memcpy(&v, buffer, sizeof v);
    SetCheck(v);
  }
  return sizeof(uint16);
}

TRadioButton::TRadioButton(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
                           TGroupBox *group, TModule *module)
    : TCheckBox(parent, id, title, x, y, w, h, group, module) {
  // Without the mask, the check box type 3 ORed with 9 would give 0xB, which is the owner-draw
  // type.
  Attr.Style = (Attr.Style & ~0xFu) | ctl::BsAutoRadioButton;
}

TRadioButton::TRadioButton(TWindow *parent, int resourceId, TGroupBox *group, TModule *module)
    : TCheckBox(parent, resourceId, group, module) {}

TGroupBox::TGroupBox(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
                     TModule *module)
    : TControl(parent, id, text, x, y, w, h, module) {
  Attr.Style = (Attr.Style | ctl::BsGroupBox) & ~WS_TABSTOP;
  DisableTransfer();
}

TGroupBox::TGroupBox(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module) {
  DisableTransfer();
}

void TGroupBox::SelectionChanged(int controlId) {
  (void)controlId;
  // The message carries the group's own id and handle, not those of the button that changed, and
  // is sent synchronously: the parent has handled it when SetCheck returns.
  if (NotifyParent && Parent && Parent->GetHandle())
    Parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetId(), BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetHandle()));
}

}  // namespace owl
