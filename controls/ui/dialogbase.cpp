#include "controls/ui/dialogbase.h"

#include "framework/application.h"
#include "platform/owl/app/applicat.h"

namespace ZEL {

LANGID DialogBase::TemplateLanguage(owl::TWindow *parent) {
  if (parent)
    if (owl::TApplication *app = parent->GetApplication()) return app->GetLangId();
  WORD id = 0;
  if (IVEKApplication *app = VEK::GetApplication())
    if (FAILED(app->GetLanguageId(&id))) id = 0;
  return id;
}

// The platform's template lookup finds the program's templates in the language they are
// stored in; the language chosen here is kept for the dialog's own strings.
DialogBase::DialogBase(owl::TWindow *parent, owl::TResId resId, owl::TModule *module)
    : owl::TDialog(parent, resId, module), language(TemplateLanguage(parent)) {}

DialogBase::~DialogBase() = default;

}  // namespace ZEL
