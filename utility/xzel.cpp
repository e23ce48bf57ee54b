/*
 * Builds exceptions from a result code and a description, and turns result codes into texts. The
 * constructors fill m_description first and echo it to the boot log last, so the logged line holds
 * the complete text. The application's own codes are looked up in a resource table and the others
 * through FormatMessageW; a code without a text gives an empty string. One process-wide atomic
 * remembers the last quiet code, which keeps repeats out of the log.
 */
#include "utility/xzel.h"

#include <atomic>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/kernel.h"
#include "utility/text/resstring.h"
#include "utility/utility_res.h"

namespace {

// Resource ids of the texts of 0xA0048200 + index; 0 means no text.
constexpr UINT kAppErrorIds[31] = {IDS_ZEL_MAPSTREAM,
                                   IDS_ZEL_UINTSIZE,
                                   IDS_ZEL_UINTVALUE,
                                   IDS_ZEL_ARRAYSIZE,
                                   IDS_ZEL_NEWERVERSION,
                                   IDS_ZEL_NEWERVERSION,
                                   IDS_ZEL_NOTOEMFILE,
                                   IDS_ZEL_RESERVED_57350,
                                   IDS_ZEL_MAPPEDFILE,
                                   IDS_ZEL_RESERVED_57354,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   IDS_ZEL_BADOUTSTREAM,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   IDS_ZEL_ZELDATLATER,
                                   IDS_ZEL_LATERFORMAT,
                                   0,
                                   IDS_ZEL_TOOMANYDOCS,
                                   0};

// The code of the last quiet construction, with bit 32 set once there has been one.
std::atomic<uint64_t> g_lastQuietCode{0};

}  // namespace

XZEL::XZEL(HRESULT code, HMODULE module)
    : m_code(code), m_description(ZEL::GetErrorText(module, code)) {
  Echo();
}

XZEL::XZEL(const ZEL::String &description, HRESULT code)
    : m_code(code), m_description(description) {
  if (code != 0 && code != ZEL_E_SIZEMISMATCH && code != ZEL_E_SILENT) {
    m_description.AppendWide(u"\n");
    m_description.Append(ZEL::GetErrorText(nullptr, code));
  }
  Echo();
}

XZEL::XZEL(Quiet, HRESULT code, const ZEL::String &description)
    : m_code(code), m_description(description) {
  // Bit 32 tells a first quiet code of 0 from the initial value 0, and the cast to uint32_t keeps
  // a negative code from sign-extending over it. The exchange is a single atomic step, so when two
  // threads raise the same new code together only one of them echoes.
  uint64_t marked = (1ull << 32) | static_cast<uint32_t>(code);
  if (g_lastQuietCode.exchange(marked) != marked) Echo();
}

XZEL::XZEL(const XZEL &other)
    : qv::ComException(other), m_code(other.m_code), m_description(other.m_description) {}

XZEL &XZEL::operator=(const XZEL &other) {
  qv::ComException::operator=(other);
  m_code = other.m_code;
  m_description = other.m_description;
  return *this;
}

XZEL::~XZEL() = default;

const char *XZEL::what() const noexcept {
  try {
    // The string's representation owns the narrow text, so the result is kept in the mutable
    // member; a local string would leave the returned pointer dangling.
    m_description = GetDescription();
    return m_description.ToNarrow();
  } catch (...) {
    return "XZEL";
  }
}

ZEL::String XZEL::GetDescription() const { return m_description; }

void XZEL::Echo() const {
  // Best effort: a failed write leaves the exception as it is.
  try {
    ZEL::BootLogLine("XZEL: " + m_description.ToUtf8());
  } catch (...) {
  }
}

XOutOfRange::XOutOfRange() : XZEL(ZEL_E_OUTOFRANGE, nullptr), m_ownCode(ZEL_E_OUTOFRANGE) {}

namespace ZEL {

void BootLogLine(std::string_view text) {
  std::string line = "ZELBOOTLOG: ";
  line.append(text);
  line += '\n';
  OutputDebugStringW(qv::Utf8ToUtf16(line).c_str());
}

String GetErrorText(HMODULE module, HRESULT code) {
  // This has to precede the range test, which would otherwise send the storage code to the
  // system's messages.
  if (code == STG_E_OLDDLL) code = ZEL_E_NEWERVERSION;
  if (IsAppErrorCode(code)) return GetAppErrorText(module, code);
  WCHAR buffer[512];
  // A Win32 code is looked up by its low 16 bits: 0x80070005 asks for message 5.
  DWORD id =
      HRESULT_FACILITY(code) == FACILITY_WIN32 ? HRESULT_CODE(code) : static_cast<DWORD>(code);
  // The limit of 510 leaves room in the buffer for the period and the NUL added below.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id,
                           LANG_USER_DEFAULT, buffer, 510, nullptr);
  if (n == 0 || n > 510) return String();
  buffer[n] = 0;
  if (n > 1) {
    // A final CR LF is cut before the period is checked: "Denied\r\n" shrinks from 8 to 6
    // characters, then becomes "Denied.".
    if (n >= 2 && buffer[n - 2] == u'\r' && buffer[n - 1] == u'\n') buffer[n -= 2] = 0;
    if (n == 0 || buffer[n - 1] != u'.') {
      buffer[n++] = u'.';
      buffer[n] = 0;
    }
  }
  return String::FromWideN(buffer, static_cast<int>(n));
}

String GetAppErrorText(HMODULE module, HRESULT code) {
  if (code == ZEL_E_SIZEMISMATCH || code == ZEL_E_SILENT || code == ZEL_E_REPORTED) return String();
  // The subtraction is unsigned, so a low half under 0x8200 wraps to a huge index and fails the
  // range check; 0xA0048204 gives index 4.
  DWORD index = (static_cast<DWORD>(code) & 0xFFFF) - 0x8200;
  if (index >= 31 || kAppErrorIds[index] == 0) return String();
  return GetResString(module, kAppErrorIds[index], true);
}

}  // namespace ZEL
