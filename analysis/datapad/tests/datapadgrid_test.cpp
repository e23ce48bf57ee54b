/*
 * Checks the data pad's grid and the class factory that makes it. The cell and naming tests get
 * their grid straight from a local factory, while the registration test goes through COM's class
 * lookup and so needs COM initialized around it. Rows have to be appended before cells in them can
 * be written or read, and rows and columns count from 0 although the names made from them count
 * from 1. Refused calls are checked by their exact status codes, since a full grid answers with a
 * success code.
 */
#include <gtest/gtest.h>

#include "analysis/datapad/datapadgrid.h"
#include "analysis/datapad/tests/datapad_fixtures.h"

using datapad::DataPadGridFactory;

namespace {

// The returned pointer holds the grid's reference, so the grid outlives the local factory. A
// failed creation is recorded and gives a null pointer, because ASSERT cannot be used in a
// function that returns a value.
CComPtr<IDataPadGrid> MakeGrid() {
  DataPadGridFactory factory;
  CComPtr<IDataPadGrid> grid;
  EXPECT_EQ(factory.CreateInstance(nullptr, IID_IDataPadGrid, reinterpret_cast<void **>(&grid.p)),
            S_OK);
  return grid;
}

// A refused range becomes the text "<failed>", so one table can list good and bad ranges alike.
std::string Name(IDataPadGrid *grid, LONG r1, LONG c1, LONG r2, LONG c2) {
  IZELString *text = nullptr;
  if (FAILED(grid->NameRange(r1, c1, r2, c2, &text))) return "<failed>";
  return dptest::Utf8(text);
}

}  // namespace

TEST(DataPadGridFactory, Rules) {
  DataPadGridFactory factory;
  // Both calls answer 1: the factory is a local variable here, so its lifetime does not hang on
  // the count.
  EXPECT_EQ(factory.AddRef(), 1u);
  EXPECT_EQ(factory.Release(), 1u);
  EXPECT_EQ(factory.LockServer(TRUE), S_OK);
  EXPECT_EQ(factory.CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  // A non-null start value shows that a refused call really clears the pointer.
  void *out = reinterpret_cast<void *>(1);
  dptest::NamedDocument outer;
  EXPECT_EQ(factory.CreateInstance(&outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // The grid's faces: IUnknown, the grid face and IOleWindow, one object.
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(factory.CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&unknown.p)),
            S_OK);
  CComPtr<IOleWindow> window;
  ASSERT_EQ(unknown->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window.p)), S_OK);
  CComPtr<IDataPadGrid> grid;
  ASSERT_EQ(window->QueryInterface(IID_IDataPadGrid, reinterpret_cast<void **>(&grid.p)), S_OK);
  out = reinterpret_cast<void *>(1);
  EXPECT_EQ(factory.CreateInstance(nullptr, IID_IDataPadFunction, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // A grid that cannot be made: the factory's own error, every time, and no box.
  DataPadGridFactory failing([]() -> IUnknown * { return nullptr; });
  for (int i = 0; i < 2; ++i) {
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(failing.CreateInstance(nullptr, IID_IUnknown, &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(DataPadGridFactory, RegisteredForTheClassIdUntilRevoked) {
  // The inner block ends before CoUninitialize, so the registration and the smart pointers are
  // released while COM is still running.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    datapad::DataPadGridRegistration registration;
    ASSERT_EQ(registration.Status(), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_DataPadGrid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void **>(&factory.p)),
              S_OK);
    CComPtr<IDataPadGrid> grid;
    EXPECT_EQ(CoCreateInstance(CLSID_DataPadGrid, nullptr, CLSCTX_INPROC_SERVER, IID_IDataPadGrid,
                               reinterpret_cast<void **>(&grid.p)),
              S_OK);
    // The factory and the grid obtained above are still held; revoking only has to stop new
    // lookups.
    registration.Revoke();
    CComPtr<IClassFactory> gone;
    EXPECT_NE(CoGetClassObject(CLSID_DataPadGrid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void **>(&gone.p)),
              S_OK);
  }
  CoUninitialize();
}

TEST(DataPadGrid, CellsReadBackByPosition) {
  CComPtr<IDataPadGrid> grid = MakeGrid();
  LONG first = -1;
  ASSERT_EQ(grid->AppendRows(0, 3, &first), S_OK);
  EXPECT_EQ(first, 0);
  ASSERT_EQ(grid->SetNumber(0, 0, 0, 2.5), S_OK);
  ASSERT_EQ(grid->SetInteger(0, 1, 3, 7), S_OK);
  ASSERT_EQ(grid->SetText(0, 2, 1, ZEL::String(u"Multiple Units").AsInterface()), S_OK);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(grid->GetCell(0, 0, 0, &v), S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 2.5);
  // Numbers own no memory, so v is reused directly; after a text it is cleared first.
  ASSERT_EQ(grid->GetCell(0, 1, 3, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 7);
  ASSERT_EQ(grid->GetCell(0, 2, 1, &v), S_OK);
  EXPECT_EQ(dptest::Utf8(v), "Multiple Units");
  VariantClear(&v);
  // A cell that was not written in an existing row reads as empty with S_OK, unlike row 3 below,
  // one past the last.
  ASSERT_EQ(grid->GetCell(0, 1, 0, &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(grid->GetCell(0, 3, 0, &v), E_INVALIDARG);
  EXPECT_EQ(grid->SetNumber(1, 0, 0, 1), E_INVALIDARG);
  EXPECT_EQ(grid->SetNumber(0, 0, -1, 1), E_INVALIDARG);
  // Removing rows moves the later ones up.
  ASSERT_EQ(grid->RemoveRows(0, 0, 2), S_OK);
  LONG rows = 0;
  grid->GetRowCount(0, &rows);
  EXPECT_EQ(rows, 1);
  ASSERT_EQ(grid->GetCell(0, 0, 1, &v), S_OK);
  EXPECT_EQ(dptest::Utf8(v), "Multiple Units");
  VariantClear(&v);
  // One row is left, so a removal of two is refused.
  EXPECT_EQ(grid->RemoveRows(0, 0, 2), E_INVALIDARG);
  IZELString *format = nullptr;
  ASSERT_EQ(grid->GetNumberFormat(&format), S_OK);
  EXPECT_EQ(dptest::Utf8(format), "General");
}

TEST(DataPadGrid, A1NamesAndTheRowLimit) {
  CComPtr<IDataPadGrid> grid = MakeGrid();
  struct Case {
    LONG r1, c1, r2, c2;
    const char *name;
  };
  // Column letters have no zero digit: 25 is Z, 26 is AA, 51 is AZ (1 * 26 + 25) and 702, after
  // ZZ, is AAA. A single cell gets one name without a colon. Row index 1048575 is the last that
  // has a name, and a range whose end lies above its start fails.
  const Case cases[] = {
      {0, 0, 0, 0, "A1"},          {0, 25, 0, 25, "Z1"},        {0, 26, 0, 26, "AA1"},
      {9, 51, 9, 51, "AZ10"},      {0, 52, 0, 52, "BA1"},       {0, 701, 0, 701, "ZZ1"},
      {0, 702, 0, 702, "AAA1"},    {0, 0, 2, 2, "A1:C3"},       {1048575, 0, 1048575, 0, "A1048576"},
      {1048576, 0, 1048576, 0, "<failed>"}, {2, 0, 1, 0, "<failed>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Name(grid, c.r1, c.c1, c.r2, c.c2), c.name) << c.name;

  LONG first = 0;
  ASSERT_EQ(grid->AppendRows(0, 1048570, &first), S_OK);
  // Single rows get indexes 1048570 to 1048575, which fills the grid exactly.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(grid->AppendRows(0, 1, &first), S_OK);
  EXPECT_EQ(first, 1048575);
  // S_FALSE passes a FAILED() check, so callers have to compare with S_OK to notice a full grid.
  EXPECT_EQ(grid->AppendRows(0, 1, &first), S_FALSE);
  LONG rows = 0;
  grid->GetRowCount(0, &rows);
  EXPECT_EQ(rows, kMaxGridRows);
  EXPECT_EQ(grid->SetNumber(0, 1048575, 0, 1), S_OK);
}
