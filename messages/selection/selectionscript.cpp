/*
 * Turns a recorded selection message into script text that builds a Selection object and hands it
 * to a document, and writes an example and help text for the same object. MessageToScript and
 * WriteCall take the same path: all names are fetched from the writer, the object is created, its
 * range is set, then its channels, and the assignment to the document property comes last. Both
 * emit through Check, so a failed writer call throws and no later step is written. They differ in
 * where the numbers come from: the message's locked state or fixed sample values.
 */
#include "messages/selection/selectionscript.h"

#include "framework/vekids.h"
#include "messages/selection/selectionmessage.h"
#include "platform/com/com_error.h"
#include "utility/xzel.h"

namespace ZEL {

namespace {

constexpr const WCHAR *kProgId = u"ZELTrevo.Selection";
constexpr const WCHAR *kVariableBase = u"selobj";

// The tag and the union member must agree, because a reader picks the member by vt; the same holds
// for UI4 and R8.
VARIANT I4(LONG v) {
  VARIANT x;
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
VARIANT UI4(ULONG v) {
  VARIANT x;
  x.vt = VT_UI4;
  x.ulVal = v;
  return x;
}
VARIANT R8(double v) {
  VARIANT x;
  x.vt = VT_R8;
  x.dblVal = v;
  return x;
}

String In(IZELString *s) { return s ? String::FromInterface(s) : String(); }

// The writer's unique name for the selection variable, registered when asked; "selobj"
// without the naming face.
String SelectionVariable(IScriptWriter *writer, bool registerIt) {
  CComPtr<IScriptVariableNames> names;
  if (FAILED(writer->QueryInterface(IID_IScriptVariableNames, reinterpret_cast<void **>(&names.p))) ||
      !names)
    return String(kVariableBase);
  String name;
  const HRESULT hr = names->UniqueName(kVariableBase, name.Out());
  // A naming interface that fails or gives an empty name also ends in "selobj", so the result is
  // never empty.
  if (FAILED(hr) || name.IsEmpty()) name = String(kVariableBase);
  // Registering comes after the fallback, so the name registered is the one the script uses.
  if (registerIt) names->RegisterName(name.AsInterface());
  return name;
}

// The writer joins the two parts, which leaves the syntax of member access to it. RecordingWriter,
// for example, makes "selobj.SetChannelRange" from "selobj" and "SetChannelRange".
String Member(IScriptWriter *writer, const String &variable, const WCHAR *member) {
  String name;
  writer->MemberName(variable.AsInterface(), String(member).AsInterface(), name.Out());
  return name;
}

String DocumentVariable(IScriptWriter *writer, LONG index) {
  String name;
  writer->GetDocumentVariable(index, name.Out());
  return name;
}

// Only failure codes throw; a success code such as S_FALSE passes.
void Check(HRESULT hr) {
  if (FAILED(hr)) throw XZEL(hr);
}

}  // namespace

SelectionMsgIdMessageClassObject::SelectionMsgIdMessageClassObject()
    : MsgIdMessageClassObjectRoot<0>(VEKIds::SetSelection, u"SetSelection", u"Selection",
                                     u"Configures the Trevo selection.", 0, 0, String()) {
  // Scripts set the selection through the Selection object, not as a command.
  m_automationMethod = false;
  m_optionFlag = true;
}

STDMETHODIMP SelectionMsgIdMessageClassObject::CreateMessage(DWORD, DISPPARAMS *,
                                                             IMessage **message) {
  // The result is cleared before the refusal, so a caller never finds a stale pointer in it.
  if (message) *message = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP SelectionMsgIdMessageClassObject::MessageToScript(DWORD document, IMessage *message,
                                                               IScriptWriter *writer,
                                                               DWORD flags) {
  // A dynamic_cast of null gives null, so the one test below covers a null message and a message
  // of another class.
  auto *selection = dynamic_cast<SelectionMessage2 *>(message);
  if (!selection || !writer) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    const bool comments = !(flags & kScriptNoBlockComments);
    if (comments) Check(writer->Write(u"' Begin SetSelection\n", flags | kScriptCommentLine));
    const String variable = SelectionVariable(writer, true);
    const String doc = DocumentVariable(writer, LONG(document));
    const String property = Member(writer, doc, u"SelectionObject");
    const String setRange = Member(writer, variable, u"SetSelectionRange");
    const String setChannel = Member(writer, variable, u"SetChannelRange");
    Check(writer->CreateObject(variable.AsInterface(), kProgId, flags));

    // State() is held by reference, not copied, so the lock must last as long as it is read. It is
    // held to the end of the lambda, also across the writer calls, and unwinding frees it when
    // Check throws.
    std::lock_guard lock(selection->Lock());
    const SelectionState &state = selection->State();
    static const WCHAR *const kRangeNames[] = {u"start record", u"start offset", u"end record",
                                               u"end offset"};
    // The order must match kRangeNames, and the count 4 in the call is written by hand, so a new
    // value means changing all three.
    const VARIANT range[4] = {I4(state.range.start.block), I4(state.range.start.offset),
                              I4(state.range.end.block), I4(state.range.end.offset)};
    Check(writer->CallMember(setRange.AsInterface(), 4, kRangeNames, range, flags));
    static const WCHAR *const kChannelNames[] = {u"channel", u"range top", u"range bottom"};
    for (DWORD i = 0; i < state.channels.GetCount(); ++i) {
      const ChannelInfo &e = state.channels[i];
      // Unselected channels leave no trace in the script. The call carries e.channel, not the loop
      // index.
      if (!e.selected) continue;
      // Dividing by a double keeps the fraction: 32000 becomes 1.0 and -16000 becomes -0.5.
      const VARIANT args[3] = {UI4(e.channel), R8(e.rangeTop / 32000.0),
                               R8(e.rangeBottom / 32000.0)};
      Check(writer->CallMember(setChannel.AsInterface(), 3, kChannelNames, args, flags));
    }
    // The object is assigned only after its range and channels are set, so the document receives
    // it complete.
    Check(writer->AssignObject(property.AsInterface(), variable.AsInterface(), 0, flags));
    if (comments) return writer->Write(u"' End SetSelection\n\n", flags | kScriptCommentLine);
    return S_OK;
  });
}

STDMETHODIMP SelectionMsgIdMessageClassObject::WriteCall(DWORD document, IScriptWriter *writer,
                                                         DWORD flags) {
  if (!writer) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    // The example only asks for a name and does not register it.
    const String variable = SelectionVariable(writer, false);
    const String doc = DocumentVariable(writer, LONG(document));
    const String property = Member(writer, doc, u"SelectionObject");
    const String setRange = Member(writer, variable, u"SetSelectionRange");
    const String setChannel = Member(writer, variable, u"SetChannelRange");
    Check(writer->CreateObject(variable.AsInterface(), kProgId, flags));
    static const WCHAR *const kRangeNames[] = {u"start record", u"start offset", u"end record",
                                               u"end offset"};
    const VARIANT range[4] = {R8(0.0), R8(0.0), R8(0.0), R8(0.0)};
    Check(writer->CallMember(setRange.AsInterface(), 4, kRangeNames, range, flags));
    static const WCHAR *const kChannelNames[] = {u"channel", u"range top", u"range bottom"};
    for (ULONG channel = 0; channel < 4; ++channel) {
      // The values 1.0 and -1.0 are what MessageToScript writes for 32000 and -32000.
      const VARIANT args[3] = {UI4(channel), R8(1.0), R8(-1.0)};
      Check(writer->CallMember(setChannel.AsInterface(), 3, kChannelNames, args, flags));
    }
    Check(writer->AssignObject(property.AsInterface(), variable.AsInterface(), 0, flags));
    return S_OK;
  });
}

STDMETHODIMP SelectionMsgIdMessageClassObject::WriteHelp(DWORD, IHelpWriter *writer,
                                                         DWORD flags) {
  if (!writer) return E_INVALIDARG;
  writer->WriteLine(
      u"Creates a Trevo selection object that supports the IZELTrevoSelection interface.", flags);
  writer->WriteLine(u"The interface is used to setup the desired selection parameters,", flags);
  writer->WriteLine(
      u"and the completed selection object is then assigned as a property of the document "
      u"object.",
      flags);
  return S_OK;
}

SelectionMsgIdMessageClassObject &SelectionMessageClassObject() {
  // The static is built once, even if two threads make the first call together.
  static SelectionMsgIdMessageClassObject object;
  return object;
}

}  // namespace ZEL
