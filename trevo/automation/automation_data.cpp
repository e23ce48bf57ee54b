// The Document object's data access members: sample values as SAFEARRAYs and the push of
// arrays to a client's numerical server.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "data/pages/pageinterfaces.h"
#include "framework/vekids.h"
#include "trevo/automation/automation.h"
#include "trevo/automation/automation_internal.h"
#include "trevo/document/docdatainfo.h"
#include "utility/arrays/bitset.h"

namespace ZEL {

using namespace auto_detail;

namespace {

// Reads sample values out of a document's record data and hands them to automation clients as
// SAFEARRAYs in a VARIANT, or passes them on to a numerical server through IDispatch. The readers
// share one path: check the arguments, work out a half-open range of ticks, size a ResultArray for
// it, let Fill copy the floats of an enumerator into it, and give the array away last. The server
// members build on that: one calls GetChannelData for its values, the other converts the client's
// own arrays first. Positions travel as one 64-bit number with the record in the high half and the
// tick in the low half.
constexpr DWORD kUnset = 0x7FFFFFFF;
constexpr DWORD kKindAll = 0xC0002000;
constexpr DWORD kKindSampling = 0xC0000000;
// The bit pattern of a quiet NaN, written with memcpy into matrix elements that have no numeric
// value. It is kept as an integer so that exactly these bits reach the array.
constexpr ULONGLONG kNaNBits = 0x7FF8600000000000ull;

// Packs record and tick so that comparing two positions as integers orders them by record first,
// then by tick. Record 2, tick 5 gives 0x0000000200000005. Both parameters are unsigned, so a tick
// with its top bit set cannot spill into the record half.
ULONGLONG Position(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

CComPtr<IRecordData> RecordDataOf(DocDataInfo *doc) {
  CComPtr<IRecordData> data;
  if (doc) doc->AutoInterface()->GetRecordData(&data.p);
  return data;
}

// A result array of rows x columns in the shape the flags ask for, its memory locked while
// it is filled. Every failure leaves nothing behind.
class ResultArray {
 public:
  // The flags are compared as a whole, not tested as a bit: exactly kArrayOfDoubles gives an array
  // of plain doubles, and every other value gives an array of VARIANTs. A constructor cannot
  // return an error, so callers must look at Status() before they call Put or GiveTo, which use
  // m_array unchecked.
  ResultArray(LONG flags, ULONGLONG rows, ULONGLONG columns) : m_doubles(flags == kArrayOfDoubles) {
    const ULONGLONG limit = std::numeric_limits<LONG>::max();
    // Dividing the limit avoids the overflow that rows * columns could have. With 3 columns, for
    // example, up to 715827882 rows pass. The check on columns comes first because a count of 0
    // would otherwise divide by zero.
    if (rows > limit || columns > limit || (columns && rows > limit / columns)) {
      m_hr = E_OUTOFMEMORY;
      return;
    }
    SAFEARRAYBOUND bounds[2] = {{ULONG(rows), 0}, {ULONG(columns), 0}};
    // One column gives a one-dimensional array, more give two dimensions. The first dimension
    // varies fastest in a SAFEARRAY's memory, so each column lies in one piece and row r of column
    // c is element c * rows + r. New elements start as 0 or VT_EMPTY.
    m_array = SafeArrayCreate(m_doubles ? VT_R8 : VT_VARIANT, columns > 1 ? 2 : 1, bounds);
    if (!m_array) {
      m_hr = E_OUTOFMEMORY;
      return;
    }
    m_hr = SafeArrayLock(m_array);
    if (FAILED(m_hr)) {
      SafeArrayDestroy(m_array);
      m_array = nullptr;
    }
  }
  ~ResultArray() {
    if (!m_array) return;
    SafeArrayUnlock(m_array);
    SafeArrayDestroy(m_array);
  }
  HRESULT Status() const { return m_hr; }
  // Stores the values widened from index on.
  void Put(size_t index, const float *values, size_t n) {
    if (m_doubles) {
      double *out = static_cast<double *>(m_array->pvData) + index;
      for (size_t i = 0; i < n; ++i) out[i] = double(values[i]);
    } else {
      VARIANT *out = static_cast<VARIANT *>(m_array->pvData) + index;
      for (size_t i = 0; i < n; ++i) {
        out[i].vt = VT_R8;
        out[i].dblVal = double(values[i]);
      }
    }
  }
  // Hands the array over to the VARIANT.
  void GiveTo(VARIANT *out) {
    // The lock must go before the array changes hands, since a locked SAFEARRAY cannot be
    // destroyed by the receiver's VariantClear. Setting m_array to null afterwards keeps the
    // destructor away from it.
    SafeArrayUnlock(m_array);
    out->vt = VARTYPE(VT_ARRAY | (m_doubles ? VT_R8 : VT_VARIANT));
    out->parray = m_array;
    m_array = nullptr;
  }

 private:
  bool m_doubles;
  SAFEARRAY *m_array = nullptr;
  HRESULT m_hr = S_OK;
};

// Reads up to count values of the enumerator into the array from index on, chunk at a
// time; the number read.
size_t Fill(IEnumFloatEx *values, ResultArray &array, size_t index, size_t count, ULONG chunk) {
  // The end of the data shows as a call that delivers nothing; the result code of Next is not
  // consulted. When the enumerator ends early, the remaining elements keep the initial 0 or
  // VT_EMPTY that the array was created with.
  std::vector<float> buffer(chunk);
  size_t done = 0;
  while (done < count) {
    const ULONG want = ULONG(std::min<size_t>(chunk, count - done));
    ULONG got = 0;
    values->Next(want, buffer.data(), &got);
    if (got == 0) break;
    // Keeps Put within the buffer and the array even if the enumerator reports more values than it
    // was asked for.
    got = std::min(got, want);
    array.Put(index + done, buffer.data(), got);
    done += got;
  }
  return done;
}

CComPtr<IEnumFloatEx> Enumerator(IRecordData *data, DWORD channel, ULONGLONG start, LONG endTick) {
  CComPtr<IEnumFloatEx> values;
  data->MakeFloatEnum(kKindAll, channel, start, endTick, nullptr, &values.p);
  return values;
}

}  // namespace

// Channel, block and sample numbers count from 1 here, while the record data counts from 0, hence
// the subtractions. An empty range is a success with a VT_EMPTY result, which MatLabPutChannelData
// relies on to tell "no samples" from an error.
STDMETHODIMP DTrevoDocumentWrapper::GetChannelData(LONG flags, LONG channelNumber, LONG blockNumber,
                                                   LONG startSample, LONG numSamples,
                                                   VARIANT *data) {
  if (!data) return E_POINTER;
  VariantInit(data);
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  if (channelNumber < 1 || blockNumber < 1 || startSample < 1) return E_INVALIDARG;
  CComPtr<IRecordData> records = RecordDataOf(doc);
  if (!records) return E_INVALIDARG;
  LONG n = 0;
  records->GetNumSamples(kKindAll, DWORD(blockNumber - 1), DWORD(channelNumber - 1), &n);
  const LONGLONG first = LONGLONG(startSample) - 1;
  // -1 asks for everything up to the end of the record. The sums are done in 64 bits so that a
  // large start plus a large count cannot wrap. With startSample 11, numSamples 5 and 13 samples
  // present, first is 10, end is cut from 15 to 13, and 3 values are read.
  LONGLONG end = numSamples == -1 ? LONGLONG(kUnset) : first + numSamples;
  end = std::min<LONGLONG>(end, n);
  const LONGLONG count = end - first;
  // Nothing to read (a count of 0 or less, or a start past the end): an empty result.
  if (count <= 0) return S_OK;
  CComPtr<IEnumFloatEx> values = Enumerator(
      records, DWORD(channelNumber - 1), Position(DWORD(blockNumber - 1), DWORD(first)), LONG(end));
  if (!values) return S_OK;
  ResultArray array(flags, ULONGLONG(count), 1);
  if (FAILED(array.Status())) return array.Status();
  Fill(values, array, 0, size_t(count), 512);
  array.GiveTo(data);
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::GetSelectedData(LONG flags, LONG channelNumber, VARIANT *data) {
  if (!data) return E_POINTER;
  VariantInit(data);
  if (channelNumber == 0 || channelNumber < -1) return E_INVALIDARG;
  DocDataInfo *doc = EnsureDocument();
  ULONGLONG start = 0, end = 0;
  if (!doc || !SelectionRange(&start, &end) || DWORD(start >> 32) == kUnset) return S_FALSE;
  CComPtr<IRecordData> records = RecordDataOf(doc);
  if (!records) return S_FALSE;
  DWORD recordCount = 0;
  records->GetNumRecords(kKindSampling, &recordCount);
  if (recordCount == 0) return S_FALSE;
  const DWORD first = DWORD(start >> 32), startTick = DWORD(start);
  DWORD last = DWORD(end >> 32), endTick = DWORD(end);
  // A selection reaching past the last record is cut back to it. If it also starts past that
  // record, first is now greater than last and there is nothing to return.
  if (last >= recordCount) last = recordCount - 1;
  if (first > last) return S_FALSE;
  // Spans summed in 64 bits: many long records overflow 32.
  struct Span {
    DWORD record;
    DWORD from;
    LONG to;
    ULONGLONG length;
  };
  std::vector<Span> spans;
  ULONGLONG total = 0;
  for (DWORD r = first; r <= last; ++r) {
    LONG recordLength = 0;
    records->GetRecordLength(kKindSampling, r, &recordLength);
    const LONGLONG to = r == last ? LONGLONG(endTick) : LONGLONG(recordLength);
    const LONGLONG from = r == first ? LONGLONG(startTick) : 0;
    const ULONGLONG length = to > from ? ULONGLONG(to - from) : 0;
    // Records before the last one are read with an open end, and Fill stops at the span's length.
    // For a selection from record 2, tick 100 to record 4, tick 50 with records of 1000 ticks, the
    // lengths are 900, 1000 and 50, so each column has 1950 rows.
    spans.push_back({r, DWORD(from), r == last ? LONG(endTick) : LONG(kUnset), length});
    total += length;
  }
  std::vector<DWORD> channels;
  if (channelNumber >= 1) {
    channels.push_back(DWORD(channelNumber - 1));
  } else {
    // For channelNumber -1, the selected channels are reduced to those that have data somewhere in
    // the selected records, so that a channel without samples gets no column.
    CComPtr<IZELBitset> set;
    if (m_selection) m_selection->QueryChannelSet(&set.p);
    ZEL::Bitset selected(set.p), withData;
    records->FindChannelsWithData(kKindSampling, first, last, &withData);
    selected.IntersectWith(withData);
    const ULONG top = selected.FindLast();
    for (DWORD c = 0; c < top && c < 0x10000; ++c)
      if (selected.GetBit(c)) channels.push_back(c);
  }
  if (channels.empty()) return S_FALSE;
  ResultArray array(flags, total, channels.size());
  if (FAILED(array.Status())) return array.Status();
  for (size_t column = 0; column < channels.size(); ++column) {
    // Each column starts at its own multiple of total, matching the column-by-column layout of
    // ResultArray.
    size_t index = size_t(column * total);
    for (const Span &span : spans) {
      if (CComPtr<IEnumFloatEx> values =
              Enumerator(records, channels[column], Position(span.record, span.from), span.to))
        Fill(values, array, index, size_t(span.length), 16);
      // Moves on by the full span even when there was no enumerator or it ended early. Otherwise
      // the later records of this channel would slide up and no longer line up with the other
      // columns.
      index += size_t(span.length);
    }
  }
  array.GiveTo(data);
  return S_OK;
}

// Reads one value at the start of the selection, or at its end when point is kPointAtSelectionEnd.
// A failed read still answers S_OK; the client finds the error code in the VARIANT as VT_ERROR.
STDMETHODIMP DTrevoDocumentWrapper::GetSelectedValue(LONG point, LONG channelNumber,
                                                     VARIANT *value) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc || !value) return S_OK;
  VariantInit(value);
  ULONGLONG start = 0, end = 0;
  if (!SelectionRange(&start, &end) || DWORD(start >> 32) == kUnset) return S_FALSE;
  CComPtr<IRecordData> records = RecordDataOf(doc);
  if (!records) return S_FALSE;
  ULONGLONG position = start;
  if (point == kPointAtSelectionEnd) {
    DWORD record = DWORD(end >> 32), tick = DWORD(end);
    // An end without a record means the end of the data, so it is resolved to the last record and,
    // if the tick is unset too, to that record's last sample: 3 records, the last 1000 ticks long,
    // give record 2, tick 999.
    if (record == kUnset) {
      DWORD count = 0;
      records->GetNumRecords(kKindSampling, &count);
      record = count > 0 ? count - 1 : 0;
      if (tick == kUnset) {
        LONG length = 0;
        records->GetRecordLength(kKindSampling, record, &length);
        tick = length > 0 ? DWORD(length - 1) : 0;
      }
    }
    position = Position(record, tick);
  }
  double result = 0;
  const HRESULT hr =
      records->GetValueAt(kKindAll, position, DWORD(channelNumber - 1), nullptr, &result);
  if (FAILED(hr)) {
    value->vt = VT_ERROR;
    value->scode = hr;
  } else {
    value->vt = VT_R8;
    value->dblVal = result;
  }
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::GetVimbeChannelData(LONG flags, LONG channelNumber,
                                                        LONG pageNumber, LONG subPageNumber,
                                                        double secondsBefore, double secondsAfter,
                                                        VARIANT *data) {
  if (!data) return E_POINTER;
  VariantInit(data);
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return S_OK;
  if (channelNumber < 1 || pageNumber < 1 || subPageNumber < 1) return E_INVALIDARG;
  CComPtr<IRecordData> pages;
  const DataKindRecord kind{VEKIds::DataSpacePages, 0};
  if (FAILED(doc->AutoInterface()->GetRecordDataOfKind(0, &kind, &pages.p)) || !pages) return S_OK;
  CComPtr<IZELPageData> page;
  if (FAILED(pages->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&page.p))) || !page)
    return S_FALSE;
  // The page id: page index in the low half, sub-page index in the high half.
  const ULONGLONG id = ULONGLONG(DWORD(subPageNumber - 1)) << 32 | DWORD(pageNumber - 1);
  double before = 0, after = 0, period = 0;
  LONG extra = 0;
  ULONGLONG trigger = 0;
  // A page the data does not have is a wrong argument.
  if (FAILED(page->GetPrePostTimes(0, id, &before, &after, &extra)) ||
      FAILED(page->GetTriggerPosition(id, &trigger, &period)))
    return E_INVALIDARG;
  // Both times are counted from the trigger and limited to what the page holds, then turned into
  // ticks from the page's start. With before 0.5, after 1.0 and period 0.25, asking for 0.25 s
  // before and 2 s after gives first = 1 and last = 6, so 5 values. A period of 0 yields infinity
  // or NaN, which the next check refuses.
  const double first = std::trunc((before - std::min(secondsBefore, before)) / period);
  const double last = std::trunc((std::min(secondsAfter, after) + before) / period);
  // Ticks that are not numbers or do not fit 32 bits read nothing.
  const double limit = double(std::numeric_limits<LONG>::max());
  if (!std::isfinite(first) || !std::isfinite(last) || first < -limit || first > limit ||
      last < -limit || last > limit)
    return E_INVALIDARG;
  const LONGLONG count = LONGLONG(last) - LONGLONG(first);
  if (count <= 0 || first < 0) return S_OK;
  PositionSpace space;
  space.space = VEKIds::DataSpaceRecords;
  CComPtr<IEnumFloatEx> values;
  // The position has the page index in the high half and the tick in the low half, unlike the page
  // id above, whose low half is the page index.
  page->MakeSampleEnumLessReference(kKindAll, channelNumber - 1, &space,
                                    Position(DWORD(pageNumber - 1), DWORD(LONGLONG(first))),
                                    LONG(last), nullptr, &values.p);
  if (!values) return S_OK;
  ResultArray array(flags, ULONGLONG(count), 1);
  if (FAILED(array.Status())) return array.Status();
  Fill(values, array, 0, size_t(count), 16);
  array.GiveTo(data);
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// The numerical server

namespace {

// The dispid of the server's "PutFullMatrix"; asked of every server (a dispid of one server
// means nothing to another), and 0 is a dispid like any other.
HRESULT PutFullMatrixId(IDispatch *server, DISPID *id) {
  if (!server) return E_INVALIDARG;
  LPOLESTR name = const_cast<LPOLESTR>(u"PutFullMatrix");
  return server->GetIDsOfNames(IID_NULL, &name, 1, 0x400, id);
}

HRESULT CallPutFullMatrix(IDispatch *server, DISPID id, BSTR name, BSTR workspace,
                          const VARIANT &real, const VARIANT &imag) {
  // The arguments are borrowed: the VARIANTs are copied bitwise and the strings are not
  // duplicated. They must not be cleared here, because the caller still owns what they point to.
  // Only the result belongs to this function.
  VARIANT args[4];
  // Last first: imaginary part, real part, workspace, name.
  args[0] = imag;
  args[1] = real;
  VariantInit(&args[2]);
  args[2].vt = VT_BSTR;
  args[2].bstrVal = workspace;
  VariantInit(&args[3]);
  args[3].vt = VT_BSTR;
  args[3].bstrVal = name;
  DISPPARAMS params{args, nullptr, 4, 0};
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr =
      server->Invoke(id, IID_NULL, 0x400, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  VariantClear(&result);
  return hr;
}

// SafeArrayCreateVector clears its memory, so no loop is needed. The caller owns the array and
// frees it with VariantClear; on failure out stays VT_EMPTY.
HRESULT ZeroArray(ULONG count, VARIANT *out) {
  VariantInit(out);
  SAFEARRAY *array = SafeArrayCreateVector(VT_R8, 0, count);
  if (!array) return E_OUTOFMEMORY;
  out->vt = VT_ARRAY | VT_R8;
  out->parray = array;
  return S_OK;
}

// The real or imaginary part as the server takes it (see MatLabPutFullMatrix).
HRESULT ToMatrixPart(const VARIANT &in, VARIANT *out) {
  // An array of VARIANTs reached through a VARIANT reference is turned into plain doubles, with
  // NaN for elements that are not VT_I4, VT_R4 or VT_R8. Other input is copied with its type kept,
  // after following the reference if there is one. Either way out owns its content, and the
  // client's data is not changed.
  VariantInit(out);
  const VARIANT *source = &in;
  if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal) {
    const VARIANT &target = *in.pvarVal;
    if (target.vt == (VT_ARRAY | VT_VARIANT) && target.parray) {
      SAFEARRAY *from = target.parray;
      const ULONG n = from->cDims ? from->rgsabound[0].cElements : 0;
      SAFEARRAY *to = SafeArrayCreateVector(VT_R8, 0, n);
      if (!to) return E_OUTOFMEMORY;
      const auto *items = static_cast<const VARIANT *>(from->pvData);
      auto *values = static_cast<double *>(to->pvData);
      for (ULONG i = 0; i < n; ++i) {
        const VARIANT &v = items[i];
        if (v.vt == VT_I4)
          values[i] = double(v.lVal);
        else if (v.vt == VT_R4)
          values[i] = double(v.fltVal);
        else if (v.vt == VT_R8)
          values[i] = v.dblVal;
        else
          std::memcpy(&values[i], &kNaNBits, sizeof(double));
      }
      out->vt = VT_ARRAY | VT_R8;
      out->parray = to;
      return S_OK;
    }
    source = in.pvarVal;
  } else if ((in.vt & VT_BYREF) && in.byref) {
    VARIANT plain;
    VariantInit(&plain);
    const HRESULT hr = VariantCopyInd(&plain, &in);
    if (FAILED(hr)) return hr;
    *out = plain;
    return S_OK;
  }
  return VariantCopy(out, source);
}

ULONG LengthOf(const VARIANT &v) {
  return (v.vt & VT_ARRAY) && v.parray && v.parray->cDims ? v.parray->rgsabound[0].cElements : 0;
}

}  // namespace

STDMETHODIMP DTrevoDocumentWrapper::MatLabPutChannelData(IDispatch *matlab, BSTR varName,
                                                         BSTR workspace, LONG flags,
                                                         LONG channelNumber, LONG blockNumber,
                                                         LONG startSampleNumber,
                                                         LONG desiredSamples, LONG *numberSamples) {
  if (numberSamples) *numberSamples = 0;
  VARIANT values;
  VariantInit(&values);
  const HRESULT hr = GetChannelData(kArrayOfDoubles, channelNumber, blockNumber, startSampleNumber,
                                    desiredSamples, &values);
  if (FAILED(hr)) return hr;
  // Without samples the server is not called at all, so a variable of that name there stays as it
  // is, and numberSamples reports 0.
  if (values.vt == VT_EMPTY) return hr;
  DISPID id = 0;
  if (FAILED(PutFullMatrixId(matlab, &id))) {
    VariantClear(&values);
    return E_INVALIDARG;
  }
  const ULONG count = LengthOf(values);
  VARIANT imag;
  if (FAILED(ZeroArray(count, &imag))) {
    VariantClear(&values);
    return E_OUTOFMEMORY;
  }
  // Bit 1 of the flags sends sample times in the imaginary part instead of zeros. Starting at
  // sample 11 with 0.5 s per tick, the times are 5.0, 5.5, 6.0 and so on, counted from the start
  // of the block.
  if (flags & 1) {
    double seconds = 0;
    RecordDataOf(m_docData)->GetTickInterval(0, DWORD(blockNumber - 1), &seconds);
    auto *times = static_cast<double *>(imag.parray->pvData);
    double t = double(startSampleNumber - 1) * seconds;
    for (ULONG i = 0; i < count; ++i, t += seconds) times[i] = t;
  }
  CallPutFullMatrix(matlab, id, varName, workspace, values, imag);
  VariantClear(&imag);
  VariantClear(&values);
  if (numberSamples) *numberSamples = LONG(count);
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::MatLabPutFullMatrix(IDispatch *matlab, BSTR varName,
                                                        BSTR workspace, VARIANT real,
                                                        VARIANT imag) {
  DISPID id = 0;
  // The server is asked before anything is converted, so this exit has nothing to free.
  if (FAILED(PutFullMatrixId(matlab, &id))) return E_INVALIDARG;
  VARIANT re, im;
  HRESULT hr = ToMatrixPart(real, &re);
  if (FAILED(hr)) return hr;
  // Looks through one reference only to learn the type. An imaginary part of type VT_I4 is
  // replaced by zeros, whatever its value, as many as the real part has elements; this is why the
  // real part must be converted first.
  const VARIANT &imagPlain =
      imag.vt == (VT_BYREF | VT_VARIANT) && imag.pvarVal ? *imag.pvarVal : imag;
  if (imagPlain.vt == VT_I4)
    hr = ZeroArray(LengthOf(re), &im);
  else
    hr = ToMatrixPart(imag, &im);
  if (FAILED(hr)) {
    VariantClear(&re);
    return hr;
  }
  hr = CallPutFullMatrix(matlab, id, varName, workspace, re, im);
  VariantClear(&re);
  VariantClear(&im);
  return hr;
}

}  // namespace ZEL
