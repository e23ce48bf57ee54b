#include "utility/diagnostics/trace_groups.h"

namespace utl::trace::groups {

// Declaration order is registration order.
TraceGroup OwlMain(u"OwlMain", false);
TraceGroup TrevoApp(u"TrevoApp", false);
TraceGroup TrevoAppViewSites(u"TrevoAppViewSites", false);
TraceGroup TrevoDocManager(u"TrevoDocManager", false);
TraceGroup TrevoDocView(u"TrevoDocView", false);
TraceGroup TrevoDocClose(u"TrevoDocClose", false);
TraceGroup TrevoDocPersistZOrder(u"TrevoDocPersistZOrder", false);
TraceGroup TrevoCtors(u"TrevoCtors", false);
TraceGroup TrevoDtors(u"TrevoDtors", false);
TraceGroup TrevoShutdown(u"TrevoShutdown", false);
TraceGroup TrevoLayoutManager(u"TrevoLayoutManager", true);
TraceGroup TrevoAppUI(u"TrevoAppUI", false);
TraceGroup TrevoAppUICreate(u"TrevoAppUICreate", false);
TraceGroup TrevoAppUIDestroy(u"TrevoAppUIDestroy", false);
TraceGroup SettingsMessaages(u"SettingsMessaages", false);
TraceGroup VEKExtensionManager(u"VEKExtensionManager", false);
TraceGroup VEKTrace(u"VEKTrace", false);
TraceGroup TrevoContext(u"TrevoContext", false);
TraceGroup TrevoContextMap(u"TrevoContextMap", false);
TraceGroup TrevoContextHideShowWindows(u"TrevoContextHideShowWindows", false);
TraceGroup TrevoMenuToolbarRefresh(u"TrevoMenuToolbarRefresh", false);
TraceGroup TrevoMenuToolbarUpdate(u"TrevoMenuToolbarUpdate", false);
TraceGroup DWM(u"DWM", false);
TraceGroup NonClient(u"NonClient", false);
TraceGroup TrevoViewSiteGDIUsage(u"TrevoViewSiteGDIUsage", false);
TraceGroup TrevoMemLeaks(u"TrevoMemLeaks", false);
TraceGroup TrevoNCActivate(u"TrevoNCActivate", false);

}  // namespace utl::trace::groups
