// Sets the program's look for a test's scope, as start-up would, and puts it back.
#pragma once

#include "controls/ui/shelllook.h"

namespace gridtest {

class LookGuard {
 public:
  explicit LookGuard(bool look) : saved(NewShellLook) { NewShellLook = look; }
  ~LookGuard() { NewShellLook = saved; }
  LookGuard(const LookGuard &) = delete;
  LookGuard &operator=(const LookGuard &) = delete;

 private:
  bool saved;
};

}  // namespace gridtest
