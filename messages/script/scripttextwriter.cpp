/*
 * Turns recorded calls, arrays, assignments, waits and object statements into VBScript lines, and
 * help into plain lines. A caller gets a builder from ScriptTextWriter, fills it, reads its text
 * and passes that text to Write itself, because builders hold no link to the writer. The writer's
 * own statements end in Write too, so m_pieces grows in call order, and Text joins it. Values
 * become VBScript through ScriptValueText, or through ScriptVariantText when they arrive as
 * VARIANTs. Variable names are a separate list: UniqueName only looks in it, and RegisterName is
 * what adds to it.
 */
#include "messages/script/scripttextwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "messages/script/scriptlines.h"
#include "platform/com/unknown_impl.h"
#include "utility/text/stringstream.h"

namespace ZEL {

namespace {

String In(IZELString *s) { return s ? String::FromInterface(s) : String(); }

String Trim(const String &s) { return s.Trimmed(); }

// The COM text getters return through here, so a null out pointer gives E_POINTER in all of them.
HRESULT Out(const String &s, IZELString **out) {
  if (!out) return E_POINTER;
  s.GetInterface(out);
  return S_OK;
}

// Adds no reference: the caller takes over the one the object arrives with. With a null out
// pointer that reference is released here, or the new builder would leak.
template <class I>
HRESULT Hand(I *object, I **out) {
  if (!out) {
    object->Release();
    return E_POINTER;
  }
  *out = object;
  return S_OK;
}

class CallBuilder final : public qv::UnknownImpl<IScriptCallBuilder> {
 public:
  // Clearing the arguments lets one builder serve several calls; without it the next call would
  // repeat the earlier ones.
  STDMETHODIMP Begin(IZELString *objectName, IZELString *command) override {
    m_head = In(objectName);
    m_head += u".";
    m_head += In(command);
    m_args.clear();
    return S_OK;
  }
  // The argument's name is ignored: arguments are positional, so the order of these calls is their
  // order in the script. The value is converted at once, which leaves GetText only joining to do.
  STDMETHODIMP AddArgument(IZELString *, IZELString *value, DWORD code) override {
    m_args.push_back(ScriptValueText(In(value), code));
    return S_OK;
  }
  STDMETHODIMP GetText(IZELString **text) override {
    String line(u"Call ");
    line += m_head;
    if (!m_args.empty()) {
      line += u" (";
      for (size_t i = 0; i < m_args.size(); ++i) {
        if (i) line += u", ";
        line += m_args[i];
      }
      line += u")";
    }
    line += u"\n";
    return Out(line, text);
  }

 private:
  String m_head;
  std::vector<String> m_args;
};

class ArrayBuilder final : public qv::UnknownImpl<IScriptArrayBuilder> {
 public:
  STDMETHODIMP SetName(IZELString *name) override {
    m_name = In(name);
    return S_OK;
  }
  // Elements get no quoting here, unlike call arguments, so a text element must already be a
  // VBScript literal.
  STDMETHODIMP AddElement(IZELString *element) override {
    m_elements.push_back(Trim(In(element)));
    return S_OK;
  }
  STDMETHODIMP GetText(IZELString **declaration) override {
    Automation::ClassicOStringStream out;
    // VBScript declares an array by its last index, so three elements give "Dim A(2)". The cast to
    // LONG comes before the subtraction because an unsigned size of 0 would wrap around.
    out << u"Dim " << m_name.c_str() << u"(" << (LONG(m_elements.size()) - 1) << u")\n";
    for (size_t i = 0; i < m_elements.size(); ++i)
      out << m_name.c_str() << u"(" << ULONG(i) << u") = " << m_elements[i].c_str() << u"\n";
    return Out(out.str(), declaration);
  }
  // The bare name goes into a call as an argument; its code must be neither text nor bool, or the
  // name would be written as a literal.
  STDMETHODIMP GetReference(IZELString **reference) override { return Out(m_name, reference); }

 private:
  String m_name;
  std::vector<String> m_elements;
};

// Name and value may be set in either order; the last of each counts, and GetText clears neither.
class AssignmentBuilder final : public qv::UnknownImpl<IScriptAssignmentBuilder> {
 public:
  STDMETHODIMP SetName(DWORD, IZELString *variable) override {
    m_name = In(variable);
    return S_OK;
  }
  STDMETHODIMP SetValue(DWORD, IZELString *value, DWORD code) override {
    m_value = ScriptValueText(In(value), code);
    return S_OK;
  }
  STDMETHODIMP GetText(DWORD, IZELString **text) override {
    String line = m_name;
    line += u" = ";
    line += m_value;
    line += u"\n";
    return Out(line, text);
  }

 private:
  String m_name;
  String m_value;
};

// Whole seconds of a wait, never negative and at most what 32 bits hold.
ULONG WholeSeconds(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(seconds > 0)) return 0;
  // Tested before the conversion, since a larger value would not fit in 32 bits.
  if (seconds >= 4294967295.0) return 0xFFFFFFFFu;
  return ULONG(std::llround(seconds));
}

}  // namespace

String ScriptValueText(const String &value, DWORD code) {
  if (code == kScriptText) {
    String s(u"\"");
    s += VBScriptStringBody(value);
    s += u"\"";
    return s;
  }
  if (code == kScriptBool) {
    const String t = value.Trimmed();
    // "false" counts anywhere in the text and in any case, so " FALSE " gives False, while "1" or
    // "no" gives True.
    const bool isFalse = t.IsEmpty() || t == u"0" || ContainsNoCase(t, u"false");
    return isFalse ? String(u"False") : String(u"True");
  }
  return value;
}

CComPtr<ScriptTextWriter> ScriptTextWriter::Create(const String &objectName) {
  CComPtr<ScriptTextWriter> p;
  p = new ScriptTextWriter(objectName);
  return p;
}

STDMETHODIMP ScriptTextWriter::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IScriptWriter, IScriptVariableNames>(this, iid, out);
}
STDMETHODIMP_(ULONG) ScriptTextWriter::AddRef() { return m_refs.AddRef(); }
STDMETHODIMP_(ULONG) ScriptTextWriter::Release() { return m_refs.Release(this); }

// Adds no line end, so the text must bring its own. A null text is still recorded, as an empty
// piece with its flags.
STDMETHODIMP ScriptTextWriter::Write(const WCHAR *text, DWORD flags) {
  m_pieces.emplace_back(String(text ? text : u""), flags);
  return S_OK;
}

STDMETHODIMP ScriptTextWriter::WriteRepeatSelectEach(DWORD, DWORD flags) {
  String line(u"Call ");
  line += m_objectName;
  line += u".RepeatSelectEachBlock\n";
  return Write(line, flags);
}

// Modes 0 and 1 split the rounded seconds: 3725.4 becomes 3725 and is written "1, 2, 5". Mode 2
// writes whole minutes, 62 here, and drops the other 5 seconds. Hours do not wrap at 24: 90000
// seconds give "25, 0, 0".
STDMETHODIMP ScriptTextWriter::WriteWait(DWORD, DWORD mode, double seconds, double, DWORD flags) {
  if (mode > 2) return E_INVALIDARG;
  const ULONG s = WholeSeconds(seconds);
  Automation::ClassicOStringStream out;
  out << WaitFormName(mode).c_str() << u" ";
  if (mode == 2)
    out << ULONG(s / 60);
  else
    out << ULONG(s / 3600) << u", " << ULONG(s / 60 % 60) << u", " << ULONG(s % 60);
  out << u"\n";
  return Write(out.str(), flags);
}

STDMETHODIMP ScriptTextWriter::NewCall(DWORD, IScriptCallBuilder **builder) {
  return Hand<IScriptCallBuilder>(new CallBuilder, builder);
}
STDMETHODIMP ScriptTextWriter::NewArray(DWORD, IScriptArrayBuilder **builder) {
  return Hand<IScriptArrayBuilder>(new ArrayBuilder, builder);
}
STDMETHODIMP ScriptTextWriter::NewAssignment(DWORD, IScriptAssignmentBuilder **builder) {
  return Hand<IScriptAssignmentBuilder>(new AssignmentBuilder, builder);
}
STDMETHODIMP ScriptTextWriter::GetObjectName(DWORD, IZELString **name) {
  return Out(m_objectName, name);
}

STDMETHODIMP ScriptTextWriter::MemberName(IZELString *variable, IZELString *member,
                                          IZELString **name) {
  String text = In(variable);
  text += u".";
  text += In(member);
  return Out(text, name);
}

// VBScript needs Set to assign an object reference; a plain "=" would assign a value instead.
STDMETHODIMP ScriptTextWriter::AssignObject(IZELString *member, IZELString *variable, DWORD,
                                            DWORD flags) {
  String line(u"Set ");
  line += In(member);
  line += u" = ";
  line += In(variable);
  line += u"\n";
  return Write(line, flags);
}

STDMETHODIMP ScriptTextWriter::CallMember(IZELString *member, ULONG count, const WCHAR *const *,
                                          const VARIANT *values, DWORD flags) {
  if (count && !values) return E_INVALIDARG;
  String line(u"Call ");
  line += In(member);
  if (count) {
    line += u" (";
    for (ULONG i = 0; i < count; ++i) {
      String value;
      // A value that cannot be written ends the call before Write, so no partial line reaches the
      // pieces.
      if (HRESULT hr = ScriptVariantText(values[i], &value); FAILED(hr)) return hr;
      if (i) line += u", ";
      line += value;
    }
    line += u")";
  }
  line += u"\n";
  return Write(line, flags);
}

STDMETHODIMP ScriptTextWriter::CreateObject(IZELString *variable, const WCHAR *progId,
                                            DWORD flags) {
  if (!progId) return E_INVALIDARG;
  String line(u"Set ");
  line += In(variable);
  line += u" = CreateObject(\"";
  line += VBScriptStringBody(String(progId));
  line += u"\")\n";
  return Write(line, flags);
}

STDMETHODIMP ScriptTextWriter::GetDocumentVariable(LONG index, IZELString **name) {
  String text = m_objectName;
  if (index > 0) text += String::FromUtf8(std::to_string(index));
  return Out(text, name);
}

// Does not reserve the name: until RegisterName is called, the same base gives the same answer.
// With "x" and "x2" registered, "x" gives "x3".
STDMETHODIMP ScriptTextWriter::UniqueName(const WCHAR *base, IZELString **name) {
  if (!base) return E_INVALIDARG;
  auto taken = [&](const String &n) {
    return std::find(m_names.begin(), m_names.end(), n) != m_names.end();
  };
  String candidate(base);
  for (LONG n = 2; taken(candidate); ++n) {
    // Starts again from the base, so that numbers replace each other rather than pile up as in
    // "x23".
    candidate = String(base);
    candidate += String::FromUtf8(std::to_string(n));
  }
  return Out(candidate, name);
}

// Names stay for the writer's lifetime, as Clear empties only the pieces. A name registered twice
// does no harm, since the search asks only whether it is present.
STDMETHODIMP ScriptTextWriter::RegisterName(IZELString *name) {
  const String text = In(name);
  if (text.IsEmpty()) return E_INVALIDARG;
  m_names.push_back(text);
  return S_OK;
}

// Matches the exact variant type, so by-reference and empty variants are refused too, with *text
// left as it was.
HRESULT ScriptVariantText(const VARIANT &value, String *text) {
  char digits[64];
  auto number = [&](auto v) {
    // to_chars ignores the locale and writes no terminating NUL, hence the string built from the
    // start and end pointers.
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    *text = String::FromUtf8(std::string(digits, end));
    return S_OK;
  };
  switch (value.vt) {
    case VT_I2:
      return number(LONG(value.iVal));
    case VT_I4:
      return number(LONG(value.lVal));
    case VT_UI4:
      return number(ULONG(value.ulVal));
    case VT_R8:
      return number(value.dblVal);
    // Any nonzero value counts as true; VARIANT_TRUE itself is -1.
    case VT_BOOL:
      *text = value.boolVal ? String(u"True") : String(u"False");
      return S_OK;
    // A null BSTR stands for an empty string in COM and is written as two quotes.
    case VT_BSTR:
      *text = ScriptValueText(String(value.bstrVal ? value.bstrVal : u""), kScriptText);
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

String ScriptTextWriter::Text() const {
  String all;
  for (const auto &[text, flags] : m_pieces) all += text;
  return all;
}

CComPtr<HelpTextWriter> HelpTextWriter::Create() {
  CComPtr<HelpTextWriter> p;
  p = new HelpTextWriter();
  return p;
}

STDMETHODIMP HelpTextWriter::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IHelpWriter>(this, iid, out);
}
STDMETHODIMP_(ULONG) HelpTextWriter::AddRef() { return m_refs.AddRef(); }
STDMETHODIMP_(ULONG) HelpTextWriter::Release() { return m_refs.Release(this); }
// Keeps the line without its end, which Text adds; unlike the script writer, it does not keep the
// flags.
STDMETHODIMP HelpTextWriter::WriteLine(const WCHAR *text, DWORD) {
  m_lines.emplace_back(text ? text : u"");
  return S_OK;
}
String HelpTextWriter::Text() const {
  String all;
  for (const String &line : m_lines) {
    all += line;
    all += u"\n";
  }
  return all;
}

}  // namespace ZEL
