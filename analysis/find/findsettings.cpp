/*
 * Converts the find settings text to a map and back, and numbers to text and back. Writing escapes
 * each value; reading undoes the quote and comma forms over the whole text before it splits
 * entries, so that only doubled ";" remain to be told from closing ones. The typed getters
 * lower-case the asked key to match what the reader stores. The classic and local number functions
 * share the same stream helpers and differ in the locale they pass.
 */
#include "analysis/find/findsettings.h"

#include "platform/base/wcrt.h"
#include "utility/text/stringstream.h"

namespace Trevo {

namespace {

// Scans left to right and does not rescan what it put in, so the replacement may contain the
// searched text. from must not be empty, or i would stop advancing.
std::u16string ReplaceAll(const std::u16string &text, const std::u16string &from,
                          const std::u16string &to) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::u16string Escaped(const std::u16string &value) {
  // ";" is doubled first; done last, it would also double those in ";;comma;;". "a;b,c" becomes
  // "a;;b,c" and then "a;;b;;comma;;c".
  std::u16string out = ReplaceAll(value, u";", u";;");
  out = ReplaceAll(out, u"\"", u"\"\"");
  return ReplaceAll(out, u",", u";;comma;;");
}

std::u16string Format(double value, const std::locale &loc) {
  ZEL::OStringStream out;
  out.imbue(loc);
  out << value;
  return out.str().ToStdWString();
}

bool Parse(const std::u16string &text, double &value, const std::locale &loc) {
  ZEL::IStringStream in(ZEL::String(text.c_str(), int(text.size())));
  in.imbue(loc);
  double v = 0;
  in >> v;
  if (in.fail()) return false;
  // Assigned only after a successful read, so a failed one leaves the caller's value alone.
  value = v;
  return true;
}

}  // namespace

std::u16string FindLowerCase(std::u16string text) {
  if (!text.empty()) CharLowerBuffW(text.data(), DWORD(text.size()));
  return text;
}

// Text after the last closing ";" is dropped, and a later duplicate key replaces the earlier
// value.
FindSettings FindSettingsReader(const ZEL::String &source) {
  std::u16string text = ReplaceAll(source.ToStdWString(), u"\"\"", u"\"");
  text = ReplaceAll(text, u";;comma;;", u",");
  FindSettings settings;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u';') continue;
    if (i + 1 < text.size() && text[i + 1] == u';') {
      ++i;  // a doubled ";" stays in the entry
      continue;
    }
    const std::u16string entry = ReplaceAll(text.substr(start, i - start), u";;", u";");
    start = i + 1;
    // Splits at the first "=": "Key=a=b" gives key "key" and value "a=b". An entry without "="
    // serves as both key and value.
    const size_t eq = entry.find(u'=');
    const std::u16string key = eq == std::u16string::npos ? entry : entry.substr(0, eq);
    const std::u16string value = eq == std::u16string::npos ? entry : entry.substr(eq + 1);
    settings[FindLowerCase(key)] = value;
  }
  return settings;
}

ZEL::String FindSettingsWriter(const FindSettings &settings) {
  std::u16string out;
  for (const auto &[key, value] : settings) {
    out += key;
    out += u'=';
    // Just the value is escaped, so a key must not hold ";".
    out += Escaped(value);
    out += u';';
  }
  return ZEL::String(out.c_str(), int(out.size()));
}

void FindSettingsGetString(const FindSettings &settings, const ZEL::String &key,
                           ZEL::String &value) {
  auto it = settings.find(FindLowerCase(key.ToStdWString()));
  if (it != settings.end()) value = ZEL::String(it->second.c_str(), int(it->second.size()));
}

void FindSettingsGetDouble(const FindSettings &settings, const ZEL::String &key, double &value) {
  auto it = settings.find(FindLowerCase(key.ToStdWString()));
  if (it != settings.end()) FindParseClassic(it->second, value);
}

void FindSettingsGetBool(const FindSettings &settings, const ZEL::String &key, bool &value) {
  auto it = settings.find(FindLowerCase(key.ToStdWString()));
  if (it == settings.end()) return;
  ZEL::IStringStream in(ZEL::String(it->second.c_str(), int(it->second.size())));
  in.imbue(ZEL::WideLocale());
  long n = -1;
  in >> n;
  if (in.fail()) return;
  if (n == 0) value = false;
  if (n == 1) value = true;
}

ZEL::String FindSettingsLookupNoCase(const FindSettings &settings, const ZEL::String &key) {
  const std::u16string wanted = FindLowerCase(key.ToStdWString());
  for (const auto &[k, v] : settings) {
    // Stored keys are folded too, so this also works on a map the reader did not fill.
    if (k.size() == wanted.size() && FindLowerCase(k) == wanted)
      return ZEL::String(v.c_str(), int(v.size()));
  }
  return ZEL::String();
}

std::u16string FindFormatClassic(double value) { return Format(value, ZEL::WideLocale()); }
bool FindParseClassic(const std::u16string &text, double &value) {
  return Parse(text, value, ZEL::WideLocale());
}
bool FindParseClassicWhole(const std::u16string &text, double &value) {
  ZEL::IStringStream in(ZEL::String(text.c_str(), int(text.size())));
  in.imbue(ZEL::WideLocale());
  double v = 0;
  in >> v;
  if (in.fail()) return false;
  for (;;) {
    const auto c = in.get();
    // A number that ends the text has already met the end, so get() gives eof at once. "5 "
    // passes, "5x" fails.
    if (c == std::char_traits<char16_t>::eof()) break;
    if (c != u' ' && c != u'\t') return false;
  }
  value = v;
  return true;
}

std::u16string FindFormatLocal(double value) { return Format(value, ZEL::StreamLocale()); }
bool FindParseLocal(const std::u16string &text, double &value) {
  return Parse(text, value, ZEL::StreamLocale());
}

}  // namespace Trevo
