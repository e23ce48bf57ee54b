/*
 * Keeps one process-wide record, under one mutex, of the last file reported, its text and the
 * notifier. Report either posts the text to the notifier or, when there is none and the caller is
 * not on the GUI thread, marks the stored text as waiting for MakeNotifier to post. The posted
 * message ends in ErrorNotifier::Notify, which opens the box.
 */
#include "data/blocks/block_errors.h"

#include <mutex>

#include "data/blocks/blocks_res.h"
#include "framework/application.h"
#include "platform/kernel/sync.h"
#include "platform/win/msgbox.h"
#include "utility/text/resstring.h"

namespace BlockDataErrors {

namespace {


// The fallback also replaces a resource string that loads but is empty.
ZEL::String LoadText(UINT id, const char16_t *fallback) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, false);
  return text.IsEmpty() ? ZEL::String(fallback) : text;
}

struct State {
  std::mutex lock;
  ErrorNotifier *notifier = nullptr;  // kept for the process's life
  DWORD guiThread = 0;
  DWORD lastHash = 0;  // hash + 1 of the last report's file; 0: none yet
  ZEL::String lastText;
  // lastText has still to be posted. There is room for one text, so a report on another file made
  // meanwhile replaces it.
  bool waiting = false;
};

// Allocated and never deleted, so a thread that reports while the process is ending still finds a
// live mutex.
State &Reports() {
  static State *state = new State;
  return *state;
}

// Call with the lock held. Until guiThread is known, the main thread is recognised by an id equal
// to the process id.
bool OnGuiThread(const State &s) {
  DWORD self = GetCurrentThreadId();
  return s.guiThread ? self == s.guiThread : self == GetCurrentProcessId();
}

}  // namespace

const ZEL::String &CorruptedBlockText() {
  static const ZEL::String text =
      LoadText(IDS_BLOCK_CORRUPTED, u"Error reading file : corrupted TREVO data block(s) found.");
  return text;
}
const ZEL::String &InvalidLengthText() {
  static const ZEL::String text =
      LoadText(IDS_BLOCK_INVALID_LENGTH, u"Recovery Error : invalid block length found.");
  return text;
}
const ZEL::String &ChecksumFailureText() {
  static const ZEL::String text = LoadText(
      IDS_BLOCK_CHECKSUM_FAILURE,
      u"Recovery Error : invalid block length found in conjunction with a checksum failure.");
  return text;
}
const ZEL::String &StreamCorruptedText() {
  static const ZEL::String text = LoadText(
      IDS_BLOCK_STREAM_CORRUPTED, u"Recovery Error : the block data stream was corrupted.");
  return text;
}

// Four bits of shift per unit: "AB" gives 0x41, then 0x410 + 0x42 = 0x452. The top four bits are
// folded back and cleared at each step, so the result stays below 2^28; an empty name gives 0.
DWORD FileNameHash(const ZEL::String &fileName) {
  DWORD h = 0;
  const WCHAR *p = fileName.c_str();
  for (ULONG i = 0; i < fileName.Length(); ++i) {
    h = (h << 4) + DWORD(uint16_t(p[i]));
    DWORD g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// second carries a pointer to the null-terminated text as an integer.
int64_t ErrorNotifier::Notify(uint64_t, int64_t second) {
  ZEL::String text =
      second ? ZEL::String(reinterpret_cast<const WCHAR *>(second)) : CorruptedBlockText();
  return ShowErrorBox(text);
}

int ShowErrorBox(const ZEL::String &text) {
  // The application's box, captioned with its name; without an application object a plain
  // box with no caption.
  IVEKApplication *app = VEK::GetApplication();
  if (!app) return MessageBoxW(nullptr, text.c_str(), u"", MB_ICONEXCLAMATION);
  ZEL::String caption;
  BSTR name = nullptr;
  // A failed or null name leaves the caption empty; the message is shown all the same.
  if (SUCCEEDED(app->GetProductName(&name)) && name) caption = ZEL::String::FromBSTR(&name);
  return VEK::AppMessageBox(nullptr, text.c_str(), caption.c_str(), MB_ICONEXCLAMATION,
                            BlockDataErrors::kHelpContext);
}

void MakeNotifier() {
  State &s = Reports();
  std::lock_guard guard(s.lock);
  s.guiThread = GetCurrentThreadId();
  if (!s.notifier) s.notifier = new ErrorNotifier;
  // lastHash is left alone, so further failures of the waiting file stay silent after its text is
  // posted.
  if (s.waiting) {
    s.waiting = false;
    s.notifier->PostNotifyText(kNotifyCode, s.lastText);
  }
}

void Report(const ZEL::String &fileName, const ZEL::String &text) {
  State &s = Reports();
  // Adding 1 keeps 0 free for "none yet" and cannot wrap. Names with equal hashes count as one
  // file.
  DWORD key = FileNameHash(fileName) + 1;
  std::lock_guard guard(s.lock);
  // Only the latest file is remembered: failures in A, A, B, A give three messages.
  if (key == s.lastHash) return;
  s.lastHash = key;
  s.lastText = text;
  if (!s.notifier) {
    if (!OnGuiThread(s)) {
      s.waiting = true;
      return;
    }
    s.guiThread = GetCurrentThreadId();
    s.notifier = new ErrorNotifier;
  }
  // The message carries its own copy: a later report may replace lastText before it is shown.
  s.notifier->PostNotifyText(kNotifyCode, text);
}

// The notifier and the known GUI thread are kept.
void ResetReports() {
  State &s = Reports();
  std::lock_guard guard(s.lock);
  s.lastHash = 0;
  s.lastText = ZEL::String();
  s.waiting = false;
}

}  // namespace BlockDataErrors
