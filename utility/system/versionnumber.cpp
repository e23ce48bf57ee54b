/*
 * Parses version texts character by character from the stream's buffer and composes the text
 * forms. Read takes three components through ReadComponent, then a stage letter and a build
 * number; underneath, Peek looks at a character and sbumpc takes it. Going the other way, Text
 * extends NumberText, DisplayText extends Text, and the stream operator writes DisplayText.
 */
#include "utility/system/versionnumber.h"

#include <string>

#include "utility/text/stringstream.h"

namespace ZEL {
namespace {

using Traits = std::char_traits<char16_t>;

// The eof value is neither a blank nor a digit, so loops on these tests stop at the end of the
// text.
bool IsBlank(Traits::int_type c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsDigit(Traits::int_type c) { return c >= u'0' && c <= u'9'; }

// The next character without taking it; eof at the end or on a failed stream.
Traits::int_type Peek(WIStream &in) {
  // Only a failed or bad stream counts here. The eofbit set below does not, so a number that ends
  // the text keeps its value.
  if (!in) return Traits::eof();
  const Traits::int_type c = in.rdbuf()->sgetc();
  if (Traits::eq_int_type(c, Traits::eof())) in.setstate(std::ios_base::eofbit);
  return c;
}

void SkipBlanks(WIStream &in) {
  while (IsBlank(Peek(in))) in.rdbuf()->sbumpc();
}

// An unsigned 16-bit decimal number at a digit; past 16 bits the stream fails and 0 is given.
uint16_t ReadNumber(WIStream &in) {
  uint32_t value = 0;
  bool overflow = false;
  for (Traits::int_type c = Peek(in); IsDigit(c); c = Peek(in)) {
    in.rdbuf()->sbumpc();
    // After an overflow the remaining digits are still taken but no longer added, so value peaks
    // at 65535 * 10 + 9 and cannot wrap.
    if (!overflow) {
      value = value * 10 + uint32_t(c - u'0');
      overflow = value > 0xFFFF;
    }
  }
  if (overflow) {
    in.setstate(std::ios_base::failbit);
    return 0;
  }
  return uint16_t(value);
}

uint16_t ReadComponent(WIStream &in) {
  SkipBlanks(in);
  Traits::int_type c = Peek(in);
  if (Traits::eq_int_type(c, Traits::eof())) return 0;
  // Leading zeros add nothing to the value, so "007" reads as 7 and "0" as 0.
  uint16_t value = 0;
  if (IsDigit(c)) value = ReadNumber(in);
  // Takes one dot and nothing else. In "9.0 b3" the third component therefore meets the b, gives 0
  // and leaves the letter for the stage.
  if (Peek(in) == u'.') in.rdbuf()->sbumpc();
  return in ? value : 0;
}

String FromAscii(const std::string &text) { return String::FromUtf8(text.c_str()); }

}  // namespace

WIStream &VersionNumber::Read(WIStream &in, VersionNumber &version) {
  version = VersionNumber();
  if (!in.rdbuf()) {
    // With the stream bad, Peek answers eof before touching the null buffer, and the result is 0.0
    // release.
    in.setstate(std::ios_base::badbit);
  }
  version.m_words[3] = ReadComponent(in);
  version.m_words[2] = ReadComponent(in);
  version.m_words[1] = ReadComponent(in);
  SkipBlanks(in);
  const Traits::int_type c = Peek(in);
  if (!in || Traits::eq_int_type(c, Traits::eof())) {
    version.m_words[0] = kRelease << 8;
    return in;
  }
  in.rdbuf()->sbumpc();
  uint16_t stage = kDevelopment;
  if (c == u'A' || c == u'a') stage = kAlpha;
  else if (c == u'B' || c == u'b') stage = kBeta;
  else if (c == u'F' || c == u'f') stage = kFinalCandidate;
  // Passes over the rest of a spelled-out stage: "9.0 beta 3" drops "eta " and reads build 3,
  // giving the stage word 2 * 256 + 3 = 515.
  for (Traits::int_type d = Peek(in); !Traits::eq_int_type(d, Traits::eof()) && !IsDigit(d);
       d = Peek(in))
    in.rdbuf()->sbumpc();
  const uint16_t build = IsDigit(Peek(in)) ? ReadNumber(in) : 0;
  version.m_words[0] = uint16_t(stage * 256 + build);
  return in;
}

VersionNumber VersionNumber::FromString(const String &text) {
  IStringStream in(text);
  VersionNumber version;
  // The stream's state is dropped here, so "70000.1" and an empty text both come back as 0.0
  // release.
  Read(in, version);
  return version;
}

const char16_t *VersionNumber::StageName(uint16_t stage) {
  switch (stage) {
    case kDevelopment: return u"Dev";
    case kAlpha: return u"Alpha";
    case kBeta: return u"Beta";
    case kFinalCandidate: return u"Final Candidate";
    default: return u"";
  }
}

String VersionNumber::NumberText() const {
  std::string text = std::to_string(Major()) + "." + std::to_string(Minor());
  if (Third()) text += "." + std::to_string(Third());
  return FromAscii(text);
}

String VersionNumber::Text() const {
  String text = NumberText();
  const char16_t *name = StageName(StageNumber());
  if (*name) {
    text += u" ";
    text += name;
  }
  if (Build()) {
    text += u" ";
    text += FromAscii(std::to_string(Build()));
  }
  return text;
}

String VersionNumber::DisplayText() const {
  String text(u"v");
  text += Text();
  return text;
}

WOStream &operator<<(WOStream &out, const VersionNumber &version) {
  const String text = version.DisplayText();
  // Unformatted output, so a field width set on the stream does not pad the text.
  out.write(text.c_str(), std::streamsize(text.length()));
  return out;
}

}  // namespace ZEL
