/*
 * Compiles a pattern into a list of atoms, each with its repeat bounds, and matches text against
 * that list by backtracking. The constructor parses once and records a bad pattern in Status.
 * After that, find tries successive start positions, and MatchHere recurses through the atoms from
 * each one.
 */
#include "platform/owl/app/regexp.h"

namespace owl {

bool TRegexp::Atom::Matches(tchar c) const {
  switch (kind) {
    case Char:
      return c == ch;
    case Any:
      return true;
    case Class: {
      bool in = false;
      for (const auto &r : ranges)
        if (c >= r.first && c <= r.second) in = true;
      return in != negated;
    }
    default:
      return false;
  }
}

TRegexp::TRegexp(const tchar *pattern) {
  if (!pattern) {
    Status = ILLEGAL;
    return;
  }
  const tstring p = pattern;
  for (size_t i = 0; i < p.size(); ++i) {
    tchar c = p[i];
    // A repeat changes the atom before it, so it needs one that is neither the start anchor nor
    // already repeated: "*a", "^*" and "a+?" are all ILLEGAL.
    if ((c == u'*' || c == u'+' || c == u'?')) {
      if (Atoms.empty() || Atoms.back().kind == Atom::Begin || Atoms.back().max != 1 ||
          Atoms.back().min != 1) {
        Status = ILLEGAL;
        return;
      }
      Atoms.back().min = c == u'+' ? 1 : 0;
      Atoms.back().max = c == u'?' ? 1 : -1;
      continue;
    }
    Atom a;
    if (c == u'^' && i == 0) {
      a.kind = Atom::Begin;
    } else if (c == u'$' && i + 1 == p.size()) {
      a.kind = Atom::End;
    } else if (c == u'.') {
      a.kind = Atom::Any;
    } else if (c == u'\\') {
      if (++i >= p.size()) {
        Status = ILLEGAL;
        return;
      }
      a.ch = p[i];
    } else if (c == u'[') {
      a.kind = Atom::Class;
      ++i;
      if (i < p.size() && p[i] == u'^') {
        a.negated = true;
        ++i;
      }
      // A ] right after [ or [^ is a literal member, so "[]a]" matches ] or a.
      bool first = true;
      for (; i < p.size() && (p[i] != u']' || first); ++i, first = false) {
        tchar lo = p[i];
        if (lo == u'\\') {
          if (++i >= p.size()) break;
          lo = p[i];
        }
        tchar hi = lo;
        // A - makes a range only with a character on both sides: "[a-]" holds a and -.
        if (i + 2 < p.size() && p[i + 1] == u'-' && p[i + 2] != u']') {
          hi = p[i + 2];
          if (hi == u'\\' && i + 3 < p.size()) {
            hi = p[i + 3];
            ++i;
          }
          i += 2;
        }
        if (hi < lo) {
          Status = ILLEGAL;
          return;
        }
        a.ranges.emplace_back(lo, hi);
      }
      if (i >= p.size()) {
        Status = ILLEGAL;  // no closing bracket
        return;
      }
    } else {
      a.ch = c;
    }
    Atoms.push_back(a);
  }
}

bool TRegexp::MatchHere(size_t atom, const tstring &text, size_t pos, size_t &end) const {
  if (atom == Atoms.size()) {
    end = pos;
    return true;
  }
  const Atom &a = Atoms[atom];
  if (a.kind == Atom::Begin) return pos == 0 && MatchHere(atom + 1, text, pos, end);
  if (a.kind == Atom::End) return pos == text.size() && MatchHere(atom + 1, text, pos, end);
  // Greedy: take as many as allowed, then give back one at a time.
  size_t count = 0;
  while (pos + count < text.size() && (a.max < 0 || count < static_cast<size_t>(a.max)) &&
         a.Matches(text[pos + count]))
    ++count;
  // With "a*ab" on "aab" count is 2; n = 2 leaves no a for the next atom, so n = 1 is tried and
  // the match ends at 3.
  for (size_t n = count + 1; n-- > 0;) {
    if (n < static_cast<size_t>(a.min)) break;
    if (MatchHere(atom + 1, text, pos + n, end)) return true;
  }
  return false;
}

size_t TRegexp::find(const tstring &text, size_t *length, size_t start) const {
  if (Status != OK) return tstring::npos;
  // pos may equal the text size, so a pattern that can match nothing still finds an empty match at
  // the end.
  for (size_t pos = start; pos <= text.size(); ++pos) {
    size_t end = 0;
    if (MatchHere(0, text, pos, end)) {
      if (length) *length = end - pos;
      return pos;
    }
    if (!Atoms.empty() && Atoms.front().kind == Atom::Begin) break;
  }
  return tstring::npos;
}

}  // namespace owl
