// Slots of a test fake that its test never calls, each answering E_NOTIMPL:
//   QV_NOTIMPL(GetName, BSTR *)  is  STDMETHODIMP GetName(BSTR *) override { return E_NOTIMPL; }
//   QV_RESERVED_NOTIMPL(3)       is  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
#pragma once

#include "platform/com/unknwn.h"

#define QV_NOTIMPL(name, ...) \
  STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }
#define QV_RESERVED_NOTIMPL(n) \
  STDMETHODIMP Reserved##n() override { return E_NOTIMPL; }
