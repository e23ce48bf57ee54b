// The base of every data pad function: both faces, the state the data pad sets, the
// recalculation protocol, the units and marker rules, and the readers of values and ranges.
//
// Calculate: clears the result, adds the dirty flags of the change kind, runs the class's
// Compute and copies its result out; an abort asked meanwhile turns any status into E_ABORT.
// Classes that cache (statistics, slopes, integrals) read again only when ReadingDue(): the
// selection, the selected channels or the data changed, or the channel did. Nothing throws
// out of the faces: a VARIANT that cannot be copied or written becomes VT_ERROR holding the
// failure and the operation answers that code.
#pragma once

#include <atomic>
#include <cstdint>

#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/datapadfunction.h"
#include "data/blocks/enuminterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"

struct IEnumFloatEx;

namespace datapad {

// Dirty flags.
inline constexpr DWORD kMarkerChanged = 0x1;
inline constexpr DWORD kSelectionChanged = 0x2;
inline constexpr DWORD kDataChanged = 0x8;
inline constexpr DWORD kOtherChange = 0x10;
inline constexpr DWORD kAllDirty = 0x1F;

// Kind words of the data reads.
inline constexpr DWORD kKindPlain = 0xC0000000;     // automatic kind, tick positions
inline constexpr DWORD kKindUnprefixed = 0xC0001000;  // the channel's unit without its prefix
inline constexpr DWORD kKindPrefixed = 0xC0002000;  // the displayed (prefixed) unit
inline constexpr DWORD kKindSamples = 0x40000000;   // the channel's own samples

// Host time-format flags.
inline constexpr DWORD kTimeFlags = 0x48000000;
inline constexpr DWORD kRelativeToMarkerFlag = 0x01000000;
inline constexpr DWORD kDateFlags = 0x00C00000;

// A gathering that found no channel in any record (slopes).
inline constexpr HRESULT kNoChannelData = HRESULT(0xA004821C);

inline constexpr ULONGLONG kNoDataPosition = 0x7FFFFFFF7FFFFFFFull;
inline constexpr DWORD kNoRecord = 0x7FFFFFFF;
inline constexpr LONG kEndOfRecordTick = 0x7FFFFFFF;

inline DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
inline LONG TickOf(ULONGLONG position) { return LONG(DWORD(position)); }
inline ULONGLONG PositionOf(DWORD record, LONG tick) {
  return (ULONGLONG(record) << 32) | DWORD(tick);
}

// The status texts of the cells.
const ZEL::String &DiscontinuousText();
const ZEL::String &UndefinedText();
const ZEL::String &SelectionTooLongText();
const ZEL::String &MultipleUnitsText();

// What a class answers to GetUnitsText.
enum class UnitsAnswer { kResultUnits, kFixed, kNone };

// The per-class properties the base reads.
struct FunctionTraits {
  bool relativeToMarker = false;
  bool markerAnyChannel = false;
  UnitsAnswer units = UnitsAnswer::kResultUnits;
  const char16_t *fixedUnits = nullptr;  // for kFixed
  bool generalFormat = false;            // GetNumberFormat answers "General"
  const char16_t *unitsSuffix = nullptr;  // appended to the channel units ("/s", ".s")
  bool emptyChannelName = false;          // GetChannelName: null with S_OK
};

// Reads a range of one channel's values in batches, looking at the abort flag before each
// refill. Values come as the enumerator gives them.
class RangeReader {
 public:
  static constexpr ULONG kBatch = 4096;
  RangeReader(IEnumFloatEx *source, const SHORT *abort) : m_source(source), m_abort(abort) {}
  // The next batch; 0 at the end, on a failure or once an abort is asked.
  ULONG Next(const float **values);
  bool Aborted() const { return m_aborted; }

 private:
  CComPtr<IEnumFloatEx> m_source;
  const SHORT *m_abort;
  bool m_aborted = false;
  bool m_ended = false;
  float m_buffer[kBatch];
};

// The sums of one pass of a channel over a selection: the statistics and the integrals.
struct Gathering {
  double sum = 0, sumSq = 0;
  double max = -1.7976931348623157e308, min = 1.7976931348623157e308;
  double area = 0, duration = 0;  // the integrals' sums: dt x values, dt x count
  ULONGLONG maxPosition = 0, minPosition = 0;
  LONGLONG n = 0;
  bool missingRecord = false;  // a record of the selection lacks the channel
  bool multipleUnits = false;  // the channel's units text differs between records
  bool channelPresent = false;
  bool aborted = false;
  LONG unitsRecord = -1;
};

class DataPadFuncBase : public IDataPadFunction, public IZELDataFunction {
 public:
  DataPadFuncBase(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel,
                  const FunctionTraits &traits);
  DataPadFuncBase(const DataPadFuncBase &) = delete;
  DataPadFuncBase &operator=(const DataPadFuncBase &) = delete;
  virtual ~DataPadFuncBase();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Both faces
  STDMETHODIMP GetChannelName(IZELString **name, DWORD reserved) override;
  STDMETHODIMP GetName(LONG kind, IZELString **name) override;
  STDMETHODIMP GetUnitsText(IZELString **text) override;
  STDMETHODIMP Calculate(LONG changeKind, LONG channel, VARIANT *result) override;
  STDMETHODIMP GetResult(VARIANT *result) override;
  STDMETHODIMP ClearResult() override;
  STDMETHODIMP Detach() override;
  STDMETHODIMP GetCategoryId(DWORD *id) override;
  STDMETHODIMP GetClassId(DWORD *id) override;
  // IDataPadFunction
  STDMETHODIMP GetClassObject(IDataPadFunctionClass **object) override;
  // IZELDataFunction
  STDMETHODIMP SetData(IRecordData *data) override;
  STDMETHODIMP SetChannels(const ZEL::Bitset *channels) override;
  STDMETHODIMP SetSelection(const SelectionDataKey *key, ULONGLONG start, ULONGLONG end) override;
  STDMETHODIMP SetMarker(const SelectionDataKey *key, ULONGLONG position, LONG channel) override;
  STDMETHODIMP SetAbort(VARIANT_BOOL abort) override;
  STDMETHODIMP ReservedFunction() override { return E_NOTIMPL; }
  STDMETHODIMP GetNumberFormat(DWORD, DWORD, IZELString **format) override;

  DWORD DirtyFlags() const { return m_dirty; }

 protected:
  // The class's calculation: writes the result and answers the status.
  virtual HRESULT Compute() = 0;

  // Whether cached readings must be redone.
  bool ReadingDue() const {
    return (m_dirty & (kSelectionChanged | kDataChanged)) != 0 || m_channelChanged;
  }
  bool AbortRequested() const { return m_abort != 0; }
  bool IsActivePoint() const { return m_start == m_end; }
  DWORD StartRecord() const { return RecordOf(m_start); }
  DWORD EndRecord() const { return RecordOf(m_end); }

  // One pass over the selection (the end tick raised by 1 at an active point); with
  // stopAtMultipleUnits it ends before the first record whose units differ. Functions of the
  // same data, channel and selection share a complete pass while the data is unchanged: a
  // function told of a data change never takes one made before. The units of the units
  // record are loaded either way.
  void GatherStats(bool stopAtMultipleUnits, Gathering *out);
  // Drops the shared gathering when it holds this function's data.
  void ForgetSharedGathering();

  // Loads the units of the record: channel-present flag, units record, unit ratio, the
  // channel units text and the result units text.
  void LoadUnits(DWORD record);
  // The channel units text from the units record (with the class's suffix), or empty.
  void UpdateUnitsText();
  bool MarkerApplies() const;
  void ComposeResultUnits();
  // The time format of the display into *format (2 when the host has none) and the units of
  // time results.
  void SetTimeUnits(LONG *format);
  bool SameUnits(DWORD record1, DWORD record2, LONG channel) const;
  // The value at a position, in the unprefixed unit; a non-zero answer is a failure.
  HRESULT DataValueAt(ULONGLONG position, LONG channel, double *value) const;
  // The marker value m: 0 unless the marker applies; E_FAIL when its units differ.
  HRESULT MarkerValue(double *m) const;
  // A range enumerator of the channel from position to endTick (0x7FFFFFFF: the record's
  // end) of the selection's data.
  HRESULT MakeDataRangeEnum(DWORD kind, LONG channel, ULONGLONG from, LONG endTick,
                            const double *scaling, IEnumFloatEx **out) const;
  // Scale and offset of the channel in the record for the kind (1, 0 by default).
  void UnitsRange(DWORD kind, DWORD record, double pair[2]) const;
  bool HasChannel(DWORD record) const;
  LONG RecordLength(DWORD record) const;
  // The host's time or date text of a position into the result.
  HRESULT FormatTimeAt(const SelectionDataKey &key, ULONGLONG position, DWORD flags,
                       DWORD timeFormat);

  // Result writers; a failed write leaves VT_ERROR and answers the code.
  HRESULT SetResultDouble(double value);
  HRESULT SetResultInt(LONG value);
  HRESULT SetResultText(const ZEL::String &text);

  const DataPadFuncClass *m_class;
  FunctionTraits m_traits;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
  DWORD m_dirty = kAllDirty;
  LONG m_channel;
  VARIANT m_result;
  HRESULT m_status = E_FAIL;
  CComPtr<IAutoTrevoDoc> m_host;
  SHORT m_abort = 0;
  CComPtr<IRecordData> m_data;
  SelectionDataKey m_selectionKey;
  SelectionDataKey m_markerKey;
  bool m_channelPresent = false;
  LONG m_unitsRecord = -1;
  ULONGLONG m_start = kNoDataPosition;
  ULONGLONG m_end = kNoDataPosition;
  ZEL::Bitset m_channels;
  ZEL::String m_channelUnits;
  ZEL::String m_resultUnits;
  double m_ratio = 1.0;
  ULONGLONG m_markerPosition = kNoDataPosition;
  LONG m_markerChannel = 0;
  bool m_hasSelection = false;
  bool m_markerSet = false;
  bool m_channelChanged = true;
};

// The levels of the function class tree above the bases of the functions: one class here,
// which answers both interfaces and holds the shared operations.
using ChanValueFunc = DataPadFuncBase;
using ChanDataFuncDocIndependent = DataPadFuncBase;

// Copies src into the caller's dst (cleared first); on failure dst is VT_ERROR with the code.
HRESULT CopyResult(VARIANT *dst, const VARIANT *src);

// The function object of each function id (the class objects' makers).
DataPadFuncBase *MakeStatisticsFunction(const DataPadFuncClass *cls, IAutoTrevoDoc *host,
                                        LONG channel);
DataPadFuncBase *MakePointFunction(const DataPadFuncClass *cls, IAutoTrevoDoc *host,
                                   LONG channel);
DataPadFuncBase *MakeSlopeOrBlockFunction(const DataPadFuncClass *cls, IAutoTrevoDoc *host,
                                          LONG channel);

// The first number of a comment text: from the first digit, or minus sign or decimal
// separator followed by a digit, read with that decimal separator. False when none.
bool ExtractFirstNumber(const ZEL::String &text, char16_t decimal, double *value);

}  // namespace datapad
