// The data pad's grid object and the class factory that serves it in this process.
//
// The grid holds what the data pad stores in cells: a number, an integer or a text, read back
// by (sheet, row, column) from 0; rows are appended at the end, at most kMaxGridRows a sheet,
// and a run of rows is removed in one step. Ranges are named in the A1 form (columns A to Z,
// AA on in bijective base 26, rows from 1). One sheet for now.
//
// DataPadGridFactory is registered with CoRegisterClassObject for CLSID_DataPadGrid for the
// life of the main function (DataPadGridRegistration); it never loads a library. Its counts
// are fixed (AddRef and Release answer 1), LockServer counts nothing. A grid that cannot be
// made answers E_OUTOFMEMORY, with no message box. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/com/objidl.h"
#include "platform/com/oaidl.h"
#include "platform/com/refcount.h"
#include "platform/vek/vek.h"

inline constexpr CLSID CLSID_DataPadGrid = qv::MakeGuid("{282CD040-21F0-11D3-80C9-00A0C9E26433}");

inline constexpr LONG kMaxGridRows = 1048576;

QV_DEFINE_IID(IDataPadGrid, "{7D9FC823-CE2D-4BAC-9166-50537A660919}");
struct DECLSPEC_NOVTABLE IDataPadGrid : public IUnknown {
  STDMETHOD(GetSheetCount)(LONG *count) PURE;  // 3
  STDMETHOD(GetRowCount)(LONG sheet, LONG *rows) PURE;  // 4
  // Appends count empty rows; *first the first new row. S_FALSE and nothing added when the
  // sheet cannot take them all.
  STDMETHOD(AppendRows)(LONG sheet, LONG count, LONG *first) PURE;  // 5
  // Removes rows [first, first + count) in one step (the rows after them move up).
  STDMETHOD(RemoveRows)(LONG sheet, LONG first, LONG count) PURE;  // 6
  // E_INVALIDARG outside the sheet's rows or for a negative column.
  STDMETHOD(SetNumber)(LONG sheet, LONG row, LONG column, double value) PURE;         // 7
  STDMETHOD(SetInteger)(LONG sheet, LONG row, LONG column, LONG value) PURE;          // 8
  STDMETHOD(SetText)(LONG sheet, LONG row, LONG column, IZELString *text) PURE;       // 9
  STDMETHOD(ClearCell)(LONG sheet, LONG row, LONG column) PURE;                       // 10
  // VT_R8, VT_I4 or VT_BSTR; VT_EMPTY for an empty cell.
  STDMETHOD(GetCell)(LONG sheet, LONG row, LONG column, VARIANT *value) PURE;         // 11
  // "General".
  STDMETHOD(GetNumberFormat)(IZELString **format) PURE;  // 12
  // The A1 name of a cell, or of a range "A1:C3" when it has more than one cell.
  STDMETHOD(NameRange)
  (LONG firstRow, LONG firstColumn, LONG lastRow, LONG lastColumn, IZELString **name) PURE;  // 13
};

namespace datapad {

// The A1 column letters of a column from 0 (A, ..., Z, AA, ...).
std::u16string ColumnName(LONG column);

class DataPadGridFactory final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IClassFactory> {
 public:
  // Makes the grid object (count 1); null when it cannot be made.
  using Maker = IUnknown *(*)();
  explicit DataPadGridFactory(Maker maker = nullptr);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override;
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

  // The grid object (count 1), or null.
  static IUnknown *MakeGrid();

 private:
  Maker m_maker;
};

// The start-up's name for the class factory of the data pad's spreadsheet grid.
using FormulaOneVersioner = DataPadGridFactory;

// The factory registered for CLSID_DataPadGrid from construction to Revoke (or destruction).
class DataPadGridRegistration {
 public:
  DataPadGridRegistration();
  ~DataPadGridRegistration() { Revoke(); }
  DataPadGridRegistration(const DataPadGridRegistration &) = delete;
  DataPadGridRegistration &operator=(const DataPadGridRegistration &) = delete;
  void Revoke();
  HRESULT Status() const { return m_status; }

 private:
  DataPadGridFactory m_factory;
  DWORD m_cookie = 0;
  HRESULT m_status = E_FAIL;
};

}  // namespace datapad
