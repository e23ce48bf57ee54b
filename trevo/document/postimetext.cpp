/*
 * Turns a data position into display text or a VARIANT, either as a time of its own or as a
 * distance from a placed marker. One formatter works directly on the in-memory data and builds the
 * marker text itself; the two OfKind functions get the services interface from the data and pass
 * the work on to it. Both routes answer S_OK with the shared "Marker not in block" text when they
 * find that the marker cannot be measured from.
 */
#include "trevo/document/postimetext.h"

#include <cstring>
#include <sstream>

#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "utility/locale/hmsdisplay.h"
#include "utility/text/resstring.h"
#include "utility/text/stringstream.h"

namespace Trevo {

namespace {

constexpr DWORD kModeMask = 0xFF;

}  // namespace

const ZEL::String &MarkerNotInBlockText() {
  static const ZEL::String text = ZEL::GetResString(nullptr, 47, true);
  return text;
}

HRESULT FormatPositionTimeText(ZELData::TrevoMemData *data, ULONGLONG position, DWORD flags,
                               DWORD timeFormat, DWORD displayFormat, const TMarkerInfo *marker,
                               ZEL::String *text) {
  if (!text) return E_POINTER;
  *text = ZEL::String();
  if (!data) return E_FAIL;
  // A request for relative time without a valid marker falls through to the absolute text below.
  if ((flags & PosText::MarkerRelative) && marker && marker->valid) {
    // The marker's data position in the block form.
    ULONGLONG mark = 0;
    ZEL::TimeHMS f;
    f.flags = flags;
    f.SetDecimalPlaces(6);
    f.halfUnit = 0.51e-6;
    // Failure of either call is shown to the user as text and is not an error for the caller.
    if (data->PositionToBlockPosition(marker->position, &mark) != S_OK ||
        !data->FormatTimeDifference(mark, position, f, LONG(displayFormat))) {
      *text = MarkerNotInBlockText();
      return S_OK;
    }
    // f.flags is read after the formatting call, so bits set there join the caller's. With
    // AbsolutePath clear and Tag set, the text starts with "dt=".
    const DWORD w = f.flags | flags | PosText::MarkerPath;
    std::basic_ostringstream<char16_t> out;
    ZEL::ImbueWide(out);
    if (!(w & PosText::AbsolutePath)) out << u"d";
    if (w & PosText::Tag) out << u"t=";
    f.Write(out, w);
    *text = ZEL::String::FromStdWString(out.str());
    return S_OK;
  }
  flags = (flags | PosText::AbsolutePath) & ~PosText::MarkerRelative;
  // Only the low byte decides: 0x100 gives displayFormat, while 0x102 is passed on whole.
  const DWORD format = (timeFormat & kModeMask) ? timeFormat : displayFormat;
  ZEL::String made;
  if (data->FormatTime(position, flags, LONG(format), &made) != S_OK) return E_FAIL;
  *text = made;
  return S_OK;
}

namespace {

// Whether a placed marker lies in data of another kind than data's own (the recording's
// kind when the data names none).
bool MarkerElsewhere(IRecordData *data, DWORD flags, const TMarkerInfo &marker) {
  if (!(flags & PosText::MarkerRelative) || !marker.valid) return false;
  BYTE id[12] = {};
  // The preset kind stays in the buffer when GetDataTypeId writes nothing, so the comparison below
  // has a defined value.
  const DataKindRecord preset{VEKIds::DataSpaceRecords, 0};
  std::memcpy(id, &preset, sizeof preset);
  data->GetDataTypeId(0, id);
  DataKindRecord own{};
  std::memcpy(&own, id, sizeof own);
  return !(marker.kind == own);
}

CComPtr<IRecordDataServices> ServicesOf(IRecordData *data) {
  CComPtr<IRecordDataServices> services;
  if (data) data->QueryInterface(IID_IRecordDataServices, reinterpret_cast<void **>(&services.p));
  return services;
}

}  // namespace

HRESULT FormatPositionTextOfKind(IRecordData *data, DWORD a, ULONGLONG position, DWORD flags,
                                 DWORD timeFormat, const TMarkerInfo &marker, ZEL::String *text) {
  if (!text) return E_POINTER;
  *text = ZEL::String();
  CComPtr<IRecordDataServices> services = ServicesOf(data);
  if (!services) return E_FAIL;
  // MarkerElsewhere uses data without a null check, so the services test has to come first: null
  // data yields no services.
  if (MarkerElsewhere(data, flags, marker)) {
    *text = MarkerNotInBlockText();
    return S_OK;
  }
  const PositionMark mark{marker.position, marker.valid};
  return services->FormatPositionText(a, position, flags, timeFormat, &mark, text);
}

HRESULT PositionTimeOfKind(IRecordData *data, DWORD a, ULONGLONG position, DWORD flags,
                           DWORD timeFormat, const TMarkerInfo &marker, VARIANT *out) {
  if (!out) return E_POINTER;
  CComPtr<IRecordDataServices> services = ServicesOf(data);
  if (!services) return E_FAIL;
  if (MarkerElsewhere(data, flags, marker)) {
    // VariantClear reads the old type, so out must arrive as an initialised VARIANT. The caller
    // owns the string stored next.
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocString(MarkerNotInBlockText().c_str());
    return S_OK;
  }
  const PositionMark mark{marker.position, marker.valid};
  return services->GetPositionVariant(a, position, flags, timeFormat, &mark, out);
}

}  // namespace Trevo
