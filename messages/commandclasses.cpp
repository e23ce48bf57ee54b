/*
 * Turns command messages into script text and, for Wait, a line of script back into a message.
 * Constant records hold each hand-written command's names, help and example, and the functions
 * after them build parameter text, either from defaults or from a message at hand. The macro class
 * objects write through the script writer they are handed; Wait also finds its call in a line,
 * evaluates the arguments and sends the resulting message to a handler. The class objects are
 * function-local statics reached through the accessors at the end.
 */
#include "messages/commandclasses.h"

#include "framework/application.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/namedmessages.h"
#include "messages/values/param.h"
#include "messages/script/scriptlines.h"
#include "platform/com/atlbase.h"

namespace ZEL {

// ---- The hand-written commands

const HandWrittenCommand kSetMarkerCommand = {
    VEKIds::SetMarker,
    u"SetMarker",
    u"Data",
    u"Places the marker at a specific position and channel",
    0,
    0,
    u"Call Doc.SetMarker (0, 100, 0, 1, True) ' Places the marker at the 100th sample inside "
    u"the first block in the second channel."};

// The only record here with a linked command, the one that opens the find dialog; the others leave
// that field 0.
const HandWrittenCommand kFindCommand = {
    VEKIds::Find,
    u"Find",
    u"Find",
    u"Performs a Find and Select on a channel.",
    0,
    VEKIds::OpenFindDialog,
    u"Call Doc.Find (kCurrentChannel, kSetActivePoint, kSelectAround, 1, kViewDataCenter, "
    u"False, kSearchForward, \"Local maxima\", \"NoiseThreshold=0.05;\") ' Performs a find "
    u"local-maximum forwards."};

const HandWrittenCommand kSetChannelCalculationCommand = {
    VEKIds::SetChannelCalculation,
    u"SetChannelCalculation",
    u"Analysis",
    u"Sets up a channel calculation on the specified channel. Note: This command can only be "
    u"recorded since the Settings parameter represents information using an internal format.",
    0,
    0,
    u"Call Doc.SetChannelCalculation(\"Derivative\", 0, \"DerivativeSettings 2 0 100 2 1 5 1 "
    u"1\") ' Sets a 1st order, 5 point Derivative calculation on channel one."};

namespace {
constexpr const WCHAR *kHeightsExample =
    u"Dim RelPosArray(0)\nRelPosArray(0) = 100\nCall Doc.SetChannelHeights (RelPosArray, "
    u"\"Trevo View\")";
}  // namespace

const HandWrittenCommand kPositionSplitBarCommand = {VEKIds::PositionSplitBar,
                                                     u"PositionSplitBar",
                                                     u"Display",
                                                     u"Repositions the channel split bar.",
                                                     0,
                                                     0,
                                                     kHeightsExample};
const HandWrittenCommand kSetChannelHeightsCommand = {
    VEKIds::SetChannelHeights,
    u"SetChannelHeights",
    u"Display",
    u"Sets the heights of any displayed channels.",
    0x60,
    0,
    kHeightsExample};
const HandWrittenCommand kSetPSDPlotChannelHeightsCommand = {
    VEKIds::SetPSDPlotChannelHeights,
    u"SetPSDPlotChannelHeights",
    u"Display",
    u"Sets the heights of displayed channels in the PSD plot.",
    0,
    0,
    kHeightsExample};

// A temporary message describes itself, so the parameter list is kept in the message class and not
// repeated here. SetChanCalcParams works the same way.
String SetMarkerParams(bool firstWordOnly) {
  // The defaults: every value 0, inactive.
  TrevoClient::MarkerMessage2 defaults;
  defaults.blockIndex = 0;
  defaults.blockOffset = 0;
  defaults.aspectType = 0;
  return defaults.ParamDescription(firstWordOnly);
}

// The chain is built from the last parameter back to the first, because each Param takes the one
// after it as its tail. To insert a parameter, add its type alias and object and relink the one
// before it. The order from p1 to p9 is the argument order of the script call, and the first word
// of each help text is the name shown in call mode, so rewording a text must leave that word
// alone.
String FindParamsOf(const FindParamValues &v, bool firstWordOnly) {
  using P9 = Param<String, String>;
  using P8 = Param<String, String, P9>;
  using P7 = Param<String, LONG, P8>;
  using P6 = Param<String, bool, P7>;
  using P5 = Param<String, LONG, P6>;
  using P4 = Param<String, double, P5>;
  using P3 = Param<String, LONG, P4>;
  using P2 = Param<String, LONG, P3>;
  using P1 = Param<String, LONG, P2>;
  const P9 p9(
      u"FindData        - Filter information for the current find type. For example; "
      u"\"JustThisChannel=1;WhatToLookFor=New Comment;\"",
      v.findData);
  const P8 p8(u"FindType        - Find operation to perform. For example; \"Search for comment\"",
              v.findType, p9);
  const P7 p7(u"Direction       - Find direction. Can be one of: kSearchForward; kSearchBack",
              v.direction, p8);
  const P6 p6(u"SelectAll       - If True; all channels are selected", v.selectAll, p7);
  const P5 p5(
      u"DataDisplayMode - Specifies how the Trevo view scrolls when a selection is made. "
      u"Can be one of: kViewDataVisible; kViewDataCenter; kViewDataLeft; or "
      u"kViewDataRight",
      v.dataDisplayMode, p6);
  // The time is a double among LONG values, so the matching alias P4 must keep that type.
  const P4 p4(
      u"SelectTime      - If SetAction = kSetPeriod; specifies the selection length (in "
      u"seconds); otherwise ignored",
      v.selectTime, p5);
  const P3 p3(
      u"SelectMode      - If SetAction = kSetPeriod; set to one of: kSelectAfter; "
      u"kSelectAround; or kSelectBefore. Otherwise; it is ignored",
      v.selectMode, p4);
  const P2 p2(
      u"SetAction       - Specifies selection upon a successful find. Can be one of: "
      u"kSetActivePoint; kSetPeriod; kSetToPreviousPoint; or kSetEndOfSelection",
      v.setAction, p3);
  const P1 p1(
      u"ChannelIndex    - Number of the channel (starting from 0) to perform the find in "
      u"or kCurrentChannel to use the top selected channel",
      v.channelIndex, p2);
  // Only the head is asked; the other eight are reached through the tails.
  return p1.Describe(firstWordOnly);
}

// A default-constructed record gives zeros, False and empty strings, so this is the text for a
// call with nothing filled in.
String FindParams(bool firstWordOnly) { return FindParamsOf(FindParamValues(), firstWordOnly); }

String SetChanCalcParams(bool firstWordOnly) {
  SetChanCalcMsg defaults;
  return defaults.ParamDescription(firstWordOnly);
}

// The array parameter is written directly with WriteLevel and fixed value text, and the view id
// then goes through an ordinary one-element Param into the same stream.
String PositionDragRectsParams(bool firstWordOnly) {
  const String help =
      u"RelPosArray - Array of values each of which represent the percentage of total space "
      u"that channel occupies";
  Automation::ClassicOStringStream out;
  param_detail::WriteLevel(out, u"SAFEARRAY", param_detail::NameOf(help, firstWordOnly), u"{{}}",
                           true);
  // The array is not part of a Param chain, so the separator before ViewId has to be written by
  // hand.
  out << u',';
  Param<String, VEKId>(u"ViewId      - Id of the view in which to position drag rectangles.",
                       VEKId(0))
      .DescribeInto(out, firstWordOnly);
  return out.str();
}

// The cast also gives null for a null message, so that case returns an empty string too. The
// signature is that of DescribedClassObject's MessageText, which lets this and the two functions
// below be passed as paramText.
String MarkerMessage2ParamText(IMessage *message) {
  auto *m = dynamic_cast<TrevoClient::MarkerMessage2 *>(message);
  return m ? m->ParamText() : String();
}
String SetChanCalcParamText(IMessage *message) {
  auto *m = dynamic_cast<SetChanCalcMsg *>(message);
  return m ? m->ParamText() : String();
}
String PositionDragRectsParamText(IMessage *message) {
  auto *m = dynamic_cast<PositionDragRectsMsg *>(message);
  return m ? m->ParamText() : String();
}

// ---- MessageBox

MacroMessageBoxMsgIdMessageClassObject::MacroMessageBoxMsgIdMessageClassObject()
    : MsgIdMessageClassObjectRoot<0>(VEKIds::MessageBox, u"MessageBox", u"Window",
                                     u"Displays a message box displaying specific text.", 0, 0,
                                     String()) {
  // Scripts reach the message box through the type library, not as a command.
  m_automationMethod = false;
}

// Text "Ready", icon 1, cancel true and title "Demo" give: If (MsgBox ("Ready", vbInformation +
// vbOKCancel, "Demo") = 2) Then Services.StopMacroExecution(). The opening and closing pieces both
// depend on cancel and must change together, or the brackets no longer match.
String MacroMessageBoxMsgIdMessageClassObject::ScriptLine(const String &text, DWORD icon,
                                                          bool cancel, const String &title) {
  String style;
  if (icon == 0) style = u"vbExclamation";
  if (icon == 1) style = u"vbInformation";
  if (icon == 2) style = u"vbCritical";
  style += u" + ";
  style += cancel ? u"vbOKCancel" : u"vbOKOnly";
  String line = cancel ? String(u"If (MsgBox (\"") : String(u"Call MsgBox (\"");
  // The quotes around the text are written by the pieces on either side, so only the body of the
  // literal is added here; the title is treated alike.
  line += VBScriptStringBody(text);
  line += u"\", ";
  line += style;
  line += u", \"";
  line += VBScriptStringBody(title);
  // MsgBox returns 2 when Cancel is pressed, so the recorded macro stops there and runs on after
  // OK.
  line += cancel ? u"\") = 2) Then Services.StopMacroExecution()" : u"\")";
  line += u"\n\n";
  return line;
}

// A null message, a message of another class or a null writer gives E_FAIL before anything is
// written.
STDMETHODIMP MacroMessageBoxMsgIdMessageClassObject::MessageToScript(DWORD, IMessage *message,
                                                                     IScriptWriter *writer, DWORD) {
  auto *box = dynamic_cast<MessageBoxMsg *>(message);
  if (!box || !writer) return E_FAIL;
  String title;
  // With no application object the title stays empty and the line is still written.
  if (IVEKApplication *app = VEK::GetApplication()) {
    BSTR name = nullptr;
    app->GetProductName(&name);
    title = String::FromBSTR(&name);
  }
  const String line = ScriptLine(box->text, box->icon, box->boxFlags != 0, title);
  // The line is written through the interface the writer returns for IID_IScriptWriter, held by
  // the smart pointer until the write is done; a writer that returns none ends in E_FAIL.
  CComPtr<IScriptWriter> face;
  writer->QueryInterface(IID_IScriptWriter, reinterpret_cast<void **>(&face.p));
  if (!face) return E_FAIL;
  return face->Write(line.c_str(), 0x101);
}

// ---- The macro commands

template <int Linked>
MacroCommandClassObject<Linked>::MacroCommandClassObject(DWORD id, const String &name,
                                                         const String &category,
                                                         const String &description, bool optionFlag)
    : MsgIdMessageClassObjectRoot<Linked>(id, name, category, description, 0, 0, String()) {
  // The base depends on the template parameter, so its members are found only through this->.
  this->m_automationMethod = false;
  this->m_optionFlag = optionFlag;
}

// The out pointer is cleared before the refusal, so the caller is not left holding an unset
// pointer.
template <int Linked>
STDMETHODIMP MacroCommandClassObject<Linked>::CreateMessage(DWORD, DISPPARAMS *,
                                                            IMessage **message) {
  if (message) *message = nullptr;
  return E_UNEXPECTED;
}

// The message is ignored. WriteCall is virtual, so a derived command that overrides only WriteCall
// gets its own text here as well; Wait overrides both because its message carries data.
template <int Linked>
STDMETHODIMP MacroCommandClassObject<Linked>::MessageToScript(DWORD, IMessage *,
                                                              IScriptWriter *writer, DWORD flags) {
  return this->WriteCall(0, writer, flags);
}

// The member definitions are in this source file, so other sources can link only against the
// instantiations named here. A macro command with another Linked value needs its own line.
template class MacroCommandClassObject<0>;
template class MacroCommandClassObject<1>;

// ---- Wait

MacroWaitMsgIdMessageClassObject::MacroWaitMsgIdMessageClassObject()
    : MacroCommandClassObject<1>(VEKIds::Wait, u"Wait", u"Timing",
                                 u"Provides various wait operations.", true) {}

// Mode, seconds and UTC offset are what reach the script; the record's showDialog flag is not
// written.
STDMETHODIMP MacroWaitMsgIdMessageClassObject::MessageToScript(DWORD, IMessage *message,
                                                               IScriptWriter *writer, DWORD flags) {
  auto *wait = dynamic_cast<MacroWaitMsg *>(message);
  if (!wait || !writer) return E_FAIL;
  const MacroWaitData data = wait->Data();
  return writer->WriteWait(0, DWORD(data.mode), data.time.seconds, data.time.utcOffset, flags);
}

// With no message at hand the call is written with mode 0 and zero times.
STDMETHODIMP MacroWaitMsgIdMessageClassObject::WriteCall(DWORD, IScriptWriter *writer,
                                                         DWORD flags) {
  if (!writer) return E_FAIL;
  return writer->WriteWait(0, 0, 0.0, 0.0, flags);
}

// Finding nothing is not an error: the result is S_OK and the answer is in found. Each out pointer
// may be null, and start and end are written only when a call was found, so the caller must test
// found before using them.
STDMETHODIMP MacroWaitMsgIdMessageClassObject::FindCallInLine(DWORD, IScriptHost *host,
                                                              IScriptLineSource *line,
                                                              VARIANT_BOOL *found, ULONG *start,
                                                              ULONG *end) {
  if (found) *found = VARIANT_FALSE;
  const String text = CurrentLineOf(line);
  if (!(ScriptLanguageOf(host) == u"VBScript")) return S_OK;
  const WaitLine w = ReadWaitLine(text);
  if (!w.found) return S_OK;
  if (found) *found = VARIANT_TRUE;
  if (start) *start = w.start;
  if (end) *end = w.end;
  return S_OK;
}

// Reads the wait call from the line, evaluates its arguments and sends a MacroWaitMsg to the
// target's message handler. It returns S_FALSE on every path, so the result does not tell the
// caller whether a message was sent.
STDMETHODIMP MacroWaitMsgIdMessageClassObject::OpenDialog(DWORD, DWORD, HWND, IScriptHost *host,
                                                          IScriptLineSource *line,
                                                          IUnknown *target) {
  CComPtr<IMessageHandler> handler;
  if (target) target->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&handler.p));
  const String text = CurrentLineOf(line);
  if (!(ScriptLanguageOf(host) == u"VBScript")) return S_FALSE;
  const WaitLine w = ReadWaitLine(text);
  if (!w.found) return S_FALSE;
  CComPtr<IScriptEvaluator> evaluator;
  if (host) host->QueryInterface(IID_IScriptEvaluator, reinterpret_cast<void **>(&evaluator.p));
  std::vector<LONG> values;
  // Arguments may be expressions: with an evaluator, "WaitFor 0, 1+1, 30" is meant to give the
  // values 0, 2 and 30.
  for (const String &argument : w.arguments) {
    // The value stays 0 when there is no evaluator or when evaluation or conversion fails. It is
    // pushed all the same, so later arguments keep their positions for WaitSeconds.
    LONG value = 0;
    if (evaluator) {
      BSTR expression = SysAllocString(argument.c_str());
      VARIANT result;
      VariantInit(&result);
      if (SUCCEEDED(evaluator->Evaluate(expression, &result))) {
        VARIANT asText;
        VariantInit(&asText);
        // Locale 1033 is US English, so a result of 2.5 becomes the text "2.5" whatever decimal
        // sign the user has set, and the integer is then read from that text.
        if (SUCCEEDED(VariantChangeTypeEx(&asText, &result, 1033, 0, VT_BSTR)))
          value = ReadLeadingInteger(String(asText.bstrVal ? asText.bstrVal : u""));
        VariantClear(&asText);
      }
      // Both the result and the expression string belong to this loop and are released on every
      // pass, also after a failed evaluation; VariantInit above makes clearing the untouched
      // result valid.
      VariantClear(&result);
      SysFreeString(expression);
    }
    values.push_back(value);
  }
  if (!handler) return S_FALSE;
  MacroWaitData data;
  // The cast relies on the line reader numbering its modes as WaitMode does, so the two must be
  // changed together.
  data.mode = MacroWaitData::WaitMode(w.mode);
  data.time.seconds = WaitSeconds(w.mode, values);
  data.showDialog = true;
  // The smart pointer holds the message while it is handled and drops it on return; a handler that
  // keeps the message needs its own reference.
  CComPtr<MacroWaitMsg> message(new MacroWaitMsg(VEKIds::Wait, 2));
  message->SetData(data);
  handler->HandleMessage(message->AsMessage());
  return S_FALSE;
}

// ---- WaitWhileSampling

WaitWhileSamplingMsgIdMessageClassObject::WaitWhileSamplingMsgIdMessageClassObject()
    : MacroCommandClassObject<0>(
          VEKIds::WaitWhileSampling, u"WaitWhileSampling", u"Sampling",
          u"Pauses macro execution until sampling finishes. Has no effect if not sampling.",
          false) {}

// The writer supplies the object name and a call builder; the builder joins the object and command
// names, and since no argument is added between Begin and GetText the call has none.
STDMETHODIMP WaitWhileSamplingMsgIdMessageClassObject::WriteCall(DWORD, IScriptWriter *writer,
                                                                 DWORD flags) {
  if (!writer) return E_FAIL;
  CComPtr<IZELString> objectName;
  writer->GetObjectName(0, &objectName.p);
  CComPtr<IScriptCallBuilder> call;
  HRESULT hr = writer->NewCall(0, &call.p);
  // A success code without a builder must not pass for success, so it is turned into E_FAIL.
  if (!call) return FAILED(hr) ? hr : E_FAIL;
  call->Begin(objectName, m_name.AsInterface());
  CComPtr<IZELString> text;
  call->GetText(&text.p);
  const String line = text ? String::FromInterface(text) : String();
  return writer->Write(line.c_str(), flags);
}

// ---- RepeatSelectEachBlock

RepeatSelectEachMsgIdMessageClassObject::RepeatSelectEachMsgIdMessageClassObject()
    : MacroCommandClassObject<0>(VEKIds::RepeatSelectEachBlock, u"RepeatSelectEachBlock", u"Commands",
                                 u"Loops though blocks selecting each (across all channels).",
                                 true) {}

// The writer produces the whole loop text; this command only passes on the flags.
STDMETHODIMP RepeatSelectEachMsgIdMessageClassObject::WriteCall(DWORD, IScriptWriter *writer,
                                                                DWORD flags) {
  if (!writer) return E_FAIL;
  return writer->WriteRepeatSelectEach(0, flags);
}

// ---- The class objects, each made on its first use

MacroMessageBoxMsgIdMessageClassObject &MessageBoxClassObject() {
  static MacroMessageBoxMsgIdMessageClassObject object;
  return object;
}
MacroWaitMsgIdMessageClassObject &WaitClassObject() {
  static MacroWaitMsgIdMessageClassObject object;
  return object;
}
WaitWhileSamplingMsgIdMessageClassObject &WaitWhileSamplingClassObject() {
  static WaitWhileSamplingMsgIdMessageClassObject object;
  return object;
}
RepeatSelectEachMsgIdMessageClassObject &RepeatSelectEachClassObject() {
  static RepeatSelectEachMsgIdMessageClassObject object;
  return object;
}

}  // namespace ZEL
