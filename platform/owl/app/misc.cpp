/*
 * Gathers small definitions for several headers: reading a TRect, the TColor constants, comparing
 * TResId values and the exception classes. The exceptions keep one message in two encodings, UTF-8
 * in the xmsg base and UTF-16 in TXBase. The Raise functions build a temporary and call its Throw,
 * which throws a copy.
 */
#include <istream>

#include "platform/base/utf16.h"
#include "platform/gdi/objects.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/gdi/color.h"
#include "platform/owl/app/except.h"
#include "platform/owl/geometry.h"
#include "platform/owl/resid.h"

namespace owl {

// ---- Geometry ----

std::istream &operator>>(std::istream &is, TRect &r) {
  // Expects the form (1,2-30,40): left, top, right, bottom. The dash is read as a character of its
  // own, so a negative right edge is written with two, as in (1,2--3,4).
  char c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0;
  TRect t;
  is >> c1 >> t.left >> c2 >> t.top >> c3 >> t.right >> c4 >> t.bottom >> c5;
  // r is written only after the whole form matched; otherwise it keeps its value and failbit is
  // set.
  if (is && c1 == '(' && c2 == ',' && c3 == '-' && c4 == ',' && c5 == ')')
    r = t;
  else
    is.setstate(std::ios::failbit);
  return is;
}

// ---- Colours ----

COLORREF TColor::GetValue() const {
  // A system colour is looked up on each call, not kept as a fixed RGB value.
  if (IsSysColor()) return qv::gdi::SysColor(Index());
  return Value;
}

const TColor TColor::Black(0, 0, 0);
const TColor TColor::LtGray(192, 192, 192);
const TColor TColor::Gray(128, 128, 128);
const TColor TColor::LtRed(255, 0, 0);
const TColor TColor::LtGreen(0, 255, 0);
const TColor TColor::LtYellow(255, 255, 0);
const TColor TColor::LtBlue(0, 0, 255);
const TColor TColor::LtMagenta(255, 0, 255);
const TColor TColor::LtCyan(0, 255, 255);
const TColor TColor::White(255, 255, 255);
// Both values have a nonzero top byte, which an RGB COLORREF leaves zero, so they equal no plain
// colour.
const TColor TColor::None(static_cast<COLORREF>(0xFF000000));
const TColor TColor::Transparent(static_cast<COLORREF>(0xFE000000));
const TColor TColor::SysScrollbar = TColor::SysColor(0);
const TColor TColor::SysDesktop = TColor::SysColor(1);
const TColor TColor::SysActiveCaption = TColor::SysColor(2);
const TColor TColor::SysInactiveCaption = TColor::SysColor(3);
const TColor TColor::SysMenu = TColor::SysColor(4);
const TColor TColor::SysWindow = TColor::SysColor(5);
const TColor TColor::SysWindowFrame = TColor::SysColor(6);
const TColor TColor::SysMenuText = TColor::SysColor(7);
const TColor TColor::SysWindowText = TColor::SysColor(8);
const TColor TColor::SysCaptionText = TColor::SysColor(9);
const TColor TColor::SysActiveBorder = TColor::SysColor(10);
const TColor TColor::SysInactiveBorder = TColor::SysColor(11);
const TColor TColor::SysAppWorkspace = TColor::SysColor(12);
const TColor TColor::SysHighlight = TColor::SysColor(13);
const TColor TColor::SysHighlightText = TColor::SysColor(14);
const TColor TColor::SysBtnFace = TColor::SysColor(15);
const TColor TColor::SysBtnShadow = TColor::SysColor(16);
const TColor TColor::SysGrayText = TColor::SysColor(17);
const TColor TColor::SysBtnText = TColor::SysColor(18);
const TColor TColor::SysInactiveCaptionText = TColor::SysColor(19);
const TColor TColor::SysBtnHighlight = TColor::SysColor(20);
const TColor TColor::Sys3dDkShadow = TColor::SysColor(21);
const TColor TColor::Sys3dLight = TColor::SysColor(22);
const TColor TColor::SysInfoText = TColor::SysColor(23);
const TColor TColor::SysInfoBk = TColor::SysColor(24);
// These three share indexes 15, 16 and 20 with SysBtnFace, SysBtnShadow and SysBtnHighlight.
const TColor TColor::Sys3dFace = TColor::SysColor(15);
const TColor TColor::Sys3dShadow = TColor::SysColor(16);
const TColor TColor::Sys3dHilight = TColor::SysColor(20);

// ---- Resource ids ----

bool TResId::operator==(const TResId &r) const {
  if (IsString() != r.IsString()) return false;
  if (!IsString()) return Id == r.Id;
  return qv::StrICmpAscii(Id, r.Id) == 0;
}

// ---- Exceptions ----

std::string ToNarrow(const tstring &s) { return qv::Utf16ToUtf8(s); }

int TXBase::InstanceCount = 0;

TXBase::TXBase(const tstring &msg) : xmsg(ToNarrow(msg)), Message(msg) { ++InstanceCount; }

// Copies must count too, since the destructor runs for each of them and throw *this makes one.
TXBase::TXBase(const TXBase &src) : xmsg(src), Message(src.Message) { ++InstanceCount; }

TXBase::~TXBase() { --InstanceCount; }

// Returns a heap copy that the caller must delete.
TXBase *TXBase::Clone() const { return new TXBase(*this); }

void TXBase::Throw() { throw *this; }

void TXBase::Raise(const tstring &msg) { TXBase(msg).Throw(); }

TXOwl::TXOwl(const tstring &msg, uint resId) : TXBase(msg), ResId(resId) {}

TXOwl::TXOwl(uint resId, TModule *module)
    : TXBase(ResourceIdToString(nullptr, resId, module)), ResId(resId) {}

TXOwl *TXOwl::Clone() const { return new TXOwl(*this); }

// throw uses the static type of *this, so each class needs its own Throw; the inherited one would
// throw a sliced TXBase.
void TXOwl::Throw() { throw *this; }

void TXOwl::Raise(const tstring &msg, uint resId) { TXOwl(msg, resId).Throw(); }

void TXOwl::Raise(uint resId, TModule *module) { TXOwl(resId, module).Throw(); }

int TXOwl::Unhandled(TModule *, uint) { return IDNO; }

tstring TXOwl::ResourceIdToString(bool *found, uint resId, TModule *module) {
  // Without a module the application's is used, and with neither the fallback text is. An empty
  // string counts as absent, so id 42 then reads Exception #42.
  if (!module) module = GetApplicationObject();
  tstring s;
  if (module) s = module->LoadString(resId);
  if (found) *found = !s.empty();
  if (s.empty()) s = u"Exception #" + qv::Widen(std::to_string(resId));
  return s;
}

void TXOle::Check(HRESULT stat, const tstring &msg) {
  // FAILED is true only for negative codes, so S_FALSE, which is 1, passes.
  if (FAILED(stat)) throw TXOle(msg, stat);
}

void TXOle::Check(HRESULT stat) {
  if (FAILED(stat)) throw TXOle(u"OLE call failed", stat);
}

}  // namespace owl
