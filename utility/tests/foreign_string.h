// A string object of another implementation, for tests of the string face.
#pragma once

#include <cstring>
#include <string>

#include "platform/vek/zelstring.h"

// A string object of another implementation: 8- or 16-bit text, no shared layout.
class ForeignString : public IZELString {
 public:
  // The text is held as 16-bit units either way; narrow changes the character size reported and
  // the form CopyTo writes.
  ForeignString(std::u16string text, bool narrow) : m_text(std::move(text)), m_narrow(narrow) {}
  // Gives the same pointer for whatever interface is asked, so the answer tells a caller nothing
  // about the implementation.
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  // Only counts, never deletes: the owner of the object decides its lifetime, and it may live on
  // the stack.
  ULONG Release() override { return --m_refs; }
  HRESULT SetFromBSTR(BSTR) override { return E_NOTIMPL; }
  HRESULT GetBSTR(BSTR *out) override {
    // A string already in *out is freed first, so callers must pass null or a valid BSTR.
    if (*out) SysFreeString(*out);
    *out =
        m_nullBstr ? nullptr : SysAllocStringLen(m_text.data(), static_cast<UINT>(m_text.size()));
    return S_OK;
  }
  HRESULT IsEmpty(VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT GetLength(LONG *) override { return E_NOTIMPL; }
  HRESULT IsEqual(IZELString *, VARIANT_BOOL *) override { return E_NOTIMPL; }
  HRESULT IsShared(VARIANT_BOOL *) override { return E_NOTIMPL; }
  ULONG GetKind() override { return 3; }
  HRESULT CopyTo(ULONG size, void *buffer) override {
    if (m_narrow) {
      // Size is in bytes and includes the terminator: "abc" needs 4 here and 8 in the wide form. A
      // smaller buffer is left untouched.
      if (size < m_text.size() + 1) return E_FAIL;
      char *p = static_cast<char *>(buffer);
      // The cast drops the upper byte, so narrow text should keep to 8-bit characters.
      for (char16_t c : m_text) *p++ = static_cast<char>(c);
      *p = 0;
    } else {
      if (size < 2 * (m_text.size() + 1)) return E_FAIL;
      std::memcpy(buffer, m_text.c_str(), 2 * (m_text.size() + 1));
    }
    return S_OK;
  }
  HRESULT GetLengthAndCharSize(ULONG *length, ULONG *size) override {
    *length = static_cast<ULONG>(m_text.size());
    *size = m_narrow ? 1 : 2;
    return S_OK;
  }
  HRESULT GetCapacity(ULONG *) override { return E_NOTIMPL; }
  HRESULT CreateNew(ULONG, IZELString **) override { return E_NOTIMPL; }
  HRESULT GetVariant(VARIANT *) override { return E_NOTIMPL; }
  ULONG Length() override { return static_cast<ULONG>(m_text.size()); }
  void Destroy() override {}
  LONG Reserved() override { return 0; }
  // Returns 16-bit text even for a narrow string.
  const WCHAR *GetData() override { return m_text.c_str(); }

  std::u16string m_text;
  bool m_narrow;
  // Makes GetBSTR succeed with a null string.
  bool m_nullBstr = false;
  ULONG m_refs = 1;
};
