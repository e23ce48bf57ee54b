/*
 * Hands out one process-wide service object that a caller can replace, and answers two questions
 * about the application's window.
 */
#include "trevo/docservices.h"

#include "framework/application.h"

namespace Trevo {

namespace {
DocumentServices g_programServices;
DocumentServices *g_services = nullptr;
}  // namespace

DocumentServices &DocumentServices::Get() { return g_services ? *g_services : g_programServices; }

bool DocumentServices::HasMainClientWindow() {
  IVEKApplication *app = VEK::GetApplication();
  HWND client = nullptr;
  return app && SUCCEEDED(app->GetMainClientWindow(&client)) && client;
}

bool DocumentServices::IsApplicationVisible() { return VEK::IsApplicationVisible(); }

// Keeps the bare pointer, so the object must outlive its use; null brings back the built-in one.
void DocumentServices::Set(DocumentServices *services) { g_services = services; }

}  // namespace Trevo
