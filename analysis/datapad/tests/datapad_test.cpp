// The data pad component: rows for the document's selections, its undo action, the row limit
// and the saved part.
#include <gtest/gtest.h>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadstream.h"
#include "analysis/datapad/tests/datapad_fixtures.h"
#include "messages/selection/automationselection.h"
#include "platform/com/hglobal_stream.h"

using namespace dptest;
using datapad::CellValue;
using datapad::DataPad;
using datapad::DataPadRow;

namespace {

const std::vector<float> kValues = {3.25, -2.5, 7.25, 0.5,  4.0,  4.0, -1.75, 9.5,
                                    2.25, 6.75, -3.25, 1.0, 8.75, 0.25, 5.5,  -0.5};

// The members are destroyed in reverse order, so the pad, which reads the selection and data
// through its host pointer, goes before the host. Keep host declared ahead of pad.
class DataPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EnsureRegistered();
    host.data = Recording({kValues});
    // Attach takes over the reference the new object starts with. A plain assignment would add a
    // second one, and the pad would outlive the test.
    pad.Attach(new DataPad(&host));
  }
  // The caller owns the returned VARIANT and has to clear it when it holds a string. It isn't
  // initialised here, so the helper relies on GetValue writing it.
  VARIANT Value(LONG row, LONG column) {
    VARIANT v;
    EXPECT_EQ(pad->GetValue(1, 0, row, column, &v), S_OK);
    return v;
  }
  // GetRowCount fills a record of four DWORDs, and the row count is the first of them.
  DWORD Rows() {
    DWORD record[4] = {};
    EXPECT_EQ(pad->GetRowCount(0, 0, record), S_OK);
    return record[0];
  }

  SelectingHost host;
  CComPtr<DataPad> pad;
};

// The value the function gives directly for a selection of channel 0.
VARIANT Direct(size_t cls, IRecordData *data, IAutoTrevoDoc *host, LONG from, LONG to) {
  // A cell calculated outside the pad gives the expected value, so the tests compare the pad with
  // the function itself and not with constants.
  Cell cell(cls, data, host);
  cell.Select(At(0, from), At(0, to));
  cell.Calc();
  VARIANT copy;
  // VariantCopy clears its destination before it writes, so the destination must already be a
  // valid VARIANT.
  VariantInit(&copy);
  // A string result is duplicated here, so the copy stays usable after the cell is gone, and the
  // caller clears it.
  VariantCopy(&copy, &cell.result);
  return copy;
}

// An undo history with no owner.
class History final : public Executor {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  // The history lives on the stack of the test, so the counts are constants and no Release may
  // delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  void OnBeforeAction(IAction *, int, HRESULT *) override {}
  void OnAfterAction(bool, IAction *, int, HRESULT, const ZEL::String &) override {}
  void SetDocumentModified(bool) override {}
  void PrepareForFirstAction(IAction *) override {}
};

}  // namespace

// The second column has channel -1, while the expected values are calculated for channel 0. They
// agree because -1 stands for any channel and host.Select selects channel 0.
TEST_F(DataPadTest, RowsOfMeanAndTimeAtMaximumOverThreeSelections) {
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMean], 0), S_OK);
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kTimeAtMax], -1), S_OK);
  const LONG selections[3][2] = {{0, 4}, {4, 12}, {8, 16}};
  for (const auto &s : selections) {
    // AddRow takes the selection the host has at that moment, so Select has to come first.
    host.Select(0, s[0], s[1]);
    EXPECT_EQ(pad->AddRow(0xE0000000, 0), S_OK);
  }
  EXPECT_EQ(Rows(), 3u);
  for (LONG r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(pad->Rows()[r].start, At(0, selections[r][0]));
    EXPECT_EQ(pad->Rows()[r].end, At(0, selections[r][1]));
    for (LONG c = 0; c < 2; ++c) {
      VARIANT got = Value(r, c);
      VARIANT want = Direct(c == 0 ? kMean : kTimeAtMax, host.data, &host, selections[r][0],
                            selections[r][1]);
      // The type is compared first, because dblVal and the string share storage and only the
      // member named by vt may be read.
      ASSERT_EQ(got.vt, want.vt);
      if (got.vt == VT_R8) EXPECT_DOUBLE_EQ(got.dblVal, want.dblVal);
      if (got.vt == VT_BSTR) EXPECT_EQ(Utf8(got), Utf8(want));
      VariantClear(&got);
      VariantClear(&want);
    }
  }
  // The three means differ: each row kept its own selection.
  VARIANT a = Value(0, 0), b = Value(1, 0), c = Value(2, 0);
  ASSERT_EQ(a.vt, VT_R8);
  EXPECT_NE(a.dblVal, b.dblVal);
  EXPECT_NE(b.dblVal, c.dblVal);

  // The columns as the automation members read them.
  BSTR name = nullptr;
  EXPECT_EQ(pad->GetColumnFunctionName(0, 0, &name), S_OK);
  EXPECT_EQ(ZEL::String(name).ToUtf8(), "Mean");
  SysFreeString(name);
  // The start value 7 is neither answer, so reading -1 proves that the call wrote the channel.
  LONG channel = 7;
  EXPECT_EQ(pad->GetColumnChannel(1, &channel), S_OK);
  EXPECT_EQ(channel, -1);
  EXPECT_EQ(pad->GetColumnChannel(2, &channel), E_INVALIDARG);
  BSTR unit = nullptr;
  EXPECT_EQ(pad->GetColumnUnit(0, &unit), S_OK);
  EXPECT_EQ(ZEL::String(unit).ToUtf8(), "V");
  SysFreeString(unit);
  EXPECT_EQ(pad->ColumnChannelText(0), u"Pressure");
  EXPECT_EQ(pad->ColumnChannelText(1), u"Any Channel");

  // Outside the sheet: an empty value and E_INVALIDARG.
  VARIANT none;
  // With three rows and two columns, row 3 and column 2 are the first indexes past the end. The
  // other two cases are a second sheet and a negative row.
  for (auto [sheet, row, column] : {std::tuple{0, 3, 0}, {0, 0, 2}, {1, 0, 0}, {0, -1, 0}}) {
    EXPECT_EQ(pad->GetValue(1, sheet, row, column, &none), E_INVALIDARG);
    EXPECT_EQ(none.vt, VT_EMPTY);
  }
}

// A column added to a pad with rows, and a column set up anew, get their values for each row's
// own selection, not the current one; the column's units follow.
TEST_F(DataPadTest, AColumnAddedOrSetUpAgainComputesTheRowsThere) {
  // These rows are added while the pad has no columns, so they hold a selection but no cells.
  const LONG selections[2][2] = {{0, 4}, {4, 12}};
  for (const auto &s : selections) {
    host.Select(0, s[0], s[1]);
    ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  }
  // The selection moves on so that a column wrongly using the current one would show. The rows'
  // maxima are 7.25 and 9.5, but the maximum here is 8.75. The minima are -2.5 and -3.25 against
  // -0.5.
  host.Select(0, 12, 16);
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMax], -1), S_OK);
  EXPECT_EQ(Value(0, 0).vt, VT_EMPTY);  // without recompute: empty cells, as before
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMax], -1, true), S_OK);
  // SetColumn gets no recompute argument and still fills the cells: column 0 goes from empty
  // maxima to minima, while column 1 keeps its maxima.
  ASSERT_EQ(pad->SetColumn(0, datapad::ClassObjects()[kMin], 0), S_OK);
  for (LONG r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    for (auto [column, cls] : {std::pair{0, kMin}, {1, kMax}}) {
      VARIANT got = Value(r, column);
      VARIANT want = Direct(cls, host.data, &host, selections[r][0], selections[r][1]);
      ASSERT_EQ(got.vt, VT_R8);
      ASSERT_EQ(want.vt, VT_R8);
      EXPECT_DOUBLE_EQ(got.dblVal, want.dblVal);
    }
  }
  EXPECT_EQ(pad->ColumnSpec(0).functionId, datapad::ClassObjects()[kMin]->FunctionId());
  EXPECT_EQ(pad->ColumnSpec(0).channel, 0);
  EXPECT_EQ(pad->ColumnUnitsText(0), u"V");
  // Outside the columns, or with no class: nothing changes.
  EXPECT_EQ(pad->SetColumn(2, datapad::ClassObjects()[kMin], 0), E_INVALIDARG);
  EXPECT_EQ(pad->SetColumn(0, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(pad->ColumnCount(), 2u);
}

TEST_F(DataPadTest, AFailedCalculationIsAnEmptyCellAndAStatusIsText) {
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMean], 0), S_OK);
  host.data.Release();  // no data: the function fails
  host.Select(0, 0, 4);
  // A failed function doesn't fail the row. AddRow still returns S_OK and the row takes its place,
  // so the later rows in this test have indexes 1 and 2.
  EXPECT_EQ(pad->AddRow(0, 0), S_OK);
  VARIANT v = Value(0, 0);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // No selection: the function fails too.
  host.data = Recording({kValues});
  host.selection->Reset();
  EXPECT_EQ(pad->AddRow(0, 0), S_OK);
  v = Value(1, 0);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // A status the function gives in place of a value stands in the cell as its text.
  host.data = Recording({kValues, kValues});
  // Two rows exist already, so the next row has index 2 and this new column has index 1, which is
  // the cell read below.
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kDuration], 0), S_OK);
  host.selection->SetSelectionRange(0, 2, 1, 2);
  host.selection->SelectChannel(0, VARIANT_TRUE);
  EXPECT_EQ(pad->AddRow(0, 0), S_OK);
  v = Value(2, 1);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(Utf8(v), "Discontinuous");
  VariantClear(&v);
}

TEST_F(DataPadTest, AnActionOfFiveRowsIsUndoneAndRedone) {
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMean], 0), S_OK);
  host.Select(0, 0, 16);
  ASSERT_EQ(pad->AddRow(0, 0), S_OK);  // before the action: not part of it

  CComPtr<IDataPadActionMaker> maker;
  ASSERT_EQ(pad->QueryInterface(IID_IDataPadActionMaker, reinterpret_cast<void **>(&maker.p)),
            S_OK);
  CComPtr<IAction> action;
  // The action is made before its rows. It covers those added from here until the history executes
  // it, so the row already in the pad stays out of it.
  ASSERT_EQ(maker->MakeAction(nullptr, 0, &action.p), S_OK);
  IZELString *name = nullptr;
  action->GetName(&name);
  EXPECT_EQ(Utf8(name), "Add to Data Pad");
  for (LONG i = 0; i < 5; ++i) {
    // The start moves with i, so the five rows differ and a redo that restored them in another
    // order would fail.
    host.Select(0, i, i + 3);
    ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  }
  // The rows are copied because Undo takes them out of the pad. The + 1 skips the row that was
  // there before the action.
  const std::vector<DataPadRow> added(pad->Rows().begin() + 1, pad->Rows().end());

  History history;
  ASSERT_EQ(history.Execute(action), S_OK);
  // One row plus five gives six: executing the action doesn't add its rows a second time.
  EXPECT_EQ(Rows(), 6u);
  // Rows added once the history holds the action are not its own.
  ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  EXPECT_EQ(Rows(), 7u);
  // The extra row is at index 6. Removing it gives Undo the six rows that were there when the
  // action was executed.
  pad->RemoveRows(6, 1);

  ASSERT_EQ(history.Undo(), S_OK);
  ASSERT_EQ(Rows(), 1u);
  ASSERT_EQ(history.Redo(), S_OK);
  ASSERT_EQ(Rows(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(pad->Rows()[i + 1].start, added[i].start);
    EXPECT_EQ(pad->Rows()[i + 1].cells, added[i].cells);
  }

  // A named action keeps its name.
  CComPtr<IAction> timed;
  // The temporary string lives only to the end of this statement, so the name read back below must
  // have been kept by the action.
  ASSERT_EQ(maker->MakeAction(ZEL::String(u"Timed Add to Data Pad").AsInterface(), 0, &timed.p),
            S_OK);
  timed->GetName(&name);
  EXPECT_EQ(Utf8(name), "Timed Add to Data Pad");
}

TEST_F(DataPadTest, AFullSheetRefusesTheSeventhOfSixRowsLeft) {
  // The bulk insert stops six short of the limit, so exactly six AddRow calls can succeed and the
  // seventh meets the full sheet.
  std::vector<DataPadRow> many(size_t(kMaxDataPadRows) - 6);
  ASSERT_TRUE(pad->InsertRows(0, many));
  many.clear();
  host.Select(0, 0, 4);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pad->AddRow(0, 0), S_OK) << i;
  EXPECT_EQ(Rows(), DWORD(kMaxDataPadRows));
  // S_FALSE is a success code, so SUCCEEDED can't tell a refused row from an added one. Callers
  // must compare with S_FALSE.
  EXPECT_EQ(pad->AddRow(0, 0), S_FALSE);
  CComPtr<IOnlineDataPad> online;
  pad->QueryInterface(IID_IOnlineDataPad, reinterpret_cast<void **>(&online.p));
  ASSERT_TRUE(online);
  // The same pad reached through its other interface keeps the same limit.
  EXPECT_EQ(online->AddRow(), S_FALSE);
  EXPECT_EQ(Rows(), DWORD(kMaxDataPadRows));
  EXPECT_FALSE(pad->InsertRows(0, std::vector<DataPadRow>(1)));
}

// ---------------------------------------------------------------------------------------
// The saved part

namespace {

// Gives a memory stream holding the bytes, positioned at the start. TRUE makes the stream free its
// memory with its last reference.
CComPtr<IStream> StreamOf(const std::vector<BYTE> &bytes) {
  CComPtr<IStream> stream;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Write leaves the position after the last byte, where a reader would find nothing.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Reads the whole stream whatever its position was, and leaves the position at the end. A caller
// that goes on to load from the stream has to rewind it.
std::vector<BYTE> BytesOf(IStream *stream) {
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  std::vector<BYTE> bytes(size_t(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  return bytes;
}

// Little-endian bytes of our layout, by hand.
struct Bytes {
  // Each method appends to b and returns the object, so calls chain in the order of the layout.
  // The wider ones split into halves, low half first: U32(0x50445651) appends 51 56 44 50.
  std::vector<BYTE> b;
  Bytes &U8(BYTE v) {
    b.push_back(v);
    return *this;
  }
  Bytes &U16(WORD v) { return U8(BYTE(v)).U8(BYTE(v >> 8)); }
  Bytes &U32(DWORD v) { return U16(WORD(v)).U16(WORD(v >> 16)); }
  Bytes &U64(ULONGLONG v) { return U32(DWORD(v)).U32(DWORD(v >> 32)); }
  Bytes &F64(double v) {
    ULONGLONG u;
    // Copying the bits keeps the exact double: 2.0 becomes seven zero bytes and then 40.
    memcpy(&u, &v, 8);
    return U64(u);
  }
};

Bytes Header(DWORD columns) {
  Bytes b;
  // Twelve bytes: the mark, the version, a zero word and the column count. A column adds three
  // DWORDs, and the row count follows the last column.
  b.U32(0x50445651).U16(1).U16(0).U32(columns);
  return b;
}

}  // namespace

TEST_F(DataPadTest, TheSavedPartRoundTripsColumnsAndEveryKindOfCell) {
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMean], 0), S_OK);
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kPoints2], -1), S_OK);
  host.Select(0, 2, 9);
  ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  std::vector<DataPadRow> rows = pad->Rows();
  // Added by hand to bring in the kinds that the calculated row may not have: an integer, and a
  // text with a character outside ASCII. The row after it adds an empty cell and a fraction.
  DataPadRow extra;
  extra.key = {VEKIds::DataSpacePages, 3, 9};
  extra.start = At(1, 5);
  extra.end = At(2, 6);
  extra.cells = {CellValue(LONG(-42)), CellValue(std::u16string(u"Undefined \u00e9"))};
  rows.push_back(extra);
  rows.push_back(DataPadRow{{}, 0, 0, {CellValue(), CellValue(1.5)}});
  pad->Assign({pad->ColumnSpec(0), pad->ColumnSpec(1)}, rows);

  CComPtr<IStream> stream = StreamOf({});
  ASSERT_EQ(datapad::SaveDataPad(*pad, stream), S_OK);
  const std::vector<BYTE> bytes = BytesOf(stream);
  // The header and the first column as laid out.
  Bytes head = Header(2);
  head.U32(datapad::ClassObjects()[kMean]->FunctionId()).U32(0).U32(0);
  // std::equal reads as many bytes as head has, here 24, so the size must be checked first.
  ASSERT_GE(bytes.size(), head.b.size());
  EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), bytes.begin()));

  CComPtr<DataPad> loaded;
  loaded.Attach(new DataPad(&host));
  LARGE_INTEGER zero{};
  // BytesOf left the stream at its end, and loading starts from the current position.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  datapad::SavedPartError error;
  ASSERT_EQ(datapad::LoadDataPad(*loaded, stream, &error), S_OK);
  ASSERT_EQ(loaded->ColumnCount(), 2u);
  EXPECT_EQ(loaded->ColumnSpec(1).functionId, pad->ColumnSpec(1).functionId);
  EXPECT_EQ(loaded->ColumnSpec(1).categoryIndex, pad->ColumnSpec(1).categoryIndex);
  EXPECT_EQ(loaded->ColumnSpec(1).channel, -1);
  ASSERT_EQ(loaded->Rows().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded->Rows()[i].cells, rows[i].cells) << i;
    EXPECT_EQ(loaded->Rows()[i].start, rows[i].start) << i;
    EXPECT_EQ(loaded->Rows()[i].end, rows[i].end) << i;
    EXPECT_EQ(loaded->Rows()[i].key.extra, rows[i].key.extra) << i;
  }
}

TEST_F(DataPadTest, DamagedSavedPartsGiveAClearErrorAndLeaveThePadAsItWas) {
  const DWORD mean = datapad::ClassObjects()[kMean]->FunctionId();
  // The auto return type drops the reference that the chain gives, so the caller gets a copy and
  // not a reference to the dead temporary.
  auto oneColumn = [&] { return Header(1).U32(mean).U32(0).U32(0); };
  struct Case {
    const char *what;
    std::vector<BYTE> bytes;
    HRESULT code;
    const char *says;
  };
  // A row is three DWORDs of key, the start and end as 64-bit values, then for the column a kind
  // byte and its content. Kind 1 is followed by an eight-byte double, kind 3 by a length and
  // 16-bit characters. The cut row gives four of the eight bytes, and the long text promises 1000
  // characters but holds one.
  const Case cases[] = {
      {"empty", {}, datapad::kDataPadStreamDamaged, "the header ends early"},
      {"another layout", Bytes().U32(0x12345678).U32(0).b, datapad::kDataPadStreamDamaged,
       "is not a data pad's"},
      {"a newer version", Bytes().U32(0x50445651).U16(2).U16(0).U32(0).U32(0).b,
       datapad::kDataPadStreamNewer, "newer"},
      {"version 0", Bytes().U32(0x50445651).U16(0).U16(0).b, datapad::kDataPadStreamDamaged,
       "is 0"},
      {"too many columns", Header(0xFFFFFFFF).b, datapad::kDataPadStreamDamaged, "column count"},
      {"rows the stream cannot hold", oneColumn().U32(0x00100000).b, datapad::kDataPadStreamDamaged,
       "row count"},
      {"rows above the limit", Header(0).U32(0x00100001).b, datapad::kDataPadStreamDamaged,
       "row count"},
      {"a cut row",
       oneColumn().U32(1).U32(VEKIds::DataSpaceRecords).U32(0).U32(0).U64(0).U64(4).U8(1).U32(0).b,
       datapad::kDataPadStreamDamaged, "a number cell ends early"},
      {"a cell of an unknown kind",
       oneColumn().U32(1).U32(VEKIds::DataSpaceRecords).U32(0).U32(0).U64(0).U64(4).U8(9).b,
       datapad::kDataPadStreamDamaged, "unknown kind"},
      {"a text longer than the stream",
       oneColumn().U32(1).U32(0).U32(0).U32(0).U64(0).U64(4).U8(3).U32(1000).U16('a').b,
       datapad::kDataPadStreamDamaged, "text cell ends early"},
      {"a text above the limit",
       oneColumn().U32(1).U32(0).U32(0).U32(0).U64(0).U64(4).U8(3).U32(0x00100000).b,
       datapad::kDataPadStreamDamaged, "too long"},
      {"bytes after the last row",
       oneColumn().U32(1).U32(0).U32(0).U32(0).U64(0).U64(4).U8(1).F64(2.0).U8(0).b,
       datapad::kDataPadStreamDamaged, "goes on"},
  };
  // All the damaged parts are loaded into this one pad, so its single column and row must survive
  // each failure.
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMean], 0), S_OK);
  host.Select(0, 0, 4);
  ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    datapad::SavedPartError error;
    EXPECT_EQ(datapad::LoadDataPad(*pad, StreamOf(c.bytes), &error), c.code);
    EXPECT_EQ(error.code, c.code);
    EXPECT_NE(ZEL::String(error.text.c_str()).ToUtf8().find(c.says), std::string::npos)
        << ZEL::String(error.text.c_str()).ToUtf8();
    EXPECT_EQ(pad->ColumnCount(), 1u);
    EXPECT_EQ(pad->Rows().size(), 1u);
  }
  // The smallest whole part reads.
  datapad::SavedPartError error;
  // These are the bytes of the last damaged case without the final zero, so that byte alone caused
  // the refusal.
  EXPECT_EQ(datapad::LoadDataPad(
                *pad, StreamOf(oneColumn().U32(1).U32(0).U32(0).U32(0).U64(0).U64(4).U8(1).F64(2.0).b),
                &error),
            S_OK);
  // Still one row: a successful load replaces the pad's rows and doesn't append to them.
  EXPECT_EQ(pad->Rows().size(), 1u);
  EXPECT_EQ(pad->Rows()[0].cells[0], CellValue(2.0));
}
