// The data object of copied data: its renderers' formats, the order it offers them in, and
// what "TrevoData" and the text render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <memory>
#include <string>

#include "framework/testing/appstub.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/com/objbase.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"
#include "platform/win/clipboard.h"
#include "platform/win/msgbox.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/tests/recordings.h"
#include "printing/clipboard/tests/testapp.h"
#include "utility/text/widestream.h"

namespace {

using namespace cliptest;
using namespace TrevoLib;
using namespace TrevoLib::ZELRenderer;
namespace fs = std::filesystem;

// Registering a name that is already registered gives back the same id, so the result can be
// compared with the format a renderer registered for itself. Registered ids fit in 16 bits, so the
// narrowing to CLIPFORMAT loses nothing.
CLIPFORMAT Registered(const WCHAR *name) { return CLIPFORMAT(RegisterClipboardFormatW(name)); }

// The lindex of -1 asks for the whole content. The tymed is passed through as given, so a caller
// can also build a request with several media ORed together.
FORMATETC Format(CLIPFORMAT cf, DWORD tymed) { return {cf, nullptr, DVASPECT_CONTENT, -1, tymed}; }

// Returns the formats in the order the enumerator hands them out, which the caller compares as a
// sequence. A failed enumeration gives an empty list, so the comparison fails instead of a null
// enumerator being used.
std::vector<CLIPFORMAT> Offered(IDataObject *data) {
  std::vector<CLIPFORMAT> formats;
  CComPtr<IEnumFORMATETC> e;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, &e.p)) || !e) return formats;
  FORMATETC f;
  while (e->Next(1, &f, nullptr) == S_OK) formats.push_back(f.cfFormat);
  return formats;
}

// Takes the length from the memory block and not from a terminator, so NULs inside or at the end
// of the text stay in the result. The text is copied before the unlock; the block still belongs to
// the caller.
std::u16string TextOf(HGLOBAL memory) {
  const auto *p = static_cast<const char16_t *>(GlobalLock(memory));
  const size_t units = GlobalSize(memory) / 2;
  std::u16string text(p, p + units);
  GlobalUnlock(memory);
  return text;
}

class ClipboardObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, 0);
    // Record 0 has three ticks, with samples 0, 1, 2 on channel 0 and 10, 11, 12 on channel 1.
    // Record 1 has two ticks, with 5, 6 and 20, 21. The expected rows and values below come from
    // these numbers.
    data.Attach(MakeData({{{Ramp(3), Ramp(3, 10.0f)}}, {{Ramp(2, 5.0f), Ramp(2, 20.0f)}}}));
    document = std::make_unique<DataDocument>(data);
  }
  void TearDown() override { CoUninitialize(); }
  // Positions hold the record in the high 32 bits and the tick in the low 32. The end is
  // exclusive: an end of record 1, tick 1 still takes that record's tick 0. A failed build is
  // reported without stopping the test, so callers check the pointer before using it.
  CComPtr<SelectedData> Copy(ULONGLONG start, ULONGLONG end) {
    CComPtr<SelectedData> object;
    ClipboardDataCreator creator;
    EXPECT_EQ(creator.Build(nullptr, document.get(), start, end, nullptr, nullptr, true, false,
                            &object.p),
              S_OK);
    return object;
  }
  CComPtr<ZELData::TrevoMemData> data;
  std::unique_ptr<DataDocument> document;
};

TEST(Renderers, EachHasItsFormatAndAnswersOnlyItsFaces) {
  const struct {
    std::function<RendererBase *()> make;
    CLIPFORMAT format;
    DWORD tymed;
    HWND window;
  } cases[] = {
      {[] { return new TrevoDataAsCustom(HWND(0x10)); }, Registered(kTrevoDataFormat),
       TYMED_ISTORAGE, HWND(0x10)},
      {[] { return new TrevoDataAsText(HWND(0x10)); }, CF_UNICODETEXT, TYMED_HGLOBAL, HWND(0x10)},
      {[] { return new TrevoDataAsMetafileRenderer(HWND(0x10)); }, CF_ENHMETAFILE, TYMED_ENHMF,
       HWND(0x10)},
      {[] { return new TrevoDataAsLink(HWND(0x10)); }, Registered(kLinkSourceFormat), TYMED_ISTREAM,
       HWND(0x10)},
      {[] { return new TrevoDataAsLinkSrcDescriptor(); }, Registered(kLinkSourceDescriptorFormat),
       TYMED_HGLOBAL, nullptr},
  };
  for (const auto &c : cases) {
    // Attach below takes over the reference counted here without adding another, so the renderer
    // is freed at the end of each round.
    RendererBase *made = c.make();
    EXPECT_EQ(made->AddRef(), 1u) << "counted from 0";
    CComPtr<IVEKDataRenderer> renderer;
    renderer.Attach(made);
    FORMATETC f;
    // Filled with a pattern that matches none of the expected values, so a field that GetFormatEtc
    // leaves unwritten fails the checks instead of passing as a zero.
    std::memset(&f, 0xCC, sizeof f);
    ASSERT_EQ(renderer->GetFormatEtc(&f), S_OK);
    EXPECT_EQ(f.cfFormat, c.format);
    EXPECT_EQ(f.ptd, nullptr);
    EXPECT_EQ(f.dwAspect, 1u);
    EXPECT_EQ(f.lindex, -1);
    EXPECT_EQ(f.tymed, c.tymed);
    CLIPFORMAT cf = 0;
    DWORD tymed = 0, aspect = 0;
    renderer->GetClipFormat(&cf);
    renderer->GetTymed(&tymed);
    renderer->GetAspect(&aspect);
    EXPECT_EQ(cf, c.format);
    EXPECT_EQ(tymed, c.tymed);
    EXPECT_EQ(aspect, 1u);
    EXPECT_EQ(made->Window(), c.window);
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown.p)), S_OK);
    CComPtr<IDataObject> other;
    // A renderer is a helper of the data object and must not pass for one: the query fails and
    // also leaves the out pointer null.
    EXPECT_EQ(renderer->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&other.p)),
              E_NOINTERFACE);
    EXPECT_EQ(other.p, nullptr);
    // Rendering without an owner gives no handle and still answers S_OK.
    STGMEDIUM m{};
    EXPECT_EQ(renderer->Render(0, nullptr, &m), S_OK);
    EXPECT_EQ(m.tymed, c.tymed);
    // The handles of a medium share one union, so this null check holds for the storage, stream
    // and metafile cases as well.
    EXPECT_EQ(m.hGlobal, nullptr);
    EXPECT_EQ(m.pUnkForRelease, nullptr);
  }
  char16_t name[64];
  ASSERT_GT(GetClipboardFormatNameW(Registered(kTrevoDataFormat), name, 64), 0);
  EXPECT_EQ(std::u16string(name), u"TrevoData");
}

TEST_F(ClipboardObjects, TheFormatsInOrderAndOnlyExactRequestsAnswer) {
  // The end is one past the last tick of record 1, so the whole data is copied.
  CComPtr<SelectedData> object = Copy(0, ULONGLONG(1) << 32 | 2);
  ASSERT_TRUE(object);
  // The order matters as well as the set, because receivers commonly take the first format they
  // can use.
  EXPECT_EQ(Offered(object), (std::vector<CLIPFORMAT>{Registered(kTrevoDataFormat), CF_UNICODETEXT,
                                                      CF_ENHMETAFILE}));
  CComPtr<IEnumFORMATETC> none;
  EXPECT_EQ(object->EnumFormatEtc(DATADIR_SET, &none.p), E_FAIL);

  // OLE lets a receiver OR together the media it accepts. This object compares the tymed as a
  // whole, so the request is refused although its HGLOBAL half alone is answered a few lines
  // below.
  FORMATETC masked = Format(CF_UNICODETEXT, TYMED_HGLOBAL | TYMED_ISTREAM);
  EXPECT_EQ(object->QueryGetData(&masked), DV_E_FORMATETC);
  STGMEDIUM m{};
  EXPECT_EQ(object->GetData(&masked, &m), DV_E_FORMATETC);
  FORMATETC text = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
  EXPECT_EQ(object->QueryGetData(&text), S_OK);

  // Each request draws the picture again; the receiver frees it.
  FORMATETC picture = Format(CF_ENHMETAFILE, TYMED_ENHMF);
  EXPECT_EQ(object->GetData(&picture, &m), S_OK);
  EXPECT_EQ(m.tymed, TYMED_ENHMF);
  EXPECT_NE(m.hEnhMetaFile, nullptr);
  ReleaseStgMedium(&m);
  CComPtr<IMoniker> moniker;
  EXPECT_EQ(object->GetMoniker(&moniker.p), E_FAIL) << "no file moniker: no link formats";
}

TEST_F(ClipboardObjects, TheTextIsTheRowsOfTheCopyAsUtf16WithANul) {
  // From tick 1 of record 0 to tick 1 of record 1.
  CComPtr<SelectedData> object = Copy(1, ULONGLONG(1) << 32 | 1);
  ASSERT_TRUE(object);
  // What the copy holds does not change with the document's data.
  data->ClearAllData();
  FORMATETC text = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
  STGMEDIUM m{};
  ASSERT_EQ(object->GetData(&text, &m), S_OK);
  ASSERT_EQ(m.tymed, TYMED_HGLOBAL);
  ASSERT_NE(m.hGlobal, nullptr);
  const std::u16string rendered = TextOf(m.hGlobal);
  ASSERT_FALSE(rendered.empty());
  // The search finds the first NUL. When that is also the last unit, there can be no other, and
  // the text has no padding after it.
  EXPECT_EQ(rendered.find(u'\0'), rendered.size() - 1) << "one NUL, at the end";
  EXPECT_EQ(rendered.substr(0, 10), u"Interval=\t") << "each record starts with its block header";
  // The rows are ticks 1 and 2 of record 0, then tick 0 of record 1, where the time starts again
  // at 0. A sample becomes volts by 10 / 32000: 11 on channel 1 gives 0.0034375.
  EXPECT_EQ(DataRows(rendered),
            u"0.001\t0.0003125\t0.0034375\n0.002\t0.000625\t0.00375\n0\t0.0015625\t0.00625\n")
      << "a row a tick of the copy";
  ReleaseStgMedium(&m);
}

TEST_F(ClipboardObjects, TrevoDataIsATemporaryFileOf4096ByteSectorsHoldingTheCopy) {
  // The process id keeps test processes that run at the same time out of each other's folder,
  // which the file count below depends on.
  const fs::path dir = fs::temp_directory_path() / ("clip_native_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const char *old = getenv("TMPDIR");
  // The value is copied before setenv, which may invalidate the pointer from getenv. After that
  // the pointer serves just to tell whether the variable was set.
  const std::string saved = old ? old : "";
  // Must come before GetData, which creates the temporary file. The folder is new, so whatever is
  // found in it later comes from that call.
  setenv("TMPDIR", dir.c_str(), 1);

  CComPtr<SelectedData> object = Copy(0, ULONGLONG(1) << 32 | 2);
  ASSERT_TRUE(object);
  FORMATETC native = Format(Registered(kTrevoDataFormat), TYMED_ISTORAGE);
  STGMEDIUM m{};
  ASSERT_EQ(object->GetData(&native, &m), S_OK);
  ASSERT_EQ(m.tymed, TYMED_ISTORAGE);
  ASSERT_NE(m.pstg, nullptr);
  EXPECT_EQ(m.pUnkForRelease, nullptr);

  std::vector<fs::path> files{fs::directory_iterator(dir), fs::directory_iterator()};
  ASSERT_EQ(files.size(), 1u);
  // The file is read while the medium still holds the storage, so its header must already be
  // written when GetData returns.
  std::ifstream in(files[0], std::ios::binary);
  unsigned char header[512] = {};
  in.read(reinterpret_cast<char *>(header), sizeof header);
  const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  EXPECT_EQ(std::memcmp(header, signature, 8), 0);
  // The header's fields are little-endian, low byte first. A sector shift of 12 means sectors of 1
  // << 12 = 4096 bytes.
  EXPECT_EQ(header[0x1A] | header[0x1B] << 8, 4) << "major version";
  EXPECT_EQ(header[0x1E] | header[0x1F] << 8, 12) << "sector shift";

  // The storage reads back as the copied records.
  CComPtr<ZELData::TrevoMemData> back;
  back.Attach(new ZELData::TrevoMemData());
  ASSERT_EQ(back->Load(m.pstg), S_OK);
  DWORD records = 0;
  back->GetNumRecords(0, &records);
  EXPECT_EQ(records, 2u);
  float value = 0;
  // Record 1, tick 1 on channel 1 is the last sample of Ramp(2, 20), so 21. This is the stored
  // sample, not volts.
  EXPECT_EQ(back->GetValueAtFloat(0, ULONGLONG(1) << 32 | 1, 1, nullptr, &value), S_OK);
  EXPECT_EQ(value, 21.0f);

  // Released ahead of the medium, so that nothing the loaded data may hold of the storage can
  // delay the deletion checked next.
  back.Release();
  ReleaseStgMedium(&m);
  EXPECT_TRUE(fs::is_empty(dir)) << "the receiver's release deletes it";
  // A variable that was not set before is removed, not set to an empty text, which would be a
  // different environment for later tests.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  fs::remove_all(dir);
}

TEST_F(ClipboardObjects, DataWithoutRecordsMakesNoObject) {
  data->ClearAllData();
  // Starts as a non-null value to show that a failing Create clears the out parameter. It is a raw
  // pointer because a smart pointer would try to release this address if it were left in place.
  SelectedData *object = reinterpret_cast<SelectedData *>(1);
  ClipboardDataCreator creator;
  EXPECT_EQ(creator.Create(nullptr, document.get(), nullptr, nullptr, true, false, &object),
            E_FAIL);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ClipboardObjects, WithoutARangeTheWholeDataIsCopied) {
  CComPtr<SelectedData> object;
  ClipboardDataCreator creator;
  ASSERT_EQ(creator.Create(nullptr, document.get(), nullptr, nullptr, true, false, &object.p),
            S_OK);
  // Both start with values that differ from the expected ones, so each getter has to write its
  // result for the checks to pass.
  ULONGLONG start = 1, end = 0;
  object->SubRange()->GetStart(&start);
  object->SubRange()->GetEnd(&end);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, ULONGLONG(1) << 32 | 2);
  EXPECT_TRUE(object->Channels().GetBit(0) && object->Channels().GetBit(1));
}


// At exit the framework asks the object on the clipboard: Yes flushes it, so that its formats
// stay; No empties the clipboard.
TEST_F(ClipboardObjects, TheExitQuestionKeepsTheDataOnYesAndEmptiesTheClipboardOnNo) {
  // Has to run before anything looks the application up: the lookup happens once per process, and
  // its result then stays for later tests.
  ClipboardApp &app = TheApp();
  ASSERT_EQ(VEK::GetApplication(), &app) << "the application is looked up once per process";
  qv::win::ResetClipboard();
  OleInitialize(nullptr);
  CComPtr<IVEKDataObjectClass> objects;
  ASSERT_EQ(VEK::CreateDataObjectClass(&objects.p), S_OK);
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer);
    app.answer = answer;
    CComPtr<SelectedData> object = Copy(0, ULONGLONG(1) << 32 | 2);
    ASSERT_EQ(objects->SetClipboard(object), S_OK);
    // The application object lives as long as the process and its count is not reset, so the test
    // compares the difference over one call.
    const int before = app.asked;
    ASSERT_EQ(objects->ReleaseClipboard(), S_OK);
    EXPECT_EQ(app.asked, before + 1);
    EXPECT_EQ(app.owner, HWND(0x4321));
    EXPECT_EQ(app.text,
              u"You placed a large amount of Quorvane Zarida data on the clipboard. Do you want "
              u"this data to be available after you close Quorvane Zarida?");
    EXPECT_EQ(app.caption, u"Quorvane");
    EXPECT_EQ(app.style, 0x2124u);
    EXPECT_EQ(app.code, TrevoLib::kKeepOnClipboardBox);
    // The text format stands for the rest: it is still available after Yes and gone after No.
    const bool kept = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    EXPECT_EQ(kept, answer == IDYES);
    // Empties the clipboard between the rounds. Otherwise the data kept by the Yes round could
    // still be there when the No round checks.
    OleSetClipboard(nullptr);
  }
  OleUninitialize();
}

}  // namespace

namespace {

// Changes the decimal point alone. Digit grouping keeps its default, so no thousands separators
// appear in the expected text.
struct CommaPoint : std::numpunct<char16_t> {
  char16_t do_decimal_point() const override { return u','; }
};

TEST_F(ClipboardObjects, IgnoringRegionalSettingsWritesAPointUnderACommaLocale) {
  // The locale takes ownership of the facet and deletes it with the last locale that uses it.
  const std::locale comma(ZEL::WideLocale(), new CommaPoint);
  // The stream code is given the address of a local object, so it has to be reset to null before
  // this test returns.
  ZEL::SetStreamLocale(&comma);
  // A reference to options shared by the process, hence the copy by value that is put back at the
  // end.
  Trevo::DataExportOptions &options = Trevo::DataExportOptions::Clipboard();
  const Trevo::DataExportOptions saved = options;
  const bool remembered = Trevo::DataExportOptions::RememberedIgnoreRegionalSettings();
  std::u16string rows[2];
  for (bool ignore : {false, true}) {
    options.ignoreRegionalSettings = ignore;
    // Set to the same value as the option, so the outcome does not depend on which of the two the
    // export reads. Both are set before the copy is made.
    Trevo::DataExportOptions::RememberedIgnoreRegionalSettings() = ignore;
    // One tick, so the text has a single data row: samples 1 and 11 of record 0.
    CComPtr<SelectedData> object = Copy(1, 2);
    ASSERT_TRUE(object);
    FORMATETC text = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
    STGMEDIUM m{};
    ASSERT_EQ(object->GetData(&text, &m), S_OK);
    rows[ignore] = DataRows(TextOf(m.hGlobal));
    ReleaseStgMedium(&m);
  }
  ZEL::SetStreamLocale(nullptr);
  options = saved;
  Trevo::DataExportOptions::RememberedIgnoreRegionalSettings() = remembered;
  // The values follow the stream's locale (the time cell is the clock's own text).
  EXPECT_EQ(rows[0].substr(rows[0].find(u'\t')), u"\t0,0003125\t0,0034375\n");
  EXPECT_EQ(rows[1], u"0.001\t0.0003125\t0.0034375\n");
}

}  // namespace
