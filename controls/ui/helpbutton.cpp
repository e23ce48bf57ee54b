/*
 * Creates the shared help button without a caption, gives it picture and tip in a second step, and
 * passes help topics to the framework application.
 */
#include "controls/ui/helpbutton.h"

#include "framework/application.h"
#include "utility/text/resstring.h"

namespace ZELControls {

void SetGlyphButtonTip(TBmpTxtButton &button, const ZEL::String &text) { button.tipText = text; }

TBmpTxtButton *MakeHelpButton(owl::TWindow *dialog) {
  return new TBmpTxtButton(dialog, kHelpButtonId, ZEL::String());
}

void SetupHelpButton(TBmpTxtButton &button, int glyph, const ZEL::String &tip) {
  button.SetGlyphResource(owl::TResId(glyph), owl::TSize(kHelpGlyphSize, kHelpGlyphSize), nullptr);
  ZEL::String text = tip;
  // The string resource is read only when the caller gave no text, so a dialog's own tip wins.
  if (text.empty()) ZEL::LoadResString(text, nullptr, kHelpTipString, true);
  SetGlyphButtonTip(button, text);
}

bool ShowDialogHelp(const ZEL::String &topic) {
  IVEKApplication *app = VEK::GetApplication();
  return app && SUCCEEDED(app->ShowHelpTopic(topic.AsInterface(), nullptr));
}

}  // namespace ZELControls
