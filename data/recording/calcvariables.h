// The calculation-variable collection that a data object keeps for its calculations: the
// variables ordered by name without regard to case, a name held once. The least collection
// the data needs (find, add, add from another, copy); its listeners belong to the
// calculations.
//
// Threads: not locked; the GUI thread uses it. Reference counts are atomic.
#pragma once

#include "data/recording/datainterfaces.h"
#include "platform/com/refcount.h"
#include "utility/sortedinterfacearray.h"
#include "utility/zelstring.h"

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
  CalcVariablesImpl() = default;
  // Count 1.
  static CalcVariablesImpl *Make() { return new CalcVariablesImpl(); }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP FindVariable(IZELString *name, IZELCalcVariable **variable) override;
  STDMETHODIMP AddVariable(IZELCalcVariable *variable) override;
  // Walks the source's enumerator eight variables at a time.
  STDMETHODIMP AddVariablesFrom(IZELCalcVariables *source) override;
  STDMETHODIMP EnumVariables(IEnumIZELCalcVariable **out) override;
  STDMETHODIMP Copy(IZELCalcVariables **copy) override;

  const VariableArray &Variables() const { return m_variables; }

 private:
  VariableArray m_variables;
};

}  // namespace CalcVariable
