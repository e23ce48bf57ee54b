// Hand-written script command class objects: the parameter lists of the message classes
// written by hand (markers, find, channel calculation, drag rectangles), the class objects
// of the macro commands "Wait", "WaitWhileSampling" and "RepeatSelectEachBlock", and the
// "MessageBox" command, with the records their dialogs edit.
//
// Threads: GUI thread; the class objects are static and join the list of class objects
// during static initialisation.
#pragma once

#include "messages/classobjectroot.h"
#include "messages/macro/macrodata.h"

namespace ZEL {

// ---- The hand-written commands and their parameter lists

struct HandWrittenCommand {
  DWORD id;
  const WCHAR *name;
  const WCHAR *category;
  const WCHAR *description;
  DWORD messageFlags;
  DWORD linkedId;
  const WCHAR *example;
};

extern const HandWrittenCommand kSetMarkerCommand;
extern const HandWrittenCommand kFindCommand;
extern const HandWrittenCommand kSetChannelCalculationCommand;
extern const HandWrittenCommand kPositionSplitBarCommand;
extern const HandWrittenCommand kSetChannelHeightsCommand;
extern const HandWrittenCommand kSetPSDPlotChannelHeightsCommand;

// The parameter texts of the lists' defaults: call mode (first words) or help mode.
String SetMarkerParams(bool firstWordOnly);
String FindParams(bool firstWordOnly);
// The values of the find command's parameters, in their order (the defaults: all 0, empty).
struct FindParamValues {
  LONG channelIndex = 0;
  LONG setAction = 0;
  LONG selectMode = 0;
  double selectTime = 0.0;
  LONG dataDisplayMode = 0;
  bool selectAll = false;
  LONG direction = 0;
  String findType;
  String findData;
};
String FindParamsOf(const FindParamValues &values, bool firstWordOnly);
String SetChanCalcParams(bool firstWordOnly);
String PositionDragRectsParams(bool firstWordOnly);

// A class object over a parameter list: WriteCall writes the example or the defaults, help
// lists the help lines, MessageToScript writes the message's parameter text (through
// paramText; nothing without it). CreateMessage belongs to the catalogue: E_NOTIMPL.
template <int Linked>
class DescribedClassObject : public MsgIdMessageClassObjectRoot<Linked> {
 public:
  using Describer = String (*)(bool firstWordOnly);
  using MessageText = String (*)(IMessage *message);

  DescribedClassObject(const HandWrittenCommand &command, Describer describe,
                       MessageText paramText = nullptr)
      : MsgIdMessageClassObjectRoot<Linked>(command.id, command.name, command.category,
                                            command.description, command.messageFlags,
                                            command.linkedId, command.example),
        m_describe(describe),
        m_paramText(paramText) {}

 protected:
  String DefaultCallText() const override { return m_describe ? m_describe(true) : String(); }
  String HelpText() const override { return m_describe ? m_describe(false) : String(); }
  String MessageParamText(IMessage *message) const override {
    return m_paramText ? m_paramText(message) : String();
  }

 private:
  Describer m_describe;
  MessageText m_paramText;
};

// The parameter texts of hand-written messages, for DescribedClassObject: empty for a
// message of another class.
String MarkerMessage2ParamText(IMessage *message);
String SetChanCalcParamText(IMessage *message);
String PositionDragRectsParamText(IMessage *message);

// ---- MessageBox

// "MessageBox" (0x800C0038, "Window"): a MessageBoxMsg written as
//   Call MsgBox ("text", style, "title")
// or, with the Cancel flag (box flags not 0),
//   If (MsgBox ("text", style, "title") = 2) Then Services.StopMacroExecution()
// then two line ends, through Write with flags 0x101 whatever the caller's. The style is
// "vbExclamation", "vbInformation" or "vbCritical" for icons 0 to 2 (nothing for others),
// " + ", then "vbOKCancel" or "vbOKOnly"; text and title (the application's product name)
// are string literals (VBScriptStringBody).
class MacroMessageBoxMsgIdMessageClassObject : public MsgIdMessageClassObjectRoot<0> {
 public:
  MacroMessageBoxMsgIdMessageClassObject();
  STDMETHODIMP MessageToScript(DWORD reserved, IMessage *message, IScriptWriter *writer,
                               DWORD flags) override;
  // The line of a message box; the title as given.
  static String ScriptLine(const String &text, DWORD icon, bool cancel, const String &title);
};

// ---- The macro commands

// What the three macro commands share: not automation methods, no message from automation
// arguments (E_UNEXPECTED), a message written as the default call.
template <int Linked>
class MacroCommandClassObject : public MsgIdMessageClassObjectRoot<Linked> {
 public:
  MacroCommandClassObject(DWORD id, const String &name, const String &category,
                          const String &description, bool optionFlag);
  STDMETHODIMP CreateMessage(DWORD reserved, DISPPARAMS *params, IMessage **message) override;
  STDMETHODIMP MessageToScript(DWORD reserved, IMessage *message, IScriptWriter *writer,
                               DWORD flags) override;
};

// "Wait" (0x800C0039, "Timing"): a MacroWaitMsg through WriteWait; a call on a line of
// script ("WaitFor h, m, s", "WaitUntil h, m, s", "WaitUntilNext m") opens as a wait message
// of flags 2 sent to the target.
class MacroWaitMsgIdMessageClassObject : public MacroCommandClassObject<1> {
 public:
  MacroWaitMsgIdMessageClassObject();
  STDMETHODIMP MessageToScript(DWORD reserved, IMessage *message, IScriptWriter *writer,
                               DWORD flags) override;
  STDMETHODIMP WriteCall(DWORD reserved, IScriptWriter *writer, DWORD flags) override;
  STDMETHODIMP FindCallInLine(DWORD reserved, IScriptHost *host, IScriptLineSource *line,
                              VARIANT_BOOL *found, ULONG *start, ULONG *end) override;
  STDMETHODIMP OpenDialog(DWORD reserved1, DWORD reserved2, HWND owner, IScriptHost *host,
                          IScriptLineSource *line, IUnknown *target) override;
};

// "WaitWhileSampling" (0x800C0027, "Sampling"): one call line with no arguments.
class WaitWhileSamplingMsgIdMessageClassObject : public MacroCommandClassObject<0> {
 public:
  WaitWhileSamplingMsgIdMessageClassObject();
  STDMETHODIMP WriteCall(DWORD reserved, IScriptWriter *writer, DWORD flags) override;
};

// "RepeatSelectEachBlock" (0x800C005D, "Commands"): WriteRepeatSelectEach.
class RepeatSelectEachMsgIdMessageClassObject : public MacroCommandClassObject<0> {
 public:
  RepeatSelectEachMsgIdMessageClassObject();
  STDMETHODIMP WriteCall(DWORD reserved, IScriptWriter *writer, DWORD flags) override;
};

// The process-wide class objects of this library, each made (and put at the head of the
// list of class objects) on its first use.
MacroMessageBoxMsgIdMessageClassObject &MessageBoxClassObject();
MacroWaitMsgIdMessageClassObject &WaitClassObject();
WaitWhileSamplingMsgIdMessageClassObject &WaitWhileSamplingClassObject();
RepeatSelectEachMsgIdMessageClassObject &RepeatSelectEachClassObject();

}  // namespace ZEL
