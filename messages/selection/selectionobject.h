// The selection object: which channels are selected, each with an amplitude band, and the
// data span from a start to an end position. COMTrevoSelectionBase holds that state and
// implements IAutoTrevoSelection; every selection (the automation Selection object, the
// selection of SelectionMessage2, the document's) is one inside something larger, which
// supplies IUnknown and Clone.
//
// Its binary form (version 5): u16 5; the data-space id in class-id form; u32 data-space
// word; u32 flags; the tag's id in class-id form, u32 its first and u32 its second 16-bit
// word; u32 entry count N and u32 -N; start and end position (u32 tick, u32 record each, in
// streams of every format version); for every selected entry
// u32 its index and the entry's form; u32 0xFFFFFFFF. Versions 2 to 5 are read (2: no
// data space, flags or tag; 3 adds the data space; 4 the flags); below 2 is refused with
// 0xA0048204, above 5 with 0xA0048205. A count whose check does not cancel, one above
// kMaxSelectionEntries, or an entry index not below the count is refused with 0xA0048203.
// A failed load leaves the selection as it was.
//
// Threads: the operations marked locked hold the selection's recursive lock; the others
// read and write without it (the GUI thread changes selections).
#pragma once

#include <mutex>

#include "framework/vekids.h"
#include "messages/selection/selection.h"
#include "platform/vek/binstreams.h"
#include "utility/arrays/bitset.h"

// The data-space ids: the document's continuous records, and the page data.

// A flag argument of the automation faces: nonzero is true.
using AutoBoolBase = LONG;

// Which data the positions refer to. The flags word is neither compared nor saved.
struct DataSpaceId {
  DWORD id = VEKIds::DataSpaceRecords;
  DWORD word = 0;
  DWORD flags = 0;
};

// One item of the channel enumerator.
#pragma pack(push, 2)
struct ChannelSelectionInfo {
  double top;
  double bottom;
  DWORD channel;
  SHORT selected;
};
#pragma pack(pop)
static_assert(sizeof(ChannelSelectionInfo) == 22);

QV_DEFINE_IID(IEnumSelectedChannels, "{CA723213-20F1-11D2-B337-008048C36FE8}");
struct IEnumSelectedChannels : IUnknown {
  STDMETHOD(Next)(ULONG n, ChannelSelectionInfo *items, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG n) PURE;                                               // 4
  STDMETHOD(Reset)() PURE;                                                     // 5
  STDMETHOD(Clone)(IEnumSelectedChannels **copy) PURE;                         // 6
};

// Bands are {top, bottom} in the normalised scale (+-32000 the full range).
QV_DEFINE_IID(IAutoTrevoSelection, "{93E2140E-1C77-11D2-B333-008048C36FE8}");
struct IAutoTrevoSelection : IUnknown {
  STDMETHOD(HasSelection)(VARIANT_BOOL *has) PURE;                               // 3
  STDMETHOD(IsChannelSelected)(LONG channel, VARIANT_BOOL *selected) PURE;       // 4
  STDMETHOD(GetFirstSelectedChannel)(DWORD *channel) PURE;                       // 5
  STDMETHOD(GetLastSelectedChannel)(LONG *channel) PURE;                         // 6
  STDMETHOD(GetRange)(TickPosition *start, TickPosition *end) PURE;              // 7
  STDMETHOD(IsRangeSelection)(VARIANT_BOOL *range) PURE;                         // 8
  STDMETHOD(IsPointSelection)(VARIANT_BOOL *point) PURE;                         // 9
  STDMETHOD(HasPosition)(VARIANT_BOOL *has) PURE;                                // 10
  STDMETHOD(EnumChannels)(IEnumSelectedChannels **items) PURE;                   // 11
  STDMETHOD(QueryChannelRange)(LONG channel, double band[2]) PURE;               // 12
  STDMETHOD(Clone)(IAutoTrevoSelection **copy) PURE;                             // 13
  STDMETHOD(QueryChannelSet)(IZELBitset **set) PURE;                             // 14
  STDMETHOD(GetSelectedChannelCount)(LONG *count) PURE;                          // 15
  STDMETHOD(IsEqual)(IAutoTrevoSelection *other, VARIANT_BOOL *equal) PURE;      // 16
  STDMETHOD(Reset)() PURE;                                                       // 17
  STDMETHOD(DeselectChannel)(LONG channel) PURE;                                 // 18
  STDMETHOD(CopyFrom)(IAutoTrevoSelection *other) PURE;                          // 19
  STDMETHOD(AssignChannelRange)(LONG channel, const double *band) PURE;          // 20
  STDMETHOD(SetRange)(const TickPosition *start, const TickPosition *end) PURE;  // 21
  STDMETHOD(SelectAllAndSetRange)
  (LONG n, const TickPosition *start,
   const TickPosition *end) PURE;                                          // 22
  STDMETHOD(BeginUpdate)() PURE;                                           // 23
  STDMETHOD(EndUpdate)(AutoBoolBase notify) PURE;                          // 24
  STDMETHOD(GetDurationSeconds)(double *seconds) PURE;                     // 25
  STDMETHOD(MarkChannelSelected)(LONG channel, VARIANT_BOOL select) PURE;  // 26
  STDMETHOD(AssignChannelRangeAndSelect)
  (LONG channel, const double *band,
   VARIANT_BOOL select) PURE;                        // 27
  STDMETHOD(GetDataSpace)(DataSpaceId *space) PURE;  // 28
  STDMETHOD(SetDataSpaceAndRange)
  (const DataSpaceId *space, const TickPosition *start,
   const TickPosition *end) PURE;                                                     // 29
  STDMETHOD(QueryChannelValueRange)(DWORD flags, LONG channel, double band[2]) PURE;  // 30
  // conversion: the channel's units conversion (the units library's face)
  STDMETHOD(AssignChannelValueRange)
  (DWORD flags, LONG channel, const double *band, VARIANT_BOOL select,
   IUnknown *conversion) PURE;  // 31
  STDMETHOD(QueryChannelEntry)
  (LONG channel, ChannelSelectionInfo *item, double scaleOffset[2], DWORD unitAndPrefix[2],
   IZELString **unitText) PURE;               // 32
  STDMETHOD(SelectAllChannels)(LONG n) PURE;  // 33
  STDMETHOD(SetFlags)(LONG flags) PURE;       // 34
  STDMETHOD(SetTag)(ULONGLONG tag) PURE;      // 35
  STDMETHOD(GetTag)(ULONGLONG *tag) PURE;     // 36
  STDMETHOD(QueryChannelValueRangeIn)
  (DWORD flags, LONG channel, IUnknown *target,
   double band[2]) PURE;                  // 37
  STDMETHOD(GetFlags)(LONG *flags) PURE;  // 38
  STDMETHOD(QueryChannelValueRangeUnlocked)(DWORD flags, LONG channel,
                                            double band[2]) PURE;  // 39
};

// The most entries a stored selection may count.
inline constexpr DWORD kMaxSelectionEntries = 0x10000;

// What a selection holds besides its lock.
struct SelectionState {
  SelectionContainer channels;
  NormalisedTickPositionRange range;
  DataSpaceId dataSpace;
  LONG flags = 0;
  ULONGLONG tag = 0;  // id in the low 32 bits, then the first and the second 16-bit word
};

class COMTrevoSelectionBase : public IAutoTrevoSelection {
 public:
  static constexpr LONG kFullRangeFlag = 0x08000000;

  COMTrevoSelectionBase();
  // A deep copy with its own lock; entries in storage of exactly their count.
  COMTrevoSelectionBase(const COMTrevoSelectionBase &other);
  COMTrevoSelectionBase &operator=(const COMTrevoSelectionBase &) = delete;
  virtual ~COMTrevoSelectionBase() = default;

  STDMETHODIMP HasSelection(VARIANT_BOOL *has) override;
  STDMETHODIMP IsChannelSelected(LONG channel, VARIANT_BOOL *selected) override;
  STDMETHODIMP GetFirstSelectedChannel(DWORD *channel) override;
  STDMETHODIMP GetLastSelectedChannel(LONG *channel) override;
  STDMETHODIMP GetRange(TickPosition *start, TickPosition *end) override;
  STDMETHODIMP IsRangeSelection(VARIANT_BOOL *range) override;
  STDMETHODIMP IsPointSelection(VARIANT_BOOL *point) override;
  STDMETHODIMP HasPosition(VARIANT_BOOL *has) override;
  // Over the entries in place: valid while the selection lives and its array keeps its size.
  STDMETHODIMP EnumChannels(IEnumSelectedChannels **items) override;
  STDMETHODIMP QueryChannelRange(LONG channel, double band[2]) override;
  STDMETHODIMP QueryChannelSet(IZELBitset **set) override;
  STDMETHODIMP GetSelectedChannelCount(LONG *count) override;
  // The other's data space, range, selected count and entries in step through both channel
  // enumerators (top, bottom and whether selected).
  STDMETHODIMP IsEqual(IAutoTrevoSelection *other, VARIANT_BOOL *equal) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP DeselectChannel(LONG channel) override;
  STDMETHODIMP CopyFrom(IAutoTrevoSelection *other) override;
  STDMETHODIMP AssignChannelRange(LONG channel, const double *band) override;
  STDMETHODIMP SetRange(const TickPosition *start, const TickPosition *end) override;
  STDMETHODIMP SelectAllAndSetRange(LONG n, const TickPosition *start,
                                    const TickPosition *end) override;
  STDMETHODIMP BeginUpdate() override { return E_NOTIMPL; }
  STDMETHODIMP EndUpdate(AutoBoolBase) override { return E_NOTIMPL; }
  STDMETHODIMP GetDurationSeconds(double *) override { return E_NOTIMPL; }
  STDMETHODIMP MarkChannelSelected(LONG channel, VARIANT_BOOL select) override;
  STDMETHODIMP AssignChannelRangeAndSelect(LONG channel, const double *band,
                                           VARIANT_BOOL select) override;
  STDMETHODIMP GetDataSpace(DataSpaceId *space) override;
  STDMETHODIMP SetDataSpaceAndRange(const DataSpaceId *space, const TickPosition *start,
                                    const TickPosition *end) override;
  STDMETHODIMP QueryChannelValueRange(DWORD flags, LONG channel, double band[2]) override;
  // conversion answers IUnitsConversion: its linear form and unit fill the entry; flags bit 0
  // stores the band as given, else it is taken back to the normalised scale.
  STDMETHODIMP AssignChannelValueRange(DWORD flags, LONG channel, const double *band,
                                       VARIANT_BOOL select, IUnknown *conversion) override;
  STDMETHODIMP QueryChannelEntry(LONG channel, ChannelSelectionInfo *item, double scaleOffset[2],
                                 DWORD unitAndPrefix[2], IZELString **unitText) override;
  STDMETHODIMP SelectAllChannels(LONG n) override;
  STDMETHODIMP SetFlags(LONG flags) override;
  STDMETHODIMP SetTag(ULONGLONG tag) override;
  STDMETHODIMP GetTag(ULONGLONG *tag) override;
  // The band in the entry's units; with flags bit 27 (the argument's or the selection's) and
  // a target whose base unit differs from the entry's, converted by the target in place.
  STDMETHODIMP QueryChannelValueRangeIn(DWORD flags, LONG channel, IUnknown *target,
                                        double band[2]) override;
  STDMETHODIMP GetFlags(LONG *flags) override;
  STDMETHODIMP QueryChannelValueRangeUnlocked(DWORD flags, LONG channel, double band[2]) override;

  // The binary form (above). Save holds the lock and answers S_OK whatever the stream did.
  HRESULT LoadSelection(IBinInStream *in);
  HRESULT SaveSelection(IBinOutStream *out);
  // Reads the form into state (which the caller copied from the selection).
  static HRESULT ReadSelection(IBinInStream *in, SelectionState &state);

  const SelectionState &State() const { return m_state; }
  std::recursive_mutex &Lock() { return m_lock; }

 protected:
  // Whether entry i counts as selected.
  bool Counts(DWORD i) const;
  bool Grow(LONG channel);

  SelectionState m_state;
  std::recursive_mutex m_lock;
};
