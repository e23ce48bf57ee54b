// The document's copy, cut, paste and clear: the formats on the clipboard, pastes within and
// between documents and from another program, and the refusals; the data object of a link;
// the device's settings texts, which come through the same device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"
#include "platform/testing/com_stubs.h"
#include "platform/testing/win_testing.h"
#include "printing/clipboard/renderers.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textwriter.h"
#include "trevo/document/docclipboard.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/testing/handler_fixtures.h"

namespace {

using namespace trevotest;

// Registering a name again in the same session gives the same id, so this equals the id the
// renderer's format has on the clipboard.
const UINT kTrevoData = RegisterClipboardFormatW(TrevoLib::ZELRenderer::kTrevoDataFormat);

// The XML descriptions of a device's inputs and outputs, with the arguments asked.
class FakeDescriptions final : public qv::HeapObject<IDeviceSettingsText> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDeviceSettingsText) return E_NOINTERFACE;
    *out = static_cast<IDeviceSettingsText *>(this);
    AddRef();
    return S_OK;
  }
  // The assignment replaces the earlier arguments, so asked holds the last call alone: {3} after
  // an input request, {1, 2} after an output request.
  STDMETHODIMP GetInputSettings(DWORD input, IZELString **xml) override {
    asked = {input};
    return Answer(xml);
  }
  STDMETHODIMP GetOutputSettings(DWORD a, DWORD b, IZELString **xml) override {
    asked = {a, b};
    return Answer(xml);
  }
  // A failing result leaves xml untouched, so the document's own code has to supply the empty
  // text. S_FALSE counts as success and delivers the text along with that code.
  HRESULT Answer(IZELString **xml) {
    if (FAILED(result)) return result;
    ZEL::String(text.c_str()).GetInterface(xml);
    return result;
  }
  std::u16string text;
  HRESULT result = S_OK;
  std::vector<DWORD> asked;
};

// A recording device that reports sampling and whether the selection may be cleared, and,
// when given descriptions, answers their face.
class FakeDevice final : public qv::HeapObject<ISamplingDevice> {
 public:
  // The settings text face belongs to the separate descriptions object, which answers the request
  // itself. Without descriptions the request falls through to E_NOINTERFACE, which is how a device
  // that does not describe its settings looks.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IDeviceSettingsText && descriptions)
      return descriptions->QueryInterface(iid, out);
    if (iid != IID_IUnknown && iid != IID_ISamplingDevice) return E_NOINTERFACE;
    *out = static_cast<ISamplingDevice *>(this);
    AddRef();
    return S_OK;
  }
  QV_RESERVED_NOTIMPL(3) QV_RESERVED_NOTIMPL(4) QV_RESERVED_NOTIMPL(5) QV_RESERVED_NOTIMPL(6)
  QV_RESERVED_NOTIMPL(7) QV_RESERVED_NOTIMPL(8) QV_RESERVED_NOTIMPL(9) QV_RESERVED_NOTIMPL(10)
  QV_RESERVED_NOTIMPL(11) QV_RESERVED_NOTIMPL(12) QV_RESERVED_NOTIMPL(13) QV_RESERVED_NOTIMPL(14)
  QV_RESERVED_NOTIMPL(16) QV_RESERVED_NOTIMPL(17) QV_RESERVED_NOTIMPL(18) QV_RESERVED_NOTIMPL(21)
  QV_RESERVED_NOTIMPL(22)
              STDMETHODIMP Reserved15() override {
    return sampling ? S_OK : S_FALSE;
  }
  STDMETHODIMP MaySample(DWORD, VARIANT_BOOL *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP StartSampling(DWORD, double, IZELString **) override { return E_NOTIMPL; }
  // S_OK means that clearing is refused and S_FALSE that it is allowed. Each question is appended,
  // so a test can tell how often the device was asked as well as with what.
  STDMETHODIMP QueryFlag(DWORD reserved, DWORD which, LONG *flag) override {
    asked.push_back(which);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(flag, nullptr);
    return refuseClear ? S_OK : S_FALSE;
  }
  bool sampling = false;
  // Refusal is the default, yet it has an effect only while sampling is true, as the document does
  // not ask the device otherwise.
  bool refuseClear = true;
  std::vector<DWORD> asked;
  CComPtr<FakeDescriptions> descriptions;
};

// Lists what the window system offers, including formats it derives from others. The enumeration
// starts from 0, ends at 0 and needs the clipboard open; if it cannot be opened the list is empty.
std::vector<UINT> WindowClipboardFormats() {
  std::vector<UINT> v;
  if (!OpenClipboard(nullptr)) return v;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) v.push_back(f);
  CloseClipboard();
  return v;
}

// Lists what the OLE data object itself offers, in its own order. The 8-bit text formats that the
// window system adds are not expected here, so the same copy gives three formats here and five
// above.
std::vector<UINT> OleClipboardFormats() {
  std::vector<UINT> v;
  CComPtr<IDataObject> clipboard;
  CComPtr<IEnumFORMATETC> e;
  if (FAILED(OleGetClipboard(&clipboard.p)) || FAILED(clipboard->EnumFormatEtc(DATADIR_GET, &e.p)))
    return v;
  FORMATETC f;
  while (e->Next(1, &f, nullptr) == S_OK) v.push_back(f.cfFormat);
  return v;
}

// Puts bytes on the window system's clipboard as another program would.
void PutForeign(UINT format, const std::vector<BYTE> &bytes) {
  // Clipboard memory has to be movable, which is why it is locked for the copy and unlocked before
  // it is handed over.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Removes what was there before, so the one format set below is all that a paste can find.
  EmptyClipboard();
  // The system owns the memory once this succeeds, so it is not freed here.
  SetClipboardData(format, h);
  CloseClipboard();
}

// The bytes of a compound file in memory holding the records of the data as a data file
// stores them.
std::vector<BYTE> StorageBytes(ZELData::TrevoMemData *data) {
  ILockBytes *bytes = nullptr;
  // TRUE ties the memory to the lock bytes: it is freed with their last reference. The bytes are
  // therefore copied out before the final Release below.
  EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
  IStorage *storage = nullptr;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                         0, &storage),
            S_OK);
  ULONGLONG end = 0;
  data->GetEndPosition(0xC0000000, &end);
  EXPECT_EQ(static_cast<IRecordDataServices *>(data)->Save(0, storage, 0, end), S_OK);
  // The commit writes the storage through to the lock bytes. Reading the memory before it could
  // miss part of the file.
  storage->Commit(STGC_DEFAULT);
  storage->Release();
  HGLOBAL h = nullptr;
  GetHGlobalFromILockBytes(bytes, &h);
  const auto *p = static_cast<const BYTE *>(GlobalLock(h));
  std::vector<BYTE> copy(p, p + GlobalSize(h));
  GlobalUnlock(h);
  bytes->Release();
  return copy;
}

class ClipboardTest : public DocTest {
 protected:
  // Starts from an empty clipboard, so nothing an earlier test left can be pasted. OLE is
  // initialised before the document exists and outlives it in TearDown.
  void SetUp() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetClipboard();
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    DocTest::SetUp();
    device.Attach(new FakeDevice);  // counted from 1
    // The source is global while the lambda holds this fixture, so TearDown clears it first; a
    // later call would otherwise reach a fixture that is gone.
    Trevo::SetSamplingDeviceSource(
        [this](DocDataInfo &) { return CComPtr<ISamplingDevice>(device); });
  }
  void TearDown() override {
    Trevo::SetSamplingDeviceSource({});
    // Takes the data object off the clipboard while its document still exists and OLE is still
    // initialised.
    OleSetClipboard(nullptr);
    DocTest::TearDown();
    qv::testing::ResetWindowSystem();
    qv::win::ResetClipboard();
    OleUninitialize();
  }
  DocDataInfo &Data() { return *doc->DataInfo(); }
  // Takes record before tick, whereas TickPosition wants the tick offset first, hence the swapped
  // order. The end tick is not included: Select(0, 2, 0, 5) covers ticks 2, 3 and 4.
  void Select(DWORD fromRecord, DWORD fromTick, DWORD toRecord, DWORD toTick) {
    const TickPosition a{LONG(fromTick), LONG(fromRecord)}, b{LONG(toTick), LONG(toRecord)};
    Data().SelectionObject()->SelectAllAndSetRange(1, &a, &b);
  }
  DWORD Records() { return Trevo::NumRecords(doc->DataInfo()); }
  std::vector<LONG> Lengths(DocDataInfo &data) {
    std::vector<LONG> v;
    for (DWORD r = 0; r < Trevo::NumRecords(&data); ++r) v.push_back(Trevo::RecordLength(&data, r));
    return v;
  }
  bool CanUndo() {
    VARIANT_BOOL can = VARIANT_FALSE;
    Data().CanUndo(&can);
    return can != VARIANT_FALSE;
  }
  // A position packs the record into the high 32 bits and the tick into the low ones, so record 1,
  // tick 2 is 0x100000002. Starting from NAN makes a read that delivers nothing unequal to every
  // expected value.
  float Value(DocDataInfo &data, DWORD record, DWORD tick) {
    float v = NAN;
    data.GetValueAtFloat(0xC0000000, ULONGLONG(record) << 32 | tick, 0, nullptr, &v);
    return v;
  }
  CComPtr<FakeDevice> device;
};

TEST_F(ClipboardTest, CopyOffersTheThreeFormatsInOrderAlsoAfterAFlush) {
  AddRecords(doc, {Ramp(10), Ramp(5, 100.0f)});
  Select(0, 2, 0, 5);
  ASSERT_EQ(Trevo::CopyToClipboard(Data(), 0, nullptr), S_OK);
  const std::vector<UINT> expected{kTrevoData, CF_UNICODETEXT, CF_ENHMETAFILE};
  EXPECT_EQ(OleClipboardFormats(), expected);
  // The window system's clipboard lists them in the same order, then the 8-bit text formats
  // it makes from the Unicode text.
  const std::vector<UINT> listed{kTrevoData, CF_UNICODETEXT, CF_ENHMETAFILE, CF_TEXT, CF_OEMTEXT};
  EXPECT_EQ(WindowClipboardFormats(), listed);

  // After the flush every format is rendered, the picture among them.
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(WindowClipboardFormats(),
            (std::vector<UINT>{kTrevoData, CF_UNICODETEXT, CF_ENHMETAFILE, CF_TEXT, CF_OEMTEXT}));
  CComPtr<IDataObject> clipboard;
  ASSERT_EQ(OleGetClipboard(&clipboard.p), S_OK);
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  ASSERT_EQ(clipboard->GetData(&text, &m), S_OK);
  // The text is copied into the string while the memory is locked, since ReleaseStgMedium frees
  // it.
  const std::u16string got(static_cast<const char16_t *>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  // A block header naming the channel, then a row a tick: the time since the start of the
  // file and the value in volts.
  EXPECT_EQ(got.rfind(u"Interval=\t0.001 s\r\n", 0), 0u)
      << ZEL::String::FromStdWString(got).ToUtf8();
  EXPECT_NE(got.find(u"\r\nChannelTitle=\tChannel 1\r\n"), std::u16string::npos);
  // Finds the line break in front of "Range=", steps over it, and goes to the end of that line.
  // Range is the last header line, so what follows is the first data row.
  const size_t rows = got.find(u"\r\n", got.find(u"\r\nRange=") + 2) + 2;
  // Ramp(10) holds each tick's number as its value. At 0.001 s a tick and 0.0003125 V a unit, tick
  // 2 gives 0.002 and 0.000625, and tick 4 gives 0.004 and 0.00125.
  EXPECT_EQ(got.substr(rows), u"0.002\t0.000625\r\n0.003\t0.0009375\r\n0.004\t0.00125\r\n");
  // So is the picture, 190 mm by 130 mm.
  FORMATETC picture{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
  ASSERT_EQ(clipboard->GetData(&picture, &m), S_OK);
  ASSERT_NE(m.hEnhMetaFile, nullptr);
  ENHMETAHEADER header{};
  ASSERT_EQ(GetEnhMetaFileHeader(m.hEnhMetaFile, sizeof header, &header), sizeof header);
  // The frame is in hundredths of a millimetre, so 190 mm is 19000 and 130 mm is 13000.
  EXPECT_EQ(header.rclFrame.right, 19000);
  EXPECT_EQ(header.rclFrame.bottom, 13000);
  ReleaseStgMedium(&m);
  // The flushed native data still pastes.
  EXPECT_EQ(Trevo::PasteFromClipboard(Data(), Trevo::kPasteAtEnd), S_OK);
  // The new last record has the three ticks 2 to 4 of the copied selection; the two existing
  // records keep their lengths.
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{10, 5, 3}));
}

// A document with a file moniker names the selection: the copy offers the two link formats
// last and sets the clipboard a second time to show them. An untitled one offers three.
TEST_F(ClipboardTest, ASavedDocumentsCopyAlsoOffersTheLinkFormats) {
  AddRecords(doc, {Ramp(10)});
  Select(0, 2, 0, 5);
  // Without a path there is no moniker, which gives the three-format case to compare with. The
  // path and the attach further down are what produce one.
  ASSERT_EQ(doc->FileMoniker(), nullptr);
  ASSERT_EQ(Trevo::CopyToClipboard(Data(), 0, nullptr), S_OK);
  EXPECT_EQ(OleClipboardFormats(), (std::vector<UINT>{kTrevoData, CF_UNICODETEXT, CF_ENHMETAFILE}));

  ASSERT_TRUE(doc->SetDocPath(u"/tmp/linked.zeltvo"));
  doc->AttachAutomationObject();
  ASSERT_NE(doc->FileMoniker(), nullptr);
  ASSERT_EQ(Trevo::CopyToClipboard(Data(), 0, nullptr), S_OK);
  const UINT link = RegisterClipboardFormatW(TrevoLib::ZELRenderer::kLinkSourceFormat);
  const UINT descriptor =
      RegisterClipboardFormatW(TrevoLib::ZELRenderer::kLinkSourceDescriptorFormat);
  EXPECT_EQ(OleClipboardFormats(),
            (std::vector<UINT>{kTrevoData, CF_UNICODETEXT, CF_ENHMETAFILE, link, descriptor}));
  doc->RevokeRunningObject();
}

// The copy asks the text options before the object reaches the clipboard; the text read
// afterwards follows them and asks nothing more.
TEST_F(ClipboardTest, TheCopyAsksTheTextOptionsAtOnceAndTheTextFollowsThem) {
  Trevo::DataExportOptions &clipboard = Trevo::DataExportOptions::Clipboard();
  // Clipboard() returns a reference to shared options that the runner changes, so they are saved
  // here and put back at the end for the tests that follow.
  const Trevo::DataExportOptions saved = clipboard;
  AddRecords(doc, {Ramp(10)});
  Select(0, 2, 0, 5);
  std::vector<bool> asked;  // whether the clipboard was set when asked
  TrevoLib::SetTextOptionsRunner([&](HWND, const ZEL::String &, const TrevoLib::ChannelTitles &,
                                     Trevo::DataExportOptions &options, bool *link) {
    EXPECT_EQ(link, nullptr) << "the text's form, without the link box";
    // Records false if no text is available yet, which shows the question comes before the object
    // is set. The clipboard need not be open for this check.
    asked.push_back(IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
    options.timeColumn = false;
    options.blockHeader = false;
    return IDOK;
  });
  ASSERT_EQ(Trevo::CopyToClipboard(Data(), 0, nullptr), S_OK);
  EXPECT_EQ(asked, std::vector<bool>{false});
  CComPtr<IDataObject> object;
  ASSERT_EQ(OleGetClipboard(&object.p), S_OK);
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  ASSERT_EQ(object->GetData(&text, &m), S_OK);
  const std::u16string got(static_cast<const char16_t *>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  // The same three values as in the first test, now without times and header because the runner
  // switched both off.
  EXPECT_EQ(got, u"0.000625\r\n0.0009375\r\n0.00125\r\n");
  // Still one entry after the text was rendered, so GetData used the answers given at the copy.
  EXPECT_EQ(asked.size(), 1u);
  // The runner holds references to this test's locals and must not remain installed after it.
  TrevoLib::SetTextOptionsRunner({});
  clipboard = saved;
}

TEST_F(ClipboardTest, CopyThenPasteWithinADocumentAndIntoAnother) {
  AddRecords(doc, {Ramp(10), Ramp(5, 100.0f)});
  // The second record runs from 100 to 104, so ticks 1 to 3 put 101, 102 and 103 on the clipboard.
  Select(1, 1, 1, 4);
  ASSERT_EQ(Trevo::CopyToClipboard(Data(), 0, nullptr), S_OK);
  // The copy is a snapshot: a later edit of the document does not change it.
  Select(0, 0, 0, 10);
  // The selection covers the whole first record, which disappears instead of staying behind with
  // length 0. The record of 5 ticks moves up to index 0.
  ASSERT_EQ(Trevo::ClearSelectedData(Data(), 0), S_OK);
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{5}));

  EXPECT_EQ(Trevo::PasteFromClipboard(Data(), Trevo::kPasteAtEnd), S_OK);
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{5, 3}));
  EXPECT_EQ(Value(Data(), 1, 0), 101.0f);
  EXPECT_EQ(Value(Data(), 1, 2), 103.0f);
  EXPECT_TRUE(CanUndo());
  // One Undo takes the whole paste back, while the clear made before it stays in effect.
  ASSERT_EQ(Data().Undo(), S_OK);
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{5}));

  DTrevoDocument other;
  other.InitDoc();
  AddRecords(&other, {Ramp(4, 50.0f)});
  EXPECT_EQ(Trevo::PasteFromClipboard(*other.DataInfo(), Trevo::kPasteAtEnd), S_OK);
  EXPECT_EQ(Lengths(*other.DataInfo()), (std::vector<LONG>{4, 3}));
  // Record 1 of the other document is the pasted one, so its tick 1 holds the middle of 101, 102
  // and 103.
  EXPECT_EQ(Value(*other.DataInfo(), 1, 1), 102.0f);
  // Without the top bit the paste replaces the selection.
  const TickPosition a{1, 0}, b{3, 0};
  other.DataInfo()->SelectionObject()->SelectAllAndSetRange(1, &a, &b);
  // Ticks 1 and 2 of the 4-tick record are replaced. That leaves a head of one tick, the pasted
  // record, a tail of one tick and the record pasted earlier, which makes 4.
  EXPECT_EQ(Trevo::PasteFromClipboard(*other.DataInfo(), 0), S_OK);
  EXPECT_EQ(Trevo::NumRecords(other.DataInfo()), 4u) << "head, pasted record, tail, record";
}

TEST_F(ClipboardTest, CutCopiesAndTakesTheSelectionOut) {
  AddRecords(doc, {Ramp(10)});
  Select(0, 0, 0, 4);
  ASSERT_EQ(Trevo::CutToClipboard(Data(), 0, nullptr), S_OK);
  // A cut at the very start leaves a single record, as nothing stands before the selection to be
  // split off. Old tick 4 is now tick 0 and brings its value 4 along.
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{6}));
  EXPECT_EQ(Value(Data(), 0, 0), 4.0f);
  EXPECT_EQ(Trevo::PasteFromClipboard(Data(), Trevo::kPasteAtEnd), S_OK);
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{6, 4}));
  EXPECT_EQ(Value(Data(), 1, 3), 3.0f);
}

TEST_F(ClipboardTest, TextAloneOrNothingOnTheClipboardPastesNothing) {
  AddRecords(doc, {Ramp(10)});
  const std::u16string text = u"1\t2\n";
  // Takes the terminating zero along through the + 1, since readers of CF_UNICODETEXT rely on it
  // for the end of the text.
  std::vector<BYTE> bytes(reinterpret_cast<const BYTE *>(text.c_str()),
                          reinterpret_cast<const BYTE *>(text.c_str() + text.size() + 1));
  PutForeign(CF_UNICODETEXT, bytes);
  // S_FALSE tells that there was nothing to paste, as opposed to a failure. The empty clipboard
  // below gives the same answer, and neither leaves an undo step.
  EXPECT_EQ(Trevo::PasteFromClipboard(Data(), 0), S_FALSE);
  OleSetClipboard(nullptr);
  EXPECT_EQ(Trevo::PasteFromClipboard(Data(), 0), S_FALSE);
  EXPECT_FALSE(CanUndo());
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{10}));
}

TEST_F(ClipboardTest, ANativeStorageFromAnotherProgramPastes) {
  DTrevoDocument source;
  source.InitDoc();
  AddRecords(&source, {Ramp(7, 30.0f), Ramp(2, 60.0f)});
  // Only raw bytes in the native format are offered here, with no data object behind them, so the
  // paste has to open the compound file from memory.
  PutForeign(kTrevoData, StorageBytes(source.DataInfo()));
  AddRecords(doc, {Ramp(3)});
  EXPECT_EQ(Trevo::PasteFromClipboard(Data(), Trevo::kPasteAtEnd), S_OK);
  // Both source records arrive in order as records of their own after the existing one. Their last
  // values are 30 + 6 = 36 and 60 + 1 = 61.
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{3, 7, 2}));
  EXPECT_EQ(Value(Data(), 1, 6), 36.0f);
  EXPECT_EQ(Value(Data(), 2, 1), 61.0f);
}

TEST_F(ClipboardTest, ADamagedNativeStorageFailsAndChangesNothing) {
  DTrevoDocument source;
  source.InitDoc();
  AddRecords(&source, {Ramp(7, 30.0f)});
  const std::vector<BYTE> good = StorageBytes(source.DataInfo());
  AddRecords(doc, {Ramp(10)});
  // The pastes below use flags 0 and would replace this selection, so a paste that removed it
  // before reading the damaged data would show in the record length.
  Select(0, 2, 0, 6);
  // A compound file whose streams are not data, and one cut short.
  std::vector<BYTE> scrambled = good;
  // Damage begins at byte 1024, so the data still starts like a compound file. Each byte hit
  // really changes, because it is combined with a value other than 0.
  for (size_t i = 1024; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5A;
  std::vector<BYTE> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<BYTE> notAFile(600, 0x41);
  for (const std::vector<BYTE> *bytes : {&scrambled, &truncated, &notAFile}) {
    PutForeign(kTrevoData, *bytes);
    const HRESULT hr = Trevo::PasteFromClipboard(Data(), 0);
    // Accepts S_FALSE as well as an error code, since the damaged forms may be turned down at
    // different stages. What counts is that none of them reports success.
    EXPECT_TRUE(hr != S_OK) << std::hex << hr;
    EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{10}));
    EXPECT_FALSE(CanUndo());
    TickPosition a{}, b{};
    Data().SelectionObject()->GetRange(&a, &b);
    // The selection must come through the failed paste as well, still reaching from tick 2 to 6.
    EXPECT_EQ(a.offset, 2);
    EXPECT_EQ(b.offset, 6);
  }
}

TEST_F(ClipboardTest, RefusalsWithoutASelectionOrWhileSampling) {
  AddRecords(doc, {Ramp(10)});
  // There is a record but no selection, which on its own is enough for both calls to fail.
  EXPECT_EQ(Trevo::CutToClipboard(Data(), 0, nullptr), E_FAIL);
  EXPECT_EQ(Trevo::ClearSelectedData(Data(), 0), E_FAIL);
  EXPECT_TRUE(device->asked.empty()) << "without sampling the device is not asked";

  Select(0, 1, 0, 3);
  device->sampling = true;
  EXPECT_EQ(Trevo::CutToClipboard(Data(), 0, nullptr), E_FAIL);
  // While sampling, a clipboard paste answers S_FALSE, whereas the storage paste, the cut and the
  // clear fail with E_FAIL. Callers have to tell the two kinds of refusal apart.
  EXPECT_EQ(Trevo::PasteFromClipboard(Data(), 0), S_FALSE);
  EXPECT_EQ(Trevo::PasteFromStorage(Data(), 0, nullptr), E_FAIL);
  EXPECT_EQ(Trevo::ClearSelectedData(Data(), 0), E_FAIL);
  // One entry for four refused calls, so the device was consulted only once among them; the others
  // were turned down without this question.
  EXPECT_EQ(device->asked, std::vector<DWORD>{0x80000000});
  EXPECT_EQ(Trevo::ClearSelectedChannel(Data()), 0);
  EXPECT_FALSE(CanUndo());
  // The device may let the selection be cleared while it samples.
  device->refuseClear = false;
  EXPECT_EQ(Trevo::ClearSelectedData(Data(), 0), S_OK);
  // Ticks 1 and 2 of ten are gone: tick 0 remains as one record and ticks 3 to 9 as another of 7.
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{1, 7})) << "the record is split at the cut";
}

TEST_F(ClipboardTest, ClearChannelNeedsExactlyOneSelectedChannel) {
  AddRecords(doc, {Ramp(10)});
  Select(0, 1, 0, 3);
  // Select leaves one channel selected, and marking channel 1 adds a second. The clear then
  // answers 0 without an undo step, and unmarking it restores the valid case.
  Data().SelectionObject()->MarkChannelSelected(1, VARIANT_TRUE);
  EXPECT_EQ(Trevo::ClearSelectedChannel(Data()), 0);
  EXPECT_FALSE(CanUndo());
  Data().SelectionObject()->MarkChannelSelected(1, VARIANT_FALSE);
  EXPECT_EQ(Trevo::ClearSelectedChannel(Data()), 1);
  EXPECT_TRUE(CanUndo());
}

// The document's operation slots do the same editing: copy (40), cut (41), paste from the
// clipboard (42) and from a storage (80), clear (43) and clear channel (87).
TEST_F(ClipboardTest, TheDocumentSlotsCopyCutPasteAndClear) {
  AddRecords(doc, {Ramp(10)});
  IAutoTrevoDoc *face = Data().AutoInterface();
  Select(0, 0, 0, 4);
  // The copy leaves the data alone, so the cut that follows still finds the same four ticks
  // selected.
  ASSERT_EQ(face->CopyToClipboard(0, nullptr), S_OK);
  EXPECT_EQ(OleClipboardFormats(), (std::vector<UINT>{kTrevoData, CF_UNICODETEXT, CF_ENHMETAFILE}));
  ASSERT_EQ(face->Cut(0, nullptr), S_OK);
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{6}));
  // Only the top bit of the flags pastes after the last record.
  EXPECT_EQ(face->PasteFromClipboard(Trevo::kPasteAtEnd | 1), S_OK);
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{6, 4}));
  EXPECT_EQ(Value(Data(), 1, 3), 3.0f);

  DTrevoDocument source;
  source.InitDoc();
  AddRecords(&source, {Ramp(2, 60.0f)});
  const std::vector<BYTE> bytes = StorageBytes(source.DataInfo());
  ILockBytes *lock = nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  ASSERT_EQ(CreateILockBytesOnHGlobal(h, TRUE, &lock), S_OK);
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorageOnILockBytes(lock, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                       &storage.p),
            S_OK);
  // The opened storage keeps its own reference to the lock bytes, so dropping this one does not
  // free the memory that is still being read.
  lock->Release();
  EXPECT_EQ(face->PasteFromStorage(Trevo::kPasteAtEnd, storage), S_OK);
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{6, 4, 2}));
  EXPECT_EQ(face->PasteFromStorage(0, nullptr), E_FAIL);

  Select(0, 1, 0, 3);
  EXPECT_EQ(face->ClearSelectedData(0), S_OK);
  // Clearing ticks 1 and 2 splits the 6-tick record into 1 and 3, which moves the later records on
  // by one index. The next selection therefore lies in the 3-tick remainder.
  EXPECT_EQ(Lengths(Data()), (std::vector<LONG>{1, 3, 4, 2}));
  Select(1, 0, 1, 2);
  Data().SelectionObject()->MarkChannelSelected(1, VARIANT_TRUE);
  EXPECT_EQ(face->ClearChannel(), 0) << "two channels selected";
  Data().SelectionObject()->MarkChannelSelected(1, VARIANT_FALSE);
  EXPECT_EQ(face->ClearChannel(), 1);
  device->sampling = true;
  EXPECT_EQ(face->PasteFromClipboard(0), S_FALSE);
  // The same storage was pasted successfully above, so this refusal comes from the sampling and
  // not from the storage.
  EXPECT_EQ(face->PasteFromStorage(0, storage), E_FAIL);
  EXPECT_EQ(face->ClearChannel(), 0);
}

// The link's object is live: it reads the document's own data over its span, which is the
// selection's range or, without one, the whole recording with every channel.
TEST_F(ClipboardTest, ALinkItemObjectCoversTheSelectionOrTheWholeRecording) {
  auto span = [](TrevoLib::SelectedData *object) {
    ULONGLONG a = 0, b = 0;
    EXPECT_TRUE(object->GetSpan(&a, &b));
    return std::pair{a, b};
  };
  // Builds the expected positions in the packing that spans use: record in the high 32 bits, tick
  // in the low ones.
  auto at = [](ULONGLONG record, ULONGLONG tick) { return record << 32 | tick; };
  CComPtr<TrevoLib::SelectedData> object;
  EXPECT_EQ(Trevo::CreateLinkItemDataObject(Data(), nullptr, false, &object.p), E_FAIL)
      << "no data";
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Trevo::CreateLinkItemDataObject(Data(), nullptr, false, nullptr), E_POINTER);

  AddRecords(doc, {Ramp(10), Ramp(5, 100.0f)});
  ASSERT_EQ(Trevo::CreateLinkItemDataObject(Data(), nullptr, false, &object.p), S_OK);
  EXPECT_TRUE(object->IsLive());
  CComPtr<IRecordData> recording;
  ASSERT_EQ(Data().AutoInterface()->GetRecordData(&recording.p), S_OK);
  EXPECT_EQ(object->GetRecordData(), recording.p) << "the document's data, not a copy";
  // The end is exclusive: the last record has 5 ticks, numbered 0 to 4, so the span stops at
  // record 1, tick 5.
  EXPECT_EQ(span(object), std::pair(at(0, 0), at(1, 5)))
      << "from tick 0 of the first record to the end of the last";
  EXPECT_TRUE(object->Channels().GetBit(0));
  // The next call writes straight into object.p, which would overwrite the pointer and lose its
  // reference if it were not released first.
  object.Release();
  Select(0, 7, 1, 2);
  ASSERT_EQ(Trevo::CreateLinkItemDataObject(Data(), nullptr, false, &object.p), S_OK);
  EXPECT_EQ(span(object), std::pair(at(0, 7), at(1, 2)));
  // The object offers the three formats and leaves the clipboard alone.
  CComPtr<IEnumFORMATETC> e;
  ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &e.p), S_OK);
  std::vector<UINT> formats;
  FORMATETC f;
  while (e->Next(1, &f, nullptr) == S_OK) formats.push_back(f.cfFormat);
  EXPECT_EQ(formats, (std::vector<UINT>{kTrevoData, CF_UNICODETEXT, CF_ENHMETAFILE}));
  EXPECT_TRUE(OleClipboardFormats().empty());
}

TEST_F(ClipboardTest, TheDeviceSettingsTextsAreIndented) {
  IAutoTrevoDoc *face = Data().AutoInterface();
  auto text = [](IZELString *s) { return std::u16string(ZEL::String::FromInterface(s).c_str()); };
  // A device that does not describe its settings, and no device: E_FAIL, an empty text.
  for (bool withDevice : {true, false}) {
    // The second pass swaps in a source that answers no device at all. It stays in place after the
    // loop, which is why the fixture's device is installed again below.
    if (!withDevice)
      Trevo::SetSamplingDeviceSource([](DocDataInfo &) { return CComPtr<ISamplingDevice>(); });
    CComPtr<IZELString> in, out;
    EXPECT_EQ(face->GetInputSettingsText(0, &in.p), E_FAIL);
    EXPECT_EQ(face->GetOutputSettingsText(0, 0, &out.p), E_FAIL);
    // Even on failure the caller gets a string object, so the text can be shown without a check
    // for null.
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(text(in), u"");
    EXPECT_EQ(text(out), u"");
  }
  Trevo::SetSamplingDeviceSource(
      [this](DocDataInfo &) { return CComPtr<ISamplingDevice>(device); });

  // From here on the device answers for IDeviceSettingsText too. Attach takes over the new
  // object's first reference without adding another.
  device->descriptions.Attach(new FakeDescriptions);
  FakeDescriptions &d = *device->descriptions;
  d.text = u"<Input number=\"3\"><Range>10 V</Range><Filter><Low>1 Hz</Low></Filter></Input>";
  CComPtr<IZELString> in;
  EXPECT_EQ(face->GetInputSettingsText(3, &in.p), S_OK);
  EXPECT_EQ(d.asked, std::vector<DWORD>{3});
  // Attributes and elements with text alone become "name: value" lines, while an element with
  // children has a line of its own. Each level indents by two spaces, so Low, inside Filter inside
  // Input, stands four in.
  EXPECT_EQ(text(in), u"Input\r\n  number: 3\r\n  Range: 10 V\r\n  Filter\r\n    Low: 1 Hz\r\n");
  // The device's own answer comes back; an unreadable description shows nothing.
  d.text = u"<Output><Level>2";
  d.result = S_FALSE;
  CComPtr<IZELString> out;
  // The description breaks off without closing tags, yet the result is the device's S_FALSE: a
  // text that cannot be read empties the output and does not alter the answer.
  EXPECT_EQ(face->GetOutputSettingsText(1, 2, &out.p), S_FALSE);
  EXPECT_EQ(d.asked, (std::vector<DWORD>{1, 2}));
  EXPECT_EQ(text(out), u"");
  d.result = E_INVALIDARG;
  // Released before reuse, because &out.p would otherwise overwrite the string still held from the
  // call above.
  out.Release();
  // A failure of the device comes back with its own code, unlike the E_FAIL used when there is no
  // device or no description, and again with an empty text.
  EXPECT_EQ(face->GetOutputSettingsText(9, 9, &out.p), E_INVALIDARG);
  EXPECT_EQ(text(out), u"");
  EXPECT_EQ(face->GetInputSettingsText(0, nullptr), E_POINTER);
}

}  // namespace
