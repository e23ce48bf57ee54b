// Texts of the string tables, in the application's language with a fallback to the
// default, and with the branding tokens replaced on request.
#pragma once

#include "utility/text/zelstring.h"

namespace ZEL {

// Loads string id of module (null: the executable) into out; empty when absent.
void LoadResString(String &out, HMODULE module, UINT id, bool substitute);
String GetResString(HMODULE module, UINT id, bool substitute);

// Applies the branding list to text, pair by pair in list order.
void ApplyBranding(String &text, HMODULE module);

// The GUI framework's application object reports its language through this query while
// it exists; the framework installs it (null: no application object).
using AppLanguageQuery = bool (*)(LANGID *language);
void SetAppLanguageQuery(AppLanguageQuery query);

// The name of the process's GUI application object; empty when there is none.
String GetApplicationName();

}  // namespace ZEL
