// A float enumerator over an array the benchmark owns, for the enumerators under test.
#pragma once

#include <algorithm>

#include "data/blocks/enuminterfaces.h"

namespace qvbench {

// Values of an array read as a record channel's float enumerator gives them; not counted.
class ArraySource final : public IEnumFloatEx {
 public:
  explicit ArraySource(const float *values, LONG n) : m_values(values), m_n(n) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(LONG *p) override { return *p = m_at, S_OK; }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, float *out, ULONG *got) override {
    const ULONG n = std::min<ULONG>(count, ULONG(m_n - m_at));
    std::copy_n(m_values + m_at, n, out);
    m_at += LONG(n);
    *got = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  const float *m_values;
  LONG m_n;
  LONG m_at = 0;
};

}  // namespace qvbench
