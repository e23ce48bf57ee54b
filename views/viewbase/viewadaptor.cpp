/*
 * Looks up a view's default name in the global module's strings, with the caller's text as the
 * substitute.
 */
#include "views/viewbase/viewadaptor.h"

#include "platform/owl/app/module.h"

namespace viewbase {

ZEL::String DefaultViewName(UINT id, const WCHAR *fallback) {
  if (owl::TModule *module = owl::GetGlobalModule()) {
    const owl::tstring text = module->LoadString(id);
    if (!text.empty()) return ZEL::String(text.c_str());
  }
  return ZEL::String(fallback ? fallback : u"");
}

}  // namespace viewbase
