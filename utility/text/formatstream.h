// Format streams: a format text with numbered placeholders %1 to %20 ("%%" is a percent
// sign) is filled with arguments given one after another, in any order of use.
#pragma once

#include <iomanip>

#include "utility/text/stringstream.h"

namespace ZEL {

// Each << writes one argument and closes it; manipulators apply to the argument stream.
// The result goes to the target's buffer when the last argument is closed.
class OFormatStream : public WOStream {
 public:
  static constexpr int kMaxPlaceholders = 20;

  OFormatStream(WOStream &target, const String &format);
  ~OFormatStream() override;

  template <class T>
  OFormatStream &operator<<(const T &value) {
    m_args << value;
    NextArg();
    return *this;
  }
  OFormatStream &operator<<(const String &value) { return AddArg(value); }
  OFormatStream &operator<<(std::ios_base &(*manip)(std::ios_base &)) {
    manip(m_args);
    return *this;
  }
  OFormatStream &operator<<(WOStream &(*manip)(WOStream &)) {
    manip(m_args);
    return *this;
  }
  OFormatStream &operator<<(decltype(std::setprecision(0)) manip) { return Manip(manip); }
  OFormatStream &operator<<(decltype(std::setw(0)) manip) { return Manip(manip); }
  OFormatStream &operator<<(decltype(std::setbase(0)) manip) { return Manip(manip); }
  OFormatStream &operator<<(decltype(std::setfill(u' ')) manip) { return Manip(manip); }
  OFormatStream &operator<<(decltype(std::setiosflags(std::ios_base::fmtflags())) manip) {
    return Manip(manip);
  }
  OFormatStream &operator<<(decltype(std::resetiosflags(std::ios_base::fmtflags())) manip) {
    return Manip(manip);
  }

  // Writes the string as one argument.
  OFormatStream &AddArg(const String &value);
  // Closes the current argument; after the last one the result is written.
  void NextArg();
  // Writes a stretch of the format, "%%" as "%" when reduce is set.
  void WriteLiteral(const WCHAR *from, const WCHAR *to, bool reduce);
  // Writes a NUL into the argument stream.
  void WriteNul();
  // Forgets the arguments so far; the parsed format is kept.
  void Reset();
  // The stream that receives the argument text, for writing one argument in parts.
  OStringStream &ArgStream() { return m_args; }
  // Writes the result now, arguments not yet given being empty. Nothing when it was
  // written already.
  void Complete();
  bool IsComplete() const { return m_current >= m_argCount; }

 protected:
  OFormatStream(WStreamBuf *target, const String &format);

 private:
  struct Placeholder {
    const WCHAR *percent;
    const WCHAR *end;
    ULONG offset;
    ULONG length;
    bool reduceBefore;
  };

  template <class M>
  OFormatStream &Manip(const M &manip) {
    m_args << manip;
    return *this;
  }
  void InitArgIndex();
  void ParseFormat(WStreamBuf *target);
  void WriteResult();

  String m_format;
  const WCHAR *m_scan;
  const WCHAR *m_end;
  OStringStream m_args;
  ULONG m_argStart = 0;
  int m_current = 0;
  int m_argCount = 0;
  int m_placeholderCount = 0;
  Placeholder m_placeholders[kMaxPlaceholders];
  int m_argIndex[kMaxPlaceholders];
  bool m_reduceAfter = false;
};

// A format stream whose result is a ZEL::String.
class OFormatStringStream : private StringStreamBuf, public OFormatStream {
 public:
  explicit OFormatStringStream(const String &format);
  ~OFormatStringStream() override;
  // The result; arguments not given by now are empty.
  String str();
};

}  // namespace ZEL
