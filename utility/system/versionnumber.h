// A program version of four 16-bit words (major, minor, third, stage × 256 + build) with
// its text forms and the one reader of version texts. It crosses interfaces as two 32-bit
// halves: major × 65536 + minor, and third × 65536 + stage word.
//
// Plain value; no threads or exceptions of its own.
#pragma once

#include <cstdint>

#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

namespace ZEL {

class VersionNumber {
 public:
  enum Stage : uint16_t { kDevelopment = 0, kAlpha = 1, kBeta = 2, kFinalCandidate = 3, kRelease = 4 };

  VersionNumber() = default;
  VersionNumber(uint16_t major, uint16_t minor, uint16_t third, uint16_t stageWord)
      : m_words{stageWord, third, minor, major} {}
  // From the two halves.
  static VersionNumber FromHalves(uint32_t high, uint32_t low) {
    return VersionNumber(uint16_t(high >> 16), uint16_t(high), uint16_t(low >> 16), uint16_t(low));
  }

  uint16_t Major() const { return m_words[3]; }
  uint16_t Minor() const { return m_words[2]; }
  uint16_t Third() const { return m_words[1]; }
  uint16_t StageWord() const { return m_words[0]; }
  uint16_t StageNumber() const { return uint16_t(m_words[0] >> 8); }
  uint16_t Build() const { return uint16_t(m_words[0] & 0xFF); }

  uint32_t HighPart() const { return uint32_t(m_words[3]) << 16 | m_words[2]; }
  uint32_t LowPart() const { return uint32_t(m_words[1]) << 16 | m_words[0]; }

  // Reads "major.minor.third stage build" ("9.0 b3", "8.1.2 a12", "9.0d5"): missing
  // components are 0, a missing stage is the release; a component past 16 bits fails the
  // stream, after which the rest reads as 0 and the stage as release.
  static WIStream &Read(WIStream &in, VersionNumber &version);
  static VersionNumber FromString(const String &text);

  // "9.0", or "9.0.1" when the third component is not 0.
  String NumberText() const;
  // The number text, then the stage's name and the build number when they are not empty
  // or 0 ("9.0.1 Beta 3").
  String Text() const;
  // "v" and the text.
  String DisplayText() const;

  // "Dev", "Alpha", "Beta", "Final Candidate"; empty for the release and beyond.
  static const char16_t *StageName(uint16_t stage);

  bool operator==(const VersionNumber &) const = default;

 private:
  uint16_t m_words[4] = {};
};

// Writes the display text.
WOStream &operator<<(WOStream &out, const VersionNumber &version);

}  // namespace ZEL
