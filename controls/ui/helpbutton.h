// The help button every dialog shares: control 9, a glyph without text, the tip "Get dialog
// help" unless the dialog gives its own, and the dialog's help topic opened by name through
// the framework application. GUI thread only.
#pragma once

#include "controls/ui/bmptxtbutton.h"
#include "utility/text/zelstring.h"

namespace ZELControls {

inline constexpr int kHelpButtonId = 9;
// The glyph images (the same picture under two ids) and the default tip's string.
inline constexpr int kHelpGlyph = 8039;
inline constexpr int kHelpGlyphAlternate = 36;
inline constexpr int kHelpGlyphSize = 14;  // at 96 DPI; the button scales it
inline constexpr UINT kHelpTipString = 18051;

// Stores text as the button's tip; the button shows it as its tooltip.
void SetGlyphButtonTip(TBmpTxtButton &button, const ZEL::String &text);

// The help button over the dialog's control 9, made in the dialog's constructor (owned by
// the dialog as its child).
TBmpTxtButton *MakeHelpButton(owl::TWindow *dialog);
// From the dialog's SetupWindow: the glyph at 14 x 14 and the tip (string 18051 when tip is
// empty).
void SetupHelpButton(TBmpTxtButton &button, int glyph = kHelpGlyph,
                     const ZEL::String &tip = ZEL::String());
// Opens the topic through IVEKApplication::ShowHelpTopic; false without an application or
// when it fails.
bool ShowDialogHelp(const ZEL::String &topic);

}  // namespace ZELControls
