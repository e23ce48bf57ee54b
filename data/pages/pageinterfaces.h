// The faces through which page views of extensions reach page data: IZELPageData (reading
// pages), IZELModifyPageData (changing them), IZELRecordTransitioner (stepping a position from
// page to page) and the class object's IZELPageDataClass. Identifiers and slot orders are
// fixed: extensions are compiled against them.
//
// A page id names a page or sub-page of the presented pages: page index in the low half,
// sub-page index in the high half, -1 for the whole page; all ones names nothing.
#pragma once

#include "data/pages/pagechannel.h"
#include "data/pages/triggersettings.h"
#include "platform/vek/binstreams.h"

struct IEnumFloatEx;
struct IEnumFloatPixEx;
struct IProgress;
struct IRecordData;

// Which kind of positions an object uses: 0x801E0000 positions of continuous data, 0x801E0001
// positions on pages; the two words are zero.
struct PositionSpace {
  DWORD space = 0;
  DWORD words[2] = {0, 0};
};
static_assert(sizeof(PositionSpace) == 12);

QV_DEFINE_IID(IZELPageData, "{64B08BBB-56BF-4D4D-86AF-418E0311F35D}");
struct DECLSPEC_NOVTABLE IZELPageData : public IUnknown {
  STDMETHOD(GetTriggerSource)(ULONGLONG *source) PURE;             // 3
  STDMETHOD(SetTriggerSource)(LONG flags, ULONGLONG source) PURE;  // 4
  // 0 pages per block, 1 event and event-comment triggers, 2 anything else.
  STDMETHOD(GetPagifyKind)(LONG *kind) PURE;                                       // 5
  STDMETHOD(GetSourceData)(IRecordData **source) PURE;                             // 6
  STDMETHOD(GetTriggerWindow)(double *pre, double *post, LONG *averageSize) PURE;  // 7
  STDMETHOD(IsAveraged)(SHORT *averaged) PURE;                                     // 8
  // flags bit 0: accepted sub-pages only.
  STDMETHOD(GetNumSubPages)(LONG flags, LONG page, LONG *count, SHORT *several) PURE;  // 9
  STDMETHOD(GetPageChannel)(LONG channel, LONG page, IZELPageChannel **out) PURE;      // 10
  // position: low half the tick, high half the f32 fraction of a tick.
  STDMETHOD(GetTriggerPosition)(ULONGLONG id, ULONGLONG *position, double *period) PURE;  // 11
  STDMETHOD(GetPrePostTimes)
  (DWORD flags, ULONGLONG id, double *pre, double *post, LONG *extra) PURE;      // 12
  STDMETHOD(GetPageExtents)(double *pre, double *post) PURE;                     // 13
  STDMETHOD(GetSourceRecord)(ULONGLONG id, LONG *record) PURE;                   // 14
  STDMETHOD(Reserved1)() PURE;                                                   // 15
  STDMETHOD(Reserved2)() PURE;                                                   // 16
  STDMETHOD(GetPageName)(LONG flags, ULONGLONG id, ZEL::String *name) PURE;      // 17
  STDMETHOD(IsSubPageAccepted)(ULONGLONG id, SHORT *accepted) PURE;              // 18
  STDMETHOD(FindPage)(ULONGLONG position, ULONGLONG upper, ULONGLONG *id) PURE;  // 19
  STDMETHOD(Load)(IBinInStream *in) PURE;                                        // 20
  STDMETHOD(Save)(IBinOutStream *out) PURE;                                      // 21
  STDMETHOD(LoadPageLayout)(IBinInStream *in) PURE;                              // 22
  STDMETHOD(SavePageLayout)(IBinOutStream *out) PURE;                            // 23
  STDMETHOD(GetRejectionSettings)(ZELData::SweepRejectionSettings *out) PURE;    // 24
  STDMETHOD(FindPageByName)
  (const ZEL::String *text, ULONGLONG start, ULONGLONG *id) PURE;  // 25
  STDMETHOD(GetChangeFlags)(DWORD *flags) PURE;                    // 26
  STDMETHOD(GetSettings)(ZELData::PageTriggerSettings *out) PURE;  // 27
  STDMETHOD(GetPageDescription)
  (DWORD kind, ULONGLONG id, LONG channel, DWORD flags, ZEL::String *text) PURE;  // 28
  STDMETHOD(GetTriggerSettings)
  (double *pre, double *post, LONG *averageSize, ZEL::Bitset *channels,
   ZEL::String *text) PURE;  // 29
  // out: (tick, page).
  STDMETHOD(SourcePositionToPage)
  (DWORD flags, ULONGLONG position, LONG endTick, LONG out[2], LONG *outEnd) PURE;  // 30
  // out: (tick, record).
  STDMETHOD(PagePositionToSource)
  (ULONGLONG position, LONG endTick, LONG out[2], LONG *outEnd) PURE;      // 31
  STDMETHOD(GetReferencePage)(ULONGLONG *id, ZEL::Bitset *channels) PURE;  // 32
  STDMETHOD(IsReferenceOn)(SHORT *on) PURE;                                // 33
  STDMETHOD(GetValueLessReference)
  (DWORD kind, const PositionSpace *space, ULONGLONG position, LONG channel, const double *scaling,
   double *value) PURE;  // 34
  STDMETHOD(MakeSampleEnumLessReference)
  (DWORD kind, LONG channel, const PositionSpace *space, ULONGLONG position, LONG endTick,
   const double *scaling, IEnumFloatEx **out) PURE;  // 35
  STDMETHOD(MakeDecimatedEnum)
  (DWORD kind, LONG channel, const LONGLONG ticksPerPoint[2], const PositionSpace *space,
   ULONGLONG start, LONGLONG endPoint, const double *scaling, DWORD unused,
   IEnumFloatPixEx **out) PURE;                                                 // 36
  STDMETHOD(IsPageFilling)(LONG page, SHORT *receiving, SHORT *complete) PURE;  // 37
};

// The page-mode child of a recording document: the document component whose page data is
// the document's data of the page display (kind 0x801E0001).
QV_DEFINE_IID(IPageModeDocument, "{2E450AEA-9C41-4DD0-BF36-49DFD26C7AA5}");
struct DECLSPEC_NOVTABLE IPageModeDocument : public IUnknown {
  // The page data object (counted); E_FAIL without one.
  STDMETHOD(GetPageData)(IUnknown **data) PURE;  // 3
};

QV_DEFINE_IID(IZELModifyPageData, "{7BEF6A8A-1003-4A9F-BAF5-236AE801283A}");
struct DECLSPEC_NOVTABLE IZELModifyPageData : public IUnknown {
  STDMETHOD(SetAverageSize)(LONG size) PURE;  // 3
  // averageSize -1 keeps the current one.
  STDMETHOD(SetTriggerWindow)(double pre, double post, LONG averageSize) PURE;  // 4
  STDMETHOD(MergePages)(LONG first, LONG last, LONG *count) PURE;               // 5
  STDMETHOD(SplitPage)(LONG page) PURE;                                         // 6
  STDMETHOD(SetPageName)(ULONGLONG id, const ZEL::String *name) PURE;           // 7
  STDMETHOD(SetSubPageAccepted)(ULONGLONG id, SHORT accepted) PURE;             // 8
  STDMETHOD(Update)(DWORD flags) PURE;                                          // 9
  STDMETHOD(Detach)() PURE;                                                     // 10
  STDMETHOD(SetRejectionSettings)
  (const ZELData::SweepRejectionSettings *settings, SHORT recheck, IProgress *progress) PURE;  // 11
  STDMETHOD(SetNameFilter)(const ZEL::String *text) PURE;                                      // 12
  STDMETHOD(RecheckPages)(LONG first, LONG last, IProgress *progress) PURE;                    // 13
  STDMETHOD(SetSettings)(const ZELData::PageTriggerSettings *settings) PURE;                   // 14
  STDMETHOD(SetOnlineOptions)(DWORD options) PURE;                                             // 15
  STDMETHOD(SetCommentTrigger)
  (double pre, double post, LONG averageSize, const ZEL::Bitset *channels,
   const ZEL::String *text) PURE;                                               // 16
  STDMETHOD(SetReferencePage)(ULONGLONG id, const ZEL::Bitset *channels) PURE;  // 17
  STDMETHOD(SetReferenceOn)(LONG on) PURE;                                      // 18
  STDMETHOD(DiscardSavedLayout)() PURE;                                         // 19
  STDMETHOD(SetFirstRecord)(LONG record) PURE;                                  // 20
};

QV_DEFINE_IID(IZELRecordTransitioner, "{649D7111-EA60-42E6-827F-3D51AC110B4E}");
struct DECLSPEC_NOVTABLE IZELRecordTransitioner : public IUnknown {
  STDMETHOD(NextRecord)(DWORD kind, LONG flag, ULONGLONG *position) PURE;      // 3
  STDMETHOD(PreviousRecord)(DWORD kind, LONG flag, ULONGLONG *position) PURE;  // 4
};

QV_DEFINE_IID(IZELPageDataClass, "{32E6A786-A40B-4F3D-858A-46987E565F18}");
struct DECLSPEC_NOVTABLE IZELPageDataClass : public IUnknown {
  // Settings of the trigger source, size and durations, the rest default; an immediate
  // rebuild, whose result is answered.
  STDMETHOD(CreateFromSettings)
  (IRecordData *source, ULONGLONG triggerSource, LONG averageSize, double pre, double post,
   IZELPageData **out) PURE;  // 3
  // Default settings; pages are cut when a rebuild is asked for.
  STDMETHOD(Create)(IRecordData *source, IZELPageData **out) PURE;  // 4
  // A copy of the settings; every page cut at once.
  STDMETHOD(CreateWithSettings)
  (IRecordData *source, const ZELData::PageTriggerSettings *settings,
   IZELPageData **out) PURE;  // 5
};
