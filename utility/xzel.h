// XZEL: the exception of the utility library, with an HRESULT and a description, and the
// texts of result codes (the system's own from the string table, others from the system).
// XZEL is a qv::ComException: interface boundaries answer its code (qv::ComBoundary).
#pragma once

#include <exception>
#include <string_view>

#include "platform/com/com_error.h"
#include "utility/text/zelstring.h"

class XZEL : public qv::ComException {
 public:
  // The description is the text of code; module null means the program's own resources.
  explicit XZEL(HRESULT code, HMODULE module = nullptr);
  // The description followed, unless code is 0, 0xA0048210 or 0xA0048211, by "\n" and the
  // text of code.
  XZEL(const ZEL::String &description, HRESULT code);
  // Echoes only when code differs from the code of the previous quiet construction.
  struct Quiet {};
  XZEL(Quiet, HRESULT code, const ZEL::String &description);
  // Copies share the description and are not echoed.
  XZEL(const XZEL &other);
  XZEL &operator=(const XZEL &other);
  ~XZEL() override;

  static XZEL ConstructWithMessage(const ZEL::String &description, HRESULT code) {
    return XZEL(description, code);
  }
  static XZEL ConstructQuiet(HRESULT code, const ZEL::String &description) {
    return XZEL(Quiet(), code, description);
  }

  // The narrow text of the description (the subclass's GetDescription is honoured).
  const char *what() const noexcept override;
  virtual ZEL::String GetDescription() const;
  HRESULT GetCode() const noexcept override { return m_code; }

 protected:
  // Writes the boot-log line of the description to the debug output.
  void Echo() const;

  HRESULT m_code;
  mutable ZEL::String m_description;
};

class XOutOfRange : public XZEL {
 public:
  XOutOfRange();
  XOutOfRange(const XOutOfRange &other) = default;
  HRESULT GetOwnCode() const { return m_ownCode; }

 private:
  HRESULT m_ownCode;
};

namespace ZEL {

// True for the system's own codes, 0xA0048200 to 0xA00482FF.
constexpr bool IsAppErrorCode(HRESULT code) {
  return (static_cast<DWORD>(code) & 0x1FFF0000) == 0x40000 &&
         (static_cast<DWORD>(code) & 0x20008000) == 0x20008000;
}

// The text of any HRESULT; empty when there is none.
String GetErrorText(HMODULE module, HRESULT code);
// The text of one of the system's own codes, with branding; empty when it has none.
String GetAppErrorText(HMODULE module, HRESULT code);

// Writes "ZELBOOTLOG: " + text as one line to the debug output, which the program gives its
// log; a library caller sees it only when it asks (a debug sink, or QUORVANE_DEBUG_OUTPUT).
void BootLogLine(std::string_view text);

}  // namespace ZEL
