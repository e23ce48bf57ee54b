// Export as text: its texts and errors, the stream bridges of the written text, progress and
// the writer of a range of the data.
#pragma once

#include <locale>
#include <memory>
#include <ostream>

#include "printing/clipboard/textwriter.h"
#include "trevo/commands/handlershared.h"

namespace Trevo {

inline constexpr UINT kStringExportTitle = 18718;
inline constexpr UINT kStringWriteError = 10800;
inline constexpr UINT kStringFormattingData = 25036;
inline constexpr UINT kStringRegionalSettings = 25037;
inline constexpr HRESULT kErrRegionalSettings = HRESULT(0xA0048210);
inline constexpr LONG kProgressRows = 128;

// The options and the line writer of text export are the clipboard text's too
// (printing/clipboard/textwriter.h, textexportwriter.h).

// The UTF-16 text of a wide stream handed on to a wchar_t stream, a surrogate pair as one
// character (an unpaired surrogate as U+FFFD). A failure or exception of the target fails
// the write.
class WcharStreamBridge final : public std::basic_streambuf<char16_t> {
 public:
  explicit WcharStreamBridge(std::wostream &out) : m_out(out) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char16_t *text, std::streamsize n) override;

 private:
  std::wostream &m_out;
  char16_t m_high = 0;  // a high surrogate waiting for its low half
};

// The wide-to-8-bit conversion of a named locale; a character the code page cannot hold
// sets the failure flag.
class TranslationFailure_codecvt : public std::codecvt_byname<wchar_t, char, std::mbstate_t> {
 public:
  TranslationFailure_codecvt(const char *locale, bool *failed)
      : std::codecvt_byname<wchar_t, char, std::mbstate_t>(locale), m_failed(failed) {}

 protected:
  result do_out(std::mbstate_t &state, const wchar_t *from, const wchar_t *fromEnd,
                const wchar_t *&fromNext, char *to, char *toEnd, char *&toNext) const override;

 private:
  bool *m_failed;
};

// Progress of a long write: Check advances one step and answers true once cancelled.
class ProgressFace {
 public:
  virtual ~ProgressFace() = default;
  virtual bool Check() = 0;
};

// The rows in absolute ticks between two positions of the data.
LONGLONG ExportRowEstimate(IRecordData *data, ULONGLONG start, ULONGLONG end);

// Writes the lines of the options' range (block headers, rows, annotations) in the
// document's time display flags: 0 all written and the stream good, 1 no records or the
// stream not good at the end, 2 cancelled in the progress window (checked every 128 lines).
// Numbers follow the classic locale with ignoreRegionalSettings, else the stream locale.
int WriteDataAsText(IRecordData *data, std::wostream &out, const DataExportOptions &options,
                    Host &services, DWORD timeFlags = 2);

}  // namespace Trevo
