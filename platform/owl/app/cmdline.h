// A command line taken apart into options, values and names.
#pragma once

#include "platform/owl/defs.h"

namespace owl {

// Tokens: "-opt" is an Option (its name in Token), "-opt=value" or "-opt:value" is an
// Option followed by its Value, anything else a Name; double quotes group spaces.
// Only '-' starts an option: a leading '/' is the root of a path.
class TCmdLine {
 public:
  enum TKind { Start, Option, Value, Name, Done };
  explicit TCmdLine(const tstring &cmdLine);
  // Moves to the next token; removeCurrent drops the current one from the line.
  TKind NextToken(bool removeCurrent = false);
  void Reset();
  const tstring &GetLine() const { return Buffer; }
  const tstring &GetToken() const { return Token; }
  TKind GetTokenKind() const { return Kind; }

  TKind Kind = Start;
  tstring Token;

 private:
  tstring Buffer;
  size_t Pos = 0;
  size_t TokenStart = 0;
  bool PendingValue = false;
};

}  // namespace owl
