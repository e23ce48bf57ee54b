// The application's print options as the print dialog reads and writes them: which choices
// the dialog offers and what the user chose. The interface id is shared with the framework
// application's printer access (config/printaccess.h); the object asked tells them apart.
#pragma once

#include "platform/vek/vek.h"
#include "utility/arrays/bitset.h"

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
