// The Document object's members on test recordings: data access, selection, records and
// time, saving under a name, sampling, devices and the numerical server.
#include <cmath>
#include <cstring>
#include <functional>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadclasses.h"
#include "messages/docmessages.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "trevo/docmanager/doctemplates.h"
#include "trevo/app/macroplayerlink.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/document/settingsdocument.h"
#include "platform/owl/app/applicat.h"
#include "trevo/testing/auto_fixtures.h"
#include "trevodoccore/testing/sampling_stub.h"
#include "utility/diagnostics/trace.h"
#include "trevo/testing/host_fixtures.h"

using namespace autotest;
using namespace ZEL;

namespace {

// Makes n consecutive values from base upward, so that a sample shows its channel and position by
// its value: Ramp(8, 100) is 100 to 107. The values are small whole numbers, which a float holds
// exactly. n must not be negative, as the cast would turn it into a huge size.
std::vector<float> Ramp(int n, float base) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = base + float(i);
  return v;
}

// Flattens an array into one list in storage order, whatever its number of dimensions. For two
// dimensions that order runs through the first index fastest, so the columns follow one another.
// The array must hold doubles or VARIANTs; a VARIANT without an array gives an empty list.
std::vector<double> DoublesOf(const VARIANT &v) {
  std::vector<double> out;
  if (!(v.vt & VT_ARRAY) || !v.parray) return out;
  ULONG n = 1;
  // The element count is the product of all dimension sizes: 4 samples by 2 channels give 8.
  for (USHORT d = 0; d < v.parray->cDims; ++d) n *= v.parray->rgsabound[d].cElements;
  for (ULONG i = 0; i < n; ++i) {
    if (v.vt == (VT_ARRAY | VT_R8)) {
      out.push_back(static_cast<const double *>(v.parray->pvData)[i]);
    } else {
      const VARIANT &e = static_cast<const VARIANT *>(v.parray->pvData)[i];
      // An element of another type becomes -999, a value no test expects, so the comparison fails
      // instead of the element being dropped.
      out.push_back(e.vt == VT_R8 ? e.dblVal : -999);
    }
  }
  return out;
}

// Two records: three channels of 8 samples, then three channels of 5.
class MembersTest : public AutoTest {
 protected:
  // The records go in before the automation object is fetched and before the scale is read, since
  // both GetRecordData and the tests need a filled recording. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override {
    AutoTest::SetUp();
    made = MakeDocument();
    AddRecords(made->DataInfo(), {{Ramp(8, 0), Ramp(8, 100), Ramp(8, 200)},
                                  {Ramp(5, 10), Ramp(5, 110), Ramp(5, 210)}});
    doc = AutomationOf(made);
    ASSERT_TRUE(doc);
    CComPtr<IRecordData> data;
    made->DataInfo()->AutoInterface()->GetRecordData(&data.p);
    data->GetValueAt(0xC0002000, 1, 0, nullptr, &scale);  // raw sample 1 in channel units
    // With a factor of zero each expected value would be zero too, and the data comparisons would
    // prove nothing.
    ASSERT_NE(scale, 0.0);
  }
  // The recording's values of raw samples.
  std::vector<double> Scaled(std::vector<double> raw) const {
    // The list is a by-value parameter, so the caller's raw values stay as they are. The
    // conversion is a plain factor without an offset.
    for (double &v : raw) v *= scale;
    return raw;
  }
  // Channel units per raw step. It is measured from the recording in SetUp, so the tests do not
  // depend on the channel's actual range.
  double scale = 0;
  // Borrowed: the fixture itself does not release this pointer.
  DTrevoDocument *made = nullptr;
  CComPtr<IZELTrevoDocument> doc;
};

// Plays the digital lines, the device list and the console for the host. What the tests want to
// answer is set in the fields, and what the document asks for is recorded in them. Without a
// device the reads leave their out parameter alone and return false.
struct DevicesFake final : AutomationDevices {
  bool present = true;
  // 0x5A is 01011010 in binary, so bits 1, 3, 4 and 6 are set. The output starts with bit 0 alone.
  DWORD input = 0x5A, output = 0x01;
  std::vector<DWORD> written;
  // The outer index is the first number MapDevice receives, the inner index the second: "Stim Unit
  // A" is group 1, device 0.
  std::vector<std::vector<std::u16string>> names{{u"PowerBox 1"}, {u"Stim Unit A", u"Amp 2"}};
  std::vector<std::tuple<size_t, size_t, LONG>> mapped;
  std::u16string sentCommand, sentIdentity;
  bool ReadDigitalInput(DocDataInfo *, DWORD *p, HRESULT *) override {
    if (present) *p = input;
    return present;
  }
  bool ReadDigitalOutput(DocDataInfo *, DWORD *p, HRESULT *) override {
    if (present) *p = output;
    return present;
  }
  bool WriteDigitalOutput(DocDataInfo *, DWORD p, HRESULT *) override {
    // The written value also becomes the current output, so the next change of a single bit starts
    // from it and not from the initial 0x01.
    if (present) written.push_back(p), output = p;
    return present;
  }
  std::vector<std::vector<std::u16string>> DeviceNames(HRESULT *) override { return names; }
  HRESULT MapDevice(DocDataInfo *, size_t k, size_t d, LONG i) override {
    mapped.emplace_back(k, d, i);
    return S_OK;
  }
  bool RunConsoleCommand(const std::u16string &identity, const std::u16string &command,
                         std::u16string *reply, HRESULT *hr) override {
    // The reply is filled and the result is S_OK for each identity; the return value alone tells
    // whether the device was found. A caller that ignores it would hand out "ok" for an unknown
    // serial number.
    sentIdentity = identity;
    sentCommand = command;
    *reply = u"ok";
    *hr = S_OK;
    return identity == u"SN42";
  }
  bool IsRecordMode(DocDataInfo *) override { return true; }
};

}  // namespace

// Channel, block and start count from 1 here, unlike the selection members, which count from 0.
// Channel 2, block 1, start 3, count 4 therefore gives raw 102 to 105, the third to sixth samples
// of the second ramp.
TEST_F(MembersTest, GetChannelDataSpansAndShapes) {
  struct Case {
    LONG flags, channel, block, start, count;
    HRESULT hr;
    std::vector<double> values;  // empty with S_OK: an empty VARIANT
  };
  const Case cases[] = {
      {1, 2, 1, 3, 4, S_OK, {102, 103, 104, 105}},
      {1, 1, 2, 2, -1, S_OK, {11, 12, 13, 14}},  // -1: to the end of the channel
      {1, 3, 2, 4, 50, S_OK, {213, 214}},        // more than is left
      {0, 1, 1, 1, 2, S_OK, {0, 1}},             // VARIANTs of VT_R8
      {1, 1, 1, 1, 0, S_OK, {}},                 // nothing asked: empty
      {1, 1, 1, 3, -5, S_OK, {}},
      {1, 1, 1, 20, 3, S_OK, {}},  // beyond the last sample
      {1, 0, 1, 1, 1, E_INVALIDARG, {}},
      {1, 1, 0, 1, 1, E_INVALIDARG, {}},
      {1, 1, 1, 0, 1, E_INVALIDARG, {}},
  };
  for (const Case &c : cases) {
    // A new VARIANT for each case, so an array from the case before cannot pass for this one's
    // answer.
    Var data;
    EXPECT_EQ(doc->GetChannelData(c.flags, c.channel, c.block, c.start, c.count, &data), c.hr)
        << c.channel << " " << c.block << " " << c.start << " " << c.count;
    // A refused call and an empty span both leave the VARIANT empty; the result code checked above
    // tells them apart.
    if (c.values.empty()) {
      EXPECT_EQ(data.v.vt, VT_EMPTY);
      continue;
    }
    // Flag 1 asks for a plain array of doubles, flag 0 for an array of VARIANTs. The numbers are
    // the same in both.
    EXPECT_EQ(data.v.vt, c.flags == 1 ? VT_ARRAY | VT_R8 : VT_ARRAY | VT_VARIANT);
    ExpectNear(DoublesOf(data.v), Scaled(c.values));
  }
}

// GetSelectedData takes a channel counted from 1, or -1 for the selected channels.
// SetSelectionRange and SelectChannel count records and channels from 0, so channel 2 of the one
// is channel 1 of the other.
TEST_F(MembersTest, SelectedDataSpansRecordsAndChannelsByColumns) {
  Var data;
  // 0 and -2 are refused as channel numbers even while there is no selection, whereas the valid -1
  // then answers S_FALSE.
  EXPECT_EQ(doc->GetSelectedData(1, 0, &data), E_INVALIDARG);
  EXPECT_EQ(doc->GetSelectedData(1, -2, &data), E_INVALIDARG);
  EXPECT_EQ(doc->GetSelectedData(1, -1, &data), S_FALSE);  // no selection yet
  EXPECT_EQ(data.v.vt, VT_EMPTY);

  // From record 0 tick 6 to record 1 tick 2: two of the first and two of the second.
  ASSERT_EQ(doc->SetSelectionRange(0, 6, 1, 2), S_OK);
  // The end tick is excluded. Record 0 has 8 samples, so ticks 6 and 7 give 106 and 107, and ticks
  // 0 and 1 of record 1 give 110 and 111. The channel is named outright, so none has to be
  // selected.
  ASSERT_EQ(doc->GetSelectedData(1, 2, &data), S_OK);
  ExpectNear(DoublesOf(data.v), Scaled({106, 107, 110, 111}));

  // Channels 0 and 2 selected: two columns, one after the other.
  ASSERT_EQ(doc->SelectChannel(0, VARIANT_TRUE), S_OK);
  // Selecting a second channel adds to the first and does not replace it.
  ASSERT_EQ(doc->SelectChannel(2, VARIANT_TRUE), S_OK);
  Var both;
  ASSERT_EQ(doc->GetSelectedData(1, -1, &both), S_OK);
  // This has to stop the test on failure, because the bounds of a second dimension are read next.
  ASSERT_EQ(both.v.parray->cDims, 2);
  LONG rows = 0, columns = 0;
  SafeArrayGetUBound(both.v.parray, 1, &rows);
  SafeArrayGetUBound(both.v.parray, 2, &columns);
  // These are upper bounds, not counts: 4 samples and 2 channels from index 0 end at 3 and 1.
  EXPECT_EQ(rows, 3);  // the sample index first
  EXPECT_EQ(columns, 1);
  ExpectNear(DoublesOf(both.v), Scaled({6, 7, 10, 11, 206, 207, 210, 211}));

  Var value;
  // The selection starts at tick 6 of record 0, where the second channel holds raw 106.
  ASSERT_EQ(doc->GetSelectedValue(kPointAtSelectionStart, 2, &value), S_OK);
  EXPECT_EQ(value.v.vt, VT_R8);
  EXPECT_NEAR(value.v.dblVal, 106 * scale, 1e-6);
}

TEST_F(MembersTest, SelectionRecordsAndTime) {
  LONG value = 0;
  // Without a selection the getter still writes its out parameter, with the largest 32-bit value,
  // and says S_FALSE.
  EXPECT_EQ(doc->get_SelectionStartRecord(&value), S_FALSE);
  EXPECT_EQ(value, 0x7FFFFFFF);
  // The whole of block 0; -1 is its end, which the document's selection completes to the
  // record's length.
  ASSERT_EQ(doc->SetSelectionRange(0, 0, 0, -1), S_OK);
  doc->get_SelectionEndOffset(&value);
  // The end is one past the last sample: record 0 has samples 0 to 7, so its end is 8.
  EXPECT_EQ(value, 8);
  // With three channels the valid numbers are 0 to 2, and -1 stands for all of them. -2 and 3 lie
  // just outside on either side.
  EXPECT_EQ(doc->SelectChannel(-2, VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(doc->SelectChannel(3, VARIANT_TRUE), E_INVALIDARG);
  ASSERT_EQ(doc->SelectChannel(-1, VARIANT_FALSE), S_OK);
  // Starts as the opposite of the expected answer, so a getter that writes nothing is noticed.
  VARIANT_BOOL selected = VARIANT_TRUE;
  doc->IsChannelSelected(1, &selected);
  EXPECT_EQ(selected, VARIANT_FALSE);

  EXPECT_EQ(doc->SelectRecord(2), E_INVALIDARG);
  // -1 means all channels in SelectChannel, but SelectRecord has no such meaning for it.
  EXPECT_EQ(doc->SelectRecord(-1), E_INVALIDARG);
  // Selecting a record takes its whole length, so record 1 gives an end offset of 5 without a call
  // to SetSelectionRange.
  ASSERT_EQ(doc->SelectRecord(1), S_OK);
  doc->get_SelectionStartRecord(&value);
  EXPECT_EQ(value, 1);
  doc->get_SelectionEndOffset(&value);
  EXPECT_EQ(value, 5);

  LONG count = 0;
  EXPECT_EQ(doc->get_NumberOfRecords(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(doc->GetRecordLength(1, &count), S_OK);
  EXPECT_EQ(count, 5);

  // Ticks and seconds (1 ms a tick): values not finite or beyond 32 bits are refused.
  double seconds = 0;
  ASSERT_EQ(doc->TickPositionToRecordTime(0, 250, &seconds), S_OK);
  EXPECT_DOUBLE_EQ(seconds, 0.25);
  EXPECT_EQ(doc->TickPositionToRecordTime(0, 1, nullptr), E_INVALIDARG);
  LONG tick = 0;
  // The fraction of a tick is cut off toward zero: 12.9 becomes 12 and, below, -12.9 becomes -12.
  // Rounding down would give -13 there.
  ASSERT_EQ(doc->RecordTimeToTickPosition(0, 0.0129, &tick), S_OK);
  EXPECT_EQ(tick, 12);
  ASSERT_EQ(doc->RecordTimeToTickPosition(0, -0.0129, &tick), S_OK);
  EXPECT_EQ(tick, -12);
  // At 1 ms a tick, 3e6 seconds are 3e9 ticks, above the 32-bit limit of 2147483647. A refused
  // conversion must leave the out parameter as it was, hence the 77.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 3e6, -3e6}) {
    tick = 77;
    EXPECT_EQ(doc->RecordTimeToTickPosition(0, bad, &tick), E_INVALIDARG) << bad;
    EXPECT_EQ(tick, 77);
    EXPECT_EQ(doc->SetSelectionTime(0, bad, 0, 0.001), E_INVALIDARG);
  }
  // 0.002 s is tick 2, which the getter reports as the start offset.
  ASSERT_EQ(doc->SetSelectionTime(0, 0.002, 0, 0.004), S_OK);
  doc->get_SelectionStartOffset(&value);
  EXPECT_EQ(value, 2);

  // The selection object is a copy both ways.
  CComPtr<IZELTrevoSelection> copy;
  ASSERT_EQ(doc->get_SelectionObject(&copy.p), S_OK);
  copy->get_SelectionStartOffset(&value);
  EXPECT_EQ(value, 2);
  // Changing the copy does not touch the document, which still answers 2. Only handing the object
  // back with put_SelectionObject brings the 1 into effect.
  copy->put_SelectionStartOffset(1);
  doc->get_SelectionStartOffset(&value);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(doc->put_SelectionObject(copy), S_OK);
  doc->get_SelectionStartOffset(&value);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(doc->put_SelectionObject(nullptr), E_INVALIDARG);
}

TEST_F(MembersTest, TheDataPadMembersAnswerTheDocumentsPadValues) {
  datapad::DataPadDocClass padClass;
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  // The list gets a reference of its own through the comma expression. The class must be in the
  // list before MakeComponents, which creates the document's pad from the registered classes.
  types.addOnClasses.Add((padClass.AddRef(), &padClass));
  ASSERT_EQ(made->DataInfo()->MakeComponents(0), S_OK);
  CComPtr<IUnknown> component;
  ASSERT_EQ(made->DataInfo()->AutoInterface()->GetDataPad(&component.p), S_OK);
  CComPtr<IDataPad> pad;
  component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&pad.p));
  // AddColumn is called on the concrete class, so the interface is cast down to it. The pointer
  // carries no reference of its own; pad keeps the object alive.
  auto *own = dynamic_cast<datapad::DataPad *>(pad.p);
  ASSERT_NE(own, nullptr);
  // The pad counts channels from 0, so 1 is the ramp from 100.
  ASSERT_EQ(own->AddColumn(datapad::ClassObjects()[0], 1), S_OK);   // Mean of channel 2
  ASSERT_EQ(own->AddColumn(datapad::ClassObjects()[5], -1), S_OK);  // Maximum, any channel

  // Two rows by the member, over block 0 and then its first four samples.
  ASSERT_EQ(doc->SetSelectionRange(0, 0, 0, -1), S_OK);
  // The Maximum column names no channel and takes the selected one, so its result of 107 depends
  // on this line.
  ASSERT_EQ(doc->SelectChannel(1, VARIANT_TRUE), S_OK);
  // Each call adds one row computed over the selection of that moment: first 100 to 107, then 100
  // to 103.
  EXPECT_EQ(doc->AddToDataPad(), S_OK);
  ASSERT_EQ(doc->SetSelectionRange(0, 0, 0, 4), S_OK);
  EXPECT_EQ(doc->AddToDataPad(), S_OK);
  DWORD rows[1] = {};
  ASSERT_EQ(pad->GetRowCount(0, 0, rows), S_OK);
  ASSERT_EQ(rows[0], 2u);

  Var first, second, maximum, outside;
  // The current value is the first row's here, not that of the row added last: the mean is 103.5,
  // while the second row's is 101.5.
  EXPECT_EQ(doc->GetDataPadCurrentValue(1, &first), S_OK);
  ASSERT_EQ(first.v.vt, VT_R8);
  EXPECT_NEAR(first.v.dblVal, Scaled({103.5})[0], 1e-9);  // the mean of 100..107
  // The last two arguments are the row and the column, both counted from 1.
  EXPECT_EQ(doc->GetDataPadValue(1, 2, 1, &second), S_OK);
  ASSERT_EQ(second.v.vt, VT_R8);
  EXPECT_LT(second.v.dblVal, first.v.dblVal);
  EXPECT_EQ(doc->GetDataPadValue(1, 1, 2, &maximum), S_OK);
  ASSERT_EQ(maximum.v.vt, VT_R8);
  EXPECT_NEAR(maximum.v.dblVal, Scaled({107})[0], 1e-9);
  EXPECT_EQ(doc->GetDataPadValue(1, 3, 1, &outside), S_OK);  // no third row
  EXPECT_EQ(outside.v.vt, VT_EMPTY);

  BSTR text = nullptr;
  EXPECT_EQ(doc->GetDataPadColumnFuncName(2, &text), S_OK);
  EXPECT_EQ(std::u16string(text), std::u16string(datapad::ClassObjects()[5]->DisplayName().c_str()));
  SysFreeString(text);
  // The pad has two columns, so 3 is refused. The out string is set to an empty one all the same,
  // and the caller frees it as after a success.
  EXPECT_EQ(doc->GetDataPadColumnFuncName(3, &text), E_INVALIDARG);
  EXPECT_EQ(std::u16string(text), u"");
  SysFreeString(text);
  LONG channel = 9;
  EXPECT_EQ(doc->GetDataPadColumnChannel(1, &channel), S_OK);
  // The column number counts from 1, but the channel comes back counted from 0, with -1 for a
  // column without a fixed channel.
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(doc->GetDataPadColumnChannel(2, &channel), S_OK);
  EXPECT_EQ(channel, -1);
  EXPECT_EQ(doc->GetDataPadColumnUnit(1, &text), S_OK);
  EXPECT_NE(std::u16string(text), u"");
  SysFreeString(text);
  // The class object lives on this test's stack while the list is shared by the whole process, so
  // the entry must go before the test returns. It was added last and is therefore the last
  // element.
  types.addOnClasses.RemoveAt(types.addOnClasses.GetCount() - 1);
}

// No pad class is registered here, so the pad members show their answers for a document without a
// pad: the values are empty with S_OK, while the column members fail.
TEST_F(MembersTest, ChannelNamesCommentsAndTheDataPadFallbacks) {
  BSTR empty = SysAllocString(u"");
  EXPECT_EQ(doc->SetChannelName(0, empty), E_FAIL);
  SysFreeString(empty);
  LONG count = 0;
  EXPECT_EQ(doc->get_NumberOfChannels(&count), S_OK);
  EXPECT_EQ(count, 3);

  Var value;
  // The column number is checked before the pad is looked for: 0 is an error, while 1 is valid and
  // simply has no value.
  EXPECT_EQ(doc->GetDataPadCurrentValue(0, &value), E_INVALIDARG);
  EXPECT_EQ(doc->GetDataPadCurrentValue(1, &value), S_OK);
  EXPECT_EQ(value.v.vt, VT_EMPTY);
  EXPECT_EQ(doc->GetDataPadValue(1, 1, 1, &value), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(doc->GetDataPadColumnFuncName(1, &text), E_FAIL);
  // Even on failure the member hands out a string, which the caller must free.
  EXPECT_EQ(std::u16string(text), u"");
  SysFreeString(text);
  LONG channel = 9;
  EXPECT_EQ(doc->GetDataPadColumnChannel(1, &channel), E_FAIL);
  // The 9 is overwritten with 0, so a caller does not read a stale channel after a failure.
  EXPECT_EQ(channel, 0);

  EXPECT_EQ(doc->AppendFile(nullptr), S_FALSE);
  EXPECT_EQ(doc->AppendFileEx(nullptr, 3), S_FALSE);
  // An address that is never followed. It shows that CreatePlot clears its out parameter although
  // it fails.
  IZELTrevoPlot *plot = reinterpret_cast<IZELTrevoPlot *>(1);
  EXPECT_EQ(doc->CreatePlot(nullptr, &plot), E_NOTIMPL);
  EXPECT_EQ(plot, nullptr);
  EXPECT_EQ(doc->GetViewPos(nullptr, &value), E_FAIL);
  EXPECT_EQ(value.v.vt, VT_EMPTY);
  EXPECT_EQ(doc->SetAnalogOutputValue(1, 2.0), E_NOTIMPL);
}

// No file is written: the host's hook keeps each request, and the test compares the path, mode,
// flags and file kind the member made out of its three arguments.
TEST_F(MembersTest, SaveAsBuildsItsRequest) {
  std::vector<SaveAsRequest> seen;
  trevotest::DefaultHost().saveAs = [&](DocDataInfo *, const SaveAsRequest &r) {
    seen.push_back(r);
    return S_OK;
  };
  // A fixed desktop folder makes the result for relative paths predictable: rel/b.ZELTVO is placed
  // below it, while absolute paths stay unchanged.
  trevotest::DefaultHost().desktopFolder = [] { return std::u16string(u"/home/user/Desktop"); };
  struct Case {
    const char16_t *path;
    VARIANT_BOOL selectionOnly;
    LONG options;
    std::u16string wantPath;
    // Saving everything gives mode 8 with flag bit 0, saving the selection mode 2 without it.
    // Option 1 adds the top bit, 0x80000000, and option 2 adds 0x40000000.
    DWORD mode, flags;
    std::u16string kind;
  };
  const Case cases[] = {
      {u"/data/a.zeltvo", VARIANT_FALSE, 0, u"/data/a.zeltvo", 8, 1, u""},
      {u"/data/a.zeltvo", VARIANT_TRUE, 0, u"/data/a.zeltvo", 2, 0, u""},
      {u"/data/a.zeltvo", VARIANT_FALSE, 1, u"/data/a.zeltvo", 8, 0x80000001u, u""},
      {u"/data/a.zeltvo", VARIANT_FALSE, 2, u"/data/a.zeltvo", 8, 0x40000001u, u""},
      {u"/data/noext", VARIANT_FALSE, 0, u"/data/noext", 8, 1, u""},
      {u"rel/b.ZELTVO", VARIANT_FALSE, 0, u"/home/user/Desktop/rel/b.ZELTVO", 8, 1, u""},
      {u"/data/c.bin", VARIANT_FALSE, 0, u"/data/c.bin", 8, 1, u""},  // looked up as zelbin
  };
  for (const Case &c : cases) {
    BSTR path = SysAllocString(c.path);
    ASSERT_EQ(doc->SaveAs(path, c.selectionOnly, c.options), S_OK);
    SysFreeString(path);
    // back() on an empty list is undefined, so a save that never reached the host must stop the
    // test here.
    ASSERT_FALSE(seen.empty());
    const SaveAsRequest &r = seen.back();
    EXPECT_EQ(r.path, c.wantPath);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.flags & ~0u, c.flags) << ZEL::String(c.path).ToUtf8();
    EXPECT_EQ(r.fileKind, c.kind);
  }
  // A registered kind of the extension is found ("bin" as "zelbin"); one that does not save
  // all data (no attribute 8) clears bit 0.
  CComPtr<IDocFileDescr> zelbin;
  // Attach takes over the reference that Make returns. The descriptor is made with attributes 0,
  // so it lacks attribute 8, and the flags below go from 1 to 0.
  zelbin.Attach(VEKFileDescriptor::Make(0x7345, u"zelbin", u"Binary", 0, 1));
  InterfaceArray<IDocFileDescr> &kinds = Trevo::RegisteredDocumentTypes().fileDescriptors;
  zelbin->AddRef();  // the list's reference
  kinds.Add(zelbin);
  // The upper-case extension also shows that the lookup ignores case.
  BSTR bin = SysAllocString(u"/data/e.BIN");
  EXPECT_EQ(doc->SaveAs(bin, VARIANT_FALSE, 0), S_OK);
  SysFreeString(bin);
  // Counting down keeps the indexes still to be visited valid after a removal. The list belongs to
  // the process, so the entry must not stay for later tests.
  for (ULONG i = kinds.GetCount(); i-- > 0;)
    if (kinds.GetAt(i) == zelbin.p) kinds.RemoveRange(i, i + 1, true);
  EXPECT_EQ(seen.back().fileKind, u"zelbin");
  EXPECT_EQ(seen.back().flags, 0u);
  // By name with the path alone: the defaults false and 0.
  seen.clear();
  // One argument goes through IDispatch, so the two left out have to come from the member's own
  // defaults. The result equals the first case of the table: mode 8, flags 1.
  ASSERT_EQ(CallByName(doc, u"SaveAs", {Str(u"/data/d.zeltvo")}), S_OK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].mode, 8u);
  EXPECT_EQ(seen[0].flags, 1u);
}

TEST_F(MembersTest, StartSamplingTakesTheWholeDuration) {
  // Negative, NaN and infinite durations are refused before any sampling is tried.
  for (double bad : {-1.0, std::nan(""), HUGE_VAL})
    EXPECT_EQ(doc->StartSampling(bad, VARIANT_FALSE, 0), E_INVALIDARG) << bad;
  // No sampling device: the document's start asks nothing more and the call returns.
  EXPECT_EQ(doc->StartSampling(90000, VARIANT_FALSE, 0), S_OK);
  // The duration may be left out too when the member is called by name.
  EXPECT_EQ(CallByName(doc, u"StartSampling", {}), S_OK);
  VARIANT_BOOL sampling = VARIANT_TRUE;
  EXPECT_EQ(doc->get_IsSampling(&sampling), S_OK);
  EXPECT_EQ(sampling, VARIANT_FALSE);
  LONG record = 0;
  EXPECT_EQ(doc->get_SamplingRecord(&record), S_OK);
  // -1 says that no record is being sampled; 0 would be a valid record.
  EXPECT_EQ(record, -1);
  VARIANT_BOOL played = VARIANT_TRUE;
  BSTR macro = SysAllocString(u"Menu:NoSuchMacro");
  // An unknown macro fails the call and also sets the out flag to false.
  EXPECT_TRUE(FAILED(doc->PlayMacro(macro, &played)));
  EXPECT_EQ(played, VARIANT_FALSE);
  SysFreeString(macro);
}

// A document macro played through the automation reports whether it ran to its end: one
// whose step breaks out of its block did not.
TEST_F(MembersTest, PlayMacroOfTheDocumentReportsABreakAsNotSucceeded) {
  // A static, so the class is registered once for the process even if the test is repeated.
  static const bool registered =
      SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(MacroClass()));
  (void)registered;
  // PlayMacro needs the program's macro player, and so does the step that breaks. It is stopped
  // again at the end of the test.
  ASSERT_TRUE(Trevo::StartMacroPlayer(nullptr));
  struct Case {
    const char16_t *name;
    bool breaks;
  } cases[] = {{u"Runs", false}, {u"Breaks", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(ZEL::String(c.name).ToUtf8());
    Macro macro;
    ASSERT_NE(macro.Get(), nullptr);
    CComPtr<IMacroMenuItem> item;
    macro.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
    ASSERT_TRUE(item);
    item->SetText(c.name);
    CComPtr<IMessageContainer> steps;
    macro.Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&steps.p));
    ASSERT_TRUE(steps);
    int deliveries = 0;
    CComPtr<CountedMessage> step;
    // Attach takes over the reference the new message starts with. The message counts its
    // deliveries into the local variable, so it must not be delivered after this round.
    step.Attach(new CountedMessage(0x800C7F02, 0, &deliveries));
    if (c.breaks)
      step->onDelivery = [] { Trevo::ProgramMacroPlayer()->Player()->BreakBlock(); };
    ASSERT_EQ(steps->Add(step), S_OK);
    // The macro goes into the document's own list with its name and step already set, because
    // PlayMacro finds it there by that name.
    made->DataInfo()->SettingsDoc()->Rep().macros.Append(macro);
    // Starts as the opposite of what is expected, so the result has to be written by the call.
    VARIANT_BOOL played = c.breaks ? VARIANT_TRUE : VARIANT_FALSE;
    BSTR name = SysAllocString(c.name);
    EXPECT_EQ(doc->PlayMacro(name, &played), S_OK);
    SysFreeString(name);
    // The step is delivered once in both cases and the call returns S_OK in both. Only the out
    // flag tells the macro that broke off from the one that ran through.
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(played, c.breaks ? VARIANT_FALSE : VARIANT_TRUE);
  }
  Trevo::StopMacroPlayer();
}

TEST_F(MembersTest, DigitalBitsAndDevices) {
  LONG state = 7;
  EXPECT_EQ(doc->GetDigitalInputState(&state), S_OK);  // no hardware: nothing written
  EXPECT_EQ(state, 7);
  DevicesFake devices;
  trevotest::DefaultHost().devices = &devices;
  // Bits are numbered 1 to 8, so 0 and 9 are the nearest numbers outside. Such a read sets the
  // state to 0, unlike the read without hardware above, which leaves the 7.
  for (LONG bad : {0, 9}) {
    state = 7;
    EXPECT_EQ(doc->GetDigitalInputBit(bad, &state), S_FALSE);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(doc->SetDigitalOutputBit(bad, 1), S_FALSE);
  }
  EXPECT_EQ(doc->GetDigitalInputBit(2, &state), S_OK);  // 0x5A: bit 1 set
  EXPECT_EQ(state, 1);
  EXPECT_EQ(doc->GetDigitalInputBit(1, &state), S_OK);
  EXPECT_EQ(state, 0);
  // One bit is changed by reading the output, altering it and writing it back: 0x01 with bit 3 set
  // is 0x05, and that with bit 1 cleared is 0x04. The other lines keep their state.
  ASSERT_EQ(doc->SetDigitalOutputBit(3, 1), S_OK);
  ASSERT_EQ(doc->SetDigitalOutputBit(1, 0), S_OK);
  EXPECT_EQ(devices.written, (std::vector<DWORD>{0x05, 0x04}));
  EXPECT_TRUE(devices.mapped.empty());

  VARIANT_BOOL ok = VARIANT_TRUE;
  BSTR none = SysAllocString(u"");
  EXPECT_EQ(doc->SetDevice(0, none, &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  SysFreeString(none);
  // The start of a name is enough and case does not matter: "stim" finds "Stim Unit A".
  BSTR start = SysAllocString(u"stim");
  ASSERT_EQ(doc->SetDevice(1, start, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  SysFreeString(start);
  ASSERT_EQ(devices.mapped.size(), 1u);
  // Group 1, device 0 within it, and then the number given to SetDevice, passed on unchanged.
  EXPECT_EQ(devices.mapped[0], std::make_tuple(size_t(1), size_t(0), LONG(1)));

  BSTR command = SysAllocString(u"status"), serial = SysAllocString(u"SN42"), reply = nullptr;
  ASSERT_EQ(doc->TVCDebugCommand(command, serial, &reply), S_OK);
  // The member adds the line end itself, so scripts pass the bare command.
  EXPECT_EQ(devices.sentCommand, u"status\n");
  EXPECT_EQ(std::u16string(reply), u"ok");
  SysFreeString(reply);
  SysFreeString(serial);
  // For this serial number the fake returns false yet still fills in "ok". The member must not
  // pass that on; it succeeds with another text, which is freed like the first.
  serial = SysAllocString(u"other");
  ASSERT_EQ(doc->TVCDebugCommand(command, serial, &reply), S_OK);
  EXPECT_NE(std::u16string(reply), u"ok");
  SysFreeString(reply);
  SysFreeString(serial);
  SysFreeString(command);
  VARIANT_BOOL recordMode = VARIANT_FALSE;
  EXPECT_EQ(doc->get_IsRecordMode(&recordMode), S_OK);
  EXPECT_EQ(recordMode, VARIANT_TRUE);
}

// One server answers the name lookup with 0 and the other with 17. Zero is a valid DISPID and must
// not be taken for "not found", and what one server answered must not be used for the other.
TEST_F(MembersTest, TheNumericalServerIsAskedEachTimeAndZeroIsADispid) {
  CComPtr<MatrixServer> zero = Held<MatrixServer>(0), other = Held<MatrixServer>(17);
  BSTR name = SysAllocString(u"x"), space = SysAllocString(u"base");
  LONG n = 0;
  // Channel 1, block 1, start 2, count 3 gives raw samples 1 to 3. With the flag 1 the imaginary
  // part carries their times, 0.001 to 0.003 s at 1 ms a tick; with 0, as in the next call, it is
  // zeros of the same length.
  ASSERT_EQ(doc->MatLabPutChannelData(zero, name, space, 1, 1, 1, 2, 3, &n), S_OK);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(zero->calls.size(), 1u);
  EXPECT_EQ(zero->calls[0].name, u"x");
  EXPECT_EQ(zero->calls[0].workspace, u"base");
  ExpectNear(zero->calls[0].real, Scaled({1, 2, 3}));
  EXPECT_EQ(zero->calls[0].imag, (std::vector<double>{0.001, 0.002, 0.003}));
  ASSERT_EQ(doc->MatLabPutChannelData(other, name, space, 0, 1, 1, 1, 2, &n), S_OK);
  ASSERT_EQ(other->calls.size(), 1u);
  EXPECT_EQ(other->calls[0].imag, (std::vector<double>{0, 0}));
  // Each server was called once so far and looked up once.
  EXPECT_EQ(zero->lookups, 1);
  EXPECT_EQ(other->lookups, 1);

  // A full matrix: a by-reference VARIANT array becomes doubles, what is no number NaN;
  // an I4 imaginary part zeros as long as the real part.
  SAFEARRAY *items = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  auto *cells = static_cast<VARIANT *>(items->pvData);
  cells[0] = I4(3);
  cells[1].vt = VT_R4;
  cells[1].fltVal = 1.5f;
  cells[2].vt = VT_R8;
  cells[2].dblVal = -2.25;
  // The array owns this string. Clearing the VARIANT at the end of the test frees both together.
  cells[3] = Str(u"text");
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = items;
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_VARIANT;
  // The reference points to a local VARIANT, which must stay alive until Invoke has returned.
  byRef.pvarVal = &array;
  // Through Invoke, as a script passes its variables.
  VARIANT args[] = {I4(0), byRef, {}, {}, {}};
  // Invoke expects the arguments last to first: args[4] is the server, then come name, workspace
  // and real part, and args[0] is the imaginary part.
  args[2].vt = VT_BSTR;
  args[2].bstrVal = space;
  args[3].vt = VT_BSTR;
  args[3].bstrVal = name;
  args[4].vt = VT_DISPATCH;
  args[4].pdispVal = other;
  // The arguments borrow the strings, the array and the server, so args is never cleared; each is
  // freed once through its own variable.
  DISPPARAMS params{args, nullptr, 5, 0};
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"MatLabPutFullMatrix")};
  DISPID id = 0;
  ASSERT_EQ(doc->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
  ASSERT_EQ(doc->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(other->calls.size(), 2u);
  const std::vector<double> &real = other->calls[1].real;
  ASSERT_EQ(real.size(), 4u);
  EXPECT_EQ(real[0], 3);
  EXPECT_EQ(real[1], 1.5);
  EXPECT_EQ(real[2], -2.25);
  ULONGLONG bits = 0;
  // A NaN does not equal even itself, so the bit pattern is compared instead of the value.
  std::memcpy(&bits, &real[3], 8);
  EXPECT_EQ(bits, 0x7FF8600000000000ull);
  EXPECT_EQ(other->calls[1].imag, (std::vector<double>(4, 0.0)));
  VariantClear(&array);
  SysFreeString(name);
  SysFreeString(space);
}

namespace {

// A child of the document's handler that keeps every message offered and takes none.
class Catcher final : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    // The list takes a reference, so a message can still be examined after the call that sent it
    // has returned.
    offered.emplace_back(message);
    // 0 means not handled, so the catcher watches the traffic without ending it.
    return 0;
  }
  std::vector<CComPtr<IMessage>> offered;
};

}  // namespace

TEST_F(MembersTest, ArithmeticCalculationSendsTheChannelCalculationMessage) {
  CComPtr<Catcher> catcher = new Catcher();
  made->AsHandler()->AddHandler(catcher);
  // The id is put together at run time from the registered id space, so it cannot be a constant in
  // the table.
  const DWORD arithmetic = VEKMakeId(VEK::IdSpaceOf(kArithCalcSpace), 0);
  const struct {
    const char16_t *expression;
    DWORD classId;
  } cases[] = {{u"", 0}, {u"Ch1 * 2", arithmetic}};
  for (const auto &c : cases) {
    catcher->offered.clear();
    BSTR expression = SysAllocString(c.expression), units = SysAllocString(u"mV");
    // An empty expression sends class id 0, any other the arithmetic class. The message goes out
    // in both cases, and the channel number arrives unchanged.
    EXPECT_EQ(doc->SetArithChanCalc(2, expression, units, 3, 1.0, -1.0, 0x40000000), S_OK);
    SysFreeString(expression);
    SysFreeString(units);
    ASSERT_EQ(catcher->offered.size(), 1u);
    DWORD id = 0;
    catcher->offered[0]->GetId(&id);
    EXPECT_EQ(id, VEKIds::SetChannelCalculation);
    CComPtr<ISetChanCalcMsg> set;
    ASSERT_EQ(catcher->offered[0]->QueryInterface(IID_ISetChanCalcMsg,
                                                  reinterpret_cast<void **>(&set.p)),
              S_OK);
    // Both start with values that neither case expects, so they must be filled in by
    // GetCalculation.
    DWORD classId = 1, channel = 0;
    CComPtr<IPersistObject> calculation;
    set->GetCalculation(&classId, &channel, &calculation.p);
    EXPECT_EQ(classId, c.classId);
    EXPECT_EQ(channel, 2u);
    // No calculation extension is loaded: no object comes with it.
    EXPECT_EQ(calculation.p, nullptr);
  }
  made->AsHandler()->RemoveHandler(catcher);
}

TEST_F(MembersTest, SaveTrevoViewAsImageAsksTheMainViewWithItsPathAndSize) {
  CComPtr<Catcher> catcher = new Catcher();
  made->AsHandler()->AddHandler(catcher);
  BSTR path = SysAllocString(u"/tmp/view.png");
  EXPECT_EQ(doc->SaveTrevoViewAsImage(path, 640, -1), S_OK);
  SysFreeString(path);
  // The handler can go before the checks, since the catcher holds its own references to the
  // messages.
  made->AsHandler()->RemoveHandler(catcher);
  ASSERT_EQ(catcher->offered.size(), 1u);
  IMessage *message = catcher->offered[0];
  DWORD id = 0, flags = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  EXPECT_EQ(id, 0x800C008Fu);
  EXPECT_NE(flags & 0x40, 0u);
  CComPtr<IViewSpecificMessage> addressed;
  ASSERT_EQ(message->QueryInterface(IID_IViewSpecificMessage,
                                    reinterpret_cast<void **>(&addressed.p)),
            S_OK);
  ULONGLONG view = 0;
  addressed->GetViewId(&view);
  // The upper 32 bits hold the instance and the lower ones the view's id.
  EXPECT_EQ(view, ULONGLONG(1) << 32 | VEKIds::Framework_2());  // the main view, instance 1
  const DWORD *record = nullptr;
  ASSERT_EQ(message->GetData(reinterpret_cast<const void **>(&record)), S_OK);
  ASSERT_NE(record, nullptr);
  // The data begins with a code for its layout, so a receiver can tell which fields follow.
  EXPECT_EQ(record[0], 0x227u);  // a string and two 32-bit integers
}

TEST_F(MembersTest, MacrosHandsOutANewCollectionEachTime) {
  CComPtr<IZELTrevoScripts> first, second;
  ASSERT_EQ(doc->get_Macros(&first.p), S_OK);
  ASSERT_EQ(doc->get_Macros(&second.p), S_OK);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.p, second.p);
  EXPECT_EQ(doc->get_Macros(nullptr), E_POINTER);
  // Without a script component there is no script to run.
  DISPPARAMS none{};
  // The id is that of the first script, which an empty collection does not have, so the call must
  // fail and not run into nothing.
  EXPECT_TRUE(FAILED(second->Invoke(ScriptCollection::kFirstScriptId, IID_NULL, 0,
                                    DISPATCH_METHOD, &none, nullptr, nullptr, nullptr)));
}

TEST_F(MembersTest, PrintAndViewPositionNeedAnOpenView) {
  // The test document has no views: nothing to print on, no position to give.
  EXPECT_EQ(doc->Print(VARIANT_FALSE), E_FAIL);
  Var value;
  BSTR type = SysAllocString(u"NoSuchView");
  // An unknown type and, in the next checks, a missing out pointer give different errors: E_FAIL
  // for no such view, E_POINTER for nowhere to put the answer.
  EXPECT_EQ(doc->GetViewPos(type, &value), E_FAIL);
  SysFreeString(type);
  EXPECT_EQ(value.v.vt, VT_EMPTY);
  EXPECT_EQ(doc->GetViewPos(nullptr, nullptr), E_POINTER);
}

// The recording data's sampling notifications reach the automation clients in order, after
// the data did its own work; without a connection nothing is sent.
TEST_F(MembersTest, SamplingNotificationsBecomeTheAutomationEvents) {
  DocDataInfo *data = made->DataInfo();
  // If this early notification were kept for later, the sink's list would start with a second
  // new-samples event.
  data->OnNewData(0);  // no connection yet: nothing to tell
  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p), S_OK);
  CComPtr<Sink> sink = Held<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  // The four calls follow the order of a real recording. The sink must see one event for each, in
  // the same order.
  data->OnSamplingStart(0);
  data->OnNewData(25);
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
  point->Unadvise(cookie);
  std::vector<DISPID> ids;
  for (const Sink::Seen &s : sink->seen) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<DISPID>{1, kDispOnNewSamples, 4, 5}));
  // The number is read by index next, so its presence must be certain. It is the 25 given to
  // OnNewData, passed on as the event's argument.
  ASSERT_EQ(sink->seen[1].numbers.size(), 1u);
  EXPECT_EQ(sink->seen[1].numbers[0], 25.0);
}

namespace {

// Sampling until the test ends it; a loop that only spins gives up after many questions.
class SamplingUntilToldController final : public doctesting::SamplingControllerStub {
 public:
  SamplingUntilToldController() { idle = 0; }
  STDMETHODIMP_(LONG) IsIdle(DWORD, DWORD) override {
    // A wait that spins would never return, as nothing would end the sampling. After 100000
    // questions the controller reports idle, so the test fails on its count instead of hanging.
    if (++questions > 100000) idle = 1;
    return idle;
  }
  long questions = 0;
};

// The application's idle work, recorded; each step of the script answers one idle call.
class IdleRecordingApp final : public owl::TApplication {
 public:
  IdleRecordingApp() : owl::TApplication(u"IdleRecording") {}
  bool IdleAction(long count) override {
    counts.push_back(count);
    // True asks for another idle call at once, false lets the loop wait for a message.
    return step ? step(count) : false;
  }
  std::vector<long> counts;
  std::function<bool(long)> step;
};

// The waits for the end of sampling run the application's message loop: idle work with a
// rising count while nothing arrives, a wait for the next message once it asks for no more,
// the count back to 0 after messages; they end when sampling ends.
TEST_F(MembersTest, TheWaitsForSamplingRunTheMessageLoop) {
  // The application object is global to the process and the test installs its own, so none may be
  // there already.
  ASSERT_EQ(owl::GetApplicationObject(), nullptr) << "another application object is installed";
  // StartSampling with its wait flag and WaitWhileSampling must behave alike, so both go through
  // the same steps with a new controller and application.
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "StartSampling" : "WaitWhileSampling");
    SamplingUntilToldController controller;
    made->DataInfo()->SetSamplingController(&controller);
    IdleRecordingApp app;
    ASSERT_EQ(owl::GetApplicationObject(), &app);
    const DWORD thread = GetCurrentThreadId();
    int turns = 0;
    // Turn 1 has count 0 and asks for more. Turn 2 has count 1 and posts a message, which ends the
    // wait and resets the count. Turn 3 therefore has count 0 again, ends the sampling and posts
    // the message that lets the loop notice. This gives 0, 1, 0.
    app.step = [&](long count) {
      ++turns;
      if (turns == 1) return true;  // more idle work
      // Nothing more to do: a message is posted, so the wait that follows returns.
      if (turns == 3) controller.idle = 1;  // sampling ends with the next message
      PostThreadMessageW(thread, WM_NULL, 0, 0);
      (void)count;
      return false;
    };
    const HRESULT hr =
        start ? doc->StartSampling(1, VARIANT_TRUE, 0) : doc->WaitWhileSampling();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(app.counts, (std::vector<long>{0, 1, 0}));
    EXPECT_LT(controller.questions, 100) << "the wait spun instead of waiting for messages";
    MSG msg;
    // Messages left in the queue would wake the next round's wait early and change its counts.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The controller is a local of this round, so the document must let go of it before it is
    // destroyed.
    made->DataInfo()->SetSamplingController(nullptr);
  }
}

class CloseTraceLogger final : public utl::trace::AbstractTraceLogger {
 public:
  void Log(uint64_t, uint32_t, int32_t level, const char *, int32_t, const char *,
           const char *message) override {
    // Other components trace through the same logger, so lines that are not about Close are left
    // out.
    if (level == utl::trace::kLevelInfo && std::strstr(message, "DTrevoDocumentWrapper::Close"))
      lines.emplace_back(message);
  }
  std::vector<std::string> lines;
};

// Close says what it answered in the trace when tracing is on.
TEST_F(MembersTest, CloseTracesItsAnswer) {
  // Static, so the logger outlives the test body for as long as the process may still refer to it.
  static CloseTraceLogger capture;
  const auto enable = [](unsigned char on) {
    auto &holder = tracesys::GetTraceGroupRegistry();
    // The registry is shared between threads, so the group is switched under its lock.
    std::lock_guard<std::mutex> lock(holder.lock);
    holder.registry.Register(u"TrevoAutomation", nullptr, on);
  };
  utl::trace::CurrentLogger.store(&capture);
  enable(1);
  // A second reference to the automation object, which outlives the document it speaks for and can
  // be asked again.
  CComPtr<IZELTrevoDocument> kept = doc;
  EXPECT_EQ(doc->Close(VARIANT_TRUE), S_OK);
  // The document is gone: a second close has nothing to close.
  EXPECT_EQ(kept->Close(VARIANT_TRUE), E_FAIL);
  // Tracing is switched off before the logger is taken away, in the reverse order of the start.
  enable(0);
  utl::trace::CurrentLogger.store(nullptr);
  EXPECT_EQ(capture.lines, (std::vector<std::string>{"DTrevoDocumentWrapper::Close returning S_OK",
                                                     "DTrevoDocumentWrapper::Close returning E_FAIL"}));
}

}  // namespace
