/*
 * Splits one command line into tokens, one per call to NextToken, and can cut tokens out of the
 * stored text as it goes. Pos marks where reading resumes and TokenStart where the current token
 * began. PendingValue carries over from an option to the call after it.
 */
#include "platform/owl/app/cmdline.h"

namespace owl {

namespace {
bool IsSpace(tchar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
}  // namespace

TCmdLine::TCmdLine(const tstring &cmdLine) : Buffer(cmdLine) { Reset(); }

void TCmdLine::Reset() {
  Pos = 0;
  TokenStart = 0;
  Kind = Start;
  Token.clear();
  PendingValue = false;
}

TCmdLine::TKind TCmdLine::NextToken(bool removeCurrent) {
  if (removeCurrent && Kind != Start && Kind != Done) {
    size_t end = Pos;
    if (Kind != Value) {
      // An option takes its value with it.
      while (end < Buffer.size() && IsSpace(Buffer[end])) ++end;
    }
    Buffer.erase(TokenStart, end - TokenStart);
    Pos = TokenStart;
    if (PendingValue) {
      // The value went with the option; nothing of it is left to read.
    }
  }
  Token.clear();
  if (PendingValue) {
    PendingValue = false;
    TokenStart = Pos;
    bool quoted = Pos < Buffer.size() && Buffer[Pos] == u'"';
    if (quoted) ++Pos;
    while (Pos < Buffer.size() && (quoted ? Buffer[Pos] != u'"' : !IsSpace(Buffer[Pos])))
      Token += Buffer[Pos++];
    if (quoted && Pos < Buffer.size()) ++Pos;
    return Kind = Value;
  }
  while (Pos < Buffer.size() && IsSpace(Buffer[Pos])) ++Pos;
  TokenStart = Pos;
  if (Pos >= Buffer.size()) return Kind = Done;
  // A dash alone, at the end or before a space, is read as a Name.
  if (Buffer[Pos] == u'-' && Pos + 1 < Buffer.size() && !IsSpace(Buffer[Pos + 1])) {
    ++Pos;
    while (Pos < Buffer.size() && !IsSpace(Buffer[Pos]) && Buffer[Pos] != u'=' &&
           Buffer[Pos] != u':')
      Token += Buffer[Pos++];
    // The separator is consumed here, so for -o=x this call gives o and the next starts at x.
    if (Pos < Buffer.size() && (Buffer[Pos] == u'=' || Buffer[Pos] == u':')) {
      ++Pos;
      PendingValue = true;
    }
    return Kind = Option;
  }
  bool quoted = false;
  while (Pos < Buffer.size() && (quoted || !IsSpace(Buffer[Pos]))) {
    // Quotes toggle grouping anywhere in a name and are dropped, so a"b c"d gives ab cd.
    if (Buffer[Pos] == u'"') {
      quoted = !quoted;
      ++Pos;
      continue;
    }
    Token += Buffer[Pos++];
  }
  return Kind = Name;
}

}  // namespace owl
