// Calculation enumerators: float streams that a calculation or a record channel hands out in
// place of stored samples. CalcEnumBase2 is their common base (ICalcEnum, IEnumFloatEx and
// IZELSetCalcVariables on one object; interfaces the object does not answer are asked of the
// calculation variables once they are set). EventInterpolator turns events into one float per
// position: form 0 holds the latest event's value, looking back before the start (0x7F886000
// before the first event); form 1 gives 1.0 at each event with a finite value and 0.0
// elsewhere; any other form holds values from each event on, 0.0 before the first.
//
// One caller at a time; the reference count is atomic. The host is not counted.
#pragma once

#include <atomic>
#include <vector>

#include "data/enums/enumfamily.h"
#include "data/recording/eventinterfaces.h"
#include "platform/com/refcount.h"

namespace CalcEnums {

class CalcEnumBase2 : public ICalcEnum, public IEnumFloatEx, public IZELSetCalcVariables {
 public:
  explicit CalcEnumBase2(ICalcEnumOwner *host = nullptr) : m_host(host) {}
  CalcEnumBase2(const CalcEnumBase2 &) = delete;
  CalcEnumBase2 &operator=(const CalcEnumBase2 &) = delete;
  ~CalcEnumBase2() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_ref.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP ForwardToHost(IUnknown *object, const void *record, LONG value) override;
  STDMETHODIMP GetHost(ICalcEnumOwner **host) override;
  STDMETHODIMP GetOutputKind(DWORD *code) override;
  STDMETHODIMP SetCalcVariables(IUnknown *variables) override;

  // The class code of the calculated float channel.

 protected:
  ICalcEnumOwner *m_host;

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_ref;
  IUnknown *m_variables = nullptr;
};

}  // namespace CalcEnums

namespace EventEnums {

inline constexpr uint32_t kEmptyValueBits = 0x7F886000;

class EventInterpolator final : public CalcEnums::CalcEnumBase2 {
 public:
  EventInterpolator() = default;
  ~EventInterpolator() override;

  // ICalcEnum
  // The settings text is the form's number.
  STDMETHODIMP Start(IZELString *text, DWORD *flags, LONG_PTR reserved) override;
  STDMETHODIMP HostRequest(IZELString **text, LONG_PTR, LONG_PTR) override;
  STDMETHODIMP Clone(DWORD reserved, ICalcEnum **clone) override;
  STDMETHODIMP Initialise(LONG record, LONG count, IUnknown *const *sources,
                          IUnitName *const *units, double factor, LONG flags) override;
  STDMETHODIMP SetPosition(LONG position) override;
  STDMETHODIMP Reset(HRESULT reason, DWORD *flags, LONG_PTR reserved) override;
  STDMETHODIMP SourceChanged(DWORD sourceIndex, DWORD position, DWORD *result) override;
  STDMETHODIMP InvalidateA(DWORD, ULONGLONG, ULONGLONG, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP InvalidateB(DWORD, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetUnitsAndFactor(double *factor, IUnitName **unit) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP GetOutputRate(EnumRate *rate) override { return GetRate(rate); }

  // IEnumFloatEx
  STDMETHODIMP GetRate(EnumRate *rate) override;
  STDMETHODIMP Clone(IEnumExBase **clone) override;
  STDMETHODIMP Skip(LONG count, LONG *moved) override;
  STDMETHODIMP GetPosition(LONG *position) override;
  STDMETHODIMP HasData(VARIANT_BOOL *has) override;
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override;

  LONG Form() const { return m_form; }

 private:
  // The events, read 8 at a time from an IEnumEventEx (kind 1) or, as 16-byte records, from
  // an object event source (kind 2).
  struct Reader {
    IEnumEventEx *source = nullptr;  // counted
    int kind = 0;                    // 0 none, 1 an event source, 2 an object event source
    DWORD size = 0;
    std::vector<BYTE> buffer;
    LONG cursor = 0;
    LONG count = 0;
    HRESULT status = S_OK;
    LONG reached = 0;
    LONG limit = 0x7FFFFFFF;

    bool HasEvents() const { return cursor < count; }
    LONG Position() const;
    double Value() const;
    void Read();
    HRESULT Seek(LONG direction, LONG position, LONG lookAhead);
    void Advance();
    HRESULT Reposition(LONG position);
    void CopyFrom(const Reader &other);
    void Drop();
  };

  void Position(LONG lookAhead);
  HRESULT Result() const;

  double m_factor = 1.0;
  LONG m_position = -1;
  Reader m_reader;
  LONG m_state = 0;
  IUnitName *m_unit = nullptr;
  LONG m_nextEvent = 0x7FFFFFFF;
  float m_held = 0.0f;
  LONG m_form = 0;
  LONG m_end = 0x7FFFFFFF;
};

// The value stream of an event channel: an interpolator over source (hold form with
// look-back), the unit name and factor 1.0, positioned at start. E_FAIL from the attachment
// still hands out the stream.
HRESULT MakeEventValueStream(LONG channel, IEnumEventEx *source, IUnitName *unit, LONG start,
                             IEnumFloatEx **out);

// An object event source read as 16-byte event records (position, fraction 0, value); any
// other IID is asked of the source.
HRESULT MakeObjectEventRecords(IObjectEventSource *source, IEnumEventEx **out);

}  // namespace EventEnums
