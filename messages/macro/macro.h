// Macros: the framework core's macro object (class 0x80000004), a named message container
// with a menu placement, a command id and a creation time, and `Macro`, the library's
// element that holds one.
//
// The macro's form: u16 1, name, placement path, item text (counted strings), u32 command
// id, f64 creation seconds, f64 zone, then the form of its message container. A later
// version is refused with 0xA0048205.
//
// Threads: GUI thread only.
#pragma once

#include "framework/messaging/messages.h"
#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"

QV_DEFINE_IID(IMacro, "{9D8EE343-FD65-11D0-8CB9-00C0D1570D74}");
struct IMacro : IUnknown {
  STDMETHOD(GetName)(BSTR *name) PURE;                             // 3
  STDMETHOD(GetStepCount)(DWORD *count) PURE;                      // 4
  STDMETHOD(GetMenuPlacement)(BSTR *path, BSTR *item) PURE;        // 5
  STDMETHOD(GetCommandId)(DWORD *id) PURE;                         // 6
  STDMETHOD(GetCreationTime)(double *seconds, double *zone) PURE;  // 7
};

QV_DEFINE_IID(IMacroMenuItem, "{D0C7F63B-2902-11CF-8E78-00C0DF48DF77}");
struct IMacroMenuItem : IUnknown {
  STDMETHOD(SetText)(const OLECHAR *name) PURE;                            // 3
  STDMETHOD(SetCommandId)(DWORD id) PURE;                                  // 4
  STDMETHOD(SetPlacement)(const OLECHAR *path, const OLECHAR *item) PURE;  // 5
};

namespace VEKClassIds {
inline constexpr DWORD Macro = 0x80000004;
}  // namespace VEKClassIds

// The class object of class 0x80000004 (on the registration list): CreateInstance makes an
// empty macro with the current time as its creation time and a zone of 0.
IGenericClassObject *MacroClass();
// Sets the creation time of a macro of this library (E_INVALIDARG for any other object).
HRESULT SetMacroCreationTime(IMacro *macro, double seconds, double zone);

// An element of the macro library: a value nothing reads and one macro.
class Macro {
 public:
  // A new macro of the class registry with the placement (default text, "", ""); the
  // reference stays null when the registry cannot make one.
  Macro();
  Macro(IMacro *macro, DWORD value) : m_value(value), m_macro(macro) {}

  IMacro *Get() const { return m_macro; }
  DWORD Value() const { return m_value; }
  ZEL::String GetName() const;
  DWORD GetCommandId() const;
  // Placement first + "|" + second with item second; text third + ":" + second.
  void SetMenuPlacement(const ZEL::String &first, const ZEL::String &second,
                        const ZEL::String &third);
  ZEL::String GetMenuPlacementFirst() const;
  ZEL::String GetMenuPlacementSecond() const;

 private:
  DWORD m_value = 0;
  CComPtr<IMacro> m_macro;
};
