// The face of an all-channel block (one span of one record across all channels) as its
// comments and their readers see it. The block itself lives with the recording data.
//
// A comment keeps a plain pointer to its block and takes no reference on it; a block that
// removes a comment, or ends, detaches it first (ITrevoComment::SetBlock(nullptr)).
#pragma once

#include "platform/com/unknwn.h"

struct ITrevoComment;

QV_DEFINE_IID(IAllChan, "{53E49451-8EE6-11D2-8211-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IAllChan : public IUnknown {
  STDMETHOD(GetRate)(double *rate) PURE;                              // 3: ticks per second
  STDMETHOD(GetLength)(DWORD *length) PURE;                           // 4: ticks in the span
  STDMETHOD(GetRecordIndex)(INT32 *record) PURE;                      // 5
  STDMETHOD(GetStartInRecord)(INT32 *tick) PURE;                      // 6: first tick in the record
  STDMETHOD(GetEndInRecord)(INT32 *tick) PURE;                        // 7
  STDMETHOD(GetReserved)(LONGLONG *value) PURE;                       // 8: E_NOTIMPL, 0
  STDMETHOD(FindComment)(ITrevoComment *comment, INT32 *index) PURE;  // 9: -1 when absent
  STDMETHOD(RemoveComment)(DWORD index) PURE;                         // 10
  STDMETHOD(GetBlockIndex)(INT32 *index) PURE;                        // 11: in the data's list
  STDMETHOD(GetDataStart)(DWORD *tick) PURE;                          // 12: low half of 13
  STDMETHOD(GetDataStart64)(ULONGLONG *tick) PURE;  // 13: first tick counted over the data
  virtual ~IAllChan() = default;
};
