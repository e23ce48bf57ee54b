// Text routines of script lines: splitting parameter texts into fields, decoding their
// triples, VBScript string literals, and recognising and parsing a call on a line of
// VBScript. Pure functions over texts: any thread, nothing throws but std::bad_alloc.
#pragma once

#include <vector>

#include "utility/text/zelstring.h"

namespace ZEL {

// Splits at "," into fields; a span from open to close (markers that do not nest) is one
// field with its markers dropped and its inner pieces joined by ", ". A group without a
// comma inside keeps its markers; a group still open at the end is dropped. Empty markers
// split at every comma. An empty text gives no fields.
std::vector<String> SplitParameterText(const String &text, const String &open = u"{{",
                                       const String &close = u"}}");

// The type code of a lower-case type word (ScriptTypeCodes): "string" 2, "safearray" 3,
// "rect" 4, "bool" 5, any other word 0.
DWORD ScriptTypeCode(const String &lowerWord);

// The field of a value in a parameter text: every "," written ";;". So that the field reads
// back as it was, a "," before ":", "(", ")" or "!" is written ";;!", a ";" before ";", ","
// or an escaped brace ";;:", and each "{" or "}" of a run of two or more ";;(" or ";;)"; a
// text without ",", ";;", "{{" and "}}" is written unchanged.
String EscapeValueField(const String &value);
// The value a field stands for: the escapes above undone, every other ";;" read as ",".
String UnescapeValueField(const String &field);

// One (type, name, value) triple of a parameter text, decoded: every ";" of the name becomes
// ",", the value is unescaped (UnescapeValueField), the type word is lower-cased and coded.
struct ScriptTriple {
  DWORD code = 0;
  String name;
  String value;
};
ScriptTriple DecodeTriple(const String &type, const String &name, const String &value);

// The inside of a VBScript string literal: quotes doubled, CR LF, a lone CR and LF each a
// line end written as `" & VbCrLf & "`.
String VBScriptStringBody(const String &text);

// The text without its leading tab, LF, CR and space characters; *count gets how many.
String TrimLeadingBlanks(const String &text, ULONG *count = nullptr);
// Whether text contains part, both lower-cased (ASCII letters).
bool ContainsNoCase(const String &text, const String &part);
// Whether the line, without leading blanks, begins with keyword, then at least one blank,
// then a rest that contains name and is not continued by a letter or digit right after the
// length of name (all ignoring case).
bool StartsWithKeywordAndName(const String &line, const String &keyword, const String &name);
// A "sub" or "function" declaration of name.
bool IsProcedureDeclaration(const String &line, const String &name);

// The argument texts after the first occurrence of command (exact case): runs of ASCII
// letters and digits, a sign right before a digit and a point between digits included.
std::vector<String> SplitCallArguments(const String &line, const String &command);

// A wait statement's form on a line: the first occurrence of form (ignoring case) that
// stands after nothing or a blank, is not continued by a letter or digit, is not inside a
// comment and is not a procedure declaration. *start and *end get its span when found.
bool FindWaitForm(const String &line, const String &form, ULONG *start, ULONG *end);

// The three wait forms in mode order (0, 1, 2).
const String &WaitFormName(DWORD mode);

// A wait statement read from a line: the first form found of "WaitFor", "WaitUntil",
// "WaitUntilNext".
struct WaitLine {
  bool found = false;
  DWORD mode = 0;
  ULONG start = 0;
  ULONG end = 0;
  std::vector<String> arguments;
};
WaitLine ReadWaitLine(const String &line);

// The seconds of a wait of the mode from its integer arguments: m x 60 for mode 2 with one
// argument, h x 3600 + m x 60 + s for modes 0 and 1 with three, else 0.
double WaitSeconds(DWORD mode, const std::vector<LONG> &arguments);
// The integer at the start of an argument's text (as _wtoi: blanks, a sign, digits; 0 when
// none), saturated to 32 bits.
LONG ReadLeadingInteger(const String &text);

}  // namespace ZEL
