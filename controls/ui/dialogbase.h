// The base of the program's modal dialogs: a dialog from a template of the program's
// resources, in the user-interface language of the application.
#pragma once

#include "platform/owl/dialogs/dialog.h"

namespace ZEL {

class DialogBase : public owl::TDialog {
 public:
  DialogBase(owl::TWindow *parent, owl::TResId resId, owl::TModule *module = nullptr);
  ~DialogBase() override;

  // The language the template is taken in: the parent's application's, else the one the
  // framework application reports (0 when neither answers).
  static LANGID TemplateLanguage(owl::TWindow *parent);
  LANGID GetTemplateLanguage() const { return language; }

 private:
  LANGID language;
};

}  // namespace ZEL
