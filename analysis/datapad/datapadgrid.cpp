/*
 * Keeps a one-sheet grid of typed cells in memory and lets COM create such grids by class id. The
 * registration publishes a factory, the factory takes a grid from its maker and queries it for the
 * interface asked for. Rows must be appended before their cells can be written, while columns
 * appear on demand. Cell writes meet in Put, and GetCell turns the stored alternative into the
 * matching VARIANT type.
 */
#include "analysis/datapad/datapadgrid.h"

#include <atomic>
#include <new>
#include <string>
#include <variant>

#include "platform/com/oleauto.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace datapad {

namespace {

using Cell = std::variant<std::monostate, double, LONG, ZEL::String>;

class GridObject final : public IDataPadGrid, public IOleWindow {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDataPadGrid, IOleWindow>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  // IOleWindow: the grid has no window of its own until a view shows it.
  STDMETHODIMP GetWindow(HWND *window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    return E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  STDMETHODIMP GetSheetCount(LONG *count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetRowCount(LONG sheet, LONG *rows) override {
    if (!rows) return E_POINTER;
    if (sheet != 0) return E_INVALIDARG;
    *rows = LONG(m_rows.size());
    return S_OK;
  }
  STDMETHODIMP AppendRows(LONG sheet, LONG count, LONG *first) override {
    if (sheet != 0 || count < 0) return E_INVALIDARG;
    const LONG now = LONG(m_rows.size());
    // Set before the limit check, so a refused append still reports the current row count. With 3
    // rows held, appending 2 gives 3 here and adds rows 3 and 4.
    if (first) *first = now;
    // Subtracting keeps a huge count from overflowing, as now + count could. The refusal is
    // S_FALSE, which SUCCEEDED accepts, so callers must compare with S_OK to know that rows were
    // added.
    if (count > kMaxGridRows - now) return S_FALSE;
    try {
      m_rows.resize(size_t(now) + size_t(count));
    } catch (const std::bad_alloc &) {
      m_rows.resize(size_t(now));
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  STDMETHODIMP RemoveRows(LONG sheet, LONG first, LONG count) override {
    // first may equal the row count when count is 0, which removes nothing. Rows after the removed
    // ones move up, so row indexes held by callers shift.
    if (sheet != 0 || first < 0 || count < 0 || first > LONG(m_rows.size()) ||
        count > LONG(m_rows.size()) - first)
      return E_INVALIDARG;
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    return S_OK;
  }
  STDMETHODIMP SetNumber(LONG sheet, LONG row, LONG column, double value) override {
    return Put(sheet, row, column, Cell(value));
  }
  STDMETHODIMP SetInteger(LONG sheet, LONG row, LONG column, LONG value) override {
    return Put(sheet, row, column, Cell(value));
  }
  STDMETHODIMP SetText(LONG sheet, LONG row, LONG column, IZELString *text) override {
    // A null text stores an empty string, which reads back as VT_BSTR; only ClearCell makes the
    // cell read as VT_EMPTY.
    return Put(sheet, row, column, Cell(text ? ZEL::String::FromInterface(text) : ZEL::String()));
  }
  STDMETHODIMP ClearCell(LONG sheet, LONG row, LONG column) override {
    return Put(sheet, row, column, Cell());
  }
  STDMETHODIMP GetCell(LONG sheet, LONG row, LONG column, VARIANT *value) override {
    if (!value) return E_POINTER;
    // Initialises without freeing, so the caller must pass a VARIANT that owns nothing. A returned
    // BSTR belongs to the caller.
    VariantInit(value);
    if (!Inside(sheet, row, column)) return E_INVALIDARG;
    const std::vector<Cell> &cells = m_rows[size_t(row)];
    // A column beyond the row's stored cells was never written and reads as VT_EMPTY with S_OK,
    // like a cleared cell.
    if (size_t(column) >= cells.size()) return S_OK;
    const Cell &c = cells[size_t(column)];
    if (const double *d = std::get_if<double>(&c)) {
      value->vt = VT_R8;
      value->dblVal = *d;
    } else if (const LONG *i = std::get_if<LONG>(&c)) {
      value->vt = VT_I4;
      value->lVal = *i;
    } else if (const ZEL::String *s = std::get_if<ZEL::String>(&c)) {
      BSTR b = SysAllocStringLen(s->c_str(), s->Length());
      if (!b) {
        value->vt = VT_ERROR;
        value->scode = E_OUTOFMEMORY;
        return E_OUTOFMEMORY;
      }
      value->vt = VT_BSTR;
      value->bstrVal = b;
    }
    return S_OK;
  }
  STDMETHODIMP GetNumberFormat(IZELString **format) override {
    if (!format) return E_POINTER;
    ZEL::String(u"General").GetInterface(format);
    return S_OK;
  }
  STDMETHODIMP NameRange(LONG firstRow, LONG firstColumn, LONG lastRow, LONG lastColumn,
                         IZELString **name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // Only the row limit is checked, not the rows present, so a range may be named before its rows
    // exist.
    if (firstRow < 0 || firstColumn < 0 || lastRow < firstRow || lastColumn < firstColumn ||
        lastRow >= kMaxGridRows)
      return E_INVALIDARG;
    auto cell = [](LONG row, LONG column) {
      return ColumnName(column) + ZEL::String::FromUtf8(std::to_string(row + 1)).ToStdWString();
    };
    // Indexes count from 0 and the text from 1: rows 0 to 4 and columns 0 to 27 give "A1:AB5", a
    // single cell just "A1".
    std::u16string text = cell(firstRow, firstColumn);
    if (lastRow != firstRow || lastColumn != firstColumn) text += u":" + cell(lastRow, lastColumn);
    ZEL::String::FromStdWString(text).GetInterface(name);
    return S_OK;
  }

 private:
  bool Inside(LONG sheet, LONG row, LONG column) const {
    return sheet == 0 && row >= 0 && row < LONG(m_rows.size()) && column >= 0;
  }
  HRESULT Put(LONG sheet, LONG row, LONG column, Cell &&value) {
    if (!Inside(sheet, row, column)) return E_INVALIDARG;
    std::vector<Cell> &cells = m_rows[size_t(row)];
    try {
      if (size_t(column) >= cells.size()) cells.resize(size_t(column) + 1);
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
    cells[size_t(column)] = std::move(value);
    return S_OK;
  }

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
  // Rows differ in length: each reaches only as far as the highest column written to it.
  std::vector<std::vector<Cell>> m_rows;
};

}  // namespace

// Letters act as digits 1 to 26 with no zero, hence the n - 1 in both steps. Column 27 starts with
// n = 28, giving B, then n = 1, giving A: "AB". Widening before the + 1 avoids overflow at the
// largest LONG.
std::u16string ColumnName(LONG column) {
  std::u16string letters;
  for (ULONGLONG n = ULONGLONG(column) + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), char16_t(u'A' + (n - 1) % 26));
  return letters;
}

DataPadGridFactory::DataPadGridFactory(Maker maker) : m_maker(maker ? maker : &MakeGrid) {}

IUnknown *DataPadGridFactory::MakeGrid() {
  // GridObject inherits IUnknown twice, so the cast names one branch to avoid ambiguity.
  return static_cast<IDataPadGrid *>(new (std::nothrow) GridObject());
}

STDMETHODIMP DataPadGridFactory::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IClassFactory>(this, iid, out);
}

STDMETHODIMP DataPadGridFactory::CreateInstance(IUnknown *outer, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown *grid = m_maker();
  if (!grid) return E_OUTOFMEMORY;
  const HRESULT hr = grid->QueryInterface(iid, out);
  // Gives up the maker's reference, so a maker must hand one over. If the query failed, this frees
  // a grid nobody else holds.
  grid->Release();
  return hr;
}

DataPadGridRegistration::DataPadGridRegistration() {
  // COM keeps a pointer to the member factory, so this object must outlive the registration. COM
  // must already be initialised on this thread; a failure shows only in m_status.
  m_status = CoRegisterClassObject(CLSID_DataPadGrid, &m_factory, CLSCTX_INPROC_SERVER,
                                   REGCLS_MULTIPLEUSE, &m_cookie);
}

void DataPadGridRegistration::Revoke() {
  if (SUCCEEDED(m_status) && m_cookie) CoRevokeClassObject(m_cookie);
  // Resetting both fields makes a second Revoke do nothing.
  m_cookie = 0;
  m_status = E_FAIL;
}

}  // namespace datapad
