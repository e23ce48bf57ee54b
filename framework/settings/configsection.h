// Sections of the configuration report: ConfigInfo turns a section's four simple operations
// into the IVEKConfigInfo face the report reads, and WriteConfigInfoToBootLog writes a
// section to the start-up log. No IUnknown of its own: the concrete section supplies it.
#pragma once

#include "platform/vek/vek.h"
#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

QV_DEFINE_IID(IVEKConfigInfo, "{A6245820-3B4E-11D3-80A2-005004AD3C53}");
struct IVEKConfigInfo : IUnknown {
  STDMETHOD(GetTitle)(IZELString **title) PURE;              // 3
  STDMETHOD(GetText)(IZELString **text, DWORD format) PURE;  // 4
  STDMETHOD(GetOrder)(DWORD *order) PURE;                    // 5
  STDMETHOD(GetKey)(IZELString **key) PURE;                  // 6
};

// The sections of a configuration report, as the application's AddConfigSections fill them.
QV_DEFINE_IID(IConfigSectionList, "{39A6DD99-81EA-40AA-B698-EDB6EFC51BBB}");
struct IConfigSectionList : IUnknown {
  STDMETHOD(Add)(IVEKConfigInfo *section) PURE;  // 3
};

class ConfigInfo : public IVEKConfigInfo {
 public:
  // All answer S_OK (E_POINTER for a null out).
  STDMETHODIMP GetTitle(IZELString **title) override;
  // Everything WriteText writes, up to the first NUL.
  STDMETHODIMP GetText(IZELString **text, DWORD format) override;
  STDMETHODIMP GetOrder(DWORD *order) override;
  STDMETHODIMP GetKey(IZELString **key) override;

  virtual ZEL::String Title() = 0;
  virtual void WriteText(ZEL::WOStream &out, DWORD format) = 0;
  virtual DWORD Order() = 0;
  virtual ZEL::String Key() = 0;

 protected:
  virtual ~ConfigInfo() = default;
};

// Four boot-log lines, each "<seconds since the log began, three decimals>: " and then an
// empty text, the title, an empty text, the section's text (format 1).
void WriteConfigInfoToBootLog(IVEKConfigInfo *section);
