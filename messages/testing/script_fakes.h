// What the script tests share: a script host with a language and an evaluator that
// answers each expression as itself, a line source, a handler that keeps the messages it
// is handed, and a script writer that records every builder call.
#pragma once

#include <string>
#include <vector>

#include "messages/script/scriptface.h"
#include "platform/com/atlbase.h"
#include "platform/com/unknown_impl.h"
#include "utility/text/zelstring.h"

namespace scripttest {

inline std::u16string S(const ZEL::String &s) { return s.ToStdWString(); }
// Texts for failure messages, in UTF-8.
inline std::string N(const std::u16string &s) { return ZEL::String::FromStdWString(s).ToUtf8(); }
// A std::u16string must not be built from a null pointer, so null is shown as an empty text.
inline std::string N(const char16_t *s) { return N(std::u16string(s ? s : u"")); }
// Null becomes the empty string, so a missing name or value shows up in the log as an empty field.
inline ZEL::String In(IZELString *s) { return s ? ZEL::String::FromInterface(s) : ZEL::String(); }

// One object carries both interfaces and keeps its own count. It must be created with new, since
// the Release that brings the count to zero deletes it.
class Host final : public IScriptHost, public IScriptEvaluator {
 public:
  explicit Host(const char16_t *language, bool evaluates = true)
      : m_language(language), m_evaluates(evaluates) {}
  virtual ~Host() = default;
  // A host made without evaluation refuses IScriptEvaluator.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Evaluation is hidden at QueryInterface only; Evaluate itself still works when called through
    // the C++ class.
    if (m_evaluates) return qv::QueryInterfaceList<IScriptHost, IScriptEvaluator>(this, iid, out);
    return qv::QueryInterfaceList<IScriptHost>(this, iid, out);
  }
  // The count is a plain LONG without interlocking, so a host belongs to one thread.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is copied first because m_refs no longer exists after the delete.
    const LONG n = --m_refs;
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP GetLanguage(BSTR *language) override {
    *language = SysAllocString(m_language.c_str());
    return S_OK;
  }
  STDMETHODIMP Evaluate(BSTR expression, VARIANT *result) override {
    // Nothing is computed: "1+2" comes back as the text "1+2", not as 3. The old content of the
    // VARIANT is overwritten without being cleared, so it should be passed in empty. The caller
    // frees the new BSTR.
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(expression);
    return S_OK;
  }

 private:
  // The creator holds the first reference and gives it up with Release.
  LONG m_refs = 1;
  std::u16string m_language;
  bool m_evaluates;
};

class Line final : public qv::UnknownImpl<IScriptLineSource> {
 public:
  explicit Line(const char16_t *text) : m_text(text) {}
  // Each call allocates a fresh BSTR, which the caller frees. The source never moves on, so
  // repeated calls give the same line.
  STDMETHODIMP GetCurrentLine(BSTR *line) override {
    *line = SysAllocString(m_text.c_str());
    return S_OK;
  }

 private:
  std::u16string m_text;
};

class Handler final : public qv::UnknownImpl<IMessageHandler> {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    // The CComPtr made here adds a reference, so a message stays alive for the test after its
    // sender has released it.
    messages.emplace_back(message);
    return 1;
  }
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **) override { return E_NOTIMPL; }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }

  std::vector<CComPtr<IMessage>> messages;
};

// Records each call to it and its builders as one text: "Write|<text>|<flags hex>",
// "Element|<text>", "Argument|<name>|<value>|<code>", "Assign|<name>|<value>|<code>".
class RecordingWriter final : public qv::UnknownImpl<IScriptWriter> {
 public:
  // The writer and its builders append to this one list, so it shows the order of calls across
  // them. Nothing empties it between steps of a test.
  std::vector<std::u16string> log;

  STDMETHODIMP Write(const WCHAR *text, DWORD flags) override {
    log.push_back(u"Write|" + std::u16string(text) + u"|" + Hex(flags));
    return S_OK;
  }
  // Calls that are refused leave no entry in the log.
  STDMETHODIMP WriteRepeatSelectEach(DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteWait(DWORD, DWORD, double, double, DWORD) override { return E_NOTIMPL; }
  // The builder keeps a bare pointer to this writer and adds no reference, so the writer must
  // outlive each builder it hands out. The same goes for the array and assignment builders.
  STDMETHODIMP NewCall(DWORD, IScriptCallBuilder **builder) override {
    *builder = new Call(this);
    return S_OK;
  }
  STDMETHODIMP NewArray(DWORD, IScriptArrayBuilder **builder) override {
    *builder = new Array(this);
    return S_OK;
  }
  STDMETHODIMP NewAssignment(DWORD, IScriptAssignmentBuilder **builder) override {
    *builder = new Assign(this);
    return S_OK;
  }
  STDMETHODIMP GetObjectName(DWORD, IZELString **name) override {
    ZEL::String(u"Doc").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP MemberName(IZELString *variable, IZELString *member, IZELString **name) override {
    ZEL::String::FromStdWString(S(In(variable)) + u"." + S(In(member))).GetInterface(name);
    return S_OK;
  }
  // The unnamed DWORD is not recorded, so a test cannot check it through the log.
  STDMETHODIMP AssignObject(IZELString *member, IZELString *variable, DWORD,
                            DWORD flags) override {
    log.push_back(u"AssignObject|" + S(In(member)) + u"|" + S(In(variable)) + u"|" + Hex(flags));
    return S_OK;
  }
  // This refusal stops SelectionMsgIdMessageClassObject::MessageToScript at its range call: the
  // log then holds the CreateObject entry but no AssignObject.
  STDMETHODIMP CallMember(IZELString *, ULONG, const WCHAR *const *, const VARIANT *,
                          DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateObject(IZELString *variable, const WCHAR *progId, DWORD flags) override {
    log.push_back(u"CreateObject|" + S(In(variable)) + u"|" + std::u16string(progId) + u"|" +
                  Hex(flags));
    return S_OK;
  }
  STDMETHODIMP GetDocumentVariable(LONG, IZELString **name) override {
    ZEL::String(u"Doc").GetInterface(name);
    return S_OK;
  }

 private:
  static std::u16string Hex(DWORD v) {
    std::u16string s;
    const char *digits = "0123456789ABCDEF";
    // Takes four bits at a time from the top, giving eight digits with leading zeros: 0x2A becomes
    // "0000002A".
    for (int i = 28; i >= 0; i -= 4) s += char16_t(digits[(v >> i) & 0xF]);
    return s;
  }
  // Makes one character, so it reads as a number only from 0 to 9: 3 gives "3", but 10 gives ":",
  // the character after "9".
  static std::u16string Code(DWORD c) { return std::u16string(1, char16_t(u'0' + c)); }

  struct Call final : qv::UnknownImpl<IScriptCallBuilder> {
    explicit Call(RecordingWriter *w) : w(w) {}
    STDMETHODIMP Begin(IZELString *, IZELString *) override { return S_OK; }
    STDMETHODIMP AddArgument(IZELString *name, IZELString *value, DWORD code) override {
      w->log.push_back(u"Argument|" + S(In(name)) + u"|" + S(In(value)) + u"|" + Code(code));
      return S_OK;
    }
    STDMETHODIMP GetText(IZELString **text) override {
      // The text is the same whatever was added; arguments can be checked in the log only.
      ZEL::String(u"call").GetInterface(text);
      return S_OK;
    }
    RecordingWriter *w;
  };
  struct Array final : qv::UnknownImpl<IScriptArrayBuilder> {
    explicit Array(RecordingWriter *w) : w(w) {}
    // The name is not logged. It comes back through GetReference, which gives an empty string if
    // SetName was not called before.
    STDMETHODIMP SetName(IZELString *n) override {
      name = In(n);
      return S_OK;
    }
    STDMETHODIMP AddElement(IZELString *e) override {
      w->log.push_back(u"Element|" + S(In(e)));
      return S_OK;
    }
    STDMETHODIMP GetText(IZELString **text) override {
      ZEL::String(u"dim").GetInterface(text);
      return S_OK;
    }
    STDMETHODIMP GetReference(IZELString **text) override {
      name.GetInterface(text);
      return S_OK;
    }
    RecordingWriter *w;
    ZEL::String name;
  };
  struct Assign final : qv::UnknownImpl<IScriptAssignmentBuilder> {
    explicit Assign(RecordingWriter *w) : w(w) {}
    STDMETHODIMP SetName(DWORD, IZELString *n) override {
      name = In(n);
      return S_OK;
    }
    STDMETHODIMP SetValue(DWORD, IZELString *v, DWORD code) override {
      // The entry uses the name held at this moment, so SetName has to come first; otherwise the
      // name field is empty, as in "Assign||5|0".
      w->log.push_back(u"Assign|" + S(name) + u"|" + S(In(v)) + u"|" + Code(code));
      return S_OK;
    }
    STDMETHODIMP GetText(DWORD, IZELString **text) override {
      ZEL::String(u"assign").GetInterface(text);
      return S_OK;
    }
    RecordingWriter *w;
    ZEL::String name;
  };
};

// Keeps the flags of every help line; refuses the first `refuse` lines with E_FAIL.
class RecordingHelpWriter final : public qv::UnknownImpl<IHelpWriter> {
 public:
  std::vector<DWORD> flags;
  size_t refuse = 0;

  STDMETHODIMP WriteLine(const WCHAR *, DWORD f) override {
    flags.push_back(f);
    // The line is counted before the test, so refused lines are recorded too. With refuse at 2,
    // the sizes 1 and 2 give E_FAIL and the third line gives S_OK.
    return flags.size() <= refuse ? E_FAIL : S_OK;
  }
};

}  // namespace scripttest
