// The application's print options as the framework application hands them out, and the
// framework application's printer access. Both faces share one interface id and are told
// apart by the object asked: the options object answers ITrevoAppPrintDialogData, the
// framework application ITrevoAppPrinterAccess.
#pragma once

#include "platform/vek/vek.h"
#include "utility/bitset.h"

QV_DEFINE_IID(ITrevoAppPrintDialogData, "{6B0A2D3D-0346-4D60-A466-A04BF8794FA5}");
struct ITrevoAppPrintDialogData : IUnknown {
  STDMETHOD(GetShowCommentOption)(bool *value) PURE;         // 3
  STDMETHOD(GetShowPageOptions)(bool *value) PURE;           // 4
  STDMETHOD(GetSelectionAvailable)(bool *value) PURE;        // 5
  STDMETHOD(SetShowCommentOption)(bool value) PURE;          // 6
  STDMETHOD(SetShowPageOptions)(bool value) PURE;            // 7
  STDMETHOD(SetSelectionAvailable)(bool value) PURE;         // 8
  STDMETHOD(GetPrintCommentList)(bool *value) PURE;          // 9
  STDMETHOD(IsChannelSetNotEmpty)(bool *value) PURE;         // 10
  STDMETHOD(SetPrintCommentList)(bool value) PURE;           // 11
  STDMETHOD(SetFifthFlag)(bool value) PURE;                  // 12
  STDMETHOD(AssignChannelSet)(const ZEL::Bitset &set) PURE;  // 13
  STDMETHOD(CopyChannelSet)(ZEL::Bitset *set) PURE;          // 14
  STDMETHOD(GetFlags)(DWORD *flags) PURE;                    // 15
  STDMETHOD(SetFlags)(DWORD bits, DWORD mask) PURE;          // 16
  STDMETHOD(Clone)(ITrevoAppPrintDialogData **copy) PURE;    // 17
};

struct ITrevoAppPrinterAccess;
inline constexpr IID IID_ITrevoAppPrinterAccess = IID_ITrevoAppPrintDialogData;
constexpr const IID &QvIidOf(ITrevoAppPrinterAccess *) { return IID_ITrevoAppPrinterAccess; }
struct ITrevoAppPrinterAccess : IUnknown {
  // The print set-up dialog over owner with the options, two texts and two values; its
  // result goes to *result. E_NOTIMPL until the print dialog lands.
  STDMETHOD(RunPrintSetupDialog)
  (HWND owner, DWORD reserved, ITrevoAppPrintDialogData *options, IZELString *text1,
   IZELString *text2, DWORD value1, DWORD value2, LONG *result) PURE;  // 3
  // The application's options, without a reference (null before the application has them).
  STDMETHOD_(ITrevoAppPrintDialogData *, GetPrintDialogData)() PURE;  // 4
};
