/*
 * Fills the measurement table, hands out its cells and supports undo of added rows. MakeColumn
 * gets a function object from a function class; CurrentInputs reads the document's state; Compute
 * feeds both to the function and stores the result as a CellValue, so GetValue serves stored
 * values and runs no function. DataPadAction and the pad share m_collecting: AddRow copies the new
 * row to each action listed there, and an action leaves the list through StopCollecting and
 * Forget. Methods that change rows or columns finish by calling Changed.
 * DataPadDocClass::CreateDocument makes the pad and loads its saved part when given a stream.
 */
#include "analysis/datapad/datapad.h"

#include <algorithm>

#include "analysis/datapad/datapad_res.h"
#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/datapadfuncbase.h"
#include "analysis/datapad/datapadstream.h"
#include "framework/vekids.h"
#include "messages/actions/actionbase.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"
#include "utility/arrays/bitset.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/trace.h"

namespace datapad {

namespace {

// No selection: a record part of 0x7FFFFFFF.
inline constexpr ULONGLONG kNoPosition = 0x7FFFFFFF7FFFFFFFull;

// An unset position maps to the no-selection value, so a row added without a selection stays
// recognisable.
ULONGLONG PositionOfTick(const TickPosition &p) {
  if (p.IsUnset()) return kNoPosition;
  return PositionOf(DWORD(p.block), p.offset);
}

// Narrows a function's result to the four kinds a cell can hold: VT_R4 widens to double and VT_I2
// to LONG, so an I2 result of 7 later comes back from GetValue as VT_I4. Other types become an
// empty cell. Text is copied, which lets the caller clear the variant afterwards.
CellValue CellOf(const VARIANT &v) {
  switch (v.vt) {
    case VT_R8: return v.dblVal;
    case VT_R4: return double(v.fltVal);
    case VT_I4: return LONG(v.lVal);
    case VT_I2: return LONG(v.iVal);
    // A null BSTR stands for an empty string, so it gives a text cell of length zero, not an empty
    // cell.
    case VT_BSTR: return std::u16string(v.bstrVal ? v.bstrVal : u"");
    default: return std::monostate{};
  }
}

// Overwrites out without clearing it, so it must hold nothing that needs freeing. An empty cell
// matches no branch and stays VT_EMPTY; a text is a fresh BSTR that the caller frees.
void GiveCell(const CellValue &cell, VARIANT *out) {
  VariantInit(out);
  if (const double *d = std::get_if<double>(&cell)) {
    out->vt = VT_R8;
    out->dblVal = *d;
  } else if (const LONG *i = std::get_if<LONG>(&cell)) {
    out->vt = VT_I4;
    out->lVal = *i;
  } else if (const std::u16string *t = std::get_if<std::u16string>(&cell)) {
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocStringLen(t->data(), UINT(t->size()));
  }
}

// Takes over the caller's reference: Attach does not add one, and owned gives it up on return.
// Pass only a reference you own; a borrowed one needs an AddRef first, as in MakeAction.
std::u16string Take(IZELString *text) {
  ZEL::String owned;
  owned.Attach(text);
  return std::u16string(owned.c_str());
}

HRESULT GiveBstr(const std::u16string &text, BSTR *out) {
  *out = SysAllocStringLen(text.data(), UINT(text.size()));
  // An empty text still gets a BSTR of length zero, so null here means that the allocation failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The action

class DataPadAction final : public Action {
 public:
  // Holds a reference on the pad for the action's whole life and records the row count as the
  // place of its first row. With 5 rows present and 2 added while collecting, m_first is 5: undo
  // removes rows 5 and 6, and redo inserts them at 5 again.
  DataPadAction(DataPad *pad, std::u16string name) : m_pad(pad), m_name(std::move(name)) {
    m_pad->AddRef();
    m_first = m_pad->m_rows.size();
    m_pad->m_collecting.push_back(this);
  }
  STDMETHODIMP GetTypeId(LONG *id) override {
    return Actions::GiveTypeId(id, Actions::TypeId<40>());
  }
  // A row the pad added while this action collects.
  void Collect(const DataPadRow &row) { m_rows.push_back(row); }
  // Runs its body once; later calls return at the test. The pad keeps a plain pointer to this
  // action, so it has to be taken off the list before the action goes away.
  void StopCollecting() {
    if (!m_collecting) return;
    m_collecting = false;
    m_pad->Forget(this);
  }

 protected:
  ~DataPadAction() override {
    // Must come before the Release, which may destroy the pad that Forget still works on.
    StopCollecting();
    m_pad->Release();
  }
  // The first run only ends the collecting, because AddRow has already put the rows in the pad;
  // inserting here would double them. Later runs are redos and insert the stored copies. An action
  // that collected nothing succeeds with modified false.
  bool DoImpl(bool &modified) override {
    if (m_collecting) {  // the first run: the rows are in place already
      StopCollecting();
      modified = !m_rows.empty();
      return true;
    }
    if (!m_pad->InsertRows(m_first, m_rows)) return false;
    modified = !m_rows.empty();
    return true;
  }
  bool UndoImpl(bool &modified) override {
    // For an undo that comes before any run: with collecting ended, the next DoImpl inserts the
    // rows instead of taking them to be in place.
    StopCollecting();
    if (!m_pad->RemoveRows(m_first, m_rows.size())) return false;
    modified = !m_rows.empty();
    return true;
  }
  LONG FlagsImpl() override { return 0; }
  ZEL::String NameImpl() override { return ZEL::String(m_name.c_str()); }

 private:
  // Counted by hand: AddRef in the constructor, Release in the destructor.
  DataPad *m_pad;
  std::u16string m_name;
  size_t m_first = 0;
  std::vector<DataPadRow> m_rows;
  bool m_collecting = true;
};

// ---------------------------------------------------------------------------------------
// The pad

DataPad::DataPad(IAutoTrevoDoc *host) : m_host(host) {}

DataPad::~DataPad() {
  // Walks a copy of the list, since StopCollecting calls Forget, which erases from m_collecting
  // during the loop.
  for (DataPadAction *action : std::vector<DataPadAction *>(m_collecting)) action->StopCollecting();
  for (Column &c : m_columns)
    if (c.function) c.function->Detach();
}

STDMETHODIMP DataPad::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDataPad, IOnlineDataPad, IDataPadActionMaker>(this, iid, out);
}

STDMETHODIMP_(ULONG) DataPad::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) DataPad::Release() { return m_refs.Release(this); }

STDMETHODIMP DataPad::GetRowCount(DWORD sheet, DWORD, DWORD *record) {
  if (!record) return E_POINTER;
  record[0] = 0;
  // Only the sheet numbered m_sheet exists; for another number the count stays at the 0 written
  // above.
  if (LONG(sheet) != m_sheet) return E_INVALIDARG;
  record[0] = DWORD(m_rows.size());
  return S_OK;
}

// Gathers the marker, the record data and the selected channels from the document. With a row, it
// also stores the current selection in it; Recompute passes null so that existing rows keep the
// selection they were added with. Without a host the result has no data, no channels and no marker
// position.
DataPad::Inputs DataPad::CurrentInputs(DataPadRow *row) {
  Inputs in;
  TMarkerInfo marker{};
  if (m_host) {
    CComPtr<IAutoTrevoSelection> selection;
    if (SUCCEEDED(m_host->GetSelection(&selection.p)) && selection) {
      if (row) {
        TickPosition start, end;
        selection->GetRange(&start, &end);
        row->start = PositionOfTick(start);
        row->end = PositionOfTick(end);
        DataSpaceId space;
        if (SUCCEEDED(selection->GetDataSpace(&space))) {
          row->key.source = space.id;
          row->key.qualifier = space.word;
        }
        DWORD first = 0;
        // Needs exactly S_OK, so a success code such as S_FALSE leaves firstChannel at its default
        // of 0.
        if (selection->GetFirstSelectedChannel(&first) == S_OK && LONG(first) >= 0)
          row->firstChannel = LONG(first);
      }
      CComPtr<IZELBitset> set;
      if (SUCCEEDED(selection->QueryChannelSet(&set.p)) && set) in.channels = ZEL::Bitset(set.p);
    }
    m_host->GetSelectionRecordData(&in.data.p, 0);
    // On failure the whole struct is reset, so nothing half written is used as a marker.
    if (FAILED(m_host->GetMarkerRecord(&marker))) marker = TMarkerInfo{};
  }
  // A marker without a data space id counts as lying in the records space.
  in.markerKey.source = marker.kind.id ? marker.kind.id : VEKIds::DataSpaceRecords;
  in.markerKey.qualifier = marker.kind.flags;
  in.markerPosition = marker.valid ? marker.position : kNoPosition;
  in.markerChannel = marker.channel;
  return in;
}

// Runs column i's function for one row. The cell is emptied first, so a missing data interface or
// a failed GetResult leaves it empty rather than holding an old value. Data, channels, selection
// and marker must all be set before Calculate, and the result is read after it.
void DataPad::Compute(size_t i, DataPadRow &row, const Inputs &in) {
  if (row.cells.size() < m_columns.size()) row.cells.resize(m_columns.size());
  row.cells[i] = CellValue{};
  Column &column = m_columns[i];
  if (!column.data) return;
  column.data->SetData(in.data);
  column.data->SetChannels(&in.channels);
  column.data->SetSelection(&row.key, row.start, row.end);
  column.data->SetMarker(&in.markerKey, in.markerPosition, in.markerChannel);
  // A column's fixed channel wins; an any-channel column uses the row's own. With row.firstChannel
  // 2, a column set to 0 calculates on channel 0 and one set to -1 on channel 2.
  const LONG channel = column.channel >= 0 ? column.channel : row.firstChannel;
  column.function->Calculate(0, channel, nullptr);
  VARIANT result;
  VariantInit(&result);
  if (SUCCEEDED(column.function->GetResult(&result))) row.cells[i] = CellOf(result);
  VariantClear(&result);
}

// Each row keeps its own selection and first channel, but data, selected channels and marker are
// the document's present ones, so a value can differ from what AddRow would have stored earlier.
void DataPad::Recompute(size_t column) {
  if (column >= m_columns.size() || m_rows.empty()) return;
  const Inputs in = CurrentInputs(nullptr);
  for (DataPadRow &row : m_rows) Compute(column, row, in);
  // The function's units follow its last result: leave them at the last row's.
}

STDMETHODIMP DataPad::AddRow(DWORD, DWORD) {
  // Tested before any function runs, so a full pad changes nothing and collecting actions get no
  // row.
  if (m_rows.size() >= size_t(kMaxDataPadRows)) return S_FALSE;
  DataPadRow row;
  row.key.source = VEKIds::DataSpaceRecords;
  row.start = row.end = kNoPosition;
  const Inputs in = CurrentInputs(&row);
  row.cells.resize(m_columns.size());
  for (size_t i = 0; i < m_columns.size(); ++i) Compute(i, row, in);
  // Has to precede the push_back below, which moves the row's cells away.
  for (DataPadAction *action : m_collecting) action->Collect(row);
  m_rows.push_back(std::move(row));
  Changed();
  return S_OK;
}

STDMETHODIMP DataPad::GetColumnFunctionName(LONG column, DWORD, BSTR *name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (column < 0 || size_t(column) >= m_columns.size()) return E_INVALIDARG;
  // cls needs no null test: MakeColumn refuses a null class, and columns enter m_columns only
  // through it.
  return GiveBstr(std::u16string(m_columns[size_t(column)].cls->DisplayName().c_str()), name);
}

STDMETHODIMP DataPad::GetColumnChannel(LONG column, LONG *channel) {
  if (!channel) return E_POINTER;
  *channel = 0;
  if (column < 0 || size_t(column) >= m_columns.size()) return E_INVALIDARG;
  *channel = m_columns[size_t(column)].channel;
  return S_OK;
}

STDMETHODIMP DataPad::GetColumnUnit(LONG column, BSTR *unit) {
  if (!unit) return E_POINTER;
  *unit = nullptr;
  // The range is checked here because ColumnUnitsText uses at(), which throws on a bad index, and
  // no exception may leave an interface method.
  if (column < 0 || size_t(column) >= m_columns.size()) return E_INVALIDARG;
  return GiveBstr(ColumnUnitsText(size_t(column)), unit);
}

STDMETHODIMP DataPad::GetValue(DWORD, LONG sheet, LONG row, LONG column, VARIANT *value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (sheet != m_sheet || row < 0 || size_t(row) >= m_rows.size() || column < 0 ||
      size_t(column) >= m_columns.size())
    return E_INVALIDARG;
  const DataPadRow &r = m_rows[size_t(row)];
  // A row with fewer cells than there are columns reads as VT_EMPTY with S_OK.
  if (size_t(column) < r.cells.size()) GiveCell(r.cells[size_t(column)], value);
  return S_OK;
}

STDMETHODIMP DataPad::Refresh() {
  Changed();
  return S_OK;
}

STDMETHODIMP DataPad::MakeAction(IZELString *name, DWORD, IAction **action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  std::u16string text;
  if (name) {
    // The name is borrowed from the caller while Take releases what it gets, so a reference is
    // added for it to consume.
    name->AddRef();
    text = Take(name);
  } else {
    text = ZEL::GetResString(nullptr, IDS_DATAPAD_ADD_ACTION, true).c_str();
  }
  // Collecting starts in this constructor, so rows added before this call do not belong to the
  // action.
  DataPadAction *made = new DataPadAction(this, std::move(text));
  made->AddRef();
  *action = made;
  return S_OK;
}

// Builds the column in a local and writes out only on success; SetColumn relies on this to keep
// its old column on failure. Any negative channel is stored as -1.
HRESULT DataPad::MakeColumn(DataPadFuncClass *cls, LONG channel, Column *out) {
  if (!cls) return E_INVALIDARG;
  Column column;
  column.cls = cls;
  column.channel = channel < 0 ? -1 : channel;
  if (FAILED(cls->CreateFunction2(m_host, column.channel, 0, nullptr, &column.function.p)) ||
      !column.function)
    return E_FAIL;
  // The result is not tested: a function without this interface still makes a column, with data
  // null, and Compute leaves its cells empty.
  column.function->QueryInterface(IID_IZELDataFunction,
                                  reinterpret_cast<void **>(&column.data.p));
  *out = std::move(column);
  return S_OK;
}

HRESULT DataPad::AddColumn(DataPadFuncClass *cls, LONG channel, bool recompute) {
  Column column;
  if (const HRESULT hr = MakeColumn(cls, channel, &column); FAILED(hr)) return hr;
  m_columns.push_back(std::move(column));
  // Keeps every row as wide as the column list; the new last cell is empty until it is computed.
  for (DataPadRow &row : m_rows) row.cells.resize(m_columns.size());
  if (recompute) Recompute(m_columns.size() - 1);
  Changed();
  return S_OK;
}

HRESULT DataPad::SetColumn(size_t at, DataPadFuncClass *cls, LONG channel) {
  if (at >= m_columns.size()) return E_INVALIDARG;
  Column column;
  if (const HRESULT hr = MakeColumn(cls, channel, &column); FAILED(hr)) return hr;
  // The old function is detached only once its replacement exists. Clear and the destructor
  // likewise detach a function before dropping it.
  if (m_columns[at].function) m_columns[at].function->Detach();
  m_columns[at] = std::move(column);
  Recompute(at);
  Changed();
  return S_OK;
}

// Both numbers must match, as the pair identifies a class in a saved column.
DataPadFuncClass *DataPad::FindClass(DWORD functionId, LONG categoryIndex) {
  for (DataPadFuncClass *cls : ClassObjects())
    if (cls->FunctionId() == functionId && cls->CategoryIndex() == categoryIndex) return cls;
  return nullptr;
}

DataPadColumnSpec DataPad::ColumnSpec(size_t column) const {
  const Column &c = m_columns.at(column);
  return {c.cls->FunctionId(), c.cls->CategoryIndex(), c.channel};
}

// Falls back to the class's display name when the function gives no name. An index out of range
// throws from at().
std::u16string DataPad::ColumnTitle(size_t column) const {
  const Column &c = m_columns.at(column);
  IZELString *name = nullptr;
  if (c.function && SUCCEEDED(c.function->GetName(2, &name)) && name) return Take(name);
  return std::u16string(c.cls->DisplayName().c_str());
}

std::u16string DataPad::ColumnChannelText(size_t column) const {
  const Column &c = m_columns.at(column);
  if (c.channel < 0) return ZEL::GetResString(nullptr, IDS_DATAPAD_ANY_CHANNEL, true).c_str();
  IZELString *title = nullptr;
  if (m_host && SUCCEEDED(m_host->QueryChannelTitle(c.channel, &title)) && title)
    return Take(title);
  // Channels count from 0 inside and from 1 on screen, so channel 0 without a title reads "Channel
  // 1".
  return u"Channel " + ZEL::String::FromUtf8(std::to_string(c.channel + 1)).ToStdWString();
}

std::u16string DataPad::ColumnUnitsText(size_t column) const {
  const Column &c = m_columns.at(column);
  IZELString *text = nullptr;
  if (c.function && c.function->GetUnitsText(&text) == S_OK && text) return Take(text);
  // A text handed over with a code other than S_OK is not used, but its reference must still be
  // released, which Take does.
  if (text) Take(text);
  return std::u16string();
}

size_t DataPad::Assign(const std::vector<DataPadColumnSpec> &columns,
                       std::vector<DataPadRow> rows) {
  // Clearing first means AddColumn meets no rows, so nothing is recomputed and the saved values
  // stand.
  Clear();
  std::vector<size_t> kept;
  for (size_t i = 0; i < columns.size(); ++i) {
    DataPadFuncClass *cls = FindClass(columns[i].functionId, columns[i].categoryIndex);
    if (cls && SUCCEEDED(AddColumn(cls, columns[i].channel))) kept.push_back(i);
  }
  // Cells go by position, so dropping a column means dropping its cell in each row. With saved
  // columns 0, 1, 2 and the class of 1 unknown, kept is {0, 2} and cells [a, b, c] become [a, c].
  if (kept.size() != columns.size()) {
    for (DataPadRow &row : rows) {
      std::vector<CellValue> cells;
      for (size_t i : kept) cells.push_back(i < row.cells.size() ? row.cells[i] : CellValue{});
      row.cells = std::move(cells);
    }
  }
  // Pads short saved rows with empty cells and cuts surplus ones, so that each row matches the
  // columns.
  for (DataPadRow &row : rows) row.cells.resize(m_columns.size());
  m_rows = std::move(rows);
  Changed();
  return kept.size();
}

void DataPad::Clear() {
  for (Column &c : m_columns)
    if (c.function) c.function->Detach();
  m_columns.clear();
  m_rows.clear();
  Changed();
}

bool DataPad::RemoveRows(size_t first, size_t count) {
  // Testing first before subtracting keeps the unsigned difference from wrapping; first + count is
  // then known to stay within the rows.
  if (first > m_rows.size() || count > m_rows.size() - first) return false;
  m_rows.erase(m_rows.begin() + ptrdiff_t(first), m_rows.begin() + ptrdiff_t(first + count));
  Changed();
  return true;
}

bool DataPad::InsertRows(size_t first, const std::vector<DataPadRow> &rows) {
  if (first > m_rows.size() || rows.size() > size_t(kMaxDataPadRows) - m_rows.size())
    return false;
  // The action keeps its own rows for the next redo, so copies are moved in. They are resized
  // because columns may have been added since the rows were collected; those cells are empty.
  std::vector<DataPadRow> copies = rows;
  for (DataPadRow &row : copies) row.cells.resize(m_columns.size());
  m_rows.insert(m_rows.begin() + ptrdiff_t(first), std::make_move_iterator(copies.begin()),
                std::make_move_iterator(copies.end()));
  Changed();
  return true;
}

void DataPad::Forget(DataPadAction *action) {
  m_collecting.erase(std::remove(m_collecting.begin(), m_collecting.end(), action),
                     m_collecting.end());
}

void BindDataPadHost(IUnknown *component, IAutoTrevoDoc *host) {
  CComPtr<IDataPad> face;
  if (!component ||
      FAILED(component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&face.p))))
    return;
  // The cast leaves alone an IDataPad that is not this class, and a pad that already has a host
  // keeps it. No reference is taken on host.
  if (DataPad *pad = dynamic_cast<DataPad *>(face.p); pad && !pad->Host()) pad->SetHost(host);
}

// ---------------------------------------------------------------------------------------
// The document class

namespace {
// The group is built on first use, so it does not depend on the order in which static objects are
// initialised.
utl::trace::TraceGroup &DataPadTrace() {
  static utl::trace::TraceGroup group(u"datapad", false);
  return group;
}
}  // namespace

DWORD DataPadDocClass::ClassIdOfSpace() {
  return VEKMakeId(VEK::IdSpaceOf(kDataPadClassSpace), 0);
}

STDMETHODIMP DataPadDocClass::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ICustomDocClass, IVEKClassObject>(this, iid, out);
}

STDMETHODIMP DataPadDocClass::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassIdOfSpace();
  return S_OK;
}

STDMETHODIMP DataPadDocClass::GetGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = &kDataPadClassSpace;
  return S_OK;
}

STDMETHODIMP DataPadDocClass::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  ZEL::String(u"Data Pad").GetInterface(name);
  return S_OK;
}

// S_OK means the GUID is this class's own; another GUID or null gives S_FALSE.
STDMETHODIMP DataPadDocClass::IsOtherGuid(const GUID *guid) {
  return guid && *guid == kDataPadClassSpace ? S_OK : S_FALSE;
}

STDMETHODIMP DataPadDocClass::GetDocumentClassName(BSTR *name) {
  if (!name) return E_POINTER;
  *name = SysAllocString(u"Data Pad");
  return S_OK;
}

// One component per document, made with the others.
STDMETHODIMP DataPadDocClass::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = 0;
  return S_OK;
}

STDMETHODIMP DataPadDocClass::CreateDocument(IDocManager *, IDocumentSite *site, DWORD,
                                             IUnknown **document, IUnknown *source) {
  if (!document) return E_POINTER;
  *document = nullptr;
  IAutoTrevoDoc *host = nullptr;
  if (site && SUCCEEDED(site->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&host))) &&
      host)
    host->Release();  // the document owns the component
  DataPad *pad = new DataPad(host);
  CComPtr<IStream> stream;
  if (source) source->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream.p));
  if (stream) {
    SavedPartError error;
    // A failed load is recorded and traced, yet the call still returns the pad with S_OK. A later
    // good load does not reset the recorded error.
    if (FAILED(LoadDataPad(*pad, stream, &error))) {
      m_lastError = error.code;
      m_lastErrorText = error.text;
      UTL_TRACE(DataPadTrace(), utl::trace::kLevelError,
                "The data pad's saved part cannot be read: "
                    << ZEL::String(error.text.c_str()).ToUtf8());
    }
  }
  *document = static_cast<IDataPad *>(pad);
  return S_OK;
}

}  // namespace datapad
