// IZELData of the recording data object: the IRecordData operations addressed by 64-bit
// channel identifiers.
#include <algorithm>
#include <limits>

#include "data/comments/comment.h"
#include "data/recording/trevomemdata.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

// A kind with this bit makes ZelNumChannels ask GetNumChannels instead of counting over the
// records.
constexpr DWORD kAutomaticKind = 0x40000000;

// The upper half of an identifier is its kind word and the lower half its channel:
// 0x0000000400000002 splits into kind 4 and channel 2.
DWORD IdKind(ULONGLONG channelId) { return DWORD(channelId >> 32); }
DWORD IdChannel(ULONGLONG channelId) { return DWORD(channelId); }
// The kind word argument with its low byte taken from the identifier's kind word.
DWORD KindFor(DWORD kind, ULONGLONG channelId) { return (kind & ~0xFFu) | IdKind(channelId); }

}  // namespace

HRESULT TrevoMemData::ZelNumChannels(DWORD kind, DWORD *count) {
  if (!count) return E_POINTER;
  if (kind & kAutomaticKind) {
    // Starts at 0 so that *count gets a defined value even if the call fails without writing n.
    LONG n = 0;
    const HRESULT hr = static_cast<IRecordData *>(this)->GetNumChannels(kind, &n);
    *count = DWORD(n);
    return hr;
  }
  LockRecords();
  // The result is the largest count in one record, not the sum: records with 2, 5 and 3 channels
  // give 5, and no records give 0. Only the low byte of kind selects what is counted.
  DWORD most = 0;
  for (const CComPtr<Record> &record : m_records)
    most = std::max(most, record->ChannelCount(kind & 0xFF));
  UnlockRecords();
  *count = most;
  return S_OK;
}

HRESULT TrevoMemData::ZelChannelTitle(ULONGLONG channelId, ZEL::String *text) {
  // There is no kind argument here, so the identifier's kind word is passed on as it stands.
  return static_cast<IRecordData *>(this)->QueryChannelTitle(IdKind(channelId),
                                                             IdChannel(channelId), 0, text);
}

HRESULT TrevoMemData::ZelHasChannelData(ULONGLONG channelId, DWORD record, SHORT *has) {
  // The record stands between kind and channel in this call, but after the identifier in ours.
  // Both are DWORDs, so a swap would compile without notice.
  return static_cast<IRecordData *>(this)->HasChannelData(IdKind(channelId), record,
                                                          IdChannel(channelId), has);
}

HRESULT TrevoMemData::ZelNumSamples(DWORD kind, ULONGLONG channelId, DWORD record, LONG *count) {
  // KindFor drops the low byte of the caller's kind and ORs in the identifier's whole upper word:
  // kind 0x80000001 with an identifier of kind 4 gives 0x80000004.
  return static_cast<IRecordData *>(this)->GetNumSamples(KindFor(kind, channelId), record,
                                                         IdChannel(channelId), count);
}

HRESULT TrevoMemData::ZelSampleInterval(DWORD kind, ULONGLONG channelId, DWORD record,
                                        double *seconds) {
  return static_cast<IRecordData *>(this)->GetSampleInterval(KindFor(kind, channelId), record,
                                                             IdChannel(channelId), seconds);
}

HRESULT TrevoMemData::ZelSampleRateAndOffset(DWORD kind, ULONGLONG channelId, DWORD record,
                                             LONGLONG rate[2], double *offset) {
  return static_cast<IRecordData *>(this)->GetSampleRateAndOffset(
      KindFor(kind, channelId), record, IdChannel(channelId), rate, offset);
}

HRESULT TrevoMemData::ZelDataFormat(ULONGLONG channelId, DWORD record, DWORD *code) {
  // Goes through IRecordDataServices, not IRecordData as its neighbours do.
  return static_cast<IRecordDataServices *>(this)->GetDataFormat(IdKind(channelId), record,
                                                                 IdChannel(channelId), code);
}

HRESULT TrevoMemData::ZelUnitsText(DWORD kind, ULONGLONG channelId, DWORD record,
                                   ZEL::String *text) {
  return static_cast<IRecordData *>(this)->GetUnitsText(KindFor(kind, channelId), record,
                                                        IdChannel(channelId), text);
}

HRESULT TrevoMemData::ZelScaling(DWORD kind, ULONGLONG channelId, DWORD record, double scaling[2]) {
  return static_cast<IRecordData *>(this)->GetScaling(KindFor(kind, channelId), record,
                                                      IdChannel(channelId), scaling);
}

HRESULT TrevoMemData::ZelUnitsDescription(DWORD kind, ULONGLONG channelId, DWORD record,
                                          UnitScaleInfo *base, IZELString **baseUnit,
                                          UserScaleInfo *user, IZELString **userUnit) {
  // The two structures are required, while either unit text may be left out by passing null.
  if (!base || !user) return E_POINTER;
  // Cleared first, so that the default answer at the end leaves both unit texts null.
  if (baseUnit) *baseUnit = nullptr;
  if (userUnit) *userUnit = nullptr;
  CComPtr<RecordChannelBase> c =
      GetRecordChannel(KindFor(kind, channelId), record, IdChannel(channelId));
  UnitConvHandle units;
  // The tests run in this order because each needs the one before: a channel, a conversion read
  // from it, and a handle that is not empty.
  if (c && SUCCEEDED(c->GetUnitsConversion(0, &units)) && !units.IsEmpty())
    return units->GetDefinition(base, baseUnit, user, userUnit);
  *base = UnitScaleInfo{
      1.0, 0.0, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 2,
      1,   0};
  *user = UserScaleInfo{1.0, 0.0, 2, 1, 0, 0};
  // The call fails, yet base and user have been filled with defaults led by 1.0 and 0.0, so a
  // caller that reads them anyway finds defined numbers.
  return E_INVALIDARG;
}

HRESULT TrevoMemData::ZelDataRange(DWORD kind, ULONGLONG channelId, ULONGLONG start, ULONGLONG end,
                                   DWORD option, double range[2]) {
  // The two null arguments are ones this face has no counterpart for.
  return static_cast<IRecordData *>(this)->GetDataRange(
      KindFor(kind, channelId), IdChannel(channelId), start, end, option, nullptr, nullptr, range);
}

HRESULT TrevoMemData::ZelFindLastComment(DWORD kind, ULONGLONG start, ULONGLONG end, LONG channel,
                                         IUnknown **comment) {
  if (!comment) return E_POINTER;
  *comment = nullptr;
  CComPtr<ITrevoComment> found;
  // Here channel is a plain number, not an identifier, and kind moves to the end of the list as a
  // LONG.
  const HRESULT hr = static_cast<ICommentContainer *>(this)->FindLastComment(
      0x1000000, start, end, channel, LONG(kind), &found);
  // Finding nothing need not be an error: hr is passed on as it came, with *comment null.
  if (!found) return hr;
  // The caller owns the reference that QueryInterface adds; the one held by found is dropped on
  // return.
  return found->QueryInterface(IID_IZELComment, reinterpret_cast<void **>(comment));
}

HRESULT TrevoMemData::ZelFloatEnum(DWORD kind, ULONGLONG channelId, ULONGLONG start, LONG endTick,
                                   const double *scaling, IEnumFloatEx **out) {
  return static_cast<IRecordData *>(this)->MakeFloatEnum(
      KindFor(kind, channelId), IdChannel(channelId), start, endTick, scaling, out);
}

HRESULT TrevoMemData::ZelTypedEnum(DWORD kind, DWORD elementType, ULONGLONG channelId,
                                   ULONGLONG start, LONG endTick, const double *scaling,
                                   IUnknown **out) {
  // elementType comes before the identifier in our list but after the channel in this one. Both
  // are DWORDs here, so the compiler would not catch a swap.
  return static_cast<IRecordData *>(this)->MakeTypedEnum(
      KindFor(kind, channelId), IdChannel(channelId), elementType, start, endTick, scaling, out);
}

HRESULT TrevoMemData::ZelValueAt(DWORD kind, ULONGLONG channelId, ULONGLONG position,
                                 const double *scaling, double *value) {
  // Position goes before channel in this call, the reverse of our own order.
  const HRESULT hr = static_cast<IRecordData *>(this)->GetValueAt(
      KindFor(kind, channelId), position, IdChannel(channelId), scaling, value);
  // Only E_FAIL is translated; success codes and other failures pass through unchanged.
  return hr == E_FAIL ? E_INVALIDARG : hr;
}

HRESULT TrevoMemData::ZelErrorText(HRESULT code, ZEL::String *text) {
  // The exception object below is built only to get its description and is not thrown, so the
  // caller gets a text and S_OK.
  if (!text) return E_POINTER;
  // The exception writes the boot-log line of its description.
  const XZEL error(code);
  *text = error.GetDescription();
  return S_OK;
}

}  // namespace ZELData
