// The application's printer as the framework reaches it: the application object of the
// process implements OwlApp; views take the printer from it for print set-up.
// Threads: GUI thread.
#pragma once

namespace owl {
class TPrinter;
}

class OwlApp {
 public:
  // The application printer, made on first use and kept by the application; null when
  // there is none.
  virtual owl::TPrinter *GetPrinter() = 0;

 protected:
  ~OwlApp() = default;
};

namespace VEK {
// The OwlApp face of the process's application object, or null without one.
OwlApp *GetOwlApp();
}  // namespace VEK
