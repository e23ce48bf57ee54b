// The "SetSelection" script command: a selection message as script text, its example and
// help, and its place at the head of the class-object list.
#include <gtest/gtest.h>

#include "messages/script/scripttextwriter.h"
#include "messages/selection/selectionmessage.h"
#include "messages/selection/selectionscript.h"
#include "messages/testing/script_fakes.h"

namespace {

using ZEL::String;

// Builds the message the tests write out: ticks 5 to 3 across records 0 to 1, with channel 1
// deselected. Each tuple is a channel and the top and bottom of its band in unscaled values. An
// empty list leaves no channel selected.
CComPtr<SelectionMessage2> Message(std::initializer_list<std::tuple<LONG, double, double>> bands) {
  CComPtr<SelectionMessage2> m;
  m.p = new SelectionMessage2();
  // Setting m.p directly bypasses the smart pointer's own AddRef, so the reference is taken by
  // hand here. The CComPtr gives it back when the last copy of it goes.
  m.p->AddRef();
  // The struct holds the tick first while the script call takes the record first, so {5, 0} and
  // {3, 1} appear as SetSelectionRange (0, 5, 1, 3).
  const TickPosition start{5, 0}, end{3, 1};  // tick, record
  m->SetRange(&start, &end);
  for (const auto &[channel, top, bottom] : bands) {
    const double band[2] = {top, bottom};
    m->AssignChannelRangeAndSelect(channel, band, VARIANT_TRUE);
  }
  // A deselected channel needs no band, hence the null pointer. None of the expected texts has a
  // SetChannelRange line for channel 1, so this call also checks that deselected channels are left
  // out.
  m->AssignChannelRangeAndSelect(1, nullptr, VARIANT_FALSE);
  return m;
}

// Keeps the texts of the pieces in writing order and drops their flags. Comparing the whole list
// checks the order of the calls and their line ends as well as the words.
std::vector<std::u16string> Lines(ZEL::ScriptTextWriter &w) {
  std::vector<std::u16string> lines;
  for (const auto &[text, flags] : w.Pieces()) lines.push_back(text.ToStdWString());
  return lines;
}

TEST(SelectionScript, AMessageIsWrittenAsASelectionObjectAssignedToTheDocument) {
  auto &command = ZEL::SelectionMessageClassObject();
  // Bands go in on a scale of 32000 and come out as fractions: 16000 / 32000 is written as 0.5 and
  // -8000 / 32000 as -0.25. The channel lines stand between the selection range and the assignment
  // to Doc, so the object is complete before the document receives it.
  const struct {
    const char *name;
    std::initializer_list<std::tuple<LONG, double, double>> bands;
    DWORD flags;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"bands as -1 to 1",
       {{0, 32000, -32000}, {2, 16000, 0}},
       0,
       {u"' Begin SetSelection\n", u"Set selobj = CreateObject(\"ZELTrevo.Selection\")\n",
        u"Call selobj.SetSelectionRange (0, 5, 1, 3)\n", u"Call selobj.SetChannelRange (0, 1, -1)\n",
        u"Call selobj.SetChannelRange (2, 0.5, 0)\n", u"Set Doc.SelectionObject = selobj\n",
        u"' End SetSelection\n\n"}},
      {"no channel",
       {},
       0,
       {u"' Begin SetSelection\n", u"Set selobj = CreateObject(\"ZELTrevo.Selection\")\n",
        u"Call selobj.SetSelectionRange (0, 5, 1, 3)\n", u"Set Doc.SelectionObject = selobj\n",
        u"' End SetSelection\n\n"}},
      {"without the comment lines",
       {{3, 8000, -8000}},
       kScriptNoBlockComments,
       {u"Set selobj = CreateObject(\"ZELTrevo.Selection\")\n",
        u"Call selobj.SetSelectionRange (0, 5, 1, 3)\n",
        u"Call selobj.SetChannelRange (3, 0.25, -0.25)\n", u"Set Doc.SelectionObject = selobj\n"}},
  };
  for (const auto &c : cases) {
    auto writer = ZEL::ScriptTextWriter::Create();
    auto message = Message(c.bands);
    EXPECT_EQ(command.MessageToScript(0, message->AsMessage(), writer, c.flags), S_OK) << c.name;
    EXPECT_EQ(Lines(*writer), c.lines) << c.name;
    // The begin and end lines must carry the comment flag and nothing else. With
    // kScriptNoBlockComments neither line is written, so the first and last pieces are code.
    if (!(c.flags & kScriptNoBlockComments)) {
      EXPECT_EQ(writer->Pieces().front().second, DWORD(kScriptCommentLine)) << c.name;
      EXPECT_EQ(writer->Pieces().back().second, DWORD(kScriptCommentLine)) << c.name;
    }
  }
  // The variable is registered with the writer: a second selection takes the next name.
  auto writer = ZEL::ScriptTextWriter::Create();
  // The temporary message lives until the end of the full expression, so the plain pointer from
  // AsMessage stays valid during the call.
  command.MessageToScript(0, Message({})->AsMessage(), writer, kScriptNoBlockComments);
  // Clear empties the pieces but keeps the names already given out, which is why the next
  // selection becomes selobj2 and not selobj again.
  writer->Clear();
  command.MessageToScript(0, Message({})->AsMessage(), writer, kScriptNoBlockComments);
  EXPECT_EQ(Lines(*writer).front(), u"Set selobj2 = CreateObject(\"ZELTrevo.Selection\")\n");
}

TEST(SelectionScript, ExampleHelpAndRefusals) {
  auto &command = ZEL::SelectionMessageClassObject();
  auto writer = ZEL::ScriptTextWriter::Create();
  // The example needs no message: it shows an all-zero range and the full band from 1 to -1 for
  // channels 0 to 3.
  EXPECT_EQ(command.WriteCall(0, writer, 0), S_OK);
  EXPECT_EQ(Lines(*writer),
            (std::vector<std::u16string>{
                u"Set selobj = CreateObject(\"ZELTrevo.Selection\")\n",
                u"Call selobj.SetSelectionRange (0, 0, 0, 0)\n",
                u"Call selobj.SetChannelRange (0, 1, -1)\n",
                u"Call selobj.SetChannelRange (1, 1, -1)\n",
                u"Call selobj.SetChannelRange (2, 1, -1)\n",
                u"Call selobj.SetChannelRange (3, 1, -1)\n", u"Set Doc.SelectionObject = selobj\n"}));

  auto help = ZEL::HelpTextWriter::Create();
  EXPECT_EQ(command.WriteHelp(0, help, 0), S_OK);
  // This has to be an ASSERT, because the next check reads element 2 and a shorter list would be
  // indexed past its end.
  ASSERT_EQ(help->Lines().size(), 3u);
  EXPECT_EQ(help->Lines()[2],
            String(u"and the completed selection object is then assigned as a property of the "
                   u"document object."));

  CComPtr<IMessage> made;
  DISPPARAMS none{};
  // The command can be written as script but not made from script arguments, so even an empty
  // argument list is refused and the out pointer stays null.
  EXPECT_EQ(command.CreateMessage(0, &none, &made.p), HRESULT(0x80004001));
  EXPECT_EQ(made.p, nullptr);
  EXPECT_EQ(command.MessageToScript(0, Message({})->AsMessage(), nullptr, 0), E_INVALIDARG);
  // The older message type is refused although it is a selection message too: the command writes
  // only what Message builds, a SelectionMessage2.
  SelectionMessage legacy;
  EXPECT_EQ(command.MessageToScript(0, legacy.AsMessage(), writer, 0), E_INVALIDARG);
  EXPECT_EQ(command.WriteCall(0, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(command.WriteHelp(0, nullptr, 0), E_INVALIDARG);

  // A writer that refuses a call: its failure is the answer.
  scripttest::RecordingWriter refusing;
  EXPECT_EQ(command.MessageToScript(0, Message({{0, 1, -1}})->AsMessage(), &refusing, 0),
            E_NOTIMPL);

  // Made on first use, it joins the list of class objects like the static ones (other
  // objects made on first use in the same run may stand before it).
  bool listed = false;
  // The loop ends at the first match. Without the test of listed, the next node would overwrite
  // the true result. The cast gives both sides the same interface type, so that the pointers can
  // be compared.
  for (ZEL::LinkedClassObject *node = ZEL::LinkedClassObject::Head(); node && !listed;
       node = node->Next())
    listed = node->GetClassObject() == static_cast<IMsgIdMessageClassObject *>(&command);
  EXPECT_TRUE(listed);
  DWORD id = 0;
  command.GetId(&id);
  EXPECT_EQ(id, VEKIds::SetSelection);
  // The caller owns both returned strings and frees them at the end of the test.
  BSTR name = nullptr, category = nullptr;
  command.GetName(&name);
  command.GetCategory(&category);
  EXPECT_EQ(std::u16string(name), u"SetSelection");
  EXPECT_EQ(std::u16string(category), u"Selection");
  SysFreeString(name);
  SysFreeString(category);
}

}  // namespace
