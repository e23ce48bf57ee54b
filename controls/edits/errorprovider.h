// The small severity icon beside an input control that carries an error's title and text.
// This holds what the time edits use: the title, the text and showing or hiding the icon.
#pragma once

#include "platform/owl/control.h"
#include "utility/zelstring.h"

namespace ZELControls {

class ErrorProvider : public owl::TStatic {
 public:
  // Takes over the static control resourceId of parent; it starts hidden.
  ErrorProvider(owl::TWindow *parent, int resourceId);

  // Assigns title and text, then shows or hides the icon.
  void SetError(const ZEL::String &title, const ZEL::String &text, bool show);
  // Whether the icon is shown: the whole error state.
  bool IsShown() const;

  void SetupWindow() override;

  int flags = 0x09;
  ZEL::String title;
  ZEL::String text;

 private:
  bool shown = false;
};

}  // namespace ZELControls
