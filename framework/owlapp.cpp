#include "framework/owlapp.h"

#include "platform/owl/applicat.h"

OwlApp *VEK::GetOwlApp() { return dynamic_cast<OwlApp *>(owl::GetApplicationObject()); }

ZEL::String ZEL::GetApplicationName() {
  owl::TApplication *app = owl::GetApplicationObject();
  return app && app->GetName() ? String(app->GetName()) : String();
}
