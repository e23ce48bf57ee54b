// Regular expressions of the framework's validators: anchors (^ $), any character (.),
// character classes ([...], [^...], ranges, backslash escapes), the repeats * + ? and
// escaped characters. Matching is on UTF-16 text.
#pragma once

#include <string>
#include <vector>

#include "platform/owl/defs.h"

namespace owl {

class TRegexp {
 public:
  enum TStatus { OK = 0, ILLEGAL, NOMEMORY, TOOLONG };

  explicit TRegexp(const tchar *pattern);
  TStatus status() const { return Status; }
  // The first match at or after start: its position and (in *length) its length; npos when
  // nothing matches or the pattern is not valid.
  size_t find(const tstring &text, size_t *length, size_t start = 0) const;

 private:
  struct Atom {
    enum Kind { Char, Any, Class, Begin, End } kind = Char;
    tchar ch = 0;
    bool negated = false;
    std::vector<std::pair<tchar, tchar>> ranges;
    int min = 1, max = 1;  // max -1: unbounded
    bool Matches(tchar c) const;
  };
  bool MatchHere(size_t atom, const tstring &text, size_t pos, size_t &end) const;

  std::vector<Atom> Atoms;
  TStatus Status = OK;
};

}  // namespace owl
