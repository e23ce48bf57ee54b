// Block error notification: a block that cannot be loaded or recovered fills itself with
// pattern data and reports one message per file to the GUI thread, which shows it in a box.
// Repeated failures of one file post nothing more until a block of another file fails.
//
// Threads: Report may run on any thread. The notifier (and its hidden window) belongs to the
// GUI thread: it is made there by MakeNotifier at start-up, or by the first report made on
// the process's main thread; a report made on another thread before it exists waits for it.
#pragma once

#include "utility/notifier.h"
#include "utility/text/zelstring.h"

namespace BlockDataErrors {

// String ids of the texts.
inline constexpr UINT kTextCorrupted = 6;
inline constexpr UINT kTextInvalidLength = 7;
inline constexpr UINT kTextChecksumFailure = 8;
inline constexpr UINT kTextStreamCorrupted = 9;
inline constexpr UINT kNotifyCode = 1001;
inline constexpr DWORD kHelpContext = 0x800B002F;

// "Error reading file : corrupted TREVO data block(s) found."
const ZEL::String &CorruptedBlockText();
// "Recovery Error : invalid block length found."
const ZEL::String &InvalidLengthText();
// "Recovery Error : invalid block length found in conjunction with a checksum failure."
const ZEL::String &ChecksumFailureText();
// "Recovery Error : the block data stream was corrupted."
const ZEL::String &StreamCorruptedText();

// The PJW (ELF) hash of the file name's UTF-16 units.
DWORD FileNameHash(const ZEL::String &fileName);

class ErrorNotifier : public ZEL::InterThreadNotifier {
 public:
  // Shows the posted text (string 6 without one); the button pressed.
  int64_t Notify(uint64_t first, int64_t second) override;
};

// Makes the notifier on the calling thread, the GUI thread with a message loop, and posts a
// report that waited for it.
void MakeNotifier();
// Posts text for the file unless the last report was of the same file.
void Report(const ZEL::String &fileName, const ZEL::String &text);
// The message box of a report: no owner, the application's name as caption, MB_ICONEXCLAMATION.
int ShowErrorBox(const ZEL::String &text);

// Forgets the last report and a waiting one (tests start from a clean state).
void ResetReports();

}  // namespace BlockDataErrors
