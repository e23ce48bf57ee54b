#include "messages/classobjectroot.h"

#include "framework/vekcore.h"
#include "messages/script/scriptlines.h"
#include "platform/com/atlbase.h"

namespace ZEL {

namespace {

LinkedClassObject *g_head = nullptr;

String In(IZELString *s) { return s ? String::FromInterface(s) : String(); }

CComPtr<IZELString> Rep(const String &s) {
  CComPtr<IZELString> p;
  s.GetInterface(&p.p);
  return p;
}

HRESULT WriteText(IScriptWriter *writer, const String &text, DWORD flags) {
  return writer->Write(text.c_str(), flags);
}

// The text a builder hands out, or empty.
template <class GetFn>
String TextOf(GetFn get) {
  CComPtr<IZELString> s;
  get(&s.p);
  return In(s);
}

String BeginEndLine(const WCHAR *word, const String &name, const WCHAR *end) {
  String line(u"'");
  line += word;
  line += name;
  line += end;
  return line;
}

// The writer's object name, or empty (and nothing written) when it or the command's name is
// empty; the request's HRESULT (E_FAIL without a writer).
HRESULT ObjectNameFor(const String &command, IScriptWriter *writer, String *name) {
  if (!writer) return E_FAIL;
  CComPtr<IZELString> objectName;
  const HRESULT hr = writer->GetObjectName(0, &objectName.p);
  *name = command.IsEmpty() ? String() : In(objectName);
  return hr;
}

// A call builder begun on object.command; null, with *hr the request's HRESULT, when the
// writer supplies none.
CComPtr<IScriptCallBuilder> BeginCall(IScriptWriter *writer, const String &object,
                                      const String &command, HRESULT *hr) {
  CComPtr<IScriptCallBuilder> call;
  *hr = writer->NewCall(0, &call.p);
  if (call) *hr = call->Begin(object.AsInterface(), command.AsInterface());
  return call;
}

}  // namespace

MsgIdMessageClassObjectRootImpl::MsgIdMessageClassObjectRootImpl(DWORD id, const String &name,
                                                                 const String &category,
                                                                 const String &description,
                                                                 DWORD messageFlags, DWORD linkedId,
                                                                 const String &example)
    : m_id(id),
      m_name(name),
      m_category(category),
      m_description(description),
      m_messageFlags(messageFlags),
      m_linkedId(linkedId),
      m_example(example) {}

HRESULT MsgIdMessageClassObjectRootImpl::WriteCall(const MsgIdMessageClassObjectRootImpl &object,
                                                   const String &paramText, IScriptWriter *writer,
                                                   DWORD flags) {
  String objName;
  HRESULT hr = ObjectNameFor(object.m_name, writer, &objName);
  if (objName.IsEmpty()) return hr;
  CComPtr<IScriptCallBuilder> call = BeginCall(writer, objName, object.m_name, &hr);
  if (!call) return hr;
  const std::vector<String> tokens = SplitParameterText(paramText);
  if (tokens.size() % 3 != 0) return hr;
  for (size_t i = 0; i < tokens.size(); i += 3) {
    const ScriptTriple t = DecodeTriple(tokens[i], tokens[i + 1], tokens[i + 2]);
    if (t.code == kScriptArray || t.code == kScriptRect)
      return WriteBlock(object, paramText, writer, flags);
    call->AddArgument(t.name.AsInterface(), t.value.AsInterface(), t.code);
  }
  return WriteText(writer, TextOf([&](IZELString **s) { call->GetText(s); }), flags);
}

HRESULT MsgIdMessageClassObjectRootImpl::WriteBlock(const MsgIdMessageClassObjectRootImpl &object,
                                                    const String &paramText, IScriptWriter *writer,
                                                    DWORD flags) {
  String objName;
  HRESULT hr = ObjectNameFor(object.m_name, writer, &objName);
  if (objName.IsEmpty()) return hr;
  const bool comments = (flags & kScriptNoBlockComments) == 0;
  if (comments)
    hr = WriteText(writer, BeginEndLine(u" Begin ", object.m_name, u"\n"),
                   flags | kScriptCommentLine);
  CComPtr<IScriptCallBuilder> call = BeginCall(writer, objName, object.m_name, &hr);
  if (!call) return hr;
  const std::vector<String> tokens = SplitParameterText(paramText);
  if (tokens.size() % 3 == 0) {
    for (size_t i = 0; i < tokens.size(); i += 3) {
      ScriptTriple t = DecodeTriple(tokens[i], tokens[i + 1], tokens[i + 2]);
      if (t.code == kScriptArray || t.code == kScriptRect) {
        String value = String::ReplaceAll(String::ReplaceAll(t.value, u"{{", u""), u"}}", u"");
        hr = WriteScriptArray(writer, t.name, value, flags);
        call->AddArgument(t.name.AsInterface(), value.AsInterface(), t.code);
        continue;
      }
      CComPtr<IScriptAssignmentBuilder> assign;
      writer->NewAssignment(0, &assign.p);
      if (!assign) continue;
      const std::u16string n = t.name.ToStdWString();
      const String variable = String::FromStdWString(n.substr(0, n.find(u' ')));
      assign->SetName(0, variable.AsInterface());
      assign->SetValue(0, t.value.AsInterface(), t.code);
      hr = WriteText(writer, TextOf([&](IZELString **s) { assign->GetText(0, s); }), flags);
      call->AddArgument(t.name.AsInterface(), variable.AsInterface(), kScriptVariable);
    }
  }
  hr = WriteText(writer, TextOf([&](IZELString **s) { call->GetText(s); }), flags);
  if (comments) hr = WriteText(writer, BeginEndLine(u" End ", object.m_name, u"\n\n"), flags);
  return hr;
}

HRESULT WriteScriptArray(IScriptWriter *writer, const String &name, String &value, DWORD flags) {
  if (!writer) return E_FAIL;
  CComPtr<IScriptArrayBuilder> array;
  HRESULT hr = writer->NewArray(0, &array.p);
  if (!array) return hr;
  array->SetName(name.AsInterface());
  for (const String &element : SplitParameterText(value, String(), String()))
    hr = array->AddElement(element == u"{{}}" ? String(u"0").AsInterface() : element.AsInterface());
  const String declaration = TextOf([&](IZELString **s) { array->GetText(s); });
  writer->Write(declaration.c_str(), flags);
  value = TextOf([&](IZELString **s) { array->GetReference(s); });
  return hr;
}

HRESULT MsgIdMessageClassObjectRootImpl::WriteHelp(const MsgIdMessageClassObjectRootImpl &object,
                                                   const String &paramText, IHelpWriter *writer,
                                                   DWORD flags) {
  if (object.m_name.IsEmpty() || !writer) return S_OK;
  String line(u"Name:        ");
  line += object.m_name;
  HRESULT hr = writer->WriteLine(line.c_str(), flags);
  if (!object.m_description.IsEmpty()) {
    line = u"Description: ";
    line += object.m_description;
    hr = writer->WriteLine(line.c_str(), flags);
  }
  if (paramText.IsEmpty()) return hr;
  const std::vector<String> tokens = SplitParameterText(paramText);
  if (tokens.size() % 3 != 0) return hr;
  for (size_t i = 0; i < tokens.size(); i += 3) {
    const ScriptTriple t = DecodeTriple(tokens[i], tokens[i + 1], tokens[i + 2]);
    line = i == 0 ? String(u"Parameters:  ") : String::FromChar(13, u' ');
    line += t.name;
    if (i + 3 < tokens.size()) line += u",";
    hr = writer->WriteLine(line.c_str(), flags);
  }
  return hr;
}

String ScriptLanguageOf(IScriptHost *host) {
  if (!host) return String();
  BSTR language = nullptr;
  host->GetLanguage(&language);
  return String::FromBSTR(&language);
}

String CurrentLineOf(IScriptLineSource *line) {
  if (!line) return String();
  BSTR text = nullptr;
  line->GetCurrentLine(&text);
  return String::FromBSTR(&text);
}

HRESULT MsgIdMessageClassObjectRootImpl::FindCallInLine(const String &name, IScriptHost *host,
                                                        IScriptLineSource *lineSource,
                                                        VARIANT_BOOL *found, ULONG *start,
                                                        ULONG *end) {
  if (found) *found = VARIANT_FALSE;
  CComPtr<IScriptWriter> held;
  if (host) host->QueryInterface(IID_IScriptWriter, reinterpret_cast<void **>(&held.p));
  const String lineText = CurrentLineOf(lineSource);
  if (!(ScriptLanguageOf(host) == u"VBScript")) return S_OK;
  std::u16string line = lineText.ToStdWString(), n = name.ToStdWString();
  for (char16_t &c : line)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  for (char16_t &c : n)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  if (n.empty()) return S_OK;
  const size_t p = line.find(n);
  if (p == std::u16string::npos || p == 0 || line[p - 1] != u'.') return S_OK;
  const size_t e = p + n.size();
  if (e < line.size()) {
    const char16_t c = line[e];
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) return S_OK;
  }
  if (line.substr(0, p).find(u'\'') != std::u16string::npos) return S_OK;
  if (found) *found = VARIANT_TRUE;
  if (start) *start = ULONG(p);
  if (end) *end = ULONG(e);
  return S_OK;
}

// ---------------------------------------------------------------------------------------

LinkedClassObject::LinkedClassObject() : m_next(g_head) { g_head = this; }

LinkedClassObject::~LinkedClassObject() {
  for (LinkedClassObject **p = &g_head; *p; p = &(*p)->m_next) {
    if (*p == this) {
      *p = m_next;
      break;
    }
  }
}

LinkedClassObject *LinkedClassObject::Head() { return g_head; }

void RegisterMessageClassObjects(IVEKMessageClassRegistry *registry) {
  if (!registry) registry = VEK::GetMessageClassRegistry();
  if (!registry) return;
  for (LinkedClassObject *node = LinkedClassObject::Head(); node; node = node->Next())
    if (IMsgIdMessageClassObject *object = node->GetClassObject()) registry->Register(0, object);
}

// ---------------------------------------------------------------------------------------

MsgIdMessageClassObjectRootBase::MsgIdMessageClassObjectRootBase(DWORD id, const String &name,
                                                                 const String &category,
                                                                 const String &description,
                                                                 DWORD messageFlags, DWORD linkedId,
                                                                 const String &example)
    : MsgIdMessageClassObjectRootImpl(id, name, category, description, messageFlags, linkedId,
                                      example) {}

STDMETHODIMP MsgIdMessageClassObjectRootBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMsgIdMessageClassObject>(this, iid, out);
}

STDMETHODIMP MsgIdMessageClassObjectRootBase::GetId(DWORD *id) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

namespace {
HRESULT NewBstr(const String &text, BSTR *out) {
  if (!out) return E_POINTER;
  SysFreeString(*out);
  *out = text.IsEmpty() ? nullptr : SysAllocString(text.c_str());
  return S_OK;
}
}  // namespace

STDMETHODIMP MsgIdMessageClassObjectRootBase::GetName(BSTR *name) { return NewBstr(m_name, name); }
STDMETHODIMP MsgIdMessageClassObjectRootBase::GetCategory(BSTR *category) {
  return NewBstr(m_category, category);
}
STDMETHODIMP MsgIdMessageClassObjectRootBase::GetDescription(IZELString **description) {
  if (!description) return E_POINTER;
  m_description.GetInterface(description);
  return S_OK;
}
STDMETHODIMP MsgIdMessageClassObjectRootBase::IsAutomationMethod(DWORD, VARIANT_BOOL *yes) {
  if (!yes) return E_POINTER;
  *yes = m_automationMethod ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP MsgIdMessageClassObjectRootBase::HasOptionFlag(DWORD, VARIANT_BOOL *yes) {
  if (!yes) return E_POINTER;
  *yes = m_optionFlag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP MsgIdMessageClassObjectRootBase::CreateMessage(DWORD, DISPPARAMS *,
                                                            IMessage **message) {
  if (message) *message = nullptr;
  return E_NOTIMPL;
}

String MsgIdMessageClassObjectRootBase::MessageParamText(IMessage *) const { return String(); }

STDMETHODIMP MsgIdMessageClassObjectRootBase::MessageToScript(DWORD, IMessage *message,
                                                              IScriptWriter *writer, DWORD flags) {
  if (!message || !writer) return E_FAIL;
  return MsgIdMessageClassObjectRootImpl::WriteCall(*this, MessageParamText(message), writer,
                                                    flags);
}

STDMETHODIMP MsgIdMessageClassObjectRootBase::WriteCall(DWORD, IScriptWriter *writer, DWORD flags) {
  if (!writer) return E_FAIL;
  if (!m_example.IsEmpty()) return writer->Write(m_example.c_str(), flags);
  return MsgIdMessageClassObjectRootImpl::WriteCall(*this, DefaultCallText(), writer, flags);
}

STDMETHODIMP MsgIdMessageClassObjectRootBase::WriteHelp(DWORD, IHelpWriter *writer, DWORD flags) {
  return MsgIdMessageClassObjectRootImpl::WriteHelp(*this, HelpText(), writer, flags);
}

// ---------------------------------------------------------------------------------------

STDMETHODIMP MsgIdMessageClassObjectRoot<1>::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IScriptLinkedDialog,
                                qv::ThenBase<MsgIdMessageClassObjectRootBase>>(this, iid, out);
}

STDMETHODIMP MsgIdMessageClassObjectRoot<1>::FindCallInLine(DWORD, IScriptHost *host,
                                                            IScriptLineSource *line,
                                                            VARIANT_BOOL *found, ULONG *start,
                                                            ULONG *end) {
  return MsgIdMessageClassObjectRootImpl::FindCallInLine(m_name, host, line, found, start, end);
}

STDMETHODIMP MsgIdMessageClassObjectRoot<1>::OpenDialog(DWORD, DWORD, HWND, IScriptHost *,
                                                        IScriptLineSource *, IUnknown *target) {
  CComPtr<IMessageHandler> handler;
  if (target) target->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&handler.p));
  if (!handler) return S_FALSE;
  CComPtr<IMessage> message;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(m_linkedId, 1, 0, nullptr, nullptr, &message.p);
  if (message) handler->HandleMessage(message);
  return S_FALSE;
}

}  // namespace ZEL
