// Script and help text of class objects: parameter texts split and decoded, the call,
// block and help writers through the text writer, calls found on lines of script, the
// macro commands and the MessageBox line.
#include "messages/classobjectroot.h"
#include "messages/commandclasses.h"
#include "messages/docmessages.h"
#include "messages/namedmessages.h"
#include "messages/values/param.h"
#include "messages/script/scriptlines.h"
#include "messages/script/scripttextwriter.h"
#include "messages/selection/selectionscript.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/testing/script_fakes.h"

#include <functional>

namespace {

using scripttest::S;
using ZEL::Param;
using ZEL::String;

// Checks the way from a parameter text, fields of type, name and value in threes, to a line of
// script, and from a line back to a message. Class objects supply the text; it is split, its
// escapes are undone and the pieces go to a writer, which builds real text or, as a recording
// fake, logs each step. In the other direction class objects find their call on a line and send a
// message to a handler. Split runs the library's splitter with {{ and }} as group marks unless
// told otherwise. Class objects enter a common list as they are made, newest first.
std::vector<std::u16string> Split(const char16_t *text, const char16_t *open = u"{{",
                                  const char16_t *close = u"}}") {
  std::vector<std::u16string> out;
  for (const String &t : ZEL::SplitParameterText(text, open, close)) out.push_back(S(t));
  return out;
}

// A group that holds a comma loses its braces and gets a blank after each comma, while {{5}} keeps
// them. A trailing comma opens one more empty field, yet an empty text gives no field at all.
TEST(SplitParameterText, StepByStep) {
  using V = std::vector<std::u16string>;
  const struct {
    const char16_t *text;
    V fields;
  } cases[] = {
      {u"rect,Rect,{{0,0,100,100}}", {u"rect", u"Rect", u"0, 0, 100, 100"}},
      {u"{{0,0,100,100}},x", {u"0, 0, 100, 100", u"x"}},
      {u"a,{{5}},b", {u"a", u"{{5}}", u"b"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u",", {u"", u""}},
      {u"", {}},
      {u"x,{{1,2", {u"x"}},  // a group open at the end is dropped
      {u"{{1,2}},{{3,4}}", {u"1, 2", u"3, 4"}},
  };
  for (const auto &c : cases) EXPECT_EQ(Split(c.text), c.fields) << scripttest::N(c.text);
  // Array values split at every comma, blanks kept.
  EXPECT_EQ(Split(u"0, 0, 100", u"", u""), (V{u"0", u" 0", u" 100"}));
}

TEST(SplitParameterText, DecodesTriples) {
  // A single ";" stands for a comma in the name, but in the value ";;" does and a single one
  // stays: "x;;y;z" becomes "x,y;z". The type word is matched whole and without regard to case; an
  // unknown word gets code 0, the same as int.
  const ZEL::ScriptTriple t = ZEL::DecodeTriple(u"SafeArray", u"a;b", u"x;;y;z");
  EXPECT_EQ(t.code, DWORD(kScriptArray));
  EXPECT_EQ(S(t.name), u"a,b");
  EXPECT_EQ(S(t.value), u"x,y;z");
  const struct {
    const char16_t *word;
    DWORD code;
  } words[] = {{u"String", 2}, {u"RECT", 4}, {u"bool", 5}, {u"int", 0}, {u"strings", 0}};
  for (const auto &w : words) EXPECT_EQ(ZEL::DecodeTriple(w.word, u"n", u"v").code, w.code);
}

TEST(VBScriptStringBody, QuotesAndLineEnds) {
  // The body comes without its outer quotes, so a line end closes the literal, joins VbCrLf and
  // opens the next one. CR LF counts as one line end, and a lone CR or LF gives VbCrLf as well.
  EXPECT_EQ(S(ZEL::VBScriptStringBody(u"say \"hi\"")), u"say \"\"hi\"\"");
  EXPECT_EQ(S(ZEL::VBScriptStringBody(u"a\r\nb\nc\rd")),
            u"a\" & VbCrLf & \"b\" & VbCrLf & \"c\" & VbCrLf & \"d");
}

// A class object over a fixed parameter text, for the writers.
class TextClassObject : public ZEL::MsgIdMessageClassObjectRoot<0> {
 public:
  TextClassObject(const char16_t *name, const char16_t *text, const char16_t *description = u"")
      : MsgIdMessageClassObjectRoot<0>(0x12345, name, u"Test", description, 0, 0, String()),
        m_text(text) {}

 protected:
  String DefaultCallText() const override { return m_text; }
  String HelpText() const override { return m_text; }

 private:
  String m_text;
};

String Script(ZEL::MsgIdMessageClassObjectRootBase &object, DWORD flags = 0) {
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  EXPECT_EQ(object.WriteCall(0, w, flags), S_OK);
  return w->Text();
}

TEST(ValueFields, EscapesReadBackAndKeepPlainTexts) {
  // Codes seen in these pairs: ";;" is a comma, ";;:" a semicolon, ";;(" and ";;)" the braces, and
  // ";;!" a comma before a character that would complete another code. So ",:" becomes ";;!:";
  // written ";;:" it would read back as a semicolon. Single semicolons and braces can stay as they
  // are.
  const struct {
    const char16_t *value, *field;
  } cases[] = {
      {u"abc; x {y} (z):!", u"abc; x {y} (z):!"},  // nothing to escape
      {u"a,b", u"a;;b"},
      {u",,", u";;;;"},
      {u"a;;b", u"a;;:;b"},
      {u"{{x}}", u";;(;;(x;;);;)"},
      {u",:", u";;!:"},
      {u";,", u";;:;;"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(S(ZEL::EscapeValueField(c.value)), c.field) << scripttest::N(c.value);
    EXPECT_EQ(S(ZEL::UnescapeValueField(c.field)), c.value) << scripttest::N(c.field);
  }
  // Every text of up to five of these characters reads back, and its field holds no ","
  // and no "{{" or "}}".
  const char16_t alphabet[] = u",;{}:(!a";
  std::u16string text;
  // Tests the current text first and then each one-character extension, so 1 + 8 + 64 + 512 + 4096
  // + 32768 = 37449 texts are covered, the empty one included. The std::function gives the lambda
  // a name by which to call itself. A failed assertion returns from the current call only.
  std::function<void(size_t)> all = [&](size_t left) {
    const std::u16string field = S(ZEL::EscapeValueField(String::FromStdWString(text)));
    ASSERT_EQ(S(ZEL::UnescapeValueField(String::FromStdWString(field))), text)
        << scripttest::N(text);
    ASSERT_EQ(field.find(u','), std::u16string::npos);
    ASSERT_EQ(field.find(u"{{"), std::u16string::npos);
    ASSERT_EQ(field.find(u"}}"), std::u16string::npos);
    if (left == 0) return;
    for (size_t i = 0; i + 1 < sizeof alphabet / sizeof alphabet[0]; ++i) {
      text.push_back(alphabet[i]);
      all(left - 1);
      text.pop_back();
    }
  };
  all(5);
  // A string through the description and the call writer comes out as it went in.
  TextClassObject object(
      u"X", S(Param<String, String>(u"s", String(u"a;;b {{c}}, d")).Describe(true)).c_str());
  EXPECT_EQ(S(Script(object)), u"Call Doc.X (\"a;;b {{c}}, d\")\n");
}

TEST(ScriptWriting, CallLines) {
  // With plain values the call fits on one line and the names are left out. A bool is True for 1
  // and False for 0 or an empty value. "int,a" has two fields, so nothing is written, though the
  // result is still S_OK.
  const struct {
    const char16_t *text;
    const char16_t *line;
  } cases[] = {
      {u"", u"Call Doc.X\n"},
      {u"int,Channel,1,bool,All,1,String,Type,x", u"Call Doc.X (1, True, \"x\")\n"},
      {u"bool,a,0,bool,b,", u"Call Doc.X (False, False)\n"},
      // Texts become literals: quotes doubled, commas back from ";;", lines joined.
      {u"String,t,say \"a;;b\"", u"Call Doc.X (\"say \"\"a,b\"\"\")\n"},
      {u"String,t,1\n2", u"Call Doc.X (\"1\" & VbCrLf & \"2\")\n"},
      // A text whose fields do not come in threes writes no call.
      {u"int,a", u""},
  };
  for (const auto &c : cases) {
    TextClassObject object(u"X", c.text);
    EXPECT_EQ(S(Script(object)), c.line) << scripttest::N(c.text);
  }
}

TEST(ScriptWriting, RectangleInTheMiddleWritesABlock) {
  TextClassObject object(u"Move", u"int,First - help,1,rect,Rect,{{0,0,100,100}},bool,Last,1");
  CComPtr<scripttest::RecordingWriter> w;
  w.p = new scripttest::RecordingWriter;
  ASSERT_EQ(object.WriteCall(0, w, 0x4), S_OK);
  // The object first tries a one-line call and gives it up at the rectangle. It then starts again:
  // each plain argument is assigned to a variable, the rectangle fills an array element by
  // element, and the variables are passed to the call. The last figure of Assign is the type code,
  // 0 for int and 5 for bool. Elements after the first keep the blank that the splitter put after
  // each comma.
  const std::vector<std::u16string> expected = {
      u"Argument|First - help|1|0",  // to the call given up when the rectangle comes
      u"Write|' Begin Move\n|20000004",
      u"Assign|First|1|0",
      u"Write|assign|00000004",
      u"Argument|First - help|First|1",
      u"Element|0",
      u"Element| 0",
      u"Element| 100",
      u"Element| 100",
      u"Write|dim|00000004",
      u"Argument|Rect|Rect|4",
      u"Assign|Last|1|5",
      u"Write|assign|00000004",
      u"Argument|Last|Last|1",
      u"Write|call|00000004",
      u"Write|' End Move\n\n|00000004",
  };
  EXPECT_EQ(w->log, expected);

  CComPtr<ZEL::ScriptTextWriter> text = ZEL::ScriptTextWriter::Create();
  ASSERT_EQ(object.WriteCall(0, text, 0), S_OK);
  // Dim names the highest index in VBScript, so Rect(3) holds four elements. Once there is a
  // block, the call takes variables even for First and Last.
  EXPECT_EQ(S(text->Text()),
            u"' Begin Move\nFirst = 1\nDim Rect(3)\nRect(0) = 0\nRect(1) = 0\nRect(2) = 100\n"
            u"Rect(3) = 100\nLast = True\nCall Doc.Move (First, Rect, Last)\n' End Move\n\n");
  // Without the comment lines.
  text->Clear();
  ASSERT_EQ(object.WriteCall(0, text, kScriptNoBlockComments), S_OK);
  EXPECT_EQ(S(text->Text()).find(u"' "), std::u16string::npos);
}

TEST(ScriptWriting, EmptyArrayElementIsZero) {
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  String value(u"1,{{}},3");
  // The value is read and then replaced: elements go in, and the variable's name comes out, ready
  // to be passed as the argument. The empty group in the middle becomes 0, so the other indexes do
  // not shift.
  EXPECT_EQ(ZEL::WriteScriptArray(w, u"A", value, 0), S_OK);
  EXPECT_EQ(S(value), u"A");
  EXPECT_EQ(S(w->Text()), u"Dim A(2)\nA(0) = 1\nA(1) = 0\nA(2) = 3\n");
}

class ScriptMessages : public msgtest::MessageTest {};

TEST_F(ScriptMessages, HandWrittenMessagesAsScript) {
  static ZEL::DescribedClassObject<0> marker(ZEL::kSetMarkerCommand, ZEL::SetMarkerParams,
                                             ZEL::MarkerMessage2ParamText);
  static ZEL::DescribedClassObject<0> heights(ZEL::kSetChannelHeightsCommand,
                                              ZEL::PositionDragRectsParams,
                                              ZEL::PositionDragRectsParamText);
  CComPtr<TrevoClient::MarkerMessage2> m = msgtest::New<TrevoClient::MarkerMessage2>();
  m->blockIndex = 2;
  m->blockOffset = 100;
  m->channel = 1;
  m->value = 1.5f;
  m->active = 1;
  m->aspectType = 0;
  m->aspectIndex = 3;
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  ASSERT_EQ(marker.MessageToScript(0, m->AsMessage(), w, 0), S_OK);
  // The script follows the parameter order and not the order of the assignments above: value 1.5
  // comes before channel 1. The active flag 1 is written as True, and aspectType 0 as an empty
  // string.
  EXPECT_EQ(S(w->Text()), u"Call Doc.SetMarker (2, 100, 1.5, 1, True, \"\", 3)\n");

  const DWORD view = msgtest::NamedId(71, u"Trevo View");
  PositionDragRectsMsg::Positions positions;
  positions.Add(25.f);
  positions.Add(75.5f);
  CComPtr<PositionDragRectsMsg> drag;
  drag = new PositionDragRectsMsg(VEKIds::SetChannelHeights, positions, view);
  EXPECT_EQ(S(drag->ParamText()),
            u"SAFEARRAY,RelPosArray,{{25;;75.5}},VEKId,ViewId,\"Trevo View\"");
  w->Clear();
  ASSERT_EQ(heights.MessageToScript(0, drag->AsMessage(), w, 0), S_OK);
  const std::u16string heightsScript =
      u"' Begin SetChannelHeights\nDim RelPosArray(1)\nRelPosArray(0) = 25\n"
      u"RelPosArray(1) = 75.5\nViewId = \"Trevo View\"\n"
      u"Call Doc.SetChannelHeights (RelPosArray, ViewId)\n' End SetChannelHeights\n\n";
  EXPECT_EQ(S(w->Text()), heightsScript);
  // The older text with bare commas inside the array still gives the same script.
  TextClassObject older(u"SetChannelHeights",
                        u"SAFEARRAY,RelPosArray,{{25,75.5}},VEKId,ViewId,\"Trevo View\"");
  EXPECT_EQ(S(Script(older)), heightsScript);
  EXPECT_EQ(heights.MessageToScript(0, nullptr, w, 0), E_FAIL);
  EXPECT_EQ(heights.MessageToScript(0, drag->AsMessage(), nullptr, 0), E_FAIL);
  // The example, when there is one, is the default call.
  w->Clear();
  ASSERT_EQ(heights.WriteCall(0, w, 0), S_OK);
  EXPECT_EQ(S(w->Text()), ZEL::kSetChannelHeightsCommand.example);
  EXPECT_EQ(S(ZEL::SetChanCalcParams(false)),
            u"VEKId,CalculationType,\"\",int,ChannelIndex - Channel to set the calculation on "
            u"(starting from 0),0,IPersistObject*,Settings,\"\"");
  EXPECT_EQ(S(ZEL::PositionDragRectsParams(true)), u"SAFEARRAY,RelPosArray,{{}},VEKId,ViewId,\"\"");
  EXPECT_EQ(heights.MessageFlags(), 0x60u);
  EXPECT_EQ(ZEL::kPositionSplitBarCommand.messageFlags, 0u);
  EXPECT_EQ(ZEL::kSetPSDPlotChannelHeightsCommand.messageFlags, 0u);
}

TEST_F(ScriptMessages, HelpTexts) {
  static ZEL::DescribedClassObject<0> marker(ZEL::kSetMarkerCommand, ZEL::SetMarkerParams);
  static ZEL::DescribedClassObject<1> find(ZEL::kFindCommand, ZEL::FindParams);
  CComPtr<ZEL::HelpTextWriter> help = ZEL::HelpTextWriter::Create();
  ASSERT_EQ(marker.WriteHelp(0, help, 0), S_OK);
  const std::vector<String> &lines = help->Lines();
  // Nine lines: name, description and one for each of the seven parameters. Names are padded to
  // the longest, so blockIndex gets one blank more than blockOffset, and later parameters are
  // indented by the 13 characters of the "Parameters:  " heading. The last parameter has no comma
  // after it.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(S(lines[0]), u"Name:        SetMarker");
  EXPECT_EQ(S(lines[1]), u"Description: Places the marker at a specific position and channel");
  EXPECT_EQ(S(lines[2]),
            u"Parameters:  blockIndex  - Number of the block (starting from 0) at "
            u"which to place the marker,");
  EXPECT_EQ(S(lines[3]),
            u"             blockOffset - Sample-number offset into the block "
            u"(starting from 0, and at the maximum sample speed),");
  EXPECT_EQ(S(lines[8]), u"             AspectIndex - [Optional] Not used.");

  help = ZEL::HelpTextWriter::Create();
  ASSERT_EQ(find.WriteHelp(0, help, 0), S_OK);
  ASSERT_EQ(help->Lines().size(), 11u);
  EXPECT_EQ(S(help->Lines()[10]),
            u"             FindData        - Filter information for the current find type. For "
            u"example, \"JustThisChannel=1,WhatToLookFor=New Comment,\"");
  // A help text whose fields do not come in threes lists no parameters.
  TextClassObject odd(u"Odd", u"a,b", u"Does it.");
  help = ZEL::HelpTextWriter::Create();
  odd.WriteHelp(0, help, 0);
  EXPECT_EQ(S(help->Text()), u"Name:        Odd\nDescription: Does it.\n");
  // Without a writer the help call still succeeds, unlike MessageToScript, which answers E_FAIL
  // for a null one.
  EXPECT_EQ(odd.WriteHelp(0, nullptr, 0), S_OK);
}

TEST_F(ScriptMessages, FindCallInLine) {
  static ZEL::DescribedClassObject<1> find(ZEL::kFindCommand, ZEL::FindParams);
  // The call needs the Doc. prefix, the whole method name and a line that is not a comment. Case
  // does not matter in the method's name but does in the language, so "vbscript" finds nothing. A
  // miss is reported through found, with S_OK all the same.
  const struct {
    const char16_t *line;
    const char16_t *language;
    bool found;
  } cases[] = {
      {u"x = Doc.Find(1)", u"VBScript", true},    {u"x = Doc.FindNext", u"VBScript", false},
      {u"' x = Doc.Find(1)", u"VBScript", false}, {u"Find(1)", u"VBScript", false},
      {u"x = Doc.Find(1)", u"vbscript", false},   {u"Call Doc.FIND (1)", u"VBScript", true},
  };
  for (const auto &c : cases) {
    CComPtr<scripttest::Host> host;
    host.Attach(new scripttest::Host(c.language));
    CComPtr<scripttest::Line> line;
    line.Attach(new scripttest::Line(c.line));
    // Starts as true, so that a call which left it alone would fail the negative cases.
    VARIANT_BOOL found = VARIANT_TRUE;
    ULONG start = 0, end = 0;
    EXPECT_EQ(find.FindCallInLine(0, host, line, &found, &start, &end), S_OK);
    EXPECT_EQ(found == VARIANT_TRUE, c.found) << scripttest::N(c.line);
    // The same line occurs twice, hence the second condition. "x = Doc." is 8 characters and Find
    // 4 more, so the range is 8 to 12 with the end just past the name.
    if (S(c.line) == u"x = Doc.Find(1)" && c.found) {
      EXPECT_EQ(start, 8u);
      EXPECT_EQ(end, 12u);
    }
  }
  // The linked dialog's message goes to the target with flags 1.
  CComPtr<scripttest::Handler> handler;
  handler.Attach(new scripttest::Handler);
  EXPECT_EQ(find.OpenDialog(0, 0, nullptr, nullptr, nullptr, handler), S_FALSE);
  ASSERT_EQ(handler->messages.size(), 1u);
  DWORD id = 0, flags = 0;
  handler->messages[0]->GetId(&id);
  handler->messages[0]->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::OpenFindDialog);
  EXPECT_EQ(flags & 1, 1u);
  EXPECT_EQ(find.OpenDialog(0, 0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
}

TEST(WaitLines, FormsFoundAndRead) {
  // Mode 0 is WaitFor, 1 WaitUntil and 2 WaitUntilNext. The word must come first on the line and
  // stand alone, and start counts the blanks or tabs before it.
  const struct {
    const char16_t *line;
    bool found;
    DWORD mode;
    ULONG start;
  } cases[] = {
      {u"  WaitFor 0, 1, 30", true, 0, 2},    {u"WaitUntilNext 15", true, 2, 0},
      {u"\tWAITUNTIL 11, 30, 0", true, 1, 1}, {u"x.WaitFor 1,0,0", false, 0, 0},
      {u"' WaitFor 1,0,0", false, 0, 0},      {u"WaitForever", false, 0, 0},
      {u"Sub WaitFor", false, 0, 0},          {u"Function waitfor()", false, 0, 0},
  };
  for (const auto &c : cases) {
    const ZEL::WaitLine w = ZEL::ReadWaitLine(c.line);
    EXPECT_EQ(w.found, c.found) << scripttest::N(c.line);
    if (!c.found) continue;
    EXPECT_EQ(w.mode, c.mode) << scripttest::N(c.line);
    EXPECT_EQ(w.start, c.start) << scripttest::N(c.line);
  }
  // WaitFor 0, 1, 30 makes 0 * 3600 + 1 * 60 + 30 = 90 seconds; WaitUntilNext counts minutes, 15 *
  // 60 = 900. A wrong number of arguments gives 0.
  EXPECT_EQ(ZEL::WaitSeconds(0, {0, 1, 30}), 90.0);
  EXPECT_EQ(ZEL::WaitSeconds(2, {15}), 900.0);
  EXPECT_EQ(ZEL::WaitSeconds(2, {15, 1}), 0.0);
  EXPECT_EQ(ZEL::WaitSeconds(1, {1, 2}), 0.0);
}

TEST(WaitLines, CallArgumentsKeepSignsAndPoints) {
  using V = std::vector<std::u16string>;
  // A minus sign belongs to a number where an argument starts but divides x-2 in two. A point is
  // kept between digits alone: 1. gives 1, .5 gives 5 and a.b falls apart. The name is compared by
  // case here, so "waitfor 1" yields nothing.
  const struct {
    const char16_t *line;
    const char16_t *name;
    V args;
  } cases[] = {
      {u"WaitFor 1, 30, 0", u"WaitFor", {u"1", u"30", u"0"}},
      {u"WaitUntilNext 15", u"WaitUntilNext", {u"15"}},
      {u"WaitFor -1, 1.5, x-2", u"WaitFor", {u"-1", u"1.5", u"x", u"2"}},
      {u"WaitFor 1. .5 a.b", u"WaitFor", {u"1", u"5", u"a", u"b"}},
      {u"waitfor 1", u"WaitFor", {}},
  };
  for (const auto &c : cases) {
    V got;
    for (const String &a : ZEL::SplitCallArguments(c.line, c.name)) got.push_back(S(a));
    EXPECT_EQ(got, c.args) << scripttest::N(c.line);
  }
  EXPECT_TRUE(ZEL::IsProcedureDeclaration(u"  sub   WaitFor()", u"WaitFor"));
  EXPECT_FALSE(ZEL::IsProcedureDeclaration(u"Sub WaitForIt", u"WaitFor"));
  EXPECT_FALSE(ZEL::IsProcedureDeclaration(u"SubWaitFor", u"WaitFor"));
  // Reading stops at the first character after the digits, and a number too large is held at the
  // highest signed 32-bit value instead of wrapping.
  EXPECT_EQ(ZEL::ReadLeadingInteger(u" -12x"), -12);
  EXPECT_EQ(ZEL::ReadLeadingInteger(u"99999999999"), 0x7FFFFFFF);
}

TEST_F(ScriptMessages, WaitCommandOpensItsLine) {
  ZEL::MacroWaitMsgIdMessageClassObject &wait = ZEL::WaitClassObject();
  // "WaitUntil 1, 2" lacks an argument, yet the line is still recognised and the message is still
  // sent, with a time of 0.
  const struct {
    const char16_t *line;
    DWORD mode;
    double seconds;
  } cases[] = {
      {u"  WaitFor 0, 1, 30", 0, 90}, {u"WaitUntilNext 15", 2, 900}, {u"WaitUntil 1, 2", 1, 0}};
  for (const auto &c : cases) {
    CComPtr<scripttest::Host> host;
    host.Attach(new scripttest::Host(u"VBScript"));
    CComPtr<scripttest::Line> line;
    line.Attach(new scripttest::Line(c.line));
    CComPtr<scripttest::Handler> handler;
    handler.Attach(new scripttest::Handler);
    VARIANT_BOOL found = VARIANT_FALSE;
    ULONG start = 0, end = 0;
    EXPECT_EQ(wait.FindCallInLine(0, host, line, &found, &start, &end), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE) << scripttest::N(c.line);
    // OpenDialog gets the host and the line but not the range found above, so it has to read the
    // line again by itself.
    EXPECT_EQ(wait.OpenDialog(0, 0, nullptr, host, line, handler), S_FALSE);
    ASSERT_EQ(handler->messages.size(), 1u) << scripttest::N(c.line);
    auto *m = dynamic_cast<MacroWaitMsg *>(handler->messages[0].p);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Id(), VEKIds::Wait);
    EXPECT_EQ(m->Flags() & 2, 2u);
    EXPECT_EQ(m->waitMode, c.mode) << scripttest::N(c.line);
    EXPECT_EQ(m->time, c.seconds) << scripttest::N(c.line);
    EXPECT_TRUE(m->showDialog);
    // Written back, the line reads the same.
    CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
    ASSERT_EQ(wait.MessageToScript(0, m->AsMessage(), w, 0), S_OK);
    // The round trip compares the form alone; "WaitUntil 1, 2" cannot come back with the same
    // arguments, as its time was read as 0.
    const ZEL::WaitLine again = ZEL::ReadWaitLine(w->Text());
    EXPECT_TRUE(again.found);
    EXPECT_EQ(again.mode, c.mode);
  }
  // A host of another language finds nothing and sends nothing.
  CComPtr<scripttest::Host> lower;
  lower.Attach(new scripttest::Host(u"vbscript"));
  CComPtr<scripttest::Line> line;
  line.Attach(new scripttest::Line(u"WaitFor 1, 0, 0"));
  CComPtr<scripttest::Handler> handler;
  handler.Attach(new scripttest::Handler);
  VARIANT_BOOL found = VARIANT_TRUE;
  EXPECT_EQ(wait.FindCallInLine(0, lower, line, &found, nullptr, nullptr), S_OK);
  EXPECT_EQ(found, VARIANT_FALSE);
  wait.OpenDialog(0, 0, nullptr, lower, line, handler);
  EXPECT_TRUE(handler->messages.empty());
}

TEST(ScriptTextWriter, WaitForms) {
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  // 359999 seconds are 99 * 3600 + 59 * 60 + 59, and 84600 are 23 * 3600 + 30 * 60. Mode 2 writes
  // minutes, 900 / 60 = 15. An unknown mode is refused and adds nothing to the text.
  w->WriteWait(0, 0, 359999, 0, 0);
  w->WriteWait(0, 1, 84600, 0, 0);
  w->WriteWait(0, 2, 900, 0, 0);
  EXPECT_EQ(w->WriteWait(0, 3, 1, 0, 0), E_INVALIDARG);
  EXPECT_EQ(S(w->Text()), u"WaitFor 99, 59, 59\nWaitUntil 23, 30, 0\nWaitUntilNext 15\n");
}

TEST_F(ScriptMessages, CommandClassObjectAnswers) {
  const struct {
    ZEL::MsgIdMessageClassObjectRootBase *object;
    DWORD id;
    VARIANT_BOOL automation;
    VARIANT_BOOL option;
    HRESULT create;
  } cases[] = {
      {&ZEL::MessageBoxClassObject(), VEKIds::MessageBox, VARIANT_FALSE, VARIANT_FALSE, E_NOTIMPL},
      {&ZEL::SelectionMessageClassObject(), VEKIds::SetSelection, VARIANT_FALSE, VARIANT_TRUE,
       E_NOTIMPL},
      {&ZEL::WaitClassObject(), VEKIds::Wait, VARIANT_FALSE, VARIANT_TRUE, E_UNEXPECTED},
      {&ZEL::WaitWhileSamplingClassObject(), VEKIds::WaitWhileSampling, VARIANT_FALSE,
       VARIANT_FALSE, E_UNEXPECTED},
      {&ZEL::RepeatSelectEachClassObject(), VEKIds::RepeatSelectEachBlock, VARIANT_FALSE,
       VARIANT_TRUE, E_UNEXPECTED},
  };
  for (const auto &c : cases) {
    DWORD id = 0;
    c.object->GetId(&id);
    EXPECT_EQ(id, c.id);
    VARIANT_BOOL yes = 2;
    c.object->IsAutomationMethod(0, &yes);
    EXPECT_EQ(yes, c.automation) << std::hex << c.id;
    c.object->HasOptionFlag(0, &yes);
    EXPECT_EQ(yes, c.option) << std::hex << c.id;
    // A made-up pointer that must not survive: on failure the call has to set it to null, or a
    // caller could go on to use it.
    IMessage *made = reinterpret_cast<IMessage *>(1);
    EXPECT_EQ(c.object->CreateMessage(0, nullptr, &made), c.create);
    EXPECT_EQ(made, nullptr);
  }
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  ZEL::WaitWhileSamplingClassObject().WriteCall(0, w, 0);
  ZEL::RepeatSelectEachClassObject().WriteCall(0, w, 0);
  ZEL::WaitClassObject().WriteCall(0, w, 0);
  // With no message at hand the class objects write their default calls, without brackets where
  // there are no parameters; the wait has a statement form of its own.
  EXPECT_EQ(S(w->Text()),
            u"Call Doc.WaitWhileSampling\nCall Doc.RepeatSelectEachBlock\nWaitFor 0, 0, 0\n");
  // Only the script-linked root answers IScriptLinkedDialog.
  CComPtr<IScriptLinkedDialog> linked;
  EXPECT_EQ(ZEL::WaitClassObject().QueryInterface(IID_IScriptLinkedDialog,
                                                  reinterpret_cast<void **>(&linked.p)),
            S_OK);
  CComPtr<IScriptLinkedDialog> none;
  EXPECT_EQ(ZEL::MessageBoxClassObject().QueryInterface(IID_IScriptLinkedDialog,
                                                        reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);
}

// What a script command's class object answers, and that every answer is one object: the
// class-object face for IUnknown and IMsgIdMessageClassObject, the dialog face of a
// script-linked root, nothing else.
TEST(ClassObjectRoots, AnswerTheirFacesAsOneObject) {
  // A script-linked root has two interfaces and thus two IUnknown bases; the cast picks the
  // class-object one, which the pointer comparisons below rely on.
  const struct {
    const char *name;
    IUnknown *object;
    bool linked;
  } roots[] = {
      {"plain root", static_cast<IMsgIdMessageClassObject *>(&ZEL::MessageBoxClassObject()), false},
      {"script-linked root", static_cast<IMsgIdMessageClassObject *>(&ZEL::WaitClassObject()), true},
  };
  for (const auto &r : roots) {
    SCOPED_TRACE(r.name);
    // The pointer other starts out non-null, so the check for null proves that a refused query
    // clears its result.
    void *unknown = nullptr, *face = nullptr, *dialog = nullptr, *other = &unknown;
    ASSERT_EQ(r.object->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(r.object->QueryInterface(IID_IMsgIdMessageClassObject, &face), S_OK);
    EXPECT_EQ(unknown, face) << "IUnknown is the class-object face";
    EXPECT_EQ(unknown, static_cast<void *>(r.object));
    EXPECT_EQ(r.object->QueryInterface(IID_IScriptLinkedDialog, &dialog),
              r.linked ? S_OK : E_NOINTERFACE);
    if (dialog) {
      void *back = nullptr;
      // COM tells objects apart by their IUnknown pointer, so a query from either face must lead
      // to the same address.
      ASSERT_EQ(static_cast<IUnknown *>(dialog)->QueryInterface(IID_IUnknown, &back), S_OK);
      EXPECT_EQ(back, unknown) << "the dialog face leads back to the one IUnknown";
      static_cast<IUnknown *>(back)->Release();
      static_cast<IUnknown *>(dialog)->Release();
    }
    EXPECT_EQ(r.object->QueryInterface(IID_IPersistClassObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    static_cast<IUnknown *>(face)->Release();
    static_cast<IUnknown *>(unknown)->Release();
  }
}

TEST(MessageBoxLine, StylesTextsAndTitles) {
  using Box = ZEL::MacroMessageBoxMsgIdMessageClassObject;
  // With cancel set the box is wrapped in an If that compares the answer with 2, VBScript's value
  // for Cancel, and stops the macro. Text and title both go through the literal rules, so a CR in
  // the title becomes VbCrLf too.
  const struct {
    const char16_t *text;
    DWORD icon;
    bool cancel;
    const char16_t *title;
    const char16_t *line;
  } cases[] = {
      {u"Done", 0, false, u"Quorvane",
       u"Call MsgBox (\"Done\", vbExclamation + vbOKOnly, \"Quorvane\")\n\n"},
      {u"Go on?", 1, true, u"Q",
       u"If (MsgBox (\"Go on?\", vbInformation + vbOKCancel, \"Q\") = 2) Then "
       u"Services.StopMacroExecution()\n\n"},
      {u"x", 5, false, u"", u"Call MsgBox (\"x\",  + vbOKOnly, \"\")\n\n"},
      {u"a \"b\"\r\nc\rd", 2, false, u"T \"1\"\r2",
       u"Call MsgBox (\"a \"\"b\"\"\" & VbCrLf & \"c\" & VbCrLf & \"d\", vbCritical + vbOKOnly, "
       u"\"T \"\"1\"\"\" & VbCrLf & \"2\")\n\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S(Box::ScriptLine(c.text, c.icon, c.cancel, c.title)), c.line)
        << scripttest::N(c.text);
}

TEST_F(ScriptMessages, MessageBoxWritesWithItsOwnFlags) {
  CComPtr<MessageBoxMsg> box = msgtest::New<MessageBoxMsg>();
  box->text = u"Hi";
  box->icon = 1;
  CComPtr<scripttest::RecordingWriter> w;
  w.p = new scripttest::RecordingWriter;
  ASSERT_EQ(ZEL::MessageBoxClassObject().MessageToScript(0, box->AsMessage(), w, 0x4), S_OK);
  ASSERT_EQ(w->log.size(), 1u);
  // 33 characters reach just past vbInform, and the 9 at the end cover the bar and eight hex
  // digits. The log shows 00000101 although 0x4 was passed in, so the caller's flags do not get
  // through.
  EXPECT_EQ(w->log[0].substr(0, 33), u"Write|Call MsgBox (\"Hi\", vbInform");
  EXPECT_EQ(w->log[0].substr(w->log[0].size() - 9), u"|00000101");
  CComPtr<MacroWaitMsg> other = msgtest::New<MacroWaitMsg>();
  EXPECT_EQ(ZEL::MessageBoxClassObject().MessageToScript(0, other->AsMessage(), w, 0), E_FAIL);
}

// A registry that keeps the order of registration.
class OrderRegistry final : public qv::UnknownImpl<IVEKMessageClassRegistry> {
 public:
  std::vector<IMsgIdMessageClassObject *> order;
  STDMETHODIMP Register(DWORD, IMsgIdMessageClassObject *o) override {
    order.push_back(o);
    // Registration must go on after a failed entry; if it stopped, the list would end at one
    // object.
    return E_FAIL;  // ignored
  }
  STDMETHODIMP Unregister(DWORD, IMsgIdMessageClassObject *) override { return E_NOTIMPL; }
  STDMETHODIMP EnumClasses(DWORD, IEnumUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP FindByName(DWORD, IZELString *, IMsgIdMessageClassObject **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FindByDispId(DWORD, LONG, IMsgIdMessageClassObject **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDispId(DWORD, IMsgIdMessageClassObject *, LONG *) override { return E_NOTIMPL; }
};

TEST(ClassObjectRoot, ListNamesAndCounts) {
  // Must come before a and b: made later, it would stand at the front of the list and push both
  // back.
  ZEL::MessageBoxClassObject();  // made on first use
  static TextClassObject a(u"A", u"");
  static TextClassObject b(u"", u"");
  CComPtr<OrderRegistry> registry;
  registry.Attach(new OrderRegistry);
  ZEL::RegisterMessageClassObjects(registry);
  // The most recently constructed first: b, then a, then the library's own.
  ASSERT_GE(registry->order.size(), 3u);
  EXPECT_EQ(registry->order[0], static_cast<IMsgIdMessageClassObject *>(&b));
  EXPECT_EQ(registry->order[1], static_cast<IMsgIdMessageClassObject *>(&a));
  EXPECT_NE(std::find(registry->order.begin(), registry->order.end(),
                      static_cast<IMsgIdMessageClassObject *>(&ZEL::MessageBoxClassObject())),
            registry->order.end());

  // An empty name gives S_OK with a null string; the old value shows that the pointer is really
  // written.
  BSTR name = SysAllocString(u"old");
  EXPECT_EQ(b.GetName(&name), S_OK);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(a.GetName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"A");
  SysFreeString(name);
  // A release to zero leaves the object alive.
  a.AddRef();
  EXPECT_EQ(a.Release(), 0u);
  DWORD id = 0;
  EXPECT_EQ(a.GetId(&id), S_OK);
  EXPECT_EQ(id, 0x12345u);
}

}  // namespace
