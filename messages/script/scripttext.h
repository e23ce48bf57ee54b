// Script text of values: the text a value takes in parameter descriptions and the macro
// scripts made from them. It never depends on the user's regional settings: numbers are
// written in the classic locale (no grouping, "." as decimal point, %g with precision 6,
// a float widened to double first), a truth value as 1 or 0, a string up to its first NUL
// without quotes or escaping, an id by its registered name in double quotes, and an object
// by its own text form or as the quoted hexadecimal image of its persisted bytes.
//
// Threads: any thread. Nothing here throws out of the text functions for a failure of the
// message factory or of an object: such failures give the texts stated below.
#pragma once

#include "platform/vek/vek.h"
#include "utility/text/stringstream.h"
#include "utility/text/zelstring.h"

// A 32-bit message, command or class id as a value of its own type (written by name).
struct VEKId {
  DWORD value = 0;
  constexpr VEKId() = default;
  constexpr explicit VEKId(DWORD id) : value(id) {}
  constexpr operator DWORD() const { return value; }
};

// A 32-bit command id (id space in the high 16 bits, number in the low 16) as a type of its
// own.
struct CmdId {
  DWORD value = 0;
  constexpr CmdId() = default;
  constexpr explicit CmdId(DWORD id) : value(id) {}
  constexpr operator DWORD() const { return value; }
};

// The optional text form of a persistable object.
QV_DEFINE_IID(IPersistObjectText, "{758BD086-7882-4E80-AA14-8A7742C5B471}");
struct IPersistObjectText : IUnknown {
  STDMETHOD(SetText)(IZELString *text) PURE;   // 3
  STDMETHOD(GetText)(IZELString **text) PURE;  // 4
};

namespace ZEL::Automation {

// The id's registered name in double quotes; "" (two quotes) when it has none or the
// message factory cannot be had.
String VEKIdToText(const VEKId &id);

// Takes over one reference to object and releases it. A null object gives "". An object
// with IPersistObjectText gives "<class name> <its text>" in double quotes. Any other is
// written as the persistence header 0x5515AAAA and the object as BinOutStreamNoShare writes
// one, and given as "0x<upper-case hex>" in double quotes (the digits begin AAAA1555); an
// object whose writing fails anywhere gives "" rather than a truncated image.
String PersistObjectToText(IPersistObject *object);

// Writes the script text of each value type.
void WriteScriptValue(ClassicOStringStream &out, LONG value);
void WriteScriptValue(ClassicOStringStream &out, DWORD value);
void WriteScriptValue(ClassicOStringStream &out, double value);
void WriteScriptValue(ClassicOStringStream &out, float value);
void WriteScriptValue(ClassicOStringStream &out, bool value);
void WriteScriptValue(ClassicOStringStream &out, const String &value);
void WriteScriptValue(ClassicOStringStream &out, const VEKId &value);
// Borrows the object (adds the reference PersistObjectToText takes over).
void WriteScriptValue(ClassicOStringStream &out, IPersistObject *value);

// The script text of one value.
template <class T>
String ScriptText(const T &value) {
  ClassicOStringStream out;
  WriteScriptValue(out, value);
  return out.str();
}

}  // namespace ZEL::Automation
