#include "framework/owlapp.h"

#include "platform/owl/applicat.h"

OwlApp *VEK::GetOwlApp() { return dynamic_cast<OwlApp *>(owl::GetApplicationObject()); }
