// What the automation tests share: a document manager with a document whose recording
// holds records of known samples, a recording event sink, a fake numerical server, a fake
// scriptable message class, and late-bound calls by name as a script engine makes them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/vekcore.h"
#include "messages/script/scriptface.h"
#include "storage/zelstg.h"
#include "trevo/automation/autoapplication.h"
#include "trevo/automation/automation.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevo/testing/recording_fixture.h"
#include "trevo/testing/records_fixture.h"
#include "trevo/testing/host_fixtures.h"

namespace autotest {

// Holds and clears a VARIANT.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var &) = delete;
  VARIANT *operator&() { return &v; }
};

inline VARIANT I4(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
inline VARIANT Str(const char16_t *s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

// Samples are single precision widened: compared within their precision.
inline void ExpectNear(const std::vector<double> &got, const std::vector<double> &expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
}

// Calls a member by name as a script engine does: the ids first, then Invoke with the
// arguments in reverse order. args are in call order and are cleared afterwards.
inline HRESULT CallByName(IDispatch *object, const char16_t *name, std::vector<VARIANT> args,
                          VARIANT *result = nullptr, WORD flags = DISPATCH_METHOD) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()),
                    0};
  EXCEPINFO error{};
  hr = object->Invoke(id, IID_NULL, 0x409, flags, &params, result, &error, nullptr);
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  if (hr == DISP_E_EXCEPTION) hr = error.scode;
  for (VARIANT &v : args) VariantClear(&v);
  return hr;
}

// A new object of these fixtures (each starts with a count of one), held once.
template <class T, class... A>
CComPtr<T> Held(A &&...args) {
  CComPtr<T> p;
  p.Attach(new T(std::forward<A>(args)...));
  return p;
}

// An event sink: records every event (dispid, arguments as sent, locale); an action may run
// inside the handler.
class Sink final : public qv::UnknownImpl<IDispatch> {
 public:
  struct Seen {
    DISPID id;
    LCID lcid;
    std::vector<VARTYPE> types;  // as sent: last argument first
    std::vector<double> numbers;
    std::u16string text;
  };
  std::vector<Seen> seen;
  std::function<void()> onEvent;

  STDMETHODIMP GetTypeInfoCount(UINT *n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *,
                      UINT *) override {
    Seen s{id, lcid, {}, {}, {}};
    for (UINT i = 0; p && i < p->cArgs; ++i) {
      const VARIANT &a = p->rgvarg[i];
      s.types.push_back(a.vt);
      if (a.vt == VT_I4) s.numbers.push_back(a.lVal);
      if (a.vt == VT_R8) s.numbers.push_back(a.dblVal);
      if (a.vt == VT_BOOL) s.numbers.push_back(a.boolVal);
      if (a.vt == VT_BSTR) s.text = a.bstrVal ? a.bstrVal : u"";
    }
    seen.push_back(s);
    if (onEvent) onEvent();
    return S_OK;
  }
};

// A numerical server with "PutFullMatrix" at the given dispid; records each call.
class MatrixServer final : public qv::UnknownImpl<IDispatch> {
 public:
  explicit MatrixServer(DISPID id) : id(id) {}
  DISPID id;
  int lookups = 0;
  struct Call {
    std::u16string name, workspace;
    std::vector<double> real, imag;
  };
  std::vector<Call> calls;

  STDMETHODIMP GetTypeInfoCount(UINT *n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    ++lookups;
    if (std::u16string(names[0]) != u"PutFullMatrix") return DISP_E_UNKNOWNNAME;
    ids[0] = id;
    return S_OK;
  }
  static std::vector<double> Doubles(const VARIANT &v) {
    std::vector<double> out;
    if (v.vt != (VT_ARRAY | VT_R8) || !v.parray) return out;
    const auto *d = static_cast<const double *>(v.parray->pvData);
    out.assign(d, d + v.parray->rgsabound[0].cElements);
    return out;
  }
  STDMETHODIMP Invoke(DISPID called, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *,
                      UINT *) override {
    if (called != id || !p || p->cArgs != 4) return DISP_E_MEMBERNOTFOUND;
    calls.push_back({p->rgvarg[3].bstrVal ? p->rgvarg[3].bstrVal : u"",
                     p->rgvarg[2].bstrVal ? p->rgvarg[2].bstrVal : u"", Doubles(p->rgvarg[1]),
                     Doubles(p->rgvarg[0])});
    return S_OK;
  }
};

// A message that counts its deliveries (a sender is set on it while it is delivered).
class CountedMessage final : public qv::UnknownImpl<IMessage, IPersistObject> {
 public:
  CountedMessage(DWORD id, DWORD flags, int *deliveries)
      : m_id(id), m_flags(flags), m_deliveries(deliveries) {}
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetId(DWORD *id) override {
    *id = m_id;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    *flags = m_flags;
    return S_OK;
  }
  STDMETHODIMP Clone(IMessage **copy) override {
    *copy = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetData(const void **data) override {
    *data = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetSender(const void *sender) override {
    if (!sender) return S_OK;
    ++*m_deliveries;
    if (onDelivery) onDelivery();
    return S_OK;
  }
  STDMETHODIMP IsSender(const void *, VARIANT_BOOL *is) override {
    *is = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetKey(IUnknown **key) override {
    *key = nullptr;
    return E_NOTIMPL;
  }
  std::function<void()> onDelivery;  // runs at each delivery

 private:
  DWORD m_id, m_flags;
  int *m_deliveries;
};

// A catalogue command of one name taking a fixed number of positional arguments; the
// messages it builds count their deliveries.
class CommandClass final : public qv::UnknownImpl<IMsgIdMessageClassObject> {
 public:
  CommandClass(const char16_t *name, UINT arguments, bool automation = true)
      : name(name), arguments(arguments), automation(automation) {}
  std::u16string name;
  UINT arguments;
  bool automation;
  int built = 0, deliveries = 0;
  std::vector<LONG> lastArguments;
  // When set, makes the message sent in place of the counted one.
  std::function<CComPtr<IMessage>()> make;

  STDMETHODIMP GetId(DWORD *id) override {
    *id = 0x800C7F01;
    return S_OK;
  }
  STDMETHODIMP GetName(BSTR *out) override {
    *out = SysAllocString(name.c_str());
    return S_OK;
  }
  STDMETHODIMP GetCategory(BSTR *out) override {
    *out = SysAllocString(u"Test");
    return S_OK;
  }
  STDMETHODIMP GetDescription(IZELString **d) override {
    *d = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP IsAutomationMethod(DWORD, VARIANT_BOOL *yes) override {
    *yes = automation ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP HasOptionFlag(DWORD, VARIANT_BOOL *yes) override {
    *yes = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP CreateMessage(DWORD, DISPPARAMS *params, IMessage **message) override {
    *message = nullptr;
    if (!params || params->cArgs != arguments) return DISP_E_BADPARAMCOUNT;
    lastArguments.clear();
    for (UINT i = params->cArgs; i-- > 0;) {
      VARIANT v;
      VariantInit(&v);
      if (FAILED(VariantChangeTypeEx(&v, &params->rgvarg[i], 1033, 0, VT_I4)))
        return DISP_E_OVERFLOW;
      lastArguments.push_back(v.lVal);
    }
    ++built;
    if (make) {
      *message = make().Detach();
      return *message ? S_OK : E_FAIL;
    }
    *message = new CountedMessage(0x800C7F01, 0x80000, &deliveries);  // its own count
    return S_OK;
  }
  STDMETHODIMP MessageToScript(DWORD, IMessage *, IScriptWriter *, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP WriteCall(DWORD, IScriptWriter *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteHelp(DWORD, IHelpWriter *, DWORD) override { return E_NOTIMPL; }
};

// Registers a command class for the length of a test.
struct RegisteredCommand {
  // Takes the new class's own count.
  explicit RegisteredCommand(CommandClass *c) {
    command.Attach(c);
    VEK::GetMessageClassRegistry()->Register(0, command);
  }
  ~RegisteredCommand() { VEK::GetMessageClassRegistry()->Unregister(0, command); }
  CComPtr<CommandClass> command;
};

// The least recording file the program opens: a data-file header of two channels and no
// records, and an empty block stream.
inline void WriteLeastRecording(const ZEL::String &path) {
  ASSERT_EQ(datatesting::MakeLeastRecordingFile(path), S_OK);
}

// The manager with the type library registered and one new document, its automation object
// at hand; the fake host's automation answers are reset around each test.
class AutoTest : public dmtest::ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    ASSERT_EQ(ZEL::RegisterTypeLibrary(), S_OK);
    trevotest::DefaultHost().ResetAutomation();
  }
  void TearDown() override {
    trevotest::DefaultHost().ResetAutomation();
    ManagerTest::TearDown();
  }
  DTrevoDocument *MakeDocument() {
    auto *made = static_cast<DTrevoDocument *>(NewDocument());
    return made;
  }
  CComPtr<ZEL::IZELTrevoDocument> AutomationOf(DTrevoDocument *doc) {
    CComPtr<ZEL::IZELTrevoDocument> face;
    if (doc && doc->Automation())
      doc->Automation()->QueryInterface(ZEL::IID_IZELTrevoDocument,
                                        reinterpret_cast<void **>(&face.p));
    return face;
  }
};

}  // namespace autotest
