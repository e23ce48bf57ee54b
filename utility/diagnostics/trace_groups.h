// The trace groups of the system's source areas. They register during static
// initialisation in this order, so their ids are 1 to 27 ("tracesys" is 0).
#pragma once

#include "utility/diagnostics/trace.h"

namespace utl::trace::groups {

extern TraceGroup OwlMain;
extern TraceGroup TrevoApp;
extern TraceGroup TrevoAppViewSites;
extern TraceGroup TrevoDocManager;
extern TraceGroup TrevoDocView;
extern TraceGroup TrevoDocClose;
extern TraceGroup TrevoDocPersistZOrder;
extern TraceGroup TrevoCtors;
extern TraceGroup TrevoDtors;
extern TraceGroup TrevoShutdown;
extern TraceGroup TrevoLayoutManager;
extern TraceGroup TrevoAppUI;
extern TraceGroup TrevoAppUICreate;
extern TraceGroup TrevoAppUIDestroy;
extern TraceGroup SettingsMessaages;
extern TraceGroup VEKExtensionManager;
extern TraceGroup VEKTrace;
extern TraceGroup TrevoContext;
extern TraceGroup TrevoContextMap;
extern TraceGroup TrevoContextHideShowWindows;
extern TraceGroup TrevoMenuToolbarRefresh;
extern TraceGroup TrevoMenuToolbarUpdate;
extern TraceGroup DWM;
extern TraceGroup NonClient;
extern TraceGroup TrevoViewSiteGDIUsage;
extern TraceGroup TrevoMemLeaks;
extern TraceGroup TrevoNCActivate;

}  // namespace utl::trace::groups
