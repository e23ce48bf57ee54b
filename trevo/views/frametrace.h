// Trace lines of the frames: a line is written only while its group is enabled, built from
// the parts given in order (pointers in the stream's hexadecimal form).
//
// Threads: any; each group's stream is locked while a line is built.
#pragma once

#include <mutex>
#include <string_view>

#include "utility/diagnostics/trace.h"

namespace Trevo::frames {

// The process-wide group of a name (made on first use, disabled by default).
utl::trace::TraceGroup &TraceGroupOf(std::u16string_view name);

template <class... Parts>
void TraceAt(std::u16string_view group, int level, const Parts &...parts) {
  utl::trace::TraceGroup &g = TraceGroupOf(group);
  if (!g.Enabled()) return;
  std::lock_guard<std::mutex> lock(g.MessageLock());
  g.Stream().str({});
  (g.Stream() << ... << parts);
  g.Stream() << '\0';
  g.Write(level, __FILE__, __func__, __LINE__);
}

template <class... Parts>
void Trace(std::u16string_view group, const Parts &...parts) {
  TraceAt(group, utl::trace::kLevelInfo, parts...);
}

}  // namespace Trevo::frames
