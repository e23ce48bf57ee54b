// The collection of calculation variables: the variables ordered by name without regard to
// case, a name held once, and the observers that are registered with every variable in it.
// The data object keeps one per document; a calculation's enumerator may expose its own.
//
// Threads: not locked; one thread at a time (the GUI thread). Reference counts are atomic.
#pragma once

#include "data/recording/datainterfaces.h"
#include "platform/com/refcount.h"
#include "utility/arrays/sortedinterfacearray.h"
#include "utility/text/zelstring.h"

namespace CalcVariable {

// Two names compare as a case-blind comparison over the length of the longer one.
int CompareNames(const ZEL::String &a, const ZEL::String &b);
// The variable's name (empty when it gives none).
ZEL::String NameOf(IZELCalcVariable *variable);

struct LessCO {
  bool operator()(IZELCalcVariable *a, IZELCalcVariable *b) const {
    return CompareNames(NameOf(a), NameOf(b)) < 0;
  }
};
struct EqualCO {
  bool operator()(IZELCalcVariable *a, IZELCalcVariable *b) const {
    return CompareNames(NameOf(a), NameOf(b)) == 0;
  }
};
using VariableArray = SortedInterfaceArray<IZELCalcVariable, LessCO, EqualCO>;

class CalcVariablesImpl final : public qv::HeapObject<IZELCalcVariables> {
 public:
  CalcVariablesImpl() : m_variables(8), m_observers(8) {}
  ~CalcVariablesImpl() override { Clear(); }
  // Count 1.
  static CalcVariablesImpl *Make() { return new CalcVariablesImpl(); }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP Find(DWORD reserved, IZELString *name, IZELCalcVariable **variable) override;
  STDMETHODIMP EnumNames(DWORD reserved, IEnumIAutoZELString **names) override;
  STDMETHODIMP EnumVariables(DWORD reserved, IEnumIZELCalcVariable **variables) override;
  STDMETHODIMP Add(DWORD reserved, IZELCalcVariable *variable) override;
  // The other collection's variables are listed before any is added, so a collection can
  // take itself.
  STDMETHODIMP AddFrom(DWORD reserved, IZELCalcVariables *other) override;
  STDMETHODIMP Advise(DWORD mode, ISimpleObserver *observer) override;
  STDMETHODIMP Clear() override;
  STDMETHODIMP Clone(IZELCalcVariables **copy) override;

  const VariableArray &Variables() const { return m_variables; }
  const InterfaceArray<ISimpleObserver> &Observers() const { return m_observers; }

 private:
  // Inserts by name and registers every observer with the variable.
  HRESULT Insert(IZELCalcVariable *variable);

  VariableArray m_variables;
  InterfaceArray<ISimpleObserver> m_observers;
};

}  // namespace CalcVariable
