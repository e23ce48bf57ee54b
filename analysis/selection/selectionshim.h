// A stand-in for a selection that shows it only while it refers to the continuous records
// (data space 0x801E0000 with word 0; the flags word is not read). While the wrapped
// selection refers to anything else, or when none is wrapped, every operation gives a fixed
// empty answer and changes nothing; GetDataSpace and SetDataSpaceAndRange always pass through,
// and Clone wraps the wrapped selection's clone in a new shim. The three faces
// (IAutoTrevoSelection, IRecordDataSelection, ITrevoDataSelection) are answered even when the
// wrapped selection lacks the second or third.
//
// Threads: no lock of its own; the count is atomic, all other use on the GUI thread. The
// space is read anew on every call, so the shim follows the selection.
#pragma once

#include <atomic>

#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "trevodoccore/docdatafaces.h"

namespace Trevo {

class SelectionShim final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS,
                                                  qv::DeleteAtZero<0>, IAutoTrevoSelection> {
 public:
  // selection may be null.
  explicit SelectionShim(IAutoTrevoSelection *selection);
  ~SelectionShim();
  SelectionShim(const SelectionShim &) = delete;
  SelectionShim &operator=(const SelectionShim &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  STDMETHODIMP HasSelection(VARIANT_BOOL *has) override;
  STDMETHODIMP IsChannelSelected(LONG channel, VARIANT_BOOL *selected) override;
  STDMETHODIMP GetFirstSelectedChannel(DWORD *channel) override;
  STDMETHODIMP GetLastSelectedChannel(LONG *channel) override;
  STDMETHODIMP GetRange(TickPosition *start, TickPosition *end) override;
  STDMETHODIMP IsRangeSelection(VARIANT_BOOL *range) override;
  STDMETHODIMP IsPointSelection(VARIANT_BOOL *point) override;
  STDMETHODIMP HasPosition(VARIANT_BOOL *has) override;
  STDMETHODIMP EnumChannels(IEnumSelectedChannels **items) override;
  STDMETHODIMP QueryChannelRange(LONG channel, double band[2]) override;
  // E_FAIL and null when no selection is wrapped.
  STDMETHODIMP Clone(IAutoTrevoSelection **copy) override;
  STDMETHODIMP QueryChannelSet(IZELBitset **set) override;
  STDMETHODIMP GetSelectedChannelCount(LONG *count) override;
  // Closed on the other's space, not this one's.
  STDMETHODIMP IsEqual(IAutoTrevoSelection *other, VARIANT_BOOL *equal) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP DeselectChannel(LONG channel) override;
  STDMETHODIMP CopyFrom(IAutoTrevoSelection *other) override;
  STDMETHODIMP AssignChannelRange(LONG channel, const double *band) override;
  STDMETHODIMP SetRange(const TickPosition *start, const TickPosition *end) override;
  STDMETHODIMP SelectAllAndSetRange(LONG n, const TickPosition *start,
                                    const TickPosition *end) override;
  STDMETHODIMP BeginUpdate() override;
  STDMETHODIMP EndUpdate(AutoBoolBase notify) override;
  STDMETHODIMP GetDurationSeconds(double *seconds) override;
  STDMETHODIMP MarkChannelSelected(LONG channel, VARIANT_BOOL select) override;
  STDMETHODIMP AssignChannelRangeAndSelect(LONG channel, const double *band,
                                           VARIANT_BOOL select) override;
  STDMETHODIMP GetDataSpace(DataSpaceId *space) override;
  STDMETHODIMP SetDataSpaceAndRange(const DataSpaceId *space, const TickPosition *start,
                                    const TickPosition *end) override;
  STDMETHODIMP QueryChannelValueRange(DWORD flags, LONG channel, double band[2]) override;
  STDMETHODIMP AssignChannelValueRange(DWORD flags, LONG channel, const double *band,
                                       VARIANT_BOOL select, IUnknown *conversion) override;
  STDMETHODIMP QueryChannelEntry(LONG channel, ChannelSelectionInfo *item, double scaleOffset[2],
                                 DWORD unitAndPrefix[2], IZELString **unitText) override;
  STDMETHODIMP SelectAllChannels(LONG n) override;
  STDMETHODIMP SetFlags(LONG flags) override;
  STDMETHODIMP SetTag(ULONGLONG tag) override;
  STDMETHODIMP GetTag(ULONGLONG *tag) override;
  STDMETHODIMP QueryChannelValueRangeIn(DWORD flags, LONG channel, IUnknown *target,
                                        double band[2]) override;
  STDMETHODIMP GetFlags(LONG *flags) override;
  STDMETHODIMP QueryChannelValueRangeUnlocked(DWORD flags, LONG channel, double band[2]) override;

  // The same gated operations under the names the shim's consumers know them by.
  HRESULT IsRange(VARIANT_BOOL *range) { return IsRangeSelection(range); }
  HRESULT IsPoint(VARIANT_BOOL *point) { return IsPointSelection(point); }
  HRESULT EnumSelectedChannels(IEnumSelectedChannels **items) { return EnumChannels(items); }
  HRESULT GetChannelRange(LONG channel, double range[2]) {
    return QueryChannelRange(channel, range);
  }
  HRESULT GetChannelMask(IZELBitset **bits) { return QueryChannelSet(bits); }
  HRESULT Clear() { return Reset(); }
  HRESULT ClearChannel(LONG channel) { return DeselectChannel(channel); }
  HRESULT SetChannelRange(LONG channel, const double *range) {
    return AssignChannelRange(channel, range);
  }
  HRESULT SelectAllChannelsAndSetRange(LONG count, const TickPosition *start,
                                       const TickPosition *end) {
    return SelectAllAndSetRange(count, start, end);
  }
  HRESULT GetDuration(double *seconds) { return GetDurationSeconds(seconds); }
  HRESULT SelectChannel(LONG channel, VARIANT_BOOL select) {
    return MarkChannelSelected(channel, select);
  }
  HRESULT SetChannelRangeAndSelect(LONG channel, const double *range, VARIANT_BOOL select) {
    return AssignChannelRangeAndSelect(channel, range, select);
  }
  HRESULT GetDataKey(DataSpaceId *key) { return GetDataSpace(key); }
  HRESULT SetDataKeyAndRange(const DataSpaceId *key, const TickPosition *start,
                             const TickPosition *end) {
    return SetDataSpaceAndRange(key, start, end);
  }
  HRESULT GetChannelRangeInUnits(DWORD mode, LONG channel, double range[2]) {
    return QueryChannelValueRange(mode, channel, range);
  }
  HRESULT SetChannelRangeInUnits(DWORD mode, LONG channel, const double *range,
                                 VARIANT_BOOL select, IUnknown *conversion) {
    return AssignChannelValueRange(mode, channel, range, select, conversion);
  }
  HRESULT GetChannelEntry(LONG channel, ChannelSelectionInfo *range, double scaling[2],
                          DWORD units[2], IZELString **unitText) {
    return QueryChannelEntry(channel, range, scaling, units, unitText);
  }
  HRESULT DescribeChannelRange(DWORD flags, LONG channel, IUnknown *units, double extra[2]) {
    return QueryChannelValueRangeIn(flags, channel, units, extra);
  }
  // The value face (ITrevoDataSelection) of the shim, gated the same way.
  HRESULT FindInSelection(DWORD kind, LONG channel, ULONGLONG *position, double *value);
  HRESULT GetReserved();
  HRESULT GetMidpoint(ULONGLONG *position);
  HRESULT IsInOneRecord(VARIANT_BOOL *one);
  HRESULT GetSampleRange(LONG *first, LONG *last);
  HRESULT GetSelectedTicks(LONG *count);
  HRESULT GetSampleRange64(LONGLONG *first, LONGLONG *last);
  HRESULT GetSelectedTicks64(LONGLONG *count);

 private:
  class RecordFace;
  class DataFace;
  // The wrapped selection refers to the continuous records.
  bool Open() const;

  CComPtr<IAutoTrevoSelection> m_selection;
  CComPtr<IRecordDataSelection> m_records;
  CComPtr<ITrevoDataSelection> m_values;
  RecordFace *m_recordFace;
  DataFace *m_dataFace;
};

}  // namespace Trevo
