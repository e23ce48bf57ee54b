// The error report: the message joined from file name, heading and detail, and the box.
#include "framework/uiservices/errorreport.h"
#include "framework/owlapp.h"
#include "framework/tests/uiservices_fixtures.h"
#include "platform/owl/app/applicat.h"
#include "platform/resources/resources.h"
#include "utility/text/resstring.h"
#include "utility/utility_res.h"

namespace {

using uitest::UiTest;
using ErrorReportTest = UiTest;

ZEL::String S(const char16_t *text) { return ZEL::String(text); }

// For E_ABORT the message is composed all the same, and it is Show that holds back the box and
// returns 0. S_FALSE counts as success like S_OK: the code is stored unchanged and no message is
// made.
TEST_F(ErrorReportTest, CancelShowsNothingAndSuccessComposesNothing) {
  ZEL::ErrorReport cancelled(nullptr, S(u"/data/a.zeltvo"));
  cancelled.SetFromHResult(E_ABORT);
  EXPECT_FALSE(cancelled.message.IsEmpty());
  EXPECT_EQ(cancelled.Show(), 0);
  EXPECT_TRUE(app->boxes.empty());

  for (HRESULT ok : {S_OK, S_FALSE}) {
    ZEL::ErrorReport report(nullptr, S(u"/data/a.zeltvo"));
    report.SetFromHResult(ok);
    EXPECT_EQ(report.result, ok);
    EXPECT_TRUE(report.message.IsEmpty()) << ok;
  }
}

TEST_F(ErrorReportTest, MessagesOfResultsAndExceptions) {
  struct Case {
    const char *what;
    const char16_t *file;
    HRESULT hr;
    const char16_t *message;
  } cases[] = {
      {"old format, with the maker's name", u"/data/F.zeltvo", STG_E_OLDFORMAT,
       u"/data/F.zeltvo\nUnable to read file.\n\nThis file is not a valid Morvelanthics data "
       u"file."},
      {"newer version, with the product's name", u"F", STG_E_OLDDLL,
       u"F\nUnable to read file.\n\nIt was probably written by a newer version of Quorvane "
       u"Zarida.\nA later version of Quorvane Zarida may be able to read this file."},
      {"system text cut at its period", u"F", E_ACCESSDENIED,
       u"F\nUnable to read file.\n\n\"Access is denied\"."},
      {"no file name: the heading alone", u"", E_ACCESSDENIED,
       u"Unable to read file.\n\n\"Access is denied\"."},
      {"the file name as the system text's insert", u"/d/run.zeltvo", STG_E_FILENOTFOUND,
       u"/d/run.zeltvo\nUnable to read file.\n\n\"/d/run.zeltvo could not be found\"."},
  };
  // Each message is the file name, a line break, the heading, an empty line and the detail. For
  // E_ACCESSDENIED the system text loses its period and is put in quotes, and a new period follows
  // the closing quote. With an empty file name its line break goes too.
  for (const Case &c : cases) {
    ZEL::ErrorReport report(nullptr, S(c.file));
    report.SetFromHResult(c.hr);
    EXPECT_EQ(report.result, c.hr) << c.what;
    EXPECT_EQ(report.message.ToStdWString(), std::u16string(c.message)) << c.what;
  }

  ZEL::ErrorReport fromXzel(nullptr, S(u"F"));
  fromXzel.SetFromXZEL(XZEL::ConstructQuiet(0, S(u"Bad block.")));
  EXPECT_EQ(fromXzel.result, E_FAIL);  // a code of 0 is a failure all the same
  EXPECT_EQ(fromXzel.message.ToStdWString(), u"F\nUnable to read file.\n\nBad block.");

  // An XZEL of a storage code ends in the code's text: its insert becomes the file name.
  for (const bool withPath : {false, true}) {
    ZEL::ErrorReport fromCode(nullptr, S(u"/d/noise.zeltvo"));
    // With a path the name appears three times: as the report's first line, as the line the XZEL
    // itself begins with, and as the insert in the code's text. Without one the middle line is
    // missing.
    fromCode.SetFromXZEL(withPath ? XZEL(S(u"/d/noise.zeltvo"), STG_E_INVALIDHEADER)
                                  : XZEL(STG_E_INVALIDHEADER));
    EXPECT_EQ(fromCode.result, STG_E_INVALIDHEADER);
    EXPECT_EQ(fromCode.message.ToStdWString(),
              std::u16string(u"/d/noise.zeltvo\nUnable to read file.\n\n") +
                  (withPath ? u"/d/noise.zeltvo\n" : u"") +
                  u"The file /d/noise.zeltvo is not a valid compound file.")
        << withPath;
  }

  ZEL::ErrorReport unknown(nullptr, S(u"F"));
  // With neither a text nor a code that explains itself, the heading changes to the one with the
  // unknown reason, and no empty line or detail follows.
  unknown.SetFromXZEL(XZEL::ConstructQuiet(E_UNEXPECTED, ZEL::String()));
  EXPECT_EQ(unknown.message.ToStdWString(),
            u"F\nUnable to read file because of an unknown reason.");

  ZEL::ErrorReport fromStd(nullptr, S(u"F"));
  // The bytes are UTF-8: C3 B6 and C3 9F become the two letters U+00F6 and U+00DF. The literal is
  // split because the e is a hex digit and would otherwise be read as part of the last escape.
  fromStd.SetFromException(
      std::runtime_error("Gr\xc3\xb6\xc3\x9f"
                         "e"));
  EXPECT_EQ(fromStd.result, E_FAIL);
  EXPECT_EQ(fromStd.message.ToStdWString(), u"F\nUnable to read file.\n\nGr\u00f6\u00dfe");
}

// The box: task-modal error style and id, no owner, and a message that is never a format.
TEST_F(ErrorReportTest, ShowsTheMessageAsItIs) {
  // Each name holds a sequence that a message formatter would replace or shorten. It passes
  // through twice, as the first line and as the insert of the system text, and must come out
  // unchanged both times.
  const char16_t *names[] = {u"/data/run%2.zeltvo", u"/data/100%%.zeltvo", u"/data/%1.zeltvo"};
  for (const char16_t *name : names) {
    app->boxes.clear();
    app->answers = {1};
    ZEL::ErrorReport report(nullptr, S(name));
    report.SetFromHResult(STG_E_FILENOTFOUND);
    EXPECT_EQ(report.Show(), 1);
    ASSERT_EQ(app->boxes.size(), 1u);
    const uitest::Box &box = app->boxes[0];
    std::u16string n(name);
    EXPECT_EQ(box.text, n + u"\nUnable to read file.\n\n\"" + n + u" could not be found\".");
    // The style is MB_TASKMODAL (0x2000) with the error icon (0x10). Task-modal matters because
    // the box has no owner window that it could block.
    EXPECT_EQ(box.style, 0x2010u);
    EXPECT_EQ(box.id, VEKIds::BoxOpenFailed);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, u"");  // no GUI application object in the test program
  }
}

TEST_F(ErrorReportTest, TheApplicationObjectGivesTextsTheirLanguageAndBoxesTheirCaption) {
  constexpr UINT kGreeting = 64990;  // English and German in the test's string tables
  // Fixes the user's language, so that the expected texts do not depend on the machine running the
  // test.
  qv::res::SetUserDefaultUILanguageOverride(0x0409);
  EXPECT_EQ(ZEL::GetResString(nullptr, kGreeting, false), u"Hello");
  EXPECT_TRUE(ZEL::GetApplicationName().IsEmpty());
  {
    // The inner block bounds the life of the application object. While it exists its language wins
    // over the user's; after it, the same string is English again.
    owl::TApplication application(u"Sweep Viewer");
    application.SetLangId(0x0407);
    EXPECT_EQ(ZEL::GetResString(nullptr, kGreeting, false), u"Hallo");
    // This text still comes out in English while the application's language is German, so a
    // missing translation does not leave the message empty.
    EXPECT_EQ(ZEL::GetResString(nullptr, IDS_ZEL_CANNOTREAD, false), u"Unable to read file.");
    EXPECT_EQ(ZEL::GetApplicationName(), u"Sweep Viewer");
    app->answers = {1};
    ZEL::ErrorReport report(nullptr, S(u"F"));
    report.SetFromHResult(STG_E_OLDFORMAT);
    report.Show();
    ASSERT_EQ(app->boxes.size(), 1u);
    EXPECT_EQ(app->boxes[0].caption, u"Sweep Viewer");
  }
  EXPECT_EQ(ZEL::GetResString(nullptr, kGreeting, false), u"Hello");
  // The override outlives the test body, so it is set back to 0 for the tests that follow.
  qv::res::SetUserDefaultUILanguageOverride(0);
}

}  // namespace
