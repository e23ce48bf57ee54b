// The selection, active point, comment and file functions.
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "analysis/datapad/datapadfuncbase.h"
#include "data/comments/comment.h"
#include "data/recording/datainterfaces.h"
#include "platform/com/oleauto.h"
#include "platform/kernel/localeinfo.h"

namespace datapad {

namespace {

// Accepts ASCII digits only, so the result does not depend on the locale, and the digits of other
// scripts are passed over.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Selection Start, Time and Selection End.
class SelectionTime final : public DataPadFuncBase {
 public:
  SelectionTime(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, bool end,
                const FunctionTraits &traits)
      : DataPadFuncBase(cls, host, channel, traits), m_atEnd(end) {}

 protected:
  // For a selection the end shown is the tick before the end position: an end at tick 500 is shown
  // as 499. An active point keeps its own position, and tick 0 is not stepped back, which would
  // leave the record. The marker flag makes the time relative to the marker when one applies.
  HRESULT Compute() override {
    if (!m_hasSelection) return E_FAIL;
    SetTimeUnits(nullptr);
    ULONGLONG position = m_start;
    if (m_atEnd) {
      position = m_end;
      if (!IsActivePoint() && TickOf(m_end) > 0)
        position = PositionOf(RecordOf(m_end), TickOf(m_end) - 1);
    }
    return FormatTimeAt(m_selectionKey, position,
                        MarkerApplies() ? kTimeFlags | kRelativeToMarkerFlag : kTimeFlags, 0);
  }

 private:
  bool m_atEnd;
};

class DateFunction final : public DataPadFuncBase {
 public:
  using DataPadFuncBase::DataPadFuncBase;

 protected:
  HRESULT Compute() override {
    if (!m_hasSelection) return E_FAIL;
    LONG format = 0;
    if (!m_host || FAILED(m_host->GetTimeFormat(&format))) return E_FAIL;
    // The same bit of the host's time format sets the units to UT and is passed on to the
    // formatting below, so the label and the date shown agree.
    m_resultUnits = (DWORD(format) & 0x40000000) ? ZEL::String(u"UT") : ZEL::String();
    return FormatTimeAt(m_selectionKey, m_start, kDateFlags, (DWORD(format) & 0x40000000) | 3);
  }
};

class ValueFunction final : public DataPadFuncBase {
 public:
  using DataPadFuncBase::DataPadFuncBase;

 protected:
  // The marker's value is taken off before scaling: a value of 5, a marker value of 2 and a ratio
  // of 10 give 30. A failure to read either value fails the function, so no unadjusted number is
  // shown.
  HRESULT Compute() override {
    if (!m_hasSelection) return E_FAIL;
    double value = 0;
    if (DataValueAt(m_start, m_channel, &value) != S_OK) return E_FAIL;
    LoadUnits(StartRecord());
    double m = 0;
    if (FAILED(MarkerValue(&m))) return E_FAIL;
    return SetResultDouble((value - m) * m_ratio);
  }
};

// End Value - Start Value: the end position itself, not the tick before it.
class SelectionValueDelta final : public DataPadFuncBase {
 public:
  using DataPadFuncBase::DataPadFuncBase;

 protected:
  // The marker's value is not read, since it would cancel out in the difference. The two ends may
  // lie in different records, so the units are compared first; values in unlike units cannot be
  // subtracted.
  HRESULT Compute() override {
    if (!m_hasSelection) return E_FAIL;
    LoadUnits(StartRecord());
    double startValue = 0, endValue = 0;
    if (DataValueAt(m_start, m_channel, &startValue) != S_OK ||
        DataValueAt(m_end, m_channel, &endValue) != S_OK)
      return E_FAIL;
    if (!SameUnits(StartRecord(), EndRecord(), m_channel)) return E_FAIL;
    return SetResultDouble((endValue - startValue) * m_ratio);
  }
};

class DurationFunction final : public DataPadFuncBase {
 public:
  using DataPadFuncBase::DataPadFuncBase;

 protected:
  // The length is the difference in absolute ticks times the tick interval: ticks 500 to 1500 at
  // 0.002 s give 2 s. A selection across records has no single interval to multiply by, so it gets
  // a text instead of a number, before any data is asked for.
  HRESULT Compute() override {
    if (!m_hasSelection) return E_FAIL;
    if (StartRecord() != EndRecord()) return SetResultText(DiscontinuousText());
    if (m_channels.FindFirst() == ZEL::Bitset::kNone) return E_FAIL;
    // A successful call may still answer that the range is not in the data, so the flag is tested
    // as well as the result code.
    SHORT inside = 0;
    if (FAILED(m_data->IsRangeInData(m_start, m_end, &inside)) || !inside) return E_FAIL;
    LONGLONG t0 = 0, t1 = 0;
    if (FAILED(m_data->PositionToAbsoluteTick(m_start, &t0)) ||
        FAILED(m_data->PositionToAbsoluteTick(m_end, &t1)))
      return E_FAIL;
    double dt = 0;
    if (FAILED(m_data->GetTickInterval(0, StartRecord(), &dt))) return E_FAIL;
    return SetResultDouble(double(t1 - t0) * dt);
  }
};

// The document's name, from its automation object's Name property.
class FilenameFunction final : public DataPadFuncBase {
 public:
  using DataPadFuncBase::DataPadFuncBase;

 protected:
  static constexpr DISPID kNameProperty = 3;

  HRESULT Compute() override {
    CComPtr<IUnknown> document;
    if (!m_host || FAILED(m_host->GetAutomationDocument(&document.p)) || !document) return E_FAIL;
    CComPtr<IDispatch> dispatch;
    if (FAILED(document->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch.p))) ||
        !dispatch)
      return E_FAIL;
    DISPPARAMS none{};
    VARIANT name;
    // An initialised variant can be cleared on each path, even when Invoke fails without filling
    // it.
    VariantInit(&name);
    const HRESULT hr = dispatch->Invoke(kNameProperty, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                        &name, nullptr, nullptr);
    if (FAILED(hr)) {
      VariantClear(&name);
      return E_FAIL;
    }
    ZEL::String text;
    // The string must be read before VariantClear, which frees it. A variant of another type gives
    // an empty text as the result, not a failure.
    if (name.vt == VT_BSTR && name.bstrVal) text = ZEL::String(name.bstrVal);
    VariantClear(&name);
    return SetResultText(text);
  }
};

// The comment search of the four comment functions.
class CommentBase final : public DataPadFuncBase {
 public:
  // The comment functions, by their class names.
  enum Kind { CommentTime, CommentNumber, CommentNumbersOnly, CommentFull };
  CommentBase(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, Kind kind,
              const FunctionTraits &traits)
      : DataPadFuncBase(cls, host, channel, traits), m_kind(kind) {}

 protected:
  // Looks for the last comment from the beginning of the selection's start record up to its end,
  // and keeps it in the members for Compute. The search is repeated only when the marker, the
  // selection, the data or the channel has changed; until then the earlier outcome is returned, a
  // failure included.
  HRESULT FindComment() {
    if (!(m_dirty & (kMarkerChanged | kSelectionChanged | kDataChanged)) && !m_channelChanged)
      return m_found ? S_OK : E_FAIL;
    // Cleared before the early returns below, so a failed search cannot leave the comment of an
    // older selection behind.
    m_found = false;
    m_comment.Release();
    m_text = ZEL::String();
    if (!m_hasSelection) return E_FAIL;
    const DWORD record = StartRecord();
    const ULONGLONG searchStart = PositionOf(record, 0);
    ULONGLONG searchEnd = m_end;
    // The end is adjusted only for a selection within one record. One that spans records is
    // searched up to its own end position.
    if (record == EndRecord()) {
      if (TickOf(m_end) == kEndOfRecordTick) {
        searchEnd = PositionOf(record, LONG(0x80000000u));
      } else if (IsActivePoint()) {
        // An active point at tick 200 is searched up to 201, so that a comment on the point itself
        // falls within the range. In a record of 1000 ticks, 999 is the last point accepted.
        if (TickOf(m_end) >= RecordLength(record)) return E_FAIL;
        searchEnd = PositionOf(record, TickOf(m_end) + 1);
      }
    }
    CComPtr<ICommentContainer> comments;
    if (FAILED(m_data->QueryInterface(IID_ICommentContainer,
                                      reinterpret_cast<void **>(&comments.p))) ||
        !comments || AbortRequested())
      return E_FAIL;
    CComPtr<ITrevoComment> found;
    const HRESULT hr = comments->FindLastComment(0x20000000, searchStart, searchEnd, m_channel,
                                                 m_channel == -1 ? 2 : 1, &found.p);
    if (FAILED(hr) || !found) return E_FAIL;
    IZELString *text = nullptr;
    INT32 number = 0;
    found->GetComment(nullptr, nullptr, &number, &text);
    m_text.Attach(text);
    m_number = number;
    m_comment = found;
    m_found = true;
    return S_OK;
  }

  // All four functions share the one search and differ only in which part of the comment they
  // show. Without a comment each of them fails.
  HRESULT Compute() override {
    if (FAILED(FindComment())) return E_FAIL;
    switch (m_kind) {
      case CommentFull: return SetResultText(m_text);
      case CommentNumber: return SetResultInt(m_number);
      case CommentNumbersOnly: {
        double value = 0;
        // A comment without a number fails the function, so it is not mistaken for a comment that
        // says 0.
        if (!ExtractFirstNumber(m_text, DecimalSeparator(), &value)) return E_FAIL;
        return SetResultDouble(value);
      }
      case CommentTime: {
        SetTimeUnits(nullptr);
        CComPtr<ITrevoCommentEx> ex;
        if (FAILED(m_comment->QueryInterface(IID_ITrevoCommentEx,
                                             reinterpret_cast<void **>(&ex.p))) ||
            !ex)
          return E_FAIL;
        // A comment that cannot tell its position is formatted with kNoDataPosition, leaving the
        // outcome to FormatTimeAt.
        ULONGLONG position = kNoDataPosition;
        if (FAILED(ex->GetRecordPosition(&position))) position = kNoDataPosition;
        return FormatTimeAt(SelectionDataKey{}, position,
                            MarkerApplies() ? kTimeFlags | kRelativeToMarkerFlag : kTimeFlags, 0);
      }
    }
    return E_FAIL;
  }

  // The user's decimal separator, read once.
  static char16_t DecimalSeparator() {
    // GetLocaleInfoW counts the terminating zero, so only a result above 1 holds a character; a
    // failure gives the full stop. The static keeps the first answer, so a later change of the
    // user's setting is not seen while the program runs.
    static const char16_t separator = [] {
      WCHAR buffer[8] = {};
      return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) > 1 ? buffer[0]
                                                                                 : u'.';
    }();
    return separator;
  }

 private:
  Kind m_kind;
  // The comment, text and number belong to one search and are meaningful only while m_found is
  // true.
  CComPtr<ITrevoComment> m_comment;
  ZEL::String m_text;
  INT32 m_number = 0;
  bool m_found = false;
};

}  // namespace

// With a decimal comma, "Dose -2,5 mg" starts at the minus sign, becomes "-2.5 mg" and gives -2.5.
// A text without a digit returns false and leaves value untouched.
bool ExtractFirstNumber(const ZEL::String &text, char16_t decimal, double *value) {
  const char16_t *s = text.c_str();
  const size_t n = text.Length();
  size_t at = 0;
  for (; at < n; ++at) {
    const char16_t c = s[at];
    if (IsDigit(c)) break;
    // A minus sign or separator starts the number only when a digit follows directly, so a hyphen
    // or punctuation between words is passed over.
    if ((c == u'-' || c == decimal) && at + 1 < n && IsDigit(s[at + 1])) break;
  }
  if (at >= n) return false;
  // The number in the C form: the separator that started or may follow it becomes '.', a
  // '.' of another locale ends it.
  std::string ascii;
  // The rest of the text is copied and strtod_l decides where the number ends, so "1e3" gives
  // 1000. With a decimal comma, "1.234" stops at the full stop and gives 1. Characters from 0x80
  // up end the copy, so the cast to char loses nothing.
  for (size_t i = at; i < n; ++i) {
    const char16_t c = s[i];
    if (c == decimal)
      ascii += '.';
    else if (c == u'.' || c >= 0x80)
      break;
    else
      ascii += char(c);
  }
  // The process locale may expect another separator, so parsing uses a C locale of its own, made
  // at the first call and kept.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char *end = nullptr;
  *value = strtod_l(ascii.c_str(), &end, cLocale);
  return end != ascii.c_str();
}

// The traits are set up first, and the function id then picks the class and its traits. The caller
// gets a newly created object as a raw pointer, or null for an id not listed here. The class
// pointer is read without a test, so it must not be null.
DataPadFuncBase *MakePointFunction(const DataPadFuncClass *cls, IAutoTrevoDoc *host,
                                   LONG channel) {
  FunctionTraits time;
  time.relativeToMarker = time.markerAnyChannel = true;
  time.generalFormat = true;
  FunctionTraits marker;
  marker.relativeToMarker = true;
  FunctionTraits plain;
  FunctionTraits general;
  general.generalFormat = true;
  // The duration is worked out in seconds whatever the channel, so its unit is fixed and its
  // channel name stays empty.
  FunctionTraits seconds;
  seconds.units = UnitsAnswer::kFixed;
  seconds.fixedUnits = u"s";
  seconds.emptyChannelName = true;
  switch (cls->FunctionId()) {
    // Both ids give the start of the selection; they differ only in the class object passed on.
    case 16:
    case 12: return new SelectionTime(cls, host, channel, false, time);
    case 13: return new SelectionTime(cls, host, channel, true, time);
    case 38: return new DateFunction(cls, host, channel, general);
    case 17: return new ValueFunction(cls, host, channel, marker);
    case 40: return new SelectionValueDelta(cls, host, channel, marker);
    case 14: return new DurationFunction(cls, host, channel, seconds);
    case 42: return new FilenameFunction(cls, host, channel, plain);
    case 21: return new CommentBase(cls, host, channel, CommentBase::CommentTime, time);
    case 20: return new CommentBase(cls, host, channel, CommentBase::CommentNumber, general);
    case 19: return new CommentBase(cls, host, channel, CommentBase::CommentNumbersOnly, plain);
    case 18: return new CommentBase(cls, host, channel, CommentBase::CommentFull, general);
    default: return nullptr;
  }
}

}  // namespace datapad
