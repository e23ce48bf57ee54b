/*
 * Checks how VersionNumber reads version text, formats it and packs it into two 32-bit halves.
 * Reading yields three numbers and a stage word, with the stage in the high byte and the build in
 * the low byte. The formatting methods turn that word back into a stage name and build number.
 */
#include "utility/system/versionnumber.h"

#include <gtest/gtest.h>

#include "utility/text/stringstream.h"

namespace {

using ZEL::String;
using ZEL::VersionNumber;

std::u16string Display(const VersionNumber &v) { return v.DisplayText().ToStdWString(); }

TEST(VersionNumberTest, ReadsComponentsStagesAndBuilds) {
  struct Case {
    const char16_t *text;
    // For "8.1.2 a12" the word is 0x10C: stage 1 is Alpha and 0x0C is build 12. Text without a
    // stage gives 0x400, the release, which is displayed without a name.
    uint16_t major, minor, third, stageWord;
    const char16_t *display;
  };
  const Case cases[] = {
      {u"9.0.1", 9, 0, 1, 0x400, u"v9.0.1"},
      {u"9.0 b3", 9, 0, 0, 0x203, u"v9.0 Beta 3"},
      {u"8.1.2 a12", 8, 1, 2, 0x10C, u"v8.1.2 Alpha 12"},
      {u"9.0d5", 9, 0, 0, 0x005, u"v9.0 Dev 5"},
      {u"007.2", 7, 2, 0, 0x400, u"v7.2"},
      {u"10", 10, 0, 0, 0x400, u"v10.0"},
      {u"9.2.1 f2", 9, 2, 1, 0x302, u"v9.2.1 Final Candidate 2"},
      {u"9.0 F", 9, 0, 0, 0x300, u"v9.0 Final Candidate"},
      {u"  3 . 4", 3, 0, 4, 0x400, u"v3.0.4"},  // a blank ends a component before its dot
      {u"", 0, 0, 0, 0x400, u"v0.0"},
      {u"x", 0, 0, 0, 0x000, u"v0.0 Dev"},
      // A component past 16 bits fails the stream: the rest reads as 0, the stage as release.
      {u"9.70000.1 b2", 9, 0, 0, 0x400, u"v9.0"},
      {u"65535.1", 65535, 1, 0, 0x400, u"v65535.1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(String(c.text).ToUtf8());
    const VersionNumber v = VersionNumber::FromString(String(c.text));
    EXPECT_EQ(v, VersionNumber(c.major, c.minor, c.third, c.stageWord));
    EXPECT_EQ(Display(v), c.display);
  }
}

TEST(VersionNumberTest, ReadLeavesTheRestOfTheStream) {
  ZEL::IStringStream in(String(u"9.1 b3 tail"));
  VersionNumber v;
  VersionNumber::Read(in, v);
  // The blank after "9.1" leaves the third number at 0, and "b3" gives stage 2 with build 3.
  EXPECT_EQ(v, VersionNumber(9, 1, 0, 0x203));
  EXPECT_TRUE(in);
  // sgetc looks without consuming: reading stopped right after the 3, at the blank before "tail".
  EXPECT_EQ(in.rdbuf()->sgetc(), u' ');
}

TEST(VersionNumberTest, TextFormsAndHalves) {
  const VersionNumber dev(5, 0, 0, 0);
  EXPECT_EQ(dev.NumberText().ToStdWString(), u"5.0");
  EXPECT_EQ(dev.Text().ToStdWString(), u"5.0 Dev");
  EXPECT_EQ(Display(dev), u"v5.0 Dev");
  EXPECT_EQ(VersionNumber(9, 0, 0, 0x301).Text().ToStdWString(), u"9.0 Final Candidate 1");
  // A stage past the release has no name.
  EXPECT_EQ(VersionNumber(9, 0, 1, 0x507).Text().ToStdWString(), u"9.0.1 7");

  const VersionNumber v(9, 2, 1, 0x400);
  // Major and minor share the high part, as 9 and 2 give 0x00090002; the third number and the
  // stage word share the low part. FromHalves reverses this.
  EXPECT_EQ(v.HighPart(), 0x00090002u);
  EXPECT_EQ(v.LowPart(), 0x00010400u);
  EXPECT_EQ(VersionNumber::FromHalves(v.HighPart(), v.LowPart()), v);

  ZEL::OStringStream out;
  out << v;
  // The stream operator writes the display form, with its leading "v".
  EXPECT_EQ(out.str().ToStdWString(), u"v9.2.1");
}

}  // namespace
