// Layout capture and restore: the "Text" lines against hand-built text, the hex streams of
// messages and their damaged forms, and the window messages a restore sends, in order, with
// their flags.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/views/placement.h"
#include "analysis/selection/setselectiondialog.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "trevo/commands/docuserinterface.h"
#include "trevo/layouts/layoutrestore.h"
#include "trevo/testing/doc_fixtures.h"
#include "utility/diagnostics/trace_groups.h"

namespace {

// A window type that is not a mini window.
constexpr DWORD kNotMiniType = 0x800D0004;

using Layout::WinInfo;

// Lets the damage tests cut and patch hex text as a std::u16string and hand the result back as a
// ZEL::String.
ZEL::String S(const std::u16string &s) { return ZEL::String::FromStdWString(s); }

// Window types as "W" and hex digits.
Layout::TypeText TestTypes() {
  // The two functions must be inverses, or a line that is written could not be read back:
  // 0x800C0001 becomes "W800C0001" and returns as the same number.
  Layout::TypeText t;
  t.toText = [](DWORD id) {
    char text[16];
    std::snprintf(text, sizeof text, "W%X", unsigned(id));
    return ZEL::String::FromUtf8(text);
  };
  t.toId = [](const ZEL::String &text, DWORD *id) {
    const std::string s = text.ToUtf8();
    // At least one character must follow the W. For a bare "W", strtoul would convert nothing and
    // stop on the terminator, which the last check below would take as id 0.
    if (s.size() < 2 || s[0] != 'W') return false;
    char *end = nullptr;
    *id = DWORD(std::strtoul(s.c_str() + 1, &end, 16));
    // The whole rest must have been hex digits: "Wzz" stops at the first z and is refused. The id
    // has been written by then, so a caller has to look at the result before using it.
    return *end == 0;
  };
  return t;
}

// Builds a captured window for the tests. mFlags keeps its default, which appears as the 0 before
// the kind in the written lines.
WinInfo Window(DWORD type, DWORD instance, DWORD state, RECT rect, DWORD kind) {
  WinInfo w;
  // The instance takes the high 32 bits and the type the low ones, so instance 2 of 0x800C0001 is
  // 0x2800C0001. The cast has to come before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  w.mWinId = uint64_t(instance) << 32 | type;
  w.mWinState = state;
  w.mWinRect = rect;
  w.mPositionWindowExFlags = kind;
  return w;
}

TEST(LayoutText, LinesAreWrittenInOrderAndReadBack) {
  const std::vector<WinInfo> windows = {
      Window(VEKIds::SetSelectionOld, 2, 1, {10, 20, 310, -5}, 2),
      Window(VEKIds::SetCursorStyle, 0, 0, {0, 0, 100, 100}, 1),
  };
  const ZEL::String text = Layout::WriteTextLines(windows, TestTypes());
  // A line holds the version, the type, a tab, the instance, the state, the four sides of the
  // rectangle, mFlags and the kind. The tab ends the type text; the other fields are separated by
  // spaces.
  EXPECT_EQ(text.ToStdWString(),
            u"2 W800C0001\t2 1 10 20 310 -5 0 2\n"
            u"2 W800C0002\t0 0 0 0 100 100 0 1\n");
  const std::vector<WinInfo> back = Layout::ReadTextLines(text, TestTypes());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].mWinId, windows[0].mWinId);
  // Coordinates are signed, so a window partly above or left of the origin has to come back with
  // its negative values.
  EXPECT_EQ(back[0].mWinRect.bottom, -5);
  EXPECT_EQ(back[1].mPositionWindowExFlags, 1u);
}

// Each count is the number of windows read before the reader gives up. A line it cannot take ends
// the reading even if a good one follows, as the cut line shows with 0. The low type WFFFF is
// different: its line parses and is only passed over, so the second line still counts and the
// result is 1.
TEST(LayoutText, TheReaderStopsAtTheFirstLineItCannotTake) {
  struct Case {
    const char16_t *text;
    size_t windows;
  } cases[] = {
      {u"1 W800C0001\t1 1 0 0 5 5 0\n", 1},                                  // version 1
      {u"2 W800C0001\t1 1 0 0 5 5 0 2\n3 W800C0002\t1 1 0 0 5 5 0 2\n", 1},  // version 3
      {u"2 W800C0001\t1 1 0 0 5 5 0 2\n2 \t1 1 0 0 5 5 0 2\n", 1},           // empty type
      {u"2 WFFFF\t1 1 0 0 5 5 0 2\n2 W800C0002\t1 1 0 0 5 5 0 2\n", 1},      // low type skipped
      {u"2 W800C0001\t1 1 0 0 5\n2 W800C0002\t1 1 0 0 5 5 0 2\n", 0},        // cut line
      {u"2 W800C0001 1 1 0 0 5 5 0 2\n", 0},                                 // no tab
      {u"2 W800C0001\t99999999999 1 0 0 5 5 0 2\n", 0},                      // too large
      {u"2 Wzz\t1 1 0 0 5 5 0 2\n", 0},                                      // unknown type
      {u"", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Layout::ReadTextLines(ZEL::String(c.text), TestTypes()).size(), c.windows)
        << ZEL::String(c.text).ToUtf8();
  // A version-1 line ends after mFlags, so the kind reads as 0. The restore test below shows that
  // such a window is sent with kind 1.
  const auto v1 = Layout::ReadTextLines(ZEL::String(cases[0].text), TestTypes());
  EXPECT_EQ(v1[0].mPositionWindowExFlags, 0u);
}

TEST(LayoutHex, PairsOfDigitsUpToTheFirstOtherCharacter) {
  struct Case {
    const char16_t *hex;
    std::vector<BYTE> bytes;
  } cases[] = {
      {u"AAAA1555", {0xAA, 0xAA, 0x15, 0x55}},
      {u"AAAA155", {0xAA, 0xAA, 0x15}},  // a last single digit is dropped
      {u"0aFfG0", {0x0A, 0xFF}},
      {u"", {}},
  };
  // Both letter cases count as digits. Reading does not resume after a foreign character: in
  // "0aFfG0" the 0 behind the G is lost.
  for (const Case &c : cases) EXPECT_EQ(Layout::HexToBytes(ZEL::String(c.hex)), c.bytes);
}

// ---- Message streams and the restore

class LayoutStreams : public ::testing::Test {
 protected:
  // The framework must be up before the message maker is asked for. A fatal failure here keeps the
  // test body from running, so the tests can use the maker without checking it.
  void SetUp() override {
    trevotest::EnsureFramework();
    ASSERT_NE(VEKMessageMaker::Get(), nullptr);
  }
  // Makes a message with one integer argument and no key. The first word of a record describes the
  // argument types and the values follow, so the value is at index 1.
  static CComPtr<IMessage> Message(DWORD id, DWORD value) {
    const DWORD record[2] = {VEKARG_UINT32, value};
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(id, 0, 0, nullptr, record, &m.p);
    return m;
  }
  // The id and first value of every message handled.
  static std::vector<std::pair<DWORD, DWORD>> Replay(const ZEL::String &hex,
                                                     std::vector<DWORD> *flags = nullptr) {
    std::vector<std::pair<DWORD, DWORD>> seen;
    Layout::ReplayMessageStream(
        Layout::HexToBytes(hex), Layout::RegisteredMessageClasses(), [&](IMessage *m) {
          DWORD id = 0, f = 0;
          m->GetId(&id);
          m->GetFlags(&f);
          const void *data = nullptr;
          m->GetData(&data);
          // Index 0 is the type word, so the first value is at index 1. A message without data is
          // noted with the value 0.
          seen.push_back({id, data ? static_cast<const DWORD *>(data)[1] : 0});
          if (flags) flags->push_back(f);
        });
    return seen;
  }
  // Three messages with consecutive ids and the values 10, 11 and 12. Each has a single integer
  // argument, which makes their encoded sizes equal; the damage test relies on that to find where
  // each one starts.
  static ZEL::String ThreeMessages() {
    Layout::MessageStreamWriter writer;
    for (DWORD i = 0; i < 3; ++i)
      EXPECT_EQ(writer.Write(Message(VEKIds::PositionSplitBar + i, 10 + i)), S_OK);
    return writer.HexText();
  }
};

TEST_F(LayoutStreams, AStreamStartsWithTheFormatWordAndReplaysItsMessagesUnrecorded) {
  Layout::MessageStreamWriter empty;
  // The format word is there even when no message was written, so an empty stream is eight digits
  // and not an empty text.
  EXPECT_EQ(empty.HexText().ToStdWString(), u"AAAA1555");
  const ZEL::String hex = ThreeMessages();
  EXPECT_EQ(hex.ToStdWString().substr(0, 8), u"AAAA1555");
  std::vector<DWORD> flags;
  const auto seen = Replay(hex, &flags);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(VEKIds::PositionSplitBar, DWORD(10)));
  EXPECT_EQ(seen[2], std::make_pair(VEKIds::PositionSplitBar + 2, DWORD(12)));
  // Comparing the masked flags with the whole mask demands every bit of kNotRecorded; a test for
  // nonzero would pass with just one of them.
  for (DWORD f : flags) EXPECT_EQ(f & Layout::kNotRecorded, Layout::kNotRecorded);
}

TEST_F(LayoutStreams, DamagedStreamsEndTheReplayCleanly) {
  const std::u16string hex = ThreeMessages().ToStdWString();
  // The first 8 digits are the format word. Message n, counted from 0, therefore starts at digit 8
  // + n * per.
  const size_t per = (hex.size() - 8) / 3;  // the messages are the same size
  // Cut inside the third message: two replayed.
  EXPECT_EQ(Replay(S(hex.substr(0, hex.size() - 6))).size(), 2u);
  // A non-hex digit inside the second: one.
  std::u16string bad = hex;
  // Digit 20 of the second message lies in its eleventh byte. The conversion to bytes stops there,
  // so the stream ends inside that message while the first is still whole.
  bad[8 + per + 20] = u'g';
  EXPECT_EQ(Replay(S(bad)).size(), 1u);
  // Another format word: none.
  std::u16string format = hex;
  format[0] = u'B';
  EXPECT_EQ(Replay(S(format)).size(), 0u);
  // A class that is not a message class in place of the second: the first only; nothing
  // of the foreign class is made.
  std::u16string foreign = hex;
  // The class id follows the first four bytes of a message, hence the second 8, and is stored low
  // byte first. The replacement has the same length, so everything behind it stays in place.
  foreign.replace(8 + per + 8, 8, u"13000080");  // class id 0x80000013, the command class
  EXPECT_EQ(Replay(S(foreign)).size(), 1u);
}

// A restore target that keeps what it is asked, the messages as text.
class RecordingTarget final : public Layout::RestoreTarget {
 public:
  bool document = true;
  // All kinds of call go into this one list, so a test can check the order of messages against
  // that of the other steps.
  std::vector<std::string> calls;
  bool HasDocument() override { return document; }
  void SetCloseWithLastView(bool on) override { calls.push_back(on ? "close on" : "close off"); }
  void DestroyDocumentContextWindows() override { calls.push_back("destroy"); }
  void HideFloatingFrames() override { calls.push_back("hide"); }
  void HandleMessage(IMessage *m) override {
    DWORD id = 0, flags = 0;
    m->GetId(&id);
    m->GetFlags(&flags);
    const void *data = nullptr;
    m->GetData(&data);
    const DWORD *v = static_cast<const DWORD *>(data);
    char text[160];
    // The type word and the id choose the format: one integer, a position with rectangle and kind,
    // or else a type, an instance and one value. The last branch reads three values, so a message
    // with a shorter record must not reach it.
    if (!v || v[0] == VEKARG_UINT32)
      std::snprintf(text, sizeof text, "%X/%X %u", unsigned(id), unsigned(flags),
                    v ? unsigned(v[1]) : 0u);
    else if (id == VEKPlacement::PositionWindowEx)
      std::snprintf(text, sizeof text, "%X/%X %X:%u rect %d %d %d %d kind %u", unsigned(id),
                    unsigned(flags), unsigned(v[1]), unsigned(v[2]), int(v[3]), int(v[4]),
                    int(v[5]), int(v[6]), unsigned(v[7]));
    else
      std::snprintf(text, sizeof text, "%X/%X %X:%u %X", unsigned(id), unsigned(flags),
                    unsigned(v[1]), unsigned(v[2]), unsigned(v[3]));
    calls.push_back(text);
  }
  void ArrangeIcons() override { calls.push_back("arrange"); }
  void Notify(bool begin) override { calls.push_back(begin ? "begin" : "end"); }
};

// Only the type names are replaced for the tests. The message classes and window messages are the
// framework's, so the ids and flags in the expected calls are the ones it produces.
Layout::RestoreServices TestServices() {
  return {TestTypes(), Layout::RegisteredMessageClasses(), Layout::FrameworkWindowMessages()};
}

// Keeps the lines of the layout group; it outlives the tests, as groups keep their logger.
struct LayoutLines final : utl::trace::AbstractTraceLogger {
  void Log(uint64_t, uint32_t group, int32_t, const char *, int32_t, const char *,
           const char *message) override {
    // Lines of other groups are dropped, since the restore test counts the lines and addresses
    // them by index.
    if (group == utl::trace::groups::TrevoLayoutManager.Id()) lines.push_back(message);
  }
  std::vector<std::string> lines;
};

TEST_F(LayoutStreams, ARestoreReplaysTheLinesInOrderWithTheirFlags) {
  static LayoutLines traced;
  // A logger already in place is left alone. The trace checks at the end are then skipped, because
  // this one receives nothing.
  if (!utl::trace::CurrentLogger.load()) utl::trace::CurrentLogger.store(&traced);
  // The object is static, so a repeated run in the same process would otherwise still hold the
  // earlier lines.
  traced.lines.clear();
  Layout::StoredLayout layout;
  layout.found = true;
  layout.options = 3;  // windows and mini windows
  // Floating F, then B, then the top MDI child A (maximised when captured), a hidden one,
  // and a version-1 line.
  layout.text = ZEL::String(
      u"2 W800C0003\t1 1 50 60 250 260 0 2\n"
      u"2 W800C0002\t1 0 0 0 10 10 0 1\n"
      u"1 W800C0004\t1 1 5 5 15 15 0\n"
      u"2 W800C0001\t1 3 1 2 301 202 0 1\n");
  RecordingTarget target;
  Layout::RestoreLayout(layout, target, TestServices());
  // A visible window sends three messages: shown, view state, position. The hidden 800C0002 sends
  // just the first, with 0. State 3 of 800C0001 leaves no mark in its messages, which have the
  // same form as those of a window in state 1. Closing with the last view is off from before the
  // windows are destroyed until after the last message.
  const std::vector<std::string> expected = {
      "begin",
      "close off",
      "destroy",
      "hide",
      "80010016/100021 800C0003:1 1",
      "80010015/100029 800C0003:1 F120",
      "80010026/100029 800C0003:1 rect 50 60 250 260 kind 2",
      "80010016/100021 800C0002:1 0",
      "80010016/100021 800C0004:1 1",
      "80010015/100029 800C0004:1 F120",
      "80010026/100029 800C0004:1 rect 5 5 15 15 kind 1",
      "80010016/100021 800C0001:1 1",
      "80010015/100029 800C0001:1 F120",
      "80010026/100029 800C0001:1 rect 1 2 301 202 kind 1",
      "close on",
      "arrange",
      "end",
  };
  EXPECT_EQ(target.calls, expected);
  // The layout group, on by default, describes each window it shows again.
  if (utl::trace::CurrentLogger.load() != &traced) return;
  // Two lines for each of the three visible windows; the hidden one is not traced.
  ASSERT_EQ(traced.lines.size(), 6u);
  EXPECT_EQ(traced.lines[0], "Restoring Window:");
  EXPECT_EQ(traced.lines[1], "Windows Info: WinInfo \r\nmWinId =  " +
                                 std::to_string((1ull << 32) | VEKIds::AddCommentAtEnd) +
                                 "\r\nmWinState = 1\r\nmWinRect = (50,60-250,260)\r\n"
                                 "mFlags = 0\r\nmPositionWindowExFlags = 2\r\n");
  // Index 3 is the description of the second visible window. Its kind is still 0 here, while the
  // message sent for it carries 1.
  EXPECT_NE(traced.lines[3].find("mWinRect = (5,5-15,15)\r\nmFlags = 0\r\n"
                                 "mPositionWindowExFlags = 0\r\n"),
            std::string::npos)
      << "the version-1 line as read";
}

// Without window lines nothing is destroyed or hidden. The nine calls are begin, close off, three
// messages of the first stream, one of the second, close on, arrange and end.
TEST_F(LayoutStreams, StoredStreamsFollowTheLinesAndAMissingLayoutSendsNothing) {
  Layout::StoredLayout layout;
  layout.found = true;
  layout.options = 8;
  layout.binHex = ThreeMessages();
  {
    // The channel heights have a stream of their own, with its own format word, which is replayed
    // after binHex.
    Layout::MessageStreamWriter heights;
    heights.Write(Message(VEKIds::SetChannelHeights, 99));
    layout.vertSplitHex = heights.HexText();
  }
  RecordingTarget target;
  Layout::RestoreLayout(layout, target, TestServices());
  ASSERT_EQ(target.calls.size(), 9u);
  EXPECT_EQ(target.calls[2].substr(0, 9), "800C0032/");
  // The second message of the first stream has this id too, so it is the position in the list that
  // shows the heights come last.
  EXPECT_EQ(target.calls[5].substr(0, 9), "800C0033/");
  EXPECT_EQ(target.calls[5].find("/1 "), 8u);  // flag 1 added
  EXPECT_EQ(target.calls[6], "close on");

  RecordingTarget missing;
  // A default layout has found unset. The restore then stops after switching closing back on, with
  // neither arrange nor end.
  Layout::RestoreLayout({}, missing, TestServices());
  EXPECT_EQ(missing.calls, (std::vector<std::string>{"begin", "close off", "close on"}));

  RecordingTarget noDocument;
  // The same stored streams as above, but without a document none of them is replayed and the
  // close switch is not touched.
  noDocument.document = false;
  Layout::RestoreLayout(layout, noDocument, TestServices());
  EXPECT_EQ(noDocument.calls, (std::vector<std::string>{"begin", "arrange", "end"}));
}

TEST(LayoutCapture, ValuesFollowTheOptionsAndTheDocument) {
  Layout::CaptureSource source;
  source.types = TestTypes();
  // No document: nothing beside the description.
  Layout::CapturedValues none = Layout::CaptureLayout(31, source);
  EXPECT_TRUE(none.binHex.IsEmpty());
  EXPECT_TRUE(none.text.IsEmpty());
  // A document without registrar: the stream holds the format word only.
  source.hasDocument = true;
  // The source does offer a window here, yet with no registrar set no text line comes out.
  source.windows = {Window(VEKIds::SetSelectionOld, 1, 1, {0, 0, 5, 5}, 1)};
  Layout::CapturedValues bare = Layout::CaptureLayout(31, source);
  EXPECT_EQ(bare.binHex.ToStdWString(), u"AAAA1555");
  EXPECT_TRUE(bare.text.IsEmpty());
  // With no option set even the format word is missing, unlike the stream above that was asked for
  // but found no message.
  EXPECT_TRUE(Layout::CaptureLayout(0, source).binHex.IsEmpty());
}

TEST(LayoutCapture, MiniWindowTypes) {
  for (DWORD type : {Trevo::DocUiMsg::DvmChannelOfFrame, Trevo::DocUiMsg::MiniWindow,
                     Trevo::DocUiMsg::DvmTimeOfFrame, Trevo::DocUiMsg::DvmDateOfFrame,
                     Trevo::DocUiMsg::DvmChannelOfView, Trevo::DocUiMsg::DvmTimeOfView,
                     Trevo::DocUiMsg::DvmDateOfView})
    EXPECT_TRUE(Layout::IsMiniWindowType(type)) << std::hex << type;
  // Two of these share the upper half 0x800D, so a matching upper half alone does not make a type
  // a mini window.
  for (DWORD type : {kNotMiniType, 0x800D0006u, SetSelection::kDialogViewType, 0u})
    EXPECT_FALSE(Layout::IsMiniWindowType(type)) << std::hex << type;
}

// The capture's streams against streams written by hand from the same messages, in the order
// of the groups: split bar, channel heights (the id's latest when the view has none), both
// compressions, then the mini windows' open/close, view state and latest kind of position.
TEST_F(LayoutStreams, CapturedStreamsHoldTheGroupsInOrder) {
  CComPtr<ISettingsRegistrar> registrar;
  ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, 0x80000001, IID_ISettingsRegistrar,
                                                    reinterpret_cast<void **>(&registrar.p)),
            S_OK);
  IKeyFactory *keys = VEK::GetKeyFactory();
  // Stores a message under its key and also returns it, so that the expected stream can be written
  // from the very same objects. The check is a non-fatal one because gtest's fatal assertions
  // cannot be used in a function that returns a value.
  const auto store = [&](DWORD id, CComPtr<ISettingsRegistrarKey> key, const DWORD *record) {
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(id, 0x20, 0, key, record, &m.p);
    EXPECT_EQ(registrar->Store(key, m), S_OK);
    return m;
  };
  const auto viewKey = [&](DWORD id) {
    CComPtr<ISettingsRegistrarKey> k;
    keys->CreateKeyWith2(id, VEKIds::Framework_2(), 1, nullptr, &k.p);
    return k;
  };
  const auto idKey = [&](DWORD id) {
    CComPtr<ISettingsRegistrarKey> k;
    keys->CreateKey(id, 0, &k.p);
    return k;
  };
  // Window messages are keyed by id, window type and instance 1 within the window key space, so
  // the same id can be stored once for each type.
  const auto windowKeyOf = [&](DWORD id, DWORD type) {
    CComPtr<ISettingsRegistrarKey> k;
    keys->CreateKeyWith2(id, type, 1, &VEKPlacement::WindowKeySpace, &k.p);
    return k;
  };
  const DWORD one[2] = {VEKARG_UINT32, 5};
  const DWORD mini = Trevo::DocUiMsg::MiniWindow;
  // The type word uses four bits for each argument, the first in the lowest bits: here an id and
  // two integers, followed by their three values.
  const DWORD window[4] = {VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_UINT32 << 8, mini, 1, 1};
  const DWORD other[4] = {VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_UINT32 << 8, kNotMiniType, 1, 1};
  // The rectangle is one argument in the type word but fills four value words: type, instance 1,
  // the sides 1, 2, 30, 40 and the kind 2 make seven values after the type word.
  const DWORD placed[8] = {VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_RECT << 8 | VEKARG_UINT32 << 12,
                           mini,
                           1,
                           1,
                           2,
                           30,
                           40,
                           2};
  // The older position record has no kind, so it is one word shorter.
  const DWORD placedOld[7] = {
      VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_RECT << 8, mini, 1, 1, 2, 30, 40};
  CComPtr<IMessage> split = store(VEKIds::PositionSplitBar, viewKey(VEKIds::PositionSplitBar), one);
  CComPtr<IMessage> heights =
      store(VEKIds::SetChannelHeights, idKey(VEKIds::SetChannelHeights), one);
  CComPtr<IMessage> left =
      store(VEKIds::SetLeftXCompression, idKey(VEKIds::SetLeftXCompression), one);
  CComPtr<IMessage> right =
      store(VEKIds::SetRightXCompression, idKey(VEKIds::SetRightXCompression), one);
  // Both kinds of position are stored for the same window. This one is absent from the expected
  // stream, since the newer kind takes its place.
  CComPtr<IMessage> oldPosition =
      store(VEKPlacement::PositionWindow, windowKeyOf(VEKPlacement::PositionWindow, mini), placedOld);
  CComPtr<IMessage> position =
      store(VEKPlacement::PositionWindowEx, windowKeyOf(VEKPlacement::PositionWindowEx, mini), placed);
  CComPtr<IMessage> state =
      store(VEKPlacement::SetViewState, windowKeyOf(VEKPlacement::SetViewState, mini), window);
  CComPtr<IMessage> open =
      store(VEKIds::OpenCloseWindow, windowKeyOf(VEKIds::OpenCloseWindow, mini), window);
  // The same message for a type that is not a mini window. It is stored as a decoy and must not
  // turn up in the captured stream.
  store(VEKIds::OpenCloseWindow, windowKeyOf(VEKIds::OpenCloseWindow, kNotMiniType), other);

  Layout::CaptureSource source;
  source.hasDocument = true;
  source.registrar = registrar;
  source.types = TestTypes();
  const Layout::CapturedValues values = Layout::CaptureLayout(31, source);
  Layout::MessageStreamWriter expected;
  // The window messages were stored as position, state, open but are expected as open, state,
  // position. The order thus comes from the capture and not from the order of storing.
  for (IMessage *m : {split.p, heights.p, left.p, right.p, open.p, state.p, position.p})
    ASSERT_EQ(expected.Write(m), S_OK);
  EXPECT_EQ(values.binHex.ToStdWString(), expected.HexText().ToStdWString());
  EXPECT_TRUE(values.text.IsEmpty());  // no window was collected
  // Only the split bar asked for: its group alone.
  Layout::MessageStreamWriter splitOnly;
  // The registrar still holds all the other messages, so this shows that option 8 alone leaves
  // them out.
  splitOnly.Write(split);
  EXPECT_EQ(Layout::CaptureLayout(8, source).binHex.ToStdWString(),
            splitOnly.HexText().ToStdWString());
}

}  // namespace
