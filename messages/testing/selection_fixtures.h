// Byte fixtures of selections: doubles, the form of one channel entry and a filled entry.
#pragma once

#include <cstring>
#include <string>

#include "messages/selection/selection.h"
#include "messages/selection/selectionobject.h"
#include "messages/testing/messages_fixtures.h"

namespace seltest {

using msgtest::Bytes;

inline Bytes &D(Bytes &b, double v) {
  char raw[8];
  std::memcpy(raw, &v, 8);
  b.s.append(raw, 8);
  return b;
}

struct EntryBytes {
  WORD version = 2, selected = 1;
  double top = 100, bottom = -50, scale = 0.5, offset = 2;
  DWORD prefix = 3;
  std::u16string name = u"mV";
  DWORD flag = 4;
  double fullBottom = -15999, fullTop = 16001;

  std::string Get() const {
    Bytes b;
    b.u16(version).u16(selected);
    D(D(b, top), bottom);
    if (version == 1) return b.s;
    D(D(b, scale), offset);
    b.u32(prefix).str(name).u32(flag);
    D(D(b, fullBottom), fullTop);
    return b.s;
  }
};

inline void Fill(ChannelInfo &e, double top) {
  e.selected = -1;
  e.rangeTop = top;
  e.rangeBottom = -50;
  e.unitsScale = 0.5;
  e.unitsOffset = 2;
  e.prefixIndex = 3;
  e.unitName = ZEL::String(u"mV");
  e.unitFlag = 4;
  e.fullRangeBottom = -15999;
  e.fullRangeTop = 16001;
}

// A selection of the messages library with a count of its own (starting at 1).
class Selection final : public COMTrevoSelectionBase {
 public:
  Selection() = default;
  Selection(const Selection &other) : COMTrevoSelectionBase(other) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<qv::NoUnknown>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  // The copy comes with its one reference.
  STDMETHODIMP Clone(IAutoTrevoSelection **copy) override {
    *copy = new Selection(*this);
    return S_OK;
  }
  SelectionState &S() { return m_state; }

 private:
  ULONG m_refs = 1;
};

}  // namespace seltest
