// Message boxes as dialogs of this window system, and the beep.
#include "platform/win/msgbox.h"

#include <mutex>

#include "platform/win/internal.h"

namespace {

std::mutex &SinkMutex() {
  static std::mutex m;
  return m;
}
qv::win::SoundSink &Sink() {
  static auto *s = new qv::win::SoundSink;
  return *s;
}

}  // namespace

namespace qv::win {
void SetSoundSink(SoundSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}
}  // namespace qv::win

BOOL MessageBeep(UINT type) {
  qv::win::SoundSink s;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    s = Sink();
  }
  if (s) s(type);
  return TRUE;
}
