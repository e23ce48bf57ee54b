// The application's printer as the framework reaches it: the application object of the
// process implements OwlApp; views take the printer from it for print set-up, and the
// printer object runs the application's print preview through it.
// Threads: GUI thread.
#pragma once

#include "utility/text/zelstring.h"

namespace owl {
class TPrinter;
class TPrintout;
}

class OwlApp {
 public:
  // The application printer, made on first use and kept by the application; null when
  // there is none.
  virtual owl::TPrinter *GetPrinter() = 0;
  // The print preview of printout on printer in place of the main window, modal; the
  // application's preview frame. Nothing by default (no preview frame).
  virtual void RunPrintPreview(owl::TPrinter &printer, owl::TPrintout &printout) {
    (void)printer;
    (void)printout;
  }

 protected:
  ~OwlApp() = default;
};

namespace VEK {
// The OwlApp face of the process's application object, or null without one.
OwlApp *GetOwlApp();
}  // namespace VEK
