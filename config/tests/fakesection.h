// A configuration section of the tests: a title, a name, an order number and either a fixed
// text or "<name> full" / "<name> brief" by the format asked for.
#pragma once

#include <string>
#include <utility>

#include "framework/settings/configsection.h"

namespace config_testing {

class Section final : public ConfigInfo {
 public:
  Section(std::u16string title, std::u16string key, DWORD order, std::u16string text = {},
          bool fixed = false)
      : m_title(std::move(title)),
        m_key(std::move(key)),
        m_order(order),
        m_text(std::move(text)),
        m_fixed(fixed || !m_text.empty()) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IVEKConfigInfo) return E_NOINTERFACE;
    *out = static_cast<IVEKConfigInfo *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  ZEL::String Title() override { return ZEL::String::FromStdWString(m_title); }
  void WriteText(ZEL::WOStream &out, DWORD format) override {
    if (m_fixed)
      out << m_text;
    else
      out << m_key << (format & 1 ? u" full" : u" brief");
  }
  DWORD Order() override { return m_order; }
  ZEL::String Key() override { return ZEL::String::FromStdWString(m_key); }

 private:
  ULONG m_refs = 0;
  std::u16string m_title, m_key;
  DWORD m_order;
  std::u16string m_text;
  bool m_fixed;
};

}  // namespace config_testing
