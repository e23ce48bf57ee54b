/*
 * Turns a failure into the text of an error box. Each setter stores a code in result and an
 * explanation in detail, then calls ComposeText, which joins them with the file name into message
 * for Show. The setters already read fileName, and SetFromHResult also module, so both must be set
 * before the failure is recorded. A success code leaves the former message in place.
 */
#include "framework/uiservices/errorreport.h"

#include <mutex>

#include "framework/application.h"
#include "framework/owlapp.h"
#include "framework/vekids.h"
#include "platform/kernel/message.h"
#include "platform/win/msgbox.h"
#include "utility/text/resstring.h"
#include "utility/utility_res.h"

namespace {

// FormatMessageW's limit on the text of a code.
constexpr DWORD kSystemTextSize = 511;
// Inserts %1 to %99: the file name, then empty texts.
constexpr int kInserts = 99;

struct Headings {
  ZEL::String cannotRead;
  ZEL::String unknownReason;
};

// The headings are loaded once, on the first failure, and keep their "%1" so that each report can
// put in its own file name.
const Headings &LoadHeadings() {
  static std::once_flag once;
  static Headings headings;
  std::call_once(once, [] {
    ZEL::LoadResString(headings.cannotRead, nullptr, IDS_ZEL_CANNOTREAD, true);
    ZEL::LoadResString(headings.unknownReason, nullptr, IDS_ZEL_CANNOTREAD_UNKNOWN, true);
  });
  return headings;
}

// A string-table text with "%1" standing for the file name.
ZEL::String WithFileName(const ZEL::String &text, const ZEL::String &fileName) {
  return ZEL::String::ReplaceAll(text, ZEL::String(u"%1"), fileName);
}

ZEL::String SystemText(HRESULT hr, const ZEL::String &fileName) {
  static const WCHAR kEmpty[] = u"";
  // FormatMessageW fetches an insert from the array for each number a system text names. All 99
  // places are filled, so a text with "%2" or higher reads an empty string and not a stray
  // pointer.
  DWORD_PTR inserts[kInserts];
  inserts[0] = reinterpret_cast<DWORD_PTR>(fileName.c_str());
  for (int i = 1; i < kInserts; ++i) inserts[i] = reinterpret_cast<DWORD_PTR>(kEmpty);
  WCHAR buffer[kSystemTextSize + 1] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
                           WIN32_FROM_HRESULT(hr), LANG_USER_DEFAULT, buffer, kSystemTextSize,
                           reinterpret_cast<va_list *>(inserts));
  // For an unknown code the count is 0 and the text comes out empty.
  return ZEL::String::FromWideN(buffer, int(n < kSystemTextSize ? n : kSystemTextSize));
}

}  // namespace

void ZEL::ErrorReport::SetFromHResult(HRESULT hr) {
  result = hr;
  if (hr == STG_E_OLDDLL || hr == STG_E_OLDFORMAT) {
    String text;
    LoadResString(text, module, hr == STG_E_OLDDLL ? IDS_ZEL_NEWERVERSION : IDS_ZEL_NOTOEMFILE,
                  true);
    detail = WithFileName(text, fileName);
  } else {
    String text(u"\"");
    text += SystemText(hr, fileName);
    // A text that ends in a period and a line end loses both.
    ULONG n = text.length();
    // The opening quote is already in text. For "No." with its line end n is 6 and the period
    // stands at index 3; erasing 3 characters from there leaves the quote and No, and the closing
    // quote and period follow below.
    if (n >= 4 && n <= 514 && text.c_str()[n - 3] == u'.') text.Erase(n - 3, 3);
    text += u"\".";
    detail = text;
  }
  ComposeText();
}

void ZEL::ErrorReport::SetFromXZEL(const XZEL &e) {
  detail = e.GetDescription();
  // A code of 0 would count as success and ComposeText would write nothing, so it becomes E_FAIL.
  result = e.GetCode() ? e.GetCode() : E_FAIL;
  // An XZEL of a system code ends in that code's text, whose inserts it leaves unfilled: its
  // "%1" stands for the file name.
  if (result < 0 && !IsAppErrorCode(result) && !fileName.IsEmpty()) {
    const std::u16string text = detail.ToStdWString();
    const std::u16string system = GetErrorText(nullptr, result).ToStdWString();
    // Only the trailing system text gets the file name. The words before it stay as they are, even
    // if they contain "%1" themselves.
    if (!system.empty() && text.size() >= system.size() &&
        text.compare(text.size() - system.size(), system.size(), system) == 0 &&
        system.find(u"%1") != std::u16string::npos) {
      String head = String::FromStdWString(text.substr(0, text.size() - system.size()));
      head += WithFileName(String::FromStdWString(system), fileName);
      detail = head;
    }
  }
  ComposeText();
}

void ZEL::ErrorReport::SetFromException(const std::exception &e) {
  detail = String::FromMultiByte(e.what(), 0);
  result = E_FAIL;
  ComposeText();
}

void ZEL::ErrorReport::ComposeText() {
  if (result >= 0) return;
  const Headings &headings = LoadHeadings();
  String heading =
      WithFileName(detail.IsEmpty() ? headings.unknownReason : headings.cannotRead, fileName);
  String text;
  // The order is file name, line end, heading, empty line, detail; a missing name or detail takes
  // its line ends with it.
  if (!fileName.IsEmpty()) {
    text = fileName;
    text += u"\n";
  }
  text += heading;
  if (!detail.IsEmpty()) {
    text += u"\n\n";
    text += detail;
  }
  message = text;
}

int ZEL::ErrorReport::Show() {
  if (result == E_ABORT) return 0;
  String caption = GetApplicationName();
  return VEK::AppMessageBox(nullptr, message, caption, MB_TASKMODAL | MB_ICONHAND,
                            VEKIds::BoxOpenFailed);
}
