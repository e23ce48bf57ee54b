#include "messages/script/scriptlines.h"

#include <string>

#include "messages/script/scriptface.h"

namespace ZEL {

namespace {

using U16 = std::u16string;
constexpr size_t kNone = U16::npos;

bool IsAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

U16 Lower(U16 s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

void ReplaceAll(U16 &s, const U16 &from, const U16 &to) {
  for (size_t p = s.find(from); p != kNone; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

String Of(const U16 &s) { return String::FromStdWString(s); }

}  // namespace

std::vector<String> SplitParameterText(const String &textIn, const String &openIn,
                                       const String &closeIn) {
  std::vector<String> tokens;
  const U16 text = textIn.ToStdWString(), open = openIn.ToStdWString(),
            close = closeIn.ToStdWString();
  if (text.empty()) return tokens;
  size_t f = 0;
  bool inGroup = false;
  U16 token;
  // Where the search for the next marker pair resumes: pairs closed before one separator
  // are closed before every later one.
  size_t m = 0;
  for (;;) {
    const size_t b = text.find(u',', f);
    bool inside = false;
    if (!open.empty()) {
      for (;;) {
        const size_t o = text.find(open, m);
        if (o == kNone || (b != kNone && o >= b)) break;
        const size_t c = close.empty() ? kNone : text.find(close, o);
        if (c == kNone || (b != kNone && c >= b)) {
          inside = true;
          break;
        }
        m = c + close.size();
      }
    }
    const size_t stop = b == kNone ? text.size() : b;
    const U16 piece = text.substr(f, stop - f);
    if (inside) {
      if (inGroup) {
        token += u", ";
        token += piece;
      } else {
        token = piece.size() > open.size() ? piece.substr(open.size()) : U16();
        inGroup = true;
      }
    } else if (inGroup) {
      if (!close.empty() && piece.find(close) != kNone) token += u", ";
      token += piece.size() > close.size() ? piece.substr(0, piece.size() - close.size()) : U16();
      tokens.push_back(Of(token));
      token.clear();
      inGroup = false;
    } else {
      tokens.push_back(Of(piece));
    }
    if (b == kNone) break;
    f = b + 1;
  }
  return tokens;
}

DWORD ScriptTypeCode(const String &word) {
  if (word == u"string") return kScriptText;
  if (word == u"safearray") return kScriptArray;
  if (word == u"rect") return kScriptRect;
  if (word == u"bool") return kScriptBool;
  return kScriptPlain;
}

namespace {
bool IsBrace(char16_t c) { return c == u'{' || c == u'}'; }
// Whether the brace at i belongs to a run of two or more of its kind.
bool InBraceRun(const U16 &s, size_t i) {
  return IsBrace(s[i]) && ((i + 1 < s.size() && s[i + 1] == s[i]) || (i > 0 && s[i - 1] == s[i]));
}
}  // namespace

String EscapeValueField(const String &value) {
  const U16 s = value.ToStdWString();
  U16 out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    const char16_t next = i + 1 < s.size() ? s[i + 1] : u'\0';
    if (c == u',') {
      out += u";;";
      if (next == u':' || next == u'(' || next == u')' || next == u'!') out += u'!';
    } else if (c == u';') {
      out += next == u';' || next == u',' || (i + 1 < s.size() && InBraceRun(s, i + 1))
                 ? u";;:"
                 : u";";
    } else if (InBraceRun(s, i)) {
      out += c == u'{' ? u";;(" : u";;)";
    } else {
      out += c;
    }
  }
  return Of(out);
}

String UnescapeValueField(const String &field) {
  const U16 s = field.ToStdWString();
  U16 out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u';' || i + 1 >= s.size() || s[i + 1] != u';') {
      out += s[i];
      continue;
    }
    const char16_t k = i + 2 < s.size() ? s[i + 2] : u'\0';
    const char16_t *escaped = k == u':' ? u";" : k == u'(' ? u"{" : k == u')' ? u"}" : k == u'!' ? u"," : nullptr;
    out += escaped ? escaped : u",";
    i += escaped ? 2 : 1;
  }
  return Of(out);
}

ScriptTriple DecodeTriple(const String &type, const String &name, const String &value) {
  ScriptTriple t;
  U16 n = name.ToStdWString();
  for (char16_t &c : n)
    if (c == u';') c = u',';
  t.name = Of(n);
  t.value = UnescapeValueField(value);
  t.code = ScriptTypeCode(Of(Lower(type.ToStdWString())));
  return t;
}

String VBScriptStringBody(const String &text) {
  U16 s = text.ToStdWString();
  ReplaceAll(s, u"\"", u"\"\"");
  ReplaceAll(s, u"\r\n", u"\n");
  for (char16_t &c : s)
    if (c == u'\r') c = u'\n';
  ReplaceAll(s, u"\n", u"\" & VbCrLf & \"");
  return Of(s);
}

String TrimLeadingBlanks(const String &text, ULONG *count) {
  const U16 s = text.ToStdWString();
  size_t n = 0;
  while (n < s.size() && IsBlank(s[n])) ++n;
  if (count) *count = ULONG(n);
  return n == 0 ? text : Of(s.substr(n));
}

bool ContainsNoCase(const String &text, const String &part) {
  return Lower(text.ToStdWString()).find(Lower(part.ToStdWString())) != kNone;
}

bool StartsWithKeywordAndName(const String &line, const String &keyword, const String &name) {
  const U16 t = Lower(TrimLeadingBlanks(line).ToStdWString());
  const U16 k = Lower(keyword.ToStdWString()), n = Lower(name.ToStdWString());
  if (t.compare(0, k.size(), k) != 0 || t.size() < k.size()) return false;
  ULONG dropped = 0;
  const U16 r = TrimLeadingBlanks(Of(t.substr(k.size())), &dropped).ToStdWString();
  if (dropped == 0) return false;
  if (r.find(n) == kNone) return false;
  return r.size() == n.size() || (r.size() > n.size() && !IsAlnum(r[n.size()]));
}

bool IsProcedureDeclaration(const String &line, const String &name) {
  return StartsWithKeywordAndName(line, u"sub", name) ||
         StartsWithKeywordAndName(line, u"function", name);
}

std::vector<String> SplitCallArguments(const String &lineIn, const String &command) {
  std::vector<String> out;
  const U16 line = lineIn.ToStdWString(), name = command.ToStdWString();
  const size_t p = line.find(name);
  if (p == kNone || name.empty()) return out;
  const U16 rest = line.substr(p + name.size());
  U16 token;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char16_t c = rest[i];
    const bool nextDigit = i + 1 < rest.size() && IsDigit(rest[i + 1]);
    if (IsAlnum(c)) {
      token += c;
    } else if ((c == u'-' || c == u'+') && token.empty() && nextDigit) {
      token += c;
    } else if (c == u'.' && !token.empty() && IsDigit(token.back()) && nextDigit) {
      token += c;
    } else if (!token.empty()) {
      out.push_back(Of(token));
      token.clear();
    }
  }
  if (!token.empty()) out.push_back(Of(token));
  return out;
}

bool FindWaitForm(const String &lineIn, const String &form, ULONG *start, ULONG *end) {
  const U16 line = Lower(lineIn.ToStdWString()), name = Lower(form.ToStdWString());
  const size_t p = line.find(name);
  if (p == kNone || name.empty()) return false;
  if (p > 0 && !IsBlank(line[p - 1])) return false;
  const size_t e = p + name.size();
  if (e < line.size() && IsAlnum(line[e])) return false;
  if (line.substr(0, p).find(u'\'') != kNone) return false;
  if (IsProcedureDeclaration(lineIn, form)) return false;
  if (start) *start = ULONG(p);
  if (end) *end = ULONG(e);
  return true;
}

const String &WaitFormName(DWORD mode) {
  static const String kForms[3] = {u"WaitFor", u"WaitUntil", u"WaitUntilNext"};
  return kForms[mode < 3 ? mode : 0];
}

WaitLine ReadWaitLine(const String &line) {
  WaitLine w;
  for (DWORD mode = 0; mode < 3; ++mode) {
    if (FindWaitForm(line, WaitFormName(mode), &w.start, &w.end)) {
      w.found = true;
      w.mode = mode;
      // The arguments follow the form found, whatever its case on the line.
      const String rest = Of(line.ToStdWString().substr(w.start));
      const String spelt = Of(rest.ToStdWString().substr(0, w.end - w.start));
      w.arguments = SplitCallArguments(rest, spelt);
      return w;
    }
  }
  return w;
}

double WaitSeconds(DWORD mode, const std::vector<LONG> &a) {
  if (mode == 2 && a.size() == 1) return double(a[0]) * 60.0;
  if (mode < 2 && a.size() == 3) return double(a[0]) * 3600.0 + double(a[1]) * 60.0 + double(a[2]);
  return 0.0;
}

LONG ReadLeadingInteger(const String &text) {
  const U16 s = text.ToStdWString();
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  long long v = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    v = v * 10 + (s[i] - u'0');
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  return LONG(v);
}

}  // namespace ZEL
