// Exceptions at interface boundaries. Inside a component, failures throw; every interface
// method answers an HRESULT and lets no exception out. ComException is the base of the
// exceptions that carry their HRESULT; ComBoundary runs a method body and maps whatever it
// throws, the one way:
//   a ComException      its code when that is a failure code, else the fallback;
//   std::bad_alloc      E_OUTOFMEMORY;
//   anything else       the fallback: kComBoundaryFallback (E_FAIL), unless the interface's
//                       contract names another code for failures it cannot name.
// An interface whose contract has one code for every failure passes ExceptionCodes::Replaced.
#pragma once

#include <exception>
#include <new>

#include "platform/base/base.h"

namespace qv {

class ComException : public std::exception {
 public:
  virtual HRESULT GetCode() const noexcept = 0;
};

inline constexpr HRESULT kComBoundaryFallback = E_FAIL;

enum class ExceptionCodes {
  Kept,      // as mapped above
  Replaced,  // every exception answers the fallback
};

// The HRESULT of the exception being handled. Call only inside a catch block.
inline HRESULT CurrentExceptionCode(HRESULT fallback = kComBoundaryFallback,
                                    ExceptionCodes codes = ExceptionCodes::Kept) noexcept {
  if (codes == ExceptionCodes::Replaced) return fallback;
  try {
    throw;
  } catch (const ComException &e) {
    HRESULT code = e.GetCode();
    return FAILED(code) ? code : fallback;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return fallback;
  }
}

// f() (an HRESULT), or the code of what it threw.
template <class F>
HRESULT ComBoundary(F &&f, HRESULT fallback = kComBoundaryFallback,
                    ExceptionCodes codes = ExceptionCodes::Kept) noexcept {
  try {
    return f();
  } catch (...) {
    return CurrentExceptionCode(fallback, codes);
  }
}

}  // namespace qv
