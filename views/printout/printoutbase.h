// The base of the program's printouts: a title and a second text line (shown when switched
// on) printed at the top of every page before the printout's own part of the page. The
// printing layer completes it (fonts, header and footer).
//
// Threads: GUI thread only.
#pragma once

#include "platform/owl/printer.h"
#include "utility/zelstring.h"

// "Printed on %1 for %2" (string 25034): the local date and time and the login name.
ZEL::String MakePrintedOnText();

class PrintoutBase : public owl::TPrintout {
 public:
  explicit PrintoutBase(const ZEL::String &title);

  void SetSecondLine(const ZEL::String &text) { m_secondLine = text; }
  void ShowSecondLine(bool on) { m_showSecondLine = on; }
  const ZEL::String &SecondLine() const { return m_secondLine; }
  bool SecondLineShown() const { return m_showSecondLine; }

  // The header on dc across rect (title, then the second line when shown); rect.top moves
  // below it. Answers the height taken.
  int PrintHeader(HDC dc, owl::TRect &rect);
  // The header, then the printout's part of page (1-based) in what is left of rect.
  void PrintPage(int page, owl::TRect &rect, owl::uint flags) override;

 protected:
  virtual void PrintPageBody(int page, owl::TRect &rect, owl::uint flags) = 0;

 private:
  ZEL::String m_secondLine;
  bool m_showSecondLine = false;
};
