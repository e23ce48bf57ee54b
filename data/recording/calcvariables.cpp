/*
 * Keeps calculation variables sorted by case-blind name, with a list of observers beside them. The
 * comparers read names through GetName, so a lookup by text wraps the text in a throwaway variable
 * and runs it through the same comparison. Add and AddFrom both go through Insert, which hands the
 * listed observers to the new variable, while Advise does the reverse for variables already held.
 * Clear has to undo those registrations before it empties the two arrays.
 */
#include "data/recording/calcvariables.h"

#include <algorithm>

#include "platform/base/wcrt.h"
#include "utility/arrays/interfaceenum.h"

namespace CalcVariable {

namespace {

using VariableEnum = InterfaceEnum::EnumArray<IEnumIZELCalcVariable, IZELCalcVariable>;
using NameEnum = InterfaceEnum::EnumArray<IEnumIAutoZELString, IAutoZELString>;

// A variable that is only a name, for lookups.
class NameProbe final : public qv::ImmortalObject<IZELCalcVariable> {
 public:
  // Holds the bare pointer without a reference, so the name must outlive the probe; in Find the
  // caller's argument or the local empty string does.
  explicit NameProbe(IZELString *name) : m_name(name) {}
  // Not a list: a lookup probe refuses every IID, IUnknown included, a null out too.
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetName(DWORD, IZELString **name) override {
    if (!name) return E_POINTER;
    *name = m_name;
    // The caller owns what it receives, so each call adds a reference. A null name goes out as
    // null with S_OK.
    if (m_name) m_name->AddRef();
    return S_OK;
  }
  STDMETHODIMP VariableReserved() override { return E_NOTIMPL; }
  STDMETHODIMP AddObserver(DWORD, ISimpleObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveObserver(DWORD, ISimpleObserver *) override { return E_NOTIMPL; }

 private:
  IZELString *m_name;
};

}  // namespace

// The shorter name is padded with 0, so a prefix sorts first: for "ab" and "ABC" the first two
// steps match, then 0 against 'c' gives -1. Folding works on single UTF-16 units.
int CompareNames(const ZEL::String &a, const ZEL::String &b) {
  const ULONG n = std::max(a.length(), b.length());
  for (ULONG i = 0; i < n; ++i) {
    const char16_t x = i < a.length() ? towlower(a.c_str()[i]) : 0;
    const char16_t y = i < b.length() ? towlower(b.c_str()[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The result of GetName is not looked at, so a null variable and one that sets no name both
// compare as the empty name.
ZEL::String NameOf(IZELCalcVariable *variable) {
  ZEL::String name;
  if (variable) variable->GetName(0, name.Out());
  return name;
}

STDMETHODIMP CalcVariablesImpl::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IZELCalcVariables>(this, iid, object);
}

STDMETHODIMP CalcVariablesImpl::Find(DWORD, IZELString *name, IZELCalcVariable **variable) {
  if (!variable) return E_POINTER;
  *variable = nullptr;
  const ZEL::String empty;  // none counts as the empty name
  NameProbe probe(name ? name : empty.AsInterface());
  const ULONG index = m_variables.FindByName(&probe);
  // Not found is a success code with a null variable, so a caller testing only for failure must
  // check the pointer too.
  if (index == VariableArray::kNotFound) return S_FALSE;
  *variable = m_variables.GetAt(index);
  (*variable)->AddRef();
  return S_OK;
}

STDMETHODIMP CalcVariablesImpl::EnumNames(DWORD, IEnumIAutoZELString **names) {
  return qv::ComBoundary([&]() -> HRESULT {
    InterfaceArray<IAutoZELString> list(m_variables.GetCount());
    for (ULONG i = 0; i < m_variables.GetCount(); ++i) {
      IZELString *name = nullptr;
      m_variables[i]->GetName(0, &name);
      list.Add(name);  // takes the reference GetName gave
    }
    NameEnum *made = NameEnum::Make(list);
    if (!made) return E_OUTOFMEMORY;
    // The enumerator is built even without an out pointer; the call then only reports whether it
    // could be made.
    if (names)
      *names = made;
    else
      made->Release();
    return S_OK;
  });
}

STDMETHODIMP CalcVariablesImpl::EnumVariables(DWORD, IEnumIZELCalcVariable **variables) {
  VariableEnum *made = VariableEnum::Make(m_variables);
  if (!made) return E_OUTOFMEMORY;
  if (variables)
    *variables = made;
  else
    made->Release();
  return S_OK;
}

HRESULT CalcVariablesImpl::Insert(IZELCalcVariable *variable) {
  // Storing comes first, so a variable that could not be stored is never given observers.
  if (m_variables.AddByName(variable) == VariableArray::kNotFound) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < m_observers.GetCount(); ++i) variable->AddObserver(0, m_observers[i]);
  return S_OK;
}

STDMETHODIMP CalcVariablesImpl::Add(DWORD, IZELCalcVariable *variable) {
  if (!variable) return E_INVALIDARG;
  return qv::ComBoundary([&] { return Insert(variable); });
}

STDMETHODIMP CalcVariablesImpl::AddFrom(DWORD, IZELCalcVariables *other) {
  if (!other) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IEnumIZELCalcVariable> walk;
    HRESULT hr = other->EnumVariables(0, &walk.p);
    if (FAILED(hr) || !walk) return FAILED(hr) ? hr : E_FAIL;
    for (;;) {
      IZELCalcVariable *next = nullptr;
      ULONG got = 0;
      hr = walk->Next(1, &next, &got);
      if (FAILED(hr)) return hr;
      // The end is read from the count, because the S_FALSE of a finished enumerator passes the
      // FAILED test above.
      if (got == 0 || !next) return S_OK;
      CComPtr<IZELCalcVariable> held;
      // Takes over the reference from Next, which is then released at the end of each pass, also
      // when Insert throws.
      held.Attach(next);
      Insert(next);
    }
  });
}

// Mode 0 registers the observer and mode 1 withdraws it.
STDMETHODIMP CalcVariablesImpl::Advise(DWORD mode, ISimpleObserver *observer) {
  if (mode > 1) return E_INVALIDARG;
  if (!observer) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    if (mode == 0) {
      // The list takes over a reference, so one is made for it here.
      observer->AddRef();
      m_observers.Add(observer);
      for (ULONG i = 0; i < m_variables.GetCount(); ++i) m_variables[i]->AddObserver(0, observer);
      return S_OK;
    }
    for (ULONG i = 0; i < m_variables.GetCount(); ++i) m_variables[i]->RemoveObserver(0, observer);
    for (ULONG i = 0; i < m_observers.GetCount(); ++i) {
      // An observer registered twice is listed twice, and one withdrawal drops one entry.
      if (m_observers[i] == observer) {
        m_observers.RemoveRange(i, i + 1, true);
        break;
      }
    }
    return S_OK;
  });
}

STDMETHODIMP CalcVariablesImpl::Clear() {
  // Variables can live on in a clone or with another holder, so they must drop the observers while
  // both arrays are still filled.
  for (ULONG o = 0; o < m_observers.GetCount(); ++o)
    for (ULONG i = 0; i < m_variables.GetCount(); ++i)
      m_variables[i]->RemoveObserver(0, m_observers[o]);
  m_variables.RemoveRange(0, m_variables.GetCount(), true);
  m_observers.RemoveRange(0, m_observers.GetCount(), true);
  return S_OK;
}

// The copy shares the variable objects and starts without observers, since InsertSorted bypasses
// Insert.
STDMETHODIMP CalcVariablesImpl::Clone(IZELCalcVariables **copy) {
  if (!copy) return E_POINTER;
  return qv::ComBoundary([&] {
    auto *made = Make();
    for (ULONG i = 0; i < m_variables.GetCount(); ++i)
      made->m_variables.InsertSorted(m_variables[i]);
    *copy = made;
    return S_OK;
  });
}

}  // namespace CalcVariable
