// The one way the views reach the channel printout and the page picture: a hook that the
// printing code installs. Without a hook nothing prints and nothing is drawn to copy.
//
// Threads: GUI thread only. The hook is not owned.
#pragma once

#include <string>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "data/settings/displayinterfaces.h"
#include "platform/win/win.h"
#include "views/drawing/spanlayout.h"

namespace TrevoLib {

// What a view asks to be printed or copied: its channel bands over a span.
struct ViewPrintout {
  std::u16string title;
  bool overlay = false;
  std::vector<bool> visible;   // per channel slot
  std::vector<float> weights;  // band height weights
  std::vector<double> ranges;  // per slot: top, bottom (normalised)
  DWORD settingsWord1 = 1;     // the printout settings' fixed values
  DWORD settingsWord2 = 0x1000100;
  IRecordData *data = nullptr;  // not held
  IUnknown *displaySettings = nullptr;
  ItfTrevoDisplaySettings *settings = nullptr;  // the document's display settings
  TrevoDraw::SegPos start, end;
};

class PrintoutHook {
 public:
  // True when something was printed.
  virtual bool Print(const ViewPrintout &printout) = 0;
  // The printer device a copied picture is laid out for, kept by the hook; null for none.
  virtual HDC ReferenceDC() = 0;
  // Draws the page picture of the printout into dc over rect; true when drawn.
  virtual bool Render(const ViewPrintout &printout, HDC dc, const RECT &rect) = 0;

 protected:
  ~PrintoutHook() = default;
};

// Installs hook (null: none); answers the previous one.
PrintoutHook *SetPrintoutHook(PrintoutHook *hook);
PrintoutHook *GetPrintoutHook();

}  // namespace TrevoLib
