// The data pad: the document's table of measurements, a column per function and channel, a row
// per selection.
//
// DataPad is the component the data pad's document class makes for each document. A row
// keeps its selection (data key, start, end) and one value per cell: AddRow hands each
// column's function the document's data, selected channels, selection and marker, runs
// Calculate and stores GetResult (a number, an integer or a text; a failure is an empty cell).
// At most kMaxDataPadRows rows: a full pad refuses further rows with S_FALSE.
//
// An action made by MakeAction collects the rows added after it until the undo history first
// runs it (Do); undo takes those rows out, redo puts the same values back.
//
// The rows and columns are the component's saved part (datapadstream.h). Counts are atomic;
// everything else runs on the GUI thread. Nothing throws across the faces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/datapad/datapadfunction.h"
#include "analysis/datapad/datapadgrid.h"
#include "analysis/selection/onlinedataselector.h"
#include "framework/documents/documentinterfaces.h"
#include "platform/com/refcount.h"
#include "platform/com/oaidl.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/executor.h"
#include "utility/arrays/bitset.h"

namespace datapad {
class DataPadFuncClass;
}

inline constexpr LONG kMaxDataPadRows = kMaxGridRows;

// The id space whose base id is the data pad component's class id.
inline constexpr GUID kDataPadClassSpace = qv::MakeGuid("{F27F875B-433B-4938-874D-D5142ED9D97B}");

QV_DEFINE_IID(IDataPad, "{4021A444-7899-11D4-8110-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IDataPad : public IUnknown {
  // record[0]: the number of rows of the sheet.
  STDMETHOD(GetRowCount)(DWORD sheet, DWORD reserved, DWORD *record) PURE;  // 3
  // A row for the document's current selection: S_OK to go on, S_FALSE when full.
  STDMETHOD(AddRow)(DWORD flags, DWORD reserved) PURE;  // 4
  STDMETHOD(Reserved5)() PURE;                          // 5
  STDMETHOD(Reserved6)() PURE;                          // 6
  STDMETHOD(Reserved7)() PURE;                          // 7
  // The column's function display name.
  STDMETHOD(GetColumnFunctionName)(LONG column, DWORD reserved, BSTR *name) PURE;  // 8
  STDMETHOD(Reserved9)() PURE;
  STDMETHOD(Reserved10)() PURE;
  STDMETHOD(Reserved11)() PURE;
  STDMETHOD(Reserved12)() PURE;
  STDMETHOD(Reserved13)() PURE;
  STDMETHOD(Reserved14)() PURE;
  STDMETHOD(Reserved15)() PURE;
  STDMETHOD(Reserved16)() PURE;
  // The column's channel from 0; -1 for any channel.
  STDMETHOD(GetColumnChannel)(LONG column, LONG *channel) PURE;  // 17
  // The units text of the column's last result.
  STDMETHOD(GetColumnUnit)(LONG column, BSTR *unit) PURE;  // 18
  STDMETHOD(Reserved19)() PURE;
  STDMETHOD(Reserved20)() PURE;
  STDMETHOD(Reserved21)() PURE;
  STDMETHOD(Reserved22)() PURE;
  STDMETHOD(Reserved23)() PURE;
  STDMETHOD(Reserved24)() PURE;
  STDMETHOD(Reserved25)() PURE;
  STDMETHOD(Reserved26)() PURE;
  STDMETHOD(Reserved27)() PURE;
  STDMETHOD(Reserved28)() PURE;
  STDMETHOD(Reserved29)() PURE;
  STDMETHOD(Reserved30)() PURE;
  STDMETHOD(Reserved31)() PURE;
  STDMETHOD(Reserved32)() PURE;
  // VT_R8, VT_I4 or VT_BSTR; VT_EMPTY for an empty cell; E_INVALIDARG outside the sheet.
  STDMETHOD(GetValue)(DWORD flag, LONG sheet, LONG row, LONG column, VARIANT *value) PURE;  // 33
};

namespace datapad {

// One cell: empty, a number, an integer or a text.
using CellValue = std::variant<std::monostate, double, LONG, std::u16string>;

struct DataPadRow {
  SelectionDataKey key;
  ULONGLONG start = 0;
  ULONGLONG end = 0;
  std::vector<CellValue> cells;
  // The selection's first selected channel when the row was added (an "any channel" column's
  // channel when a column is computed later); not saved.
  LONG firstChannel = 0;
};

// A column as saved: the function's class (its function id and category index) and channel.
struct DataPadColumnSpec {
  DWORD functionId = 0;
  LONG categoryIndex = 0;
  LONG channel = -1;
};

class DataPadAction;

class DataPad final : public IDataPad, public IOnlineDataPad, public IDataPadActionMaker {
 public:
  // host: the document, not counted (the document owns the component); may be null.
  explicit DataPad(IAutoTrevoDoc *host);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDataPad
  STDMETHODIMP GetRowCount(DWORD sheet, DWORD reserved, DWORD *record) override;
  STDMETHODIMP AddRow(DWORD flags, DWORD reserved) override;
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP GetColumnFunctionName(LONG column, DWORD reserved, BSTR *name) override;
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved15() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
  STDMETHODIMP GetColumnChannel(LONG column, LONG *channel) override;
  STDMETHODIMP GetColumnUnit(LONG column, BSTR *unit) override;
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved20() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved21() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved22() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved23() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved24() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved25() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved26() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved27() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved28() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved29() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved30() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved31() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved32() override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(DWORD flag, LONG sheet, LONG row, LONG column, VARIANT *value) override;
  // IOnlineDataPad
  STDMETHODIMP AddRow() override { return AddRow(0, 0); }
  STDMETHODIMP Refresh() override;
  // IDataPadActionMaker
  STDMETHODIMP MakeAction(IZELString *name, DWORD reserved, IAction **action) override;

  void SetHost(IAutoTrevoDoc *host) { m_host = host; }
  IAutoTrevoDoc *Host() const { return m_host; }

  // Adds a column of the class for the channel (-1: any channel); E_FAIL when the class
  // makes no function for the host. With recompute, the rows already there get the new
  // column's value for their own selection, else an empty cell.
  HRESULT AddColumn(DataPadFuncClass *cls, LONG channel, bool recompute = false);
  // Gives the column another function or channel and computes its cells of every row anew;
  // E_INVALIDARG outside the columns, E_FAIL (the column unchanged) when the class makes no
  // function.
  HRESULT SetColumn(size_t column, DataPadFuncClass *cls, LONG channel);
  // The class object of a saved column, or null.
  static DataPadFuncClass *FindClass(DWORD functionId, LONG categoryIndex);
  size_t ColumnCount() const { return m_columns.size(); }
  DataPadColumnSpec ColumnSpec(size_t column) const;
  // The column's title: the function's short name (kind 2).
  std::u16string ColumnTitle(size_t column) const;
  // The column's channel text: the channel's title, or "Any Channel".
  std::u16string ColumnChannelText(size_t column) const;
  std::u16string ColumnUnitsText(size_t column) const;

  const std::vector<DataPadRow> &Rows() const { return m_rows; }
  LONG SheetIndex() const { return m_sheet; }

  // Replaces columns and rows by saved ones (columns whose class is unknown are dropped
  // with their cells). Answers the columns kept.
  size_t Assign(const std::vector<DataPadColumnSpec> &columns, std::vector<DataPadRow> rows);
  // Drops columns and rows.
  void Clear();

  // Rows [first, first + rows.size()) taken out or put back (for the actions); false when
  // they no longer fit where they were.
  bool RemoveRows(size_t first, size_t count);
  bool InsertRows(size_t first, const std::vector<DataPadRow> &rows);

  // Called after the rows or columns changed (the window repaints).
  void SetChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }

 private:
  friend class DataPadAction;
  friend struct qv::DeleteAtZero<1>;
  ~DataPad();
  struct Column {
    DataPadFuncClass *cls = nullptr;
    LONG channel = -1;
    CComPtr<IDataPadFunction> function;
    CComPtr<IZELDataFunction> data;
  };
  void Changed() {
    if (m_changed) m_changed();
  }
  // A column of cls's function on channel (-1: any); E_INVALIDARG or E_FAIL when none is made.
  HRESULT MakeColumn(DataPadFuncClass *cls, LONG channel, Column *out);
  void Forget(DataPadAction *action);
  // What a row's cells are computed from besides its selection.
  struct Inputs {
    CComPtr<IRecordData> data;
    ZEL::Bitset channels;
    SelectionDataKey markerKey;
    ULONGLONG markerPosition = 0;
    LONG markerChannel = 0;
  };
  Inputs CurrentInputs(DataPadRow *row);
  void Compute(size_t column, DataPadRow &row, const Inputs &inputs);
  void Recompute(size_t column);

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
  IAutoTrevoDoc *m_host;
  LONG m_sheet = 0;
  std::vector<Column> m_columns;
  std::vector<DataPadRow> m_rows;
  std::vector<DataPadAction *> m_collecting;
  std::function<void()> m_changed;
};

// Gives a data pad component made without its document (no site answered the document's face)
// the document, the component's owner; nothing for other objects or a pad that has one.
void BindDataPadHost(IUnknown *component, IAutoTrevoDoc *host);

// The data pad's add-on document class: one component per document, class id the base of
// kDataPadClassSpace. CreateDocument's source, when it is a stream, is the saved part; a
// damaged one is reported (LastLoadError) and gives an empty pad, so the document still opens.
class DataPadDocClass final : public qv::ImmortalObject<ICustomDocClass> {
 public:
  DataPadDocClass() = default;
  static DWORD ClassIdOfSpace();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  // IVEKClassObject
  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetGuid(const GUID **guid) override;
  STDMETHODIMP GetName(IZELString **name) override;
  STDMETHODIMP IsOtherGuid(const GUID *guid) override;
  // ICustomDocClass
  STDMETHODIMP GetDocumentClassName(BSTR *name) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP SetUpCommands(IUnknown *) override { return S_OK; }
  STDMETHODIMP Reserved12() override { return 0; }
  STDMETHODIMP GetTypeGuid(const GUID **guid) override { return GetGuid(guid); }
  STDMETHODIMP MakeCommandGroup(IVEKCommandHandler *, IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP CreateDocument(IDocManager *manager, IDocumentSite *site, DWORD flags,
                              IUnknown **document, IUnknown *source) override;
  // The error of the last saved part that could not be read (S_OK: none), and its text.
  HRESULT LastLoadError() const { return m_lastError; }
  const std::u16string &LastLoadErrorText() const { return m_lastErrorText; }

 private:
  HRESULT m_lastError = S_OK;
  std::u16string m_lastErrorText;
};

}  // namespace datapad
