/*
 * Keeps one trace group per name in a mutex-guarded map for the life of the process; the map holds
 * pointers, so a returned reference stays valid while later names are added.
 */
#include "trevo/views/frametrace.h"

#include <map>
#include <memory>
#include <string>

namespace Trevo::frames {

utl::trace::TraceGroup &TraceGroupOf(std::u16string_view name) {
  static std::mutex lock;
  static std::map<std::u16string, std::unique_ptr<utl::trace::TraceGroup>, std::less<>> groups;
  std::lock_guard<std::mutex> hold(lock);
  auto it = groups.find(name);
  if (it == groups.end()) {
    std::u16string key(name);
    auto group = std::make_unique<utl::trace::TraceGroup>(key.c_str(), false);
    it = groups.emplace(std::move(key), std::move(group)).first;
  }
  return *it->second;
}

}  // namespace Trevo::frames
