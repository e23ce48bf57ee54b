#include "trevo/docservices.h"

namespace Trevo {

namespace {
DocumentServices g_programServices;
DocumentServices *g_services = nullptr;
}  // namespace

DocumentServices &DocumentServices::Get() { return g_services ? *g_services : g_programServices; }

void DocumentServices::Set(DocumentServices *services) { g_services = services; }

}  // namespace Trevo
