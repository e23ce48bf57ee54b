#include "framework/owlapp.h"

#include "platform/owl/app/applicat.h"
#include "utility/text/resstring.h"

namespace {

// Texts are looked up first in the language of the GUI application object, while there is one.
bool ApplicationLanguage(LANGID *language) {
  owl::TApplication *app = owl::GetApplicationObject();
  if (!app) return false;
  *language = app->GetLangId();
  return true;
}

[[maybe_unused]] const bool g_languageQuery = (ZEL::SetAppLanguageQuery(&ApplicationLanguage), true);

}  // namespace

OwlApp *VEK::GetOwlApp() { return dynamic_cast<OwlApp *>(owl::GetApplicationObject()); }
