// The text writer of scripts and help: the IScriptWriter and IHelpWriter into which class
// objects write recorded messages, default calls and command help.
//
// Forms (VBScript; written and recognised, never run):
// - a call: "Call Doc.Find (1, True, "x")", with no parentheses when it has no arguments;
//   texts (code 2) are string literals (VBScriptStringBody), truth values (code 5) True or
//   False (a value of "0", "false" or empty is False), other codes are written as they are;
// - an array: "Dim A(n)" with n the last index, then "A(i) = v" per element (blanks around
//   an element dropped); a call refers to it by its name;
// - an assignment: "x = v", v as in a call;
// - waits: "WaitFor h, m, s", "WaitUntil h, m, s", "WaitUntilNext m";
// - the repeat over blocks: "Call Doc.RepeatSelectEachBlock";
// - a member call: "Call v.Member (1, 0.5)" (VARIANT values: integers in decimal, doubles in
//   their shortest classic form, texts as literals, truth values True or False);
// - an object: "Set v = CreateObject("ProgID")"; an object assigned: "Set Doc.Member = v";
// - the document variable: the object name (index 0) or the name and the index.
// Variable names (IScriptVariableNames): a base not yet registered is unique as it is, else
// the base with the first free number from 2.
// Every line the builders make ends in "\n". The writer keeps the pieces in the order they
// were written, each with its flags.
//
// Threads: one thread at a time.
#pragma once

#include <utility>
#include <vector>

#include "messages/script/scriptface.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// A value as a call or an assignment writes it.
String ScriptValueText(const String &value, DWORD code);

class ScriptTextWriter final : public IScriptWriter, public IScriptVariableNames {
 public:
  // A new writer with one reference; calls go to the object objectName.
  static CComPtr<ScriptTextWriter> Create(const String &objectName = u"Doc");

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Write(const WCHAR *text, DWORD flags) override;
  STDMETHODIMP WriteRepeatSelectEach(DWORD argument, DWORD flags) override;
  STDMETHODIMP WriteWait(DWORD reserved, DWORD mode, double seconds, double zone,
                         DWORD flags) override;
  STDMETHODIMP NewCall(DWORD reserved, IScriptCallBuilder **builder) override;
  STDMETHODIMP NewArray(DWORD reserved, IScriptArrayBuilder **builder) override;
  STDMETHODIMP NewAssignment(DWORD reserved, IScriptAssignmentBuilder **builder) override;
  STDMETHODIMP GetObjectName(DWORD reserved, IZELString **name) override;
  STDMETHODIMP MemberName(IZELString *variable, IZELString *member, IZELString **name) override;
  STDMETHODIMP AssignObject(IZELString *member, IZELString *variable, DWORD reserved,
                            DWORD flags) override;
  STDMETHODIMP CallMember(IZELString *member, ULONG count, const WCHAR *const *names,
                          const VARIANT *values, DWORD flags) override;
  STDMETHODIMP CreateObject(IZELString *variable, const WCHAR *progId, DWORD flags) override;
  STDMETHODIMP GetDocumentVariable(LONG index, IZELString **name) override;

  STDMETHODIMP UniqueName(const WCHAR *base, IZELString **name) override;
  STDMETHODIMP RegisterName(IZELString *name) override;

  // All text written so far.
  String Text() const;
  const std::vector<std::pair<String, DWORD>> &Pieces() const { return m_pieces; }
  void Clear() { m_pieces.clear(); }

 private:
  explicit ScriptTextWriter(const String &objectName) : m_objectName(objectName) {}

  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<0>> m_refs;
  String m_objectName;
  std::vector<std::pair<String, DWORD>> m_pieces;
  std::vector<String> m_names;
};

// A VARIANT's value as a member call writes it; E_INVALIDARG for a type it does not write.
HRESULT ScriptVariantText(const VARIANT &value, String *text);

class HelpTextWriter final : public IHelpWriter {
 public:
  static CComPtr<HelpTextWriter> Create();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP WriteLine(const WCHAR *text, DWORD flags) override;

  const std::vector<String> &Lines() const { return m_lines; }
  // The lines joined, each followed by "\n".
  String Text() const;

 private:
  HelpTextWriter() = default;
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<0>> m_refs;
  std::vector<String> m_lines;
};

}  // namespace ZEL
