// Calculation variables and observers that write what is done to them into one shared log.
#pragma once

#include <string>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace calctest {

using Log = std::vector<std::string>;

// An observer named for the log; counts the notifications it gets.
class LoggingObserver final : public qv::HeapObject<ISimpleObserver> {
 public:
  LoggingObserver(std::string name, Log *log) : name(std::move(name)), m_log(log) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISimpleObserver>(this, iid, out);
  }
  STDMETHODIMP OnNotify(DWORD code, IUnknown *, LONG_PTR) override {
    if (m_log) m_log->push_back("notify " + name + " " + std::to_string(code));
    ++notified;
    return S_OK;
  }
  std::string name;
  int notified = 0;

 private:
  Log *m_log;
};

// A named variable; logs "add V O" and "remove V O" for its observers, "release V" when it
// goes, and tells its observers (code 0) on Change.
class LoggingVariable final : public qv::HeapObject<IZELCalcVariable> {
 public:
  LoggingVariable(const char *name, Log *log) : m_name(ZEL::String::FromUtf8(name)), m_log(log) {}
  ~LoggingVariable() override {
    if (m_log) m_log->push_back("release " + m_name.ToUtf8());
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IZELCalcVariable>(this, iid, out);
  }
  STDMETHODIMP GetName(DWORD, IZELString **name) override {
    if (!name) return E_POINTER;
    m_name.GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP VariableReserved() override { return E_NOTIMPL; }
  STDMETHODIMP AddObserver(DWORD, ISimpleObserver *observer) override {
    Write("add", observer);
    m_observers.push_back(observer);
    return S_OK;
  }
  STDMETHODIMP RemoveObserver(DWORD, ISimpleObserver *observer) override {
    Write("remove", observer);
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
      if (*it == observer) {
        m_observers.erase(it);
        break;
      }
    return S_OK;
  }
  void Change() {
    for (auto &observer : std::vector<CComPtr<ISimpleObserver>>(m_observers))
      observer->OnNotify(0, static_cast<IZELCalcVariable *>(this), 0);
  }
  std::string Name() const { return m_name.ToUtf8(); }

 private:
  void Write(const char *what, ISimpleObserver *observer) {
    if (!m_log) return;
    auto *named = dynamic_cast<LoggingObserver *>(observer);
    m_log->push_back(std::string(what) + " " + m_name.ToUtf8() + " " +
                     (named ? named->name : std::string("host")));
  }
  ZEL::String m_name;
  Log *m_log;
  std::vector<CComPtr<ISimpleObserver>> m_observers;
};

inline CComPtr<LoggingVariable> MakeVariable(const char *name, Log *log = nullptr) {
  CComPtr<LoggingVariable> v;
  v.Attach(new LoggingVariable(name, log));
  return v;
}

// The names a collection enumerates, in order.
inline std::vector<std::string> NamesOf(IZELCalcVariables *collection) {
  std::vector<std::string> names;
  CComPtr<IEnumIZELCalcVariable> walk;
  collection->EnumVariables(0, &walk.p);
  IZELCalcVariable *v = nullptr;
  while (walk && walk->Next(1, &v, nullptr) == S_OK) {
    ZEL::String name;
    v->GetName(0, name.Out());
    names.push_back(name.ToUtf8());
    v->Release();
  }
  return names;
}

}  // namespace calctest
