// The units conversion settings text: "A->B;C->D U".
#include <limits>

#include "data/units/unitsconv.h"
#include "utility/text/numtext.h"
#include "utility/text/stringstream.h"

using ZEL::String;

namespace UnitConvText {

namespace {

// The word with its leading prefix character taken away, and the prefix index; index 1
// and the word unchanged without a prefix text.
String TakePrefix(const String &word, const String &prefix, int *index) {
  *index = 1;
  if (prefix.IsEmpty()) return word;
  // Only the first character of the prefix text counts. The index is set from it even when the
  // word does not start with it: prefix "m" turns "mV" into "V", while "V" stays whole but gets
  // the same index.
  WCHAR c = prefix.c_str()[0];
  *index = ZEL::SIPrefixIndex(c);
  if (!word.IsEmpty() && word.c_str()[0] == c) return String(word.c_str() + 1);
  return word;
}

}  // namespace

String Format(const String &raw1, const String &user1, const String &raw2, const String &user2,
              const String &unitText) {
  ZEL::OStringStream s;
  // Nothing is escaped, so a separator inside one of the texts would move the places where Parse
  // splits the line.
  s << raw1 << u"->" << user1 << u';' << raw2 << u"->" << user2 << u' ' << unitText;
  return s.str();
}

HRESULT Parse(int enabled, const String &text, const String &basePrefix, const String &userPrefix,
              int userDecimals, IUnitsConversion **out, String *message, String *caption,
              int *failureFlags, DWORD flags) {
  const WCHAR *t = text.c_str();
  ULONG n = text.length();
  // Each search starts behind the previous separator: "1->10;2->20 mV" gives 1, 5 and 7, hence the
  // pieces "1", "10", "2" and "20 mV". A text of another form returns before out, message or
  // caption is written.
  ULONG arrow1 = ZEL::Find(t, n, u"->", 0);
  if (arrow1 == ZEL::npos) return E_INVALIDARG;
  ULONG semi = ZEL::Find(t, n, u";", arrow1 + 2);
  if (semi == ZEL::npos) return E_INVALIDARG;
  ULONG arrow2 = ZEL::Find(t, n, u"->", semi + 1);
  if (arrow2 == ZEL::npos) return E_INVALIDARG;
  String a(t, int(arrow1));
  String b(t + arrow1 + 2, int(semi - arrow1 - 2));
  String c(t + semi + 1, int(arrow2 - semi - 1));
  String du(t + arrow2 + 2, int(n - arrow2 - 2));

  String baseWord;
  {
    ZEL::IStringStream in(UnitConvNumbers::ForClassicReading(a, flags));
    in.imbue(ZEL::WideLocale());
    double x = 0;
    // The number is only tested and x is dropped: A must start with one, and the word after it
    // names the base unit. The calibration still gets the whole of A.
    if (!(in >> x)) return E_INVALIDARG;
    baseWord.Extract(in);
  }
  UnitScaleInfo neutral = {
      1, 0, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 2,
      1, 0};
  int basePrefixIndex = 1;
  String baseName = TakePrefix(baseWord, basePrefix, &basePrefixIndex);
  neutral.prefixIndex = basePrefixIndex;

  bool delta = ZEL::Find(c.c_str(), c.length(), u"\u0394", 0) != ZEL::npos;

  String userWord;
  {
    ULONG d = ZEL::Find(du.c_str(), du.length(), u"\u0394", 0);
    String rest = d == ZEL::npos ? du : String(du.c_str() + d + 1);
    ZEL::IStringStream in(UnitConvNumbers::ForClassicReading(rest, flags));
    in.imbue(ZEL::WideLocale());
    double x = 0;
    // Unlike in A, a missing number is no error here: the unit word stays empty and D goes to the
    // calibration uncut.
    if (in >> x) userWord.Extract(in);
  }
  String user2 = du;
  if (!userWord.IsEmpty()) {
    // Cuts the unit off but keeps the delta sign: "Δ20 mV" becomes "Δ20".
    ULONG w = ZEL::Find(du.c_str(), du.length(), userWord.c_str(), 0);
    if (w != ZEL::npos) user2 = String(du.c_str(), int(w)).Trimmed();
  }
  int userPrefixIndex = 1;
  String userName = TakePrefix(userWord, userPrefix, &userPrefixIndex);

  IUnitsConversionClass *cls = UnitConvert::GetClassObject();
  if (!cls) return E_FAIL;
  IUnitsConversion *made = nullptr;
  String m, cap;
  // Both raw texts come before both user texts, so C is passed ahead of B.
  HRESULT hr = cls->CreateFromCalibration(
      int(flags & kUnitsConvClassicLocale), &neutral, baseName.AsInterface(), a.AsInterface(),
      c.AsInterface(), b.AsInterface(), user2.AsInterface(), userName.AsInterface(),
      userPrefixIndex, userDecimals, delta ? 1 : 0, &made, &m.Out(), &cap.Out(), failureFlags);
  if (message) *message = m;
  if (caption) *caption = cap;
  if (made) {
    // The call consumes the reference in made and hands one back, possibly to another object. hr
    // keeps the calibration's result unless this step fails.
    HRESULT e = cls->SetUserEnabled(0, enabled ? -1 : 0, &made);
    if (FAILED(e)) {
      made->Release();
      made = nullptr;
      hr = e;
    }
  }
  // Without an out pointer the conversion is released, so a caller can ask for the result code and
  // messages alone.
  if (out)
    *out = made;
  else if (made)
    made->Release();
  return hr;
}

}  // namespace UnitConvText

ZEL::String ZEL::GetUnitLabel(IUnitsConversion *units) {
  IZELString *text = nullptr;
  if (!units || FAILED(units->GetUnitText(kUnitsConvPrefixed, &text)) || !text) return {};
  ZEL::String label;
  // The label takes over the reference from GetUnitText, so no Release follows.
  label.Attach(text);
  return label;
}
