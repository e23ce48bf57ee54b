#include "data/recording/calcvariables.h"

#include <algorithm>

#include "platform/base/wcrt.h"
#include "utility/interfaceenum.h"

namespace CalcVariable {

namespace {

using VariableEnum = InterfaceEnum::EnumArray<IEnumIZELCalcVariable, IZELCalcVariable>;

// A variable that is only a name, for lookups.
class NameProbe final : public qv::ImmortalObject<IZELCalcVariable> {
 public:
  explicit NameProbe(IZELString *name) : m_name(name) {}
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetName(IZELString **name) override {
    if (!name) return E_POINTER;
    *name = m_name;
    if (m_name) m_name->AddRef();
    return S_OK;
  }

 private:
  IZELString *m_name;
};

}  // namespace

int CompareNames(const ZEL::String &a, const ZEL::String &b) {
  const ULONG n = std::max(a.length(), b.length());
  for (ULONG i = 0; i < n; ++i) {
    const char16_t x = i < a.length() ? towlower(a.c_str()[i]) : 0;
    const char16_t y = i < b.length() ? towlower(b.c_str()[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

ZEL::String NameOf(IZELCalcVariable *variable) {
  ZEL::String name;
  if (variable) variable->GetName(name.Out());
  return name;
}

STDMETHODIMP CalcVariablesImpl::QueryInterface(REFIID iid, void **object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IZELCalcVariables) {
    *object = static_cast<IZELCalcVariables *>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CalcVariablesImpl::FindVariable(IZELString *name, IZELCalcVariable **variable) {
  if (!variable) return E_POINTER;
  *variable = nullptr;
  if (!name) return E_INVALIDARG;
  NameProbe probe(name);
  const ULONG index = m_variables.FindByName(&probe);
  if (index == VariableArray::kNotFound) return S_FALSE;
  *variable = m_variables.GetAt(index);
  (*variable)->AddRef();
  return S_OK;
}

STDMETHODIMP CalcVariablesImpl::AddVariable(IZELCalcVariable *variable) {
  if (!variable) return E_INVALIDARG;
  return m_variables.AddByName(variable) == VariableArray::kNotFound ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CalcVariablesImpl::AddVariablesFrom(IZELCalcVariables *source) {
  if (!source) return E_INVALIDARG;
  // The source's own variables are read before any is added, so a collection can take
  // itself as source.
  CComPtr<IEnumIZELCalcVariable> walk;
  HRESULT hr = source->EnumVariables(&walk.p);
  if (FAILED(hr) || !walk) return FAILED(hr) ? hr : E_FAIL;
  IZELCalcVariable *batch[8];
  for (;;) {
    ULONG got = 0;
    hr = walk->Next(8, batch, &got);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < got; ++i) {
      if (batch[i]) {
        m_variables.AddByName(batch[i]);
        batch[i]->Release();
      }
    }
    if (got == 0) return S_OK;
  }
}

STDMETHODIMP CalcVariablesImpl::EnumVariables(IEnumIZELCalcVariable **out) {
  if (!out) return E_POINTER;
  *out = VariableEnum::Make(m_variables);
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CalcVariablesImpl::Copy(IZELCalcVariables **copy) {
  if (!copy) return E_POINTER;
  auto *made = Make();
  for (ULONG i = 0; i < m_variables.GetCount(); ++i) made->m_variables.InsertSorted(m_variables[i]);
  *copy = made;
  return S_OK;
}

}  // namespace CalcVariable
