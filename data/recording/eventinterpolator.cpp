#include "data/recording/eventinterpolator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "data/enums/eventenum.h"
#include "data/units/unitname.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace CalcEnums {

CalcEnumBase2::~CalcEnumBase2() {
  if (m_variables) m_variables->Release();
}

STDMETHODIMP CalcEnumBase2::QueryInterface(REFIID iid, void **object) {
  // Any other IID is the variables' to answer.
  return qv::QueryInterfaceList<ICalcEnum, IEnumFloatEx, qv::As<IEnumFloatExRated, IEnumFloatEx>,
                                IZELSetCalcVariables, qv::ThenAsk<&CalcEnumBase2::m_variables>>(
      this, iid, object);
}

STDMETHODIMP_(ULONG) CalcEnumBase2::Release() { return m_ref.Release(this); }

STDMETHODIMP CalcEnumBase2::ForwardToHost(IUnknown *object, const void *record, LONG value) {
  if (m_host) m_host->Forward(object, record, value);
  return S_OK;
}

STDMETHODIMP CalcEnumBase2::GetHost(ICalcEnumOwner **host) {
  if (!host) return S_OK;
  *host = m_host;
  if (m_host) m_host->AddRef();
  return S_OK;
}

STDMETHODIMP CalcEnumBase2::GetOutputKind(DWORD *code) {
  if (!code) return E_POINTER;
  *code = kCalcChannelClassCode;
  return S_OK;
}

STDMETHODIMP CalcEnumBase2::SetCalcVariables(IUnknown *variables) {
  if (variables) variables->AddRef();
  if (m_variables) m_variables->Release();
  m_variables = variables;
  return S_OK;
}

}  // namespace CalcEnums

namespace EventEnums {

namespace {

constexpr LONG kEnd = 0x7FFFFFFF;

float EmptyValue() { return std::bit_cast<float>(kEmptyValueBits); }
bool Finite(float f) { return (std::bit_cast<uint32_t>(f) & 0x7F800000u) != 0x7F800000u; }
bool Finite(double d) {
  return (std::bit_cast<uint64_t>(d) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}
// An object event source read as 16-byte event records: each item's value is asked of its
// object as the item is read, and the object is released.
class ObjectEventRecords final : public qv::HeapObject<IEnumEventEx> {
 public:
  explicit ObjectEventRecords(IObjectEventSource *source) : m_source(source) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IEnumEventEx, qv::ThenAsk<&ObjectEventRecords::m_source>>(
        this, iid, object);
  }
  STDMETHODIMP Next(ULONG capacity, LONG end, void *buffer, LONG *count, LONG *reached) override {
    if (!buffer || !count || !reached) return E_POINTER;
    ObjectEventItem items[8] = {};
    const ULONG room = std::min<ULONG>(capacity / kRecordSize, 8);
    LONG n = 0;
    const HRESULT hr = m_source->Read(room, end, items, &n, reached);
    n = std::clamp<LONG>(n, 0, LONG(room));
    auto *out = static_cast<BYTE *>(buffer);
    for (LONG i = 0; i < n; ++i) {
      double value = std::bit_cast<double>(0x7FF8700000000000ull);
      // The object's own table: its value operation follows one reserved slot.
      if (items[i].object)
        reinterpret_cast<IObjectEventValue *>(items[i].object)->GetValue(0, &items[i], &value);
      const float fraction = 0;
      std::memcpy(out + size_t(i) * kRecordSize, &items[i].position, 4);
      std::memcpy(out + size_t(i) * kRecordSize + 4, &fraction, 4);
      std::memcpy(out + size_t(i) * kRecordSize + 8, &value, 8);
    }
    for (ObjectEventItem &item : items)
      if (item.object) item.object->Release();
    *count = n;
    return hr;
  }
  STDMETHODIMP Seek(LONG direction, LONG from, LONG to, LONG limit) override {
    return m_source->Seek(direction, from, to, limit);
  }
  STDMETHODIMP GetPosition(LONG *position) override { return m_source->GetPosition(position); }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IEnumEventEx **clone) override {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    CComPtr<IObjectEventSource> copy;
    const HRESULT hr = m_source->Clone(&copy.p);
    if (hr != S_OK || !copy) return FAILED(hr) ? hr : E_FAIL;
    *clone = new ObjectEventRecords(copy);
    return S_OK;
  }
  STDMETHODIMP GetEventSize(DWORD *size) override {
    if (!size) return E_POINTER;
    *size = kRecordSize;
    return S_OK;
  }
  STDMETHODIMP GetEventTag(DWORD *tag) override {
    if (tag) *tag = 0;
    return S_OK;
  }
  STDMETHODIMP Reserved() override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *rate) override { return m_source->GetRate(rate); }

 private:
  static constexpr DWORD kRecordSize = 16;
  CComPtr<IObjectEventSource> m_source;
};

LONG AddClamped(LONG a, LONGLONG b) {
  return LONG(std::clamp<LONGLONG>(LONGLONG(a) + b, INT32_MIN, kEnd));
}

}  // namespace

HRESULT MakeObjectEventRecords(IObjectEventSource *source, IEnumEventEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source) return E_INVALIDARG;
  *out = new ObjectEventRecords(source);
  return S_OK;
}

// ---- The event reader

LONG EventInterpolator::Reader::Position() const {
  if (!HasEvents()) return reached;
  LONG p;
  std::memcpy(&p, buffer.data() + size_t(cursor) * size, 4);
  return p;
}

double EventInterpolator::Reader::Value() const {
  double v;
  std::memcpy(&v, buffer.data() + size_t(cursor) * size + 8, 8);
  return v;
}

void EventInterpolator::Reader::Read() {
  cursor = count = 0;
  if (!source || size < 16) {
    status = S_FALSE;
    return;
  }
  LONG n = 0;
  status = source->Next(ULONG(buffer.size()), limit, buffer.data(), &n, &reached);
  count = std::clamp<LONG>(n, 0, 8);
}

HRESULT EventInterpolator::Reader::Seek(LONG direction, LONG position, LONG lookAhead) {
  if (!source) return S_FALSE;
  limit = AddClamped(position, lookAhead);
  HRESULT hr = source->Seek(direction, position, 0, limit);
  // Nothing at or before the position: read on from it.
  if (direction == 1 && hr != S_OK) source->Seek(0, position, 0, limit);
  source->GetPosition(&reached);
  Read();
  return count > 0 ? hr : S_FALSE;
}

void EventInterpolator::Reader::Advance() {
  ++cursor;
  if (cursor >= count) Read();
}

HRESULT EventInterpolator::Reader::Reposition(LONG position) {
  if (kind == 0) return S_FALSE;
  cursor = count = 0;
  if (!source) return S_OK;
  CComPtr<ICalcEnum> calc;
  if (SUCCEEDED(source->QueryInterface(IID_ICalcEnum, reinterpret_cast<void **>(&calc))) && calc) {
    reached = position;
    return calc->SetPosition(position);
  }
  source->GetPosition(&reached);
  if (reached != position) {
    source->Seek(0, position, position, AddClamped(position, 1));
    source->GetPosition(&reached);
  }
  return S_OK;
}

void EventInterpolator::Reader::Drop() {
  if (source) source->Release();
  source = nullptr;
  cursor = count = 0;
}

void EventInterpolator::Reader::CopyFrom(const Reader &other) {
  Drop();
  kind = other.kind;
  size = other.size;
  buffer = other.buffer;
  cursor = other.cursor;
  count = other.count;
  status = other.status;
  reached = other.reached;
  limit = other.limit;
  if (!other.source) return;
  // A source that cannot be copied leaves the copy without one: it delivers nothing more.
  IEnumEventEx *copy = nullptr;
  if (other.source->Clone(&copy) == S_OK && copy) {
    source = copy;
    return;
  }
  CComPtr<IZELCloneable> cloneable;
  if (SUCCEEDED(
          other.source->QueryInterface(IID_IZELCloneable, reinterpret_cast<void **>(&cloneable))) &&
      cloneable) {
    IZELCloneable *made = nullptr;
    if (cloneable->Clone(&made) == S_OK && made) {
      made->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(&source));
      made->Release();
    }
  }
  if (!source) cursor = count = 0;
}

// ---- The interpolator

EventInterpolator::~EventInterpolator() {
  if (m_unit) m_unit->Release();
  m_reader.Drop();
}

STDMETHODIMP EventInterpolator::Start(IZELString *text, DWORD *flags, LONG_PTR) {
  const ZEL::String s = ZEL::String::FromInterface(text);
  std::string narrow;
  for (ULONG i = 0; i < s.Length(); ++i) {
    const WCHAR c = s.c_str()[i];
    narrow.push_back(c < 0x80 ? char(c) : '?');
  }
  size_t at = narrow.find_first_not_of(" \t");
  LONG form = 0;
  if (at != std::string::npos) {
    const char *begin = narrow.data() + at + (narrow[at] == '+' ? 1 : 0);
    if (std::from_chars(begin, narrow.data() + narrow.size(), form).ec != std::errc()) form = 0;
  }
  m_form = form;
  if (flags) *flags = 0x20000000;
  return S_OK;
}

STDMETHODIMP EventInterpolator::HostRequest(IZELString **text, LONG_PTR, LONG_PTR) {
  if (!text) return E_POINTER;
  const std::string digits = std::to_string(m_form);
  std::u16string wide(digits.begin(), digits.end());
  ZEL::String(wide.c_str()).GetInterface(text);
  return S_OK;
}

STDMETHODIMP EventInterpolator::Clone(DWORD, ICalcEnum **clone) {
  if (!clone) return E_POINTER;
  auto *copy = new EventInterpolator;
  copy->m_host = m_host;
  copy->m_factor = m_factor;
  copy->m_position = m_position;
  copy->m_state = m_state;
  copy->m_nextEvent = m_nextEvent;
  copy->m_held = m_held;
  copy->m_form = m_form;
  copy->m_end = m_end;
  copy->m_unit = m_unit;
  if (m_unit) m_unit->AddRef();
  copy->m_reader.CopyFrom(m_reader);
  *clone = copy;
  return S_OK;
}

STDMETHODIMP EventInterpolator::Clone(IEnumExBase **clone) {
  if (!clone) return E_POINTER;
  ICalcEnum *copy = nullptr;
  Clone(0, &copy);
  *clone = static_cast<IEnumFloatEx *>(static_cast<EventInterpolator *>(copy));
  return S_OK;
}

STDMETHODIMP EventInterpolator::Initialise(LONG, LONG, IUnknown *const *sources,
                                           IUnitName *const *units, double factor, LONG) {
  m_reader.Drop();
  m_reader.kind = 0;
  IUnknown *first = sources ? sources[0] : nullptr;
  IEnumEventEx *events = nullptr;
  if (first &&
      SUCCEEDED(first->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(&events))) &&
      events) {
    m_reader.kind = 1;
    m_reader.source = events;
    m_reader.limit = kEnd;
    m_reader.reached = 0;
    DWORD size = 0;
    events->GetEventSize(&size);
    m_reader.size = size >= 16 && size <= 64000 ? size : 0;
    m_reader.buffer.assign(size_t(m_reader.size) * 8, 0);
  } else if (CComPtr<IObjectEventSource> objects;
             first && SUCCEEDED(first->QueryInterface(IID_IObjectEventSource,
                                                      reinterpret_cast<void **>(&objects.p))) &&
             objects) {
    // Kind 2: read through records of 16 bytes (8 items, 128 bytes).
    m_reader.kind = 2;
    MakeObjectEventRecords(objects, &m_reader.source);
    m_reader.limit = kEnd;
    m_reader.reached = 0;
    m_reader.size = 16;
    m_reader.buffer.assign(size_t(m_reader.size) * 8, 0);
  }
  m_position = -1;
  m_state = 0;
  IUnitName *unit = units ? units[0] : nullptr;
  if (unit) unit->AddRef();
  if (m_unit) m_unit->Release();
  m_unit = unit;
  m_factor = factor;
  return m_reader.source ? S_OK : E_FAIL;
}

STDMETHODIMP EventInterpolator::SetPosition(LONG position) {
  m_position = position;
  return m_reader.Reposition(position);
}

STDMETHODIMP EventInterpolator::Reset(HRESULT, DWORD *, LONG_PTR) {
  m_reader.Drop();
  return S_OK;
}

STDMETHODIMP EventInterpolator::SourceChanged(DWORD, DWORD flags, DWORD *out) {
  if (!out) return E_POINTER;
  if (flags > 0x3FFFFFFF)
    *out = 0x40000000;
  else
    *out |= flags & 0x30000000;
  return S_OK;
}

STDMETHODIMP EventInterpolator::GetUnitsAndFactor(double *factor, IUnitName **unit) {
  if (factor) *factor = m_factor;
  if (unit) {
    *unit = m_unit;
    if (m_unit) m_unit->AddRef();
  }
  return S_OK;
}

STDMETHODIMP EventInterpolator::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = 0x20008000;
  return S_OK;
}

STDMETHODIMP EventInterpolator::GetRate(EnumRate *rate) {
  if (!rate) return E_POINTER;
  if (m_reader.kind == 0) return S_FALSE;
  if (m_reader.kind != 1 && m_reader.kind != 2) return E_FAIL;
  if (!m_reader.source) {
    *rate = EnumRate{1, 1, 0.0};
    return S_OK;
  }
  return m_reader.source->GetRate(rate);
}

void EventInterpolator::Position(LONG lookAhead) {
  m_held = m_form != 0 ? 0.0f : EmptyValue();
  if (m_position == kEnd) {
    m_nextEvent = kEnd;
  } else if (m_form != 0) {
    m_reader.Seek(0, m_position, lookAhead);
    m_nextEvent = std::max(m_position, m_reader.Position());
  } else {
    if (m_reader.Seek(1, m_position, lookAhead) == S_OK) {
      m_held = float(m_reader.Value());
      m_reader.Advance();
    }
    m_nextEvent = std::max(m_position, m_reader.Position());
  }
  m_state = 3;
}

HRESULT EventInterpolator::Result() const {
  if (m_reader.kind == 0) return E_FAIL;
  return m_reader.HasEvents() ? S_OK : m_reader.status;
}

STDMETHODIMP EventInterpolator::Next(ULONG count, float *values, ULONG *delivered) {
  if (delivered) *delivered = 0;
  if (!values && count) return E_POINTER;
  if (m_position < 0) m_position = 0;
  const LONG n =
      LONG(std::min<LONGLONG>(count, std::max<LONGLONG>(LONGLONG(m_end) - m_position, 0)));
  if (m_state == 0) {
    Position(n);
  } else {
    m_reader.limit = AddClamped(m_position, n);
    if (!m_reader.HasEvents()) m_reader.Read();
    m_nextEvent = std::max(m_position, m_reader.Position());
  }
  const LONGLONG requestEnd = LONGLONG(m_position) + n;
  LONG written = 0;
  while (written < n) {
    const LONG next = std::min(m_nextEvent, m_end);
    const LONGLONG runEnd = next != kEnd && next <= requestEnd ? next : requestEnd;
    const LONG length = LONG(std::max<LONGLONG>(runEnd - m_position, 0));
    if (length > 0) {
      LONG i = 0;
      if (m_form == 1) {
        values[written] = m_held;
        m_held = 0.0f;
        i = 1;
      }
      const float fill = Finite(m_held) ? m_held : EmptyValue();
      std::fill(values + written + i, values + written + length, fill);
      written += length;
      m_position += length;
    }
    if (written >= n) break;
    if (!m_reader.HasEvents() || !m_reader.source) break;
    const double v = m_reader.Value();
    if (m_form == 1)
      m_held = Finite(v) ? 1.0f : 0.0f;
    else
      m_held = float(v);
    m_reader.Advance();
    m_nextEvent = std::max(m_position, m_reader.Position());
  }
  if (delivered) *delivered = ULONG(written);
  return ULONG(written) == count ? S_OK : Result();
}

STDMETHODIMP EventInterpolator::Skip(LONG count, LONG *moved) {
  const LONG old = std::max<LONG>(m_position, 0);
  m_state = 0;
  m_position = LONG(std::max<LONGLONG>(LONGLONG(old) + count, 0));
  Position(1);
  if ((count > 0 && m_position < old) || (count < 0 && m_position > old)) m_position = old;
  if (moved) *moved = m_position - old;
  return LONGLONG(m_position) == LONGLONG(old) + count ? S_OK : Result();
}

STDMETHODIMP EventInterpolator::GetPosition(LONG *position) {
  if (!position) return E_POINTER;
  *position = m_position;
  return S_OK;
}

STDMETHODIMP EventInterpolator::HasData(VARIANT_BOOL *has) {
  bool more;
  HRESULT hr;
  if (m_position < m_nextEvent) {
    more = true;
    hr = S_OK;
  } else if (m_reader.kind == 0) {
    more = false;
    hr = E_FAIL;
  } else if (m_reader.HasEvents()) {
    more = true;
    hr = S_OK;
  } else {
    hr = m_reader.status;
    more = hr == S_OK;
  }
  if (has) *has = more ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT MakeEventValueStream(LONG channel, IEnumEventEx *source, IUnitName *unit, LONG start,
                             IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto *stream = new EventInterpolator;
  IUnknown *sources[1] = {source};
  IUnitName *units[1] = {unit};
  stream->Initialise(channel, 1, sources, units, 1.0, 0);
  stream->SetPosition(start);
  *out = static_cast<IEnumFloatEx *>(stream);
  return S_OK;
}

}  // namespace EventEnums
