/*
 * Decides whether text may stand in an edit control, first while it is typed and then as a whole.
 * IsValidInput judges unfinished text and may rewrite it; IsValid judges the final text and leaves
 * it unchanged. For pictures, PicParser turns the pattern into a tree of nodes, and PicMatcher
 * walks the tree with backtracking, passing along the rest of the pattern as a callback. Whether
 * the matcher ran out of input separates unfinished text from wrong text.
 */
#include "platform/owl/controls/validate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "platform/base/utf16.h"
#include "platform/owl/windows/window.h"
#include "platform/win/msgbox.h"

namespace owl {

// ---- TValidator ----

void TValidator::Error(TWindow *owner) {
  ::MessageBoxW(owner ? owner->GetHandle() : nullptr, ErrorText().c_str(), u"Validator Error",
                MB_ICONEXCLAMATION | MB_OK);
}

bool TValidator::IsValidInput(tstring &, bool) { return true; }

bool TValidator::IsValid(const tstring &) { return true; }

// The 0 tells TEdit to transfer its plain text instead.
uint TValidator::Transfer(tstring &, void *, TTransferDirection) { return 0; }

// Moves both ends within the text and returns how far the start really went: with 5 characters,
// start 3 and amount 4, it stops at 5 and returns 2.
int TValidator::Adjust(tstring &text, int &begPos, int &endPos, int amount) {
  int len = static_cast<int>(text.size());
  int old = begPos;
  begPos = std::clamp(begPos + amount, 0, len);
  endPos = std::clamp(endPos + amount, 0, len);
  return begPos - old;
}

bool TValidator::Valid(const tstring &input, TWindow *owner) {
  if (IsValid(input)) return true;
  Error(owner);
  return false;
}

// ---- Character sets ----

TCharSet::TCharSet(const tstring &spec) {
  for (size_t i = 0; i < spec.size(); ++i) {
    tchar a = spec[i];
    // A dash makes a range only with a character on each side, so in "0-9+-" the last dash is
    // itself a member.
    if (i + 2 < spec.size() && spec[i + 1] == u'-') {
      tchar b = spec[i + 2];
      // c is wider than tchar, so a range up to 0xFFFF ends instead of wrapping to 0. A reversed
      // range adds nothing.
      for (uint c = a; c <= b; ++c) {
        if (c < 256)
          Low.set(c);
        else
          Extra.push_back(static_cast<tchar>(c));
      }
      i += 2;
    } else if (a < 256) {
      Low.set(a);
    } else {
      Extra.push_back(a);
    }
  }
}

bool TCharSet::Has(tchar c) const {
  if (c < 256) return Low.test(c);
  for (tchar e : Extra)
    if (e == c) return true;
  return false;
}

// ---- Filter and range ----

bool TFilterValidator::IsValidInput(tstring &input, bool) {
  for (tchar c : input)
    if (!ValidChars.Has(c)) return false;
  return true;
}

// Works on a copy because IsValidInput takes text it may change. Empty text passes, having no
// character to refuse.
bool TFilterValidator::IsValid(const tstring &input) {
  tstring copy = input;
  return IsValidInput(copy, true);
}

TRangeValidator::TRangeValidator(long min, long max)
    : TFilterValidator(min < 0 ? tstring(u"0-9+-") : tstring(u"0-9+")), Min(min), Max(max) {
  // Bounds given in reverse are swapped, 10 and 1 becoming 1 to 10, because IsValid relies on Min
  // not exceeding Max.
  if (Min > Max) std::swap(Min, Max);
}

namespace {

// Accepts leading spaces, one optional sign and then digits to the end. On failure out is left
// unchanged.
bool ParseLong(const tstring &s, long &out) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    v = v * 10 + (s[i] - u'0');
    // Lets 2147483648 through, as it is the magnitude of the lowest negative value; the check
    // after the sign refuses it when positive. Stopping here also keeps v from overflowing on long
    // input.
    if (v > 0x7FFFFFFFLL + 1) return false;
  }
  v = neg ? -v : v;
  if (v > 0x7FFFFFFFLL || v < -0x80000000LL) return false;
  out = static_cast<long>(v);
  return true;
}

}  // namespace

// Typing is only filtered, because for 10 to 20 the 1 of 15 must be allowed; the range is tested
// here. Empty text fails, having no digits.
bool TRangeValidator::IsValid(const tstring &input) {
  if (!TFilterValidator::IsValid(input)) return false;
  long v = 0;
  return ParseLong(input, v) && v >= Min && v <= Max;
}

uint TRangeValidator::Transfer(tstring &text, void *buffer, TTransferDirection direction) {
  if (!HasOption(voTransfer)) return 0;
  if (buffer && direction == tdGetData) {
    long v = 0;
    // Text that is no number transfers as 0, and the range is not tested here.
    if (!ParseLong(text, v)) v = 0;
    int32 out = static_cast<int32>(v);
    std::memcpy(buffer, &out, sizeof out);
  } else if (buffer && direction == tdSetData) {
    int32 in;
    // Copying bytes asks nothing of the buffer's alignment, and the value is 32 bits whatever the
    // size of long.
    std::memcpy(&in, buffer, sizeof in);
    text = qv::Widen(std::to_string(in));
  }
  return sizeof(int32);
}

tstring TRangeValidator::ErrorText() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Value is not in the range %ld to %ld.", Min, Max);
  return qv::Widen(buf);
}

bool TStringLookupValidator::Lookup(const tstring &input) {
  for (const tstring &s : Strings)
    if (s == input) return true;
  return false;
}

// ---- Pictures ----

namespace {

struct PicNode;
using PicSeq = std::vector<PicNode>;
// One element of a parsed picture. Literal is the default kind, so a parser branch that sets only
// ch yields a literal.
struct PicNode {
  enum Kind { Digit, Letter, LetterUpper, Any, AnyUpper, Literal, Optional, Group, Repeat };
  Kind kind = Literal;
  tchar ch = 0;
  int count = -1;             // Repeat: times, or -1 for any number
  std::vector<PicSeq> alts;   // Optional, Group
  std::vector<PicNode> body;  // Repeat: one node
};

// Takes Latin letters up to 0x024F, leaving out the multiplication and division signs that sit
// among them.
bool IsLetter(tchar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= 0x00C0 && c != 0x00D7 && c != 0x00F7 && c < 0x0250);
}

tchar Upper(tchar c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  // These small letters lie 32 above their capitals, as 0xE9 does above 0xC9; 0xFF does not, and
  // stays as it is.
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return c - 32;
  return c;
}

// Recursive descent over pic: Alternatives and Item call each other, sharing pos. Once ok is false
// it stays so, and the partial tree must not be used.
struct PicParser {
  const tstring &pic;
  size_t pos = 0;
  bool ok = true;

  // Splits at commas until close, which it consumes; 0 stands for the top level, which ends with
  // the picture. There is at least one sequence in the result, possibly an empty one.
  std::vector<PicSeq> Alternatives(tchar close) {
    std::vector<PicSeq> alts(1);
    while (pos < pic.size()) {
      tchar c = pic[pos];
      if (c == close) {
        ++pos;
        return alts;
      }
      // A bracket that was not opened, or is closed by the wrong kind, as in "[#}".
      if (c == u']' || c == u'}') {
        ok = false;
        return alts;
      }
      if (c == u',') {
        ++pos;
        alts.emplace_back();
        continue;
      }
      alts.back().push_back(Item());
      if (!ok) return alts;
    }
    if (close) ok = false;
    return alts;
  }

  PicNode Item() {
    PicNode n;
    tchar c = pic[pos++];
    switch (c) {
      case u'#':
        n.kind = PicNode::Digit;
        break;
      case u'?':
        n.kind = PicNode::Letter;
        break;
      case u'&':
        n.kind = PicNode::LetterUpper;
        break;
      case u'@':
        n.kind = PicNode::Any;
        break;
      case u'!':
        n.kind = PicNode::AnyUpper;
        break;
      case u';':
        // The character after the semicolon is taken literally, so ;# is a number sign; at the end
        // of the picture there is none to take.
        if (pos >= pic.size()) {
          ok = false;
          break;
        }
        n.ch = pic[pos++];
        break;
      case u'[':
        n.kind = PicNode::Optional;
        n.alts = Alternatives(u']');
        break;
      case u'{':
        n.kind = PicNode::Group;
        n.alts = Alternatives(u'}');
        break;
      case u'*': {
        n.kind = PicNode::Repeat;
        int count = -1;
        while (pos < pic.size() && pic[pos] >= u'0' && pic[pos] <= u'9') {
          // Starts at -1, meaning no count: *12# goes to 1, then 1 * 10 + 2 = 12, while *# stays
          // at -1.
          count = (count < 0 ? 0 : count * 10) + (pic[pos++] - u'0');
          if (count > 1000) ok = false;
        }
        n.count = count;
        if (pos >= pic.size() || pic[pos] == u',' || pic[pos] == u']' || pic[pos] == u'}') {
          ok = false;
          break;
        }
        // Only one item is repeated, so several need a group: *2{#&} takes a digit and a letter
        // twice.
        n.body.push_back(Item());
        break;
      }
      default:
        n.ch = c;
        break;
    }
    return n;
  }
};

// Backtracking matcher over one input.
struct PicMatcher {
  tstring &in;
  bool reachedEnd = false;  // the input ran out where the picture wanted more
  bool probing = false;     // collecting what may come after the input
  std::set<tchar> nextLiterals;
  bool nextNonLiteral = false;
  using Cont = std::function<bool(size_t)>;

  // k stands for everything that must follow, and a false from it sends the matcher back to its
  // next choice. For #[#] and input 5, the first digit takes 5, the optional one finds no input
  // and is skipped, and k gets position 1, the end.
  bool Seq(const PicSeq &s, size_t i, size_t pos, const Cont &k) {
    if (i == s.size()) return k(pos);
    return Node(s[i], pos, [&](size_t p) { return Seq(s, i + 1, p, k); });
  }

  bool Alts(const std::vector<PicSeq> &alts, size_t pos, const Cont &k) {
    for (const PicSeq &a : alts)
      if (Seq(a, 0, pos, k)) return true;
    return false;
  }

  bool Star(const PicNode &body, size_t pos, const Cont &k) {
    // Tries another round before stopping. Without p > pos, a body that can match nothing, as in
    // *[#], would recurse without end.
    if (Node(body, pos, [&](size_t p) { return p > pos && Star(body, p, k); })) return true;
    return k(pos);
  }

  bool Times(const PicNode &body, int n, size_t pos, const Cont &k) {
    if (n == 0) return k(pos);
    return Node(body, pos, [&](size_t p) { return Times(body, n - 1, p, k); });
  }

  bool Node(const PicNode &n, size_t pos, const Cont &k) {
    switch (n.kind) {
      case PicNode::Optional:
        return Alts(n.alts, pos, k) || k(pos);
      case PicNode::Group:
        return Alts(n.alts, pos, k);
      case PicNode::Repeat:
        return n.count < 0 ? Star(n.body[0], pos, k) : Times(n.body[0], n.count, pos, k);
      default:
        break;
    }
    if (pos >= in.size()) {
      // Set on any path that runs out, even if another path then succeeds, so it means something
      // only after the whole match has failed.
      reachedEnd = true;
      if (probing) {
        if (n.kind == PicNode::Literal)
          nextLiterals.insert(n.ch);
        else
          nextNonLiteral = true;
      }
      return false;
    }
    tchar c = in[pos];
    switch (n.kind) {
      case PicNode::Digit:
        if (c < u'0' || c > u'9') return false;
        break;
      case PicNode::Letter:
        if (!IsLetter(c)) return false;
        break;
      case PicNode::LetterUpper:
        if (!IsLetter(c)) return false;
        c = Upper(c);
        break;
      case PicNode::Any:
        break;
      case PicNode::AnyUpper:
        c = Upper(c);
        break;
      case PicNode::Literal:
        // Case is ignored in the comparison, and the input then takes the picture's form of the
        // character.
        if (Upper(c) != Upper(n.ch)) return false;
        c = n.ch;
        break;
      default:
        return false;
    }
    // The case form stays even when a later item fails: a partly typed text keeps it.
    in[pos] = c;
    return k(pos + 1);
  }
};

bool ParsePicture(const tstring &pic, std::vector<PicSeq> &out) {
  PicParser p{pic};
  out = p.Alternatives(0);
  return p.ok;
}

}  // namespace

TPXPictureValidator::TPXPictureValidator(const tstring &pic, bool autoFill) : Pic(pic) {
  // An empty or malformed picture throws.
  if (!SyntaxCheck()) throw TXValidator(u"Error in the picture format: " + pic);
  if (autoFill) SetOption(voFill);
}

bool TPXPictureValidator::SyntaxCheck() const {
  std::vector<PicSeq> alts;
  return !Pic.empty() && ParsePicture(Pic, alts);
}

TPXPictureValidator::TPicResult TPXPictureValidator::Picture(tstring &input, bool autoFill) {
  std::vector<PicSeq> alts;
  if (!ParsePicture(Pic, alts)) return prSyntax;
  if (input.empty()) return prEmpty;
  PicMatcher m{input};
  size_t size = input.size();
  // The last callback accepts only a match that uses up the whole input.
  if (m.Alts(alts, 0, [&](size_t p) { return p == size; })) return prComplete;
  // For ##-##, the text 12 ran out and may still be completed, but 1x fails at the x and is an
  // error.
  if (!m.reachedEnd) return prError;
  if (autoFill) {
    // Append the literal characters every way on requires.
    for (int guard = 0; guard < 256; ++guard) {
      PicMatcher probe{input};
      probe.probing = true;
      size_t n = input.size();
      bool complete = probe.Alts(alts, 0, [&](size_t p) { return p == n; });
      if (complete) return prComplete;
      // Goes on only while exactly one literal can follow: for ##-##, 12 becomes 12-, then a digit
      // is due and filling stops.
      if (probe.nextNonLiteral || probe.nextLiterals.size() != 1) break;
      input += *probe.nextLiterals.begin();
    }
  }
  return prIncomplete;
}

// Unfinished text passes here and fails in IsValid. input may come back with changed case or added
// literals, which TEdit then shows.
bool TPXPictureValidator::IsValidInput(tstring &input, bool suppressFill) {
  TPicResult r = Picture(input, !suppressFill && HasOption(voFill));
  return r == prComplete || r == prIncomplete || r == prEmpty;
}

bool TPXPictureValidator::IsValid(const tstring &input) {
  // The matcher writes case changes into its input, so it gets a copy.
  tstring copy = input;
  TPicResult r = Picture(copy, false);
  return r == prComplete || r == prEmpty;
}

tstring TPXPictureValidator::ErrorText() const {
  return u"Input does not conform to picture:\n\"" + Pic + u"\"";
}

}  // namespace owl
