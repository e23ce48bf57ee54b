// Multiple Add to Data Pad: the settings text, its fields and the dialog's steps.
#include <gtest/gtest.h>

#include "framework/vekids.h"
#include "messages/selection/repeatselect.h"
#include "trevo/commands/multiaddhandlers.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace {

using namespace trevotest;

// SplitSettingsField works on its argument in place: it returns what stands before the first
// semicolon and leaves what follows it. The semicolon itself is dropped, so ";;x" returns an empty
// field and leaves ";x". "a" and "a;" give the same pair, so a caller cannot tell a trailing empty
// field from no field.
TEST(SettingsText, SplitTakesTheFirstFieldAndLeavesTheRest) {
  struct Case {
    std::u16string text, first, rest;
  } cases[] = {{u"", u"", u""},          {u"Time", u"Time", u""}, {u"Time;5", u"Time", u"5"},
               {u"a;b;c", u"a", u"b;c"}, {u";", u"", u""},        {u"a;", u"a", u""},
               {u";;x", u"", u";x"}};
  for (const Case &c : cases) {
    // The split changes the string it is given and the cases are const, so it runs on a copy.
    std::u16string text = c.text;
    EXPECT_EQ(Trevo::SplitSettingsField(text), c.first);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(SettingsText, FieldReaders) {
  struct IntCase {
    std::u16string field;
    LONG value;
  } ints[] = {{u"2", 2},
              {u" -7", -7},
              {u"x", 0},
              {u"", 0},
              {u"3.5", 3},
              {u"2147483647", 2147483647},
              {u"2147483648", 0},
              {u"-2147483648", LONG(0x80000000)},
              {u"99999999999999", 0}};
  // Reading stops at the first character that does not fit, so "3.5" gives 3 and "x" gives 0. A
  // number outside 32 bits also gives 0 instead of the nearest limit: 2147483647 is kept,
  // 2147483648 is not, while -2147483648 still fits.
  for (const IntCase &c : ints) {
    EXPECT_EQ(Trevo::ReadIntField(c.field), c.value) << std::string(c.field.begin(), c.field.end());
    // The same table serves both readers, so ReadLongField has to give 0 for 2147483648 even where
    // long is wider than 32 bits.
    EXPECT_EQ(Trevo::ReadLongField(c.field), long(c.value));
  }
  struct NumberCase {
    std::u16string field;
    double value;
  } numbers[] = {{u"0.5", 0.5}, {u" 2e1", 20.0}, {u"abc", 0.0}, {u"1e999", 0.0}, {u"nan", 0.0}};
  // "1e999" is too large for a double and "nan" is no usable number; both have to come back as 0,
  // just like "abc". A NaN result would fail here, since it compares unequal to everything.
  for (const NumberCase &c : numbers) EXPECT_EQ(Trevo::ReadNumberField(c.field), c.value);
  struct QuotedCase {
    std::u16string field, text;
  } quoted[] = {{u"\"Stim\"", u"Stim"}, {u"\"two words\"", u""}, {u"Stim", u""}, {u"\"\"", u""},
                {u"\"", u""},           {u" \"a\" b", u"a"}};
  // Leading blanks are skipped and text after the closing quote is ignored, so the field ' "a" b'
  // gives "a". A blank between the quotes makes the whole result empty, and so does a missing
  // opening or closing quote.
  for (const QuotedCase &c : quoted) EXPECT_EQ(Trevo::ReadQuotedField(c.field), c.text);
}

TEST(SettingsText, TheTextPresetsTheSettings) {
  RepeatSelectData stored;
  stored.FindUsing = 2;
  stored.MarkerChannel = 7;

  RepeatSelectData s;
  // After the mode word the fields are read by position: channel, text, select, time, placement,
  // next text, step through. Quoted texts arrive in lower case, which is why "Stim" is compared
  // with "stim".
  Trevo::ApplyMultiAddText(u"Comment;2;\"Stim\";1;0.5;0;\"\";1", &stored, &s);
  EXPECT_EQ(s.FindUsing, 1);
  EXPECT_EQ(s.CommentChannel, 2);
  EXPECT_EQ(s.CommentText.ToStdWString(), u"stim");
  EXPECT_EQ(s.CommentSelect, 1);
  EXPECT_EQ(s.CommentForTime.time.seconds, 0.5);
  EXPECT_EQ(s.CommentPlacement, 0);
  EXPECT_EQ(s.NextCommentText.ToStdWString(), u"");
  EXPECT_EQ(s.StepThrough, 1);
  EXPECT_EQ(s.MarkerChannel, RepeatSelectData().MarkerChannel) << "fields do not take stored ones";

  RepeatSelectData words;
  Trevo::ApplyMultiAddText(u"Comment;1;\"two words\";0;1;1;\"End\";0", nullptr, &words);
  EXPECT_EQ(words.CommentText.ToStdWString(), u"");
  EXPECT_EQ(words.NextCommentText.ToStdWString(), u"end");

  RepeatSelectData time;
  // Starts from 3 so that the 0 expected below can come from nothing but the word "Time".
  time.FindUsing = 3;
  Trevo::ApplyMultiAddText(u"Time;5", &stored, &time);
  EXPECT_EQ(time.FindUsing, 0);
  EXPECT_EQ(time.MarkerChannel, RepeatSelectData().MarkerChannel) << "5 is not read";

  RepeatSelectData alone;
  // A mode word without fields first takes the stored settings and then sets its own mode. Channel
  // 7 therefore comes through, while the stored mode 2 gives way to 0.
  Trevo::ApplyMultiAddText(u"Time", &stored, &alone);
  EXPECT_EQ(alone.MarkerChannel, 7) << "the stored settings";
  EXPECT_EQ(alone.FindUsing, 0) << "in time mode";

  RepeatSelectData lower;
  Trevo::ApplyMultiAddText(u"time", &stored, &lower);
  EXPECT_EQ(lower.FindUsing, 2) << "lower case is no mode word";

  RepeatSelectData event;
  Trevo::ApplyMultiAddText(u"Event;x;y", nullptr, &event);
  EXPECT_EQ(event.FindUsing, 2);
  RepeatSelectData other;
  other.FindUsing = 3;
  // A first word that names no mode leaves the mode as it was, here 3, when fields follow it and
  // nothing is stored.
  Trevo::ApplyMultiAddText(u"Pages;1", nullptr, &other);
  EXPECT_EQ(other.FindUsing, 3);
}

// The dialog answers OK with the mode it is given; recording is set by the test.
struct Seam : trevotest::FakeHost {
  bool RunMultipleAddDialog(DocDataInfo &, RepeatSelectData &s, bool rec) override {
    // Copied before setMode is applied, so shown holds the settings the dialog was opened with,
    // not its answer.
    shown.push_back(s);
    sawRecording.push_back(rec);
    // A negative setMode stands for a user who leaves the mode alone.
    if (setMode >= 0) s.FindUsing = setMode;
    return ok;
  }
  bool RecorderIsRecording() override { return recording; }
  std::vector<RepeatSelectData> shown;
  std::vector<bool> sawRecording;
  bool ok = true, recording = false;
  LONG setMode = -1;
};

class MultiAddTest : public CaughtDocTest {
 protected:
  void WithText(const char16_t *text) {
    RecordBuilder b;
    b.Text(text);
    // The record points into the builder's own bytes, so b has to live until Send returns.
    Send(VEKIds::MultipleAddSettingsText, reinterpret_cast<const Record *>(b.Data()));
  }
  Seam &S() { return seam.services; }
  Installed<Seam> seam;
};

TEST_F(MultiAddTest, AcceptedWhileRecordingFromTheCommandSendsOnlyTheLoop) {
  S().recording = true;
  S().setMode = 2;
  Send(VEKIds::RepeatSelectSettings);
  ASSERT_EQ(S().shown.size(), 1u);
  EXPECT_TRUE(S().sawRecording[0]);
  // The loop's message is handled while the command is: it reaches the children first.
  const std::vector<DWORD> sent{VEKIds::Space87D10242_16(), VEKIds::RepeatSelectSettings};
  EXPECT_EQ(catcher->Ids(), sent);
  EXPECT_EQ(catcher->caught[0].flags & 0x40000, 0x40000u);
  const Trevo::RecordReader loop(catcher->caught[0].message);
  // Mode 2, set by the fake dialog, sends the five-field loop with the marker channel in front.
  // The settings were left at their defaults, so that channel is the default one.
  EXPECT_EQ(loop.Count(), 5u);
  EXPECT_EQ(loop.I32(0), RepeatSelectData().MarkerChannel);
  EXPECT_EQ(doc->StoredMultiAddSettings(nullptr), false) << "not stored";
}

TEST_F(MultiAddTest, AcceptedFromTheTextStoresAndTheStoredSettingsComeBack) {
  S().recording = true;
  WithText(u"Comment;4;\"Stim\";1;0.25;0;\"\";2");
  ASSERT_EQ(S().shown.size(), 1u);
  EXPECT_EQ(S().shown[0].FindUsing, 1);
  EXPECT_EQ(S().shown[0].CommentChannel, 4);
  // Accepting settings that came from a text sends one message more than the plain command does.
  // Both go out while the text's own message is still being handled, so its id is caught last.
  const std::vector<DWORD> sent{VEKIds::Space87D10242_15(), VEKIds::Space87D10242_13(),
                                VEKIds::MultipleAddSettingsText};
  EXPECT_EQ(catcher->Ids(), sent);
  EXPECT_EQ(catcher->caught[1].flags & 1, 1u);
  // In comment mode the loop keeps the text in field 1, the time in field 3 and the step-through
  // value in field 6: "stim", 0.25 and 2 from the text above.
  const Trevo::RecordReader loop(catcher->caught[0].message);
  EXPECT_EQ(loop.Text(1).ToStdWString(), u"stim");
  EXPECT_EQ(loop.F64(3), 0.25);
  EXPECT_EQ(loop.U32Or(6), 2u);
  RepeatSelectData stored;
  ASSERT_TRUE(doc->StoredMultiAddSettings(&stored));
  EXPECT_EQ(stored.CommentChannel, 4);

  // The command now opens the dialog on the stored settings; "Time" takes them in time mode.
  S().recording = false;
  Send(VEKIds::RepeatSelectSettings);
  ASSERT_EQ(S().shown.size(), 2u);
  EXPECT_EQ(S().shown[1].CommentChannel, 4);
  // "Time" has no fields, so the settings stored by the first text are used again: channel 4 stays
  // and the mode turns from 1 to 0.
  WithText(u"Time");
  ASSERT_EQ(S().shown.size(), 3u);
  EXPECT_EQ(S().shown[2].CommentChannel, 4);
  EXPECT_EQ(S().shown[2].FindUsing, 0);
}

TEST_F(MultiAddTest, ACancelledDialogSendsAndStoresNothing) {
  S().ok = false;
  Send(VEKIds::RepeatSelectSettings);
  WithText(u"Event;");
  EXPECT_EQ(S().shown.size(), 2u);
  // Just the two commands themselves are caught; a loop or a storing message would show up in
  // front of one of them.
  EXPECT_EQ(catcher->Ids(),
            (std::vector<DWORD>{VEKIds::RepeatSelectSettings, VEKIds::MultipleAddSettingsText}));
  EXPECT_FALSE(doc->StoredMultiAddSettings(nullptr));
}

}  // namespace
