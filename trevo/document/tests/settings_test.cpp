// The settings child document: the whole "Settings" storage written in order and read back,
// what the reader refuses, the dirty state, copies and the display ranges.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/testing/settings_fakes.h"
#include "framework/testing/observerstubs.h"
#include "framework/vekcore.h"
#include "platform/testing/bounded.h"
#include "platform/win/window.h"
#include "storage/zelstg.h"
#include "trevo/document/docservices.h"
#include "trevo/document/settingsdocument.h"
#include "platform/testing/com_faces.h"
#include "trevo/document/trevo_res.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/settings_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace trevotest {
namespace {

using Trevo::SettingsDocument;

// The framework has to be running before a settings document is made, and the palette is set for
// 32-bit colour so that every test starts from the same choice.
class SettingsDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    ColourPalette::ChooseForDepth(32);
  }
  // Registrar values are looked up by key object, not by bare id. The returned smart pointer owns
  // its reference, so a key made inside a call lives until that call ends.
  static CComPtr<ISettingsRegistrarKey> Key(DWORD id) {
    CComPtr<ISettingsRegistrarKey> key;
    VEK::GetKeyFactory()->CreateKey(id, 0, &key.p);
    return key;
  }
};

// Fills one document from a macro stream and by direct edits, saves it, loads the result into a
// second document and saves that again. Different values go into each part, so a stream read into
// the wrong place would show.
TEST_F(SettingsDocTest, SavesTheElementsInOrderAndReadsThemBack) {
  SettingsDocument saved(nullptr, nullptr);
  ASSERT_TRUE(saved.Rep().registrar);
  {
    // Macro streams arrive as raw bytes and leave unchanged.
    TempStorage source;
    CComPtr<IStorage> m = source.Sub(u"MacroStorage");
    TempStorage::PutRaw(m, u"Macro1", {1, 2, 3, 0xFF});
    // Sub-storages are opened for exclusive use, so this one is let go before Load opens it by
    // itself.
    m.Release();
    ASSERT_EQ(saved.Load(source.root, 0), S_OK);
  }
  TrevoDisplayInfo &d = saved.GetDisplayInfo();
  d.cursorStyle = 3;
  d.commentFlags = 0x40000000u;
  d.StoreChannelTitle(2, u"Pressure");
  // Channel entries may be shared between copies, so an edit goes through the call that yields a
  // writable entry.
  d.ChannelInfoForWrite(1).SetInterpType(2);
  saved.Rep().menuSettings.SetLocked(0x80090010, true, u"File\\Open", u"Open");
  // The registrar gets 7 while the display information has 3 for its cursor style. Both must come
  // back as they were, which shows that neither store overwrites the other on loading.
  saved.Rep().registrar->SetInt32(Key(VEKIds::SetCursorStyle), 7);
  TempStorage file;
  CComPtr<IStorage> settings = file.Sub(u"Settings");
  ASSERT_EQ(saved.Save(settings, TRUE, 0, FALSE), S_OK);
  // Comparing whole vectors checks the order of the elements as well as their names.
  EXPECT_EQ(TempStorage::Names(settings),
            (std::vector<std::u16string>{u"ChannelSettings", u"MacroStorage", u"MenuSettings",
                                         u"DisplaySettings", u"SettingsRegistrar"}));
  // Kept for the end of the test, where the second save must give the same bytes.
  const Bytes registrar = TempStorage::GetRaw(settings, u"SettingsRegistrar");

  SettingsDocument loaded(nullptr, nullptr);
  ASSERT_EQ(loaded.Load(settings, kSettingsLoadMode), S_OK);
  const TrevoDisplayInfo &e = loaded.GetDisplayInfo();
  EXPECT_EQ(e.cursorStyle, 3u);
  EXPECT_EQ(e.commentFlags, 0x40000000u);
  ZEL::String title;
  EXPECT_EQ(e.ChannelTitle(title, 2), u"Pressure");
  EXPECT_EQ(e.InterpType(1), 2);
  ASSERT_NE(loaded.Rep().menuSettings.Find(0x80090010), nullptr);
  DWORD value = 0;
  EXPECT_EQ(loaded.Rep().registrar->GetInt32(Key(VEKIds::SetCursorStyle), &value), S_OK);
  EXPECT_EQ(value, 7u);
  // The unreadable macro stream was kept raw and written back as the first macro stream.
  EXPECT_EQ(loaded.Rep().macros.RawCount(), 1u);
  // The raw stream is held apart from the readable macros, so it does not add to this count.
  EXPECT_EQ(loaded.Rep().macros.Count(), 0u);
  {
    CComPtr<IStorage> m;
    ASSERT_EQ(settings->OpenStorage(u"MacroStorage", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                    nullptr, 0, &m.p),
              S_OK);
    // The stream came in as Macro1 and leaves as Macro0: saving numbers the streams anew from
    // zero, and only the bytes are kept.
    EXPECT_EQ(TempStorage::Names(m), (std::vector<std::u16string>{u"Macro0"}));
    EXPECT_EQ(TempStorage::GetRaw(m, u"Macro0"), (Bytes{1, 2, 3, 0xFF}));
  }
  // Saved again, the registrar's stream is the same bytes.
  TempStorage again;
  CComPtr<IStorage> second = again.Sub(u"Settings");
  ASSERT_EQ(loaded.Save(second, FALSE, 0, FALSE), S_OK);
  EXPECT_EQ(TempStorage::GetRaw(second, u"SettingsRegistrar"), registrar);
}

// Each case is one element of an otherwise empty "Settings" storage.
TEST_F(SettingsDocTest, TheReaderAnswersEachElementsVersionAndCount) {
  struct Case {
    const char *name;
    const WCHAR *element;
    Bytes body;
    HRESULT expected;
  };
  Bytes badCount = {1, 0, 0, 0};  // version 1, then a block with the pair (3, -2)
  PutU32(badCount, 8);
  PutU32(badCount, 3);
  PutU32(badCount, DWORD(-2));
  // Here the second value is the first one negated, 1 and -1, so the reader goes on to the entry
  // and runs out of data, which is E_FAIL. In the block above, 3 and -2 do not pair up, and that
  // has an error code of its own.
  Bytes shortUnits = {1, 0, 0, 0};
  PutU32(shortUnits, 8);
  PutU32(shortUnits, 1);
  PutU32(shortUnits, DWORD(-1));  // one entry promised, none there
  const Case cases[] = {
      {"registrar of version 9", u"SettingsRegistrar", U16(9), HRESULT(0xA0048205)},
      {"registrar of version 5 is skipped", u"SettingsRegistrar", U16(5), S_OK},
      {"menu settings 1 hold nothing", u"MenuSettings", U16(1), S_OK},
      {"menu settings 3", u"MenuSettings", U16(3), HRESULT(0xA0048204)},
      {"macros of version 7", u"Macros", U16(7), HRESULT(0xA0048205)},
      {"macros of version 4", u"Macros", U16(4), S_OK},
      {"channel settings (3, -2)", u"ChannelSettings", badCount, HRESULT(0xA0048203)},
      {"channel settings cut short", u"ChannelSettings", shortUnits, E_FAIL},
      {"display settings cut short", u"DisplaySettings", {3, 0, 8}, HRESULT(0xA0048213)},
      {"display settings of version 4", u"DisplaySettings", U16(4), HRESULT(0xA0048213)},
  };
  // Storage and document are new in each round, so nothing read in one case can affect the next.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempStorage file;
    TempStorage::PutObject(file.root, c.element, c.body);
    SettingsDocument doc(nullptr, nullptr);
    EXPECT_EQ(doc.Load(file.root, kSettingsLoadMode), c.expected);
  }
}

// Version 7 of the registrar's stream held the migrated setting's value in its old form.
TEST_F(SettingsDocTest, ARegistrarOfVersionSevenMigratesTheOldValueForm) {
  WORD space = 0;
  ASSERT_EQ(COMClassObjectAccessor<IMessageFactory>::Get()->GetIdSpace(
                qv::MakeGuid("{5DFEFB63-4984-494B-9516-1512BD8E899E}"), &space),
            S_OK);
  // The old form is recognised by its full id: the space number, looked up at run time, in the
  // high word and 1 in the low word.
  const DWORD oldForm = DWORD(space) << 16 | 1;
  // Stores one setting message, writes the registrar's stream by hand under the given version,
  // loads it and returns the value word that comes back. Writing by hand lets the caller choose
  // the version word, which a plain save of the document would not.
  auto valueAfterLoading = [&](WORD version, DWORD idField) {
    SettingsDocument source(nullptr, nullptr);
    // Three words: the two argument types packed four bits apart, the id and the value 3. The
    // value is therefore at index 2 when the message is read back.
    const DWORD record[3] = {VEKARG_ID | VEKARG_UINT32 << 4, idField, 3};
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(VEKIds::OpenCloseWindow, VEKMSG_SETTING, 0, nullptr, record,
                                        &m.p);
    source.Rep().registrar->StoreMessage(m);
    TempStorage file;
    {
      StorageBinOutStream out(file.root, u"SettingsRegistrar", ZEL::kModeOut);
      out.PutShort(version);
      CComPtr<IPersistObject> persist;
      source.Rep().registrar->QueryInterface(IID_IPersistObject,
                                             reinterpret_cast<void **>(&persist.p));
      EXPECT_EQ(persist->Save(&out), S_OK);
      // The stream has to be closed before the storage is loaded from; leaving this scope then
      // lets go of the writer.
      EXPECT_EQ(out.Close(), S_OK);
    }
    SettingsDocument loaded(nullptr, nullptr);
    EXPECT_EQ(loaded.Load(file.root, 0), S_OK);
    CComPtr<IEnumUnknown> items;
    loaded.Rep().registrar->EnumMessages(0x8001, &items.p);
    CComPtr<IUnknown> item;
    // Zero cannot be mistaken for an expected answer, which is either 3 or 0x30001, so a lost
    // message fails the comparison.
    if (!items || items->Next(1, &item.p, nullptr) != S_OK) return DWORD(0);
    CComPtr<IMessage> back;
    item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&back.p));
    const void *data = nullptr;
    back->GetData(&data);
    // The data belongs to the message, so the word is copied out before the message is released on
    // return.
    return static_cast<const DWORD *>(data)[2];
  };
  // Version 7 with the old id moves the value to the high word and puts 1 in the low one: 3
  // becomes 0x30001, or 196609. Either a later version or a neighbouring id is enough to leave the
  // 3 alone.
  EXPECT_EQ(valueAfterLoading(7, oldForm), 3u << 16 | 1);
  EXPECT_EQ(valueAfterLoading(8, oldForm), 3u);
  EXPECT_EQ(valueAfterLoading(7, oldForm + 1), 3u);
}

// Both kinds of macro storage are present. The old stream, though it yields nothing itself, keeps
// the reader from the newer one: its Macro1, which the first test shows is otherwise held raw,
// does not turn up. The load still succeeds.
TEST_F(SettingsDocTest, OldMacrosStopTheMacroStorageBeingRead) {
  TempStorage file;
  TempStorage::PutObject(file.root, u"Macros", U16(4));
  CComPtr<IStorage> m = file.Sub(u"MacroStorage");
  TempStorage::PutRaw(m, u"Macro1", {9});
  m.Release();
  SettingsDocument doc(nullptr, nullptr);
  EXPECT_EQ(doc.Load(file.root, 0), S_OK);
  EXPECT_TRUE(doc.Rep().macros.Empty());
}

// A settings file found by fuzzing: its "ChannelSettings" names a class table at 0xFF7EFFFF.
// The stream is refused without growing, the rest is read, and saving what was read writes a
// small file: bounded work, no temporary left.
TEST_F(SettingsDocTest, AChannelSettingsStreamNamingOffsetsPastItsEndIsRefused) {
  const std::string source =
      QV_SOURCE_DIR "/trevo/document/tests/data/fuzz/oom-grown-stream-copied-to-temp-file.zelset";
  const auto input = qv::testing::ReadFileBytes(source);
  ASSERT_FALSE(input.empty());
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("settings_damaged_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const qv::testing::Bounds bounds{10, 100u << 20};
  // The work runs under limits and reports by number: each step that goes wrong returns its own
  // code from 2 to 6, and 0 is left for complete success.
  auto run = qv::testing::RunBounded(
      [&] {
        // Members of a declaration are destroyed in reverse, so the inner storage is let go before
        // the file that contains it.
        CComPtr<IStorage> file, settings;
        if (FAILED(ZELStgOpenStorage(ZEL::String::FromUtf8(source), nullptr,
                                     STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &file.p)) ||
            FAILED(file->OpenStorage(u"Settings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                     nullptr, 0, &settings.p)))
          return 2;
        SettingsDocument doc(nullptr, nullptr);
        // Success would be the error here. The load has to report the damaged stream, yet the
        // document keeps what it could read and must still be able to save it below.
        if (SUCCEEDED(doc.Load(settings, kSettingsLoadMode))) return 3;
        CComPtr<IStorage> saved;
        const std::string target = (folder / "saved.zelset").string();
        if (FAILED(ZELStgCreateStorage(ZEL::String::FromUtf8(target),
                                       STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                       &saved.p)))
          return 4;
        if (FAILED(doc.Save(saved, FALSE, 0, FALSE))) return 5;
        // The storage is released first so that the file is complete when its size is taken.
        saved.Release();
        // The output may be at most ten times the input: a file of 4096 bytes allows 40960. This
        // catches the damaged offset being carried over into the saved file.
        return std::filesystem::file_size(target) <= 10 * input.size() ? 0 : 6;
      },
      bounds);
  EXPECT_TRUE(run.Clean(bounds)) << run.Describe();
  // A temporary file that was not removed would appear as a second name beside the saved one.
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"saved.zelset"});
  // The checks after the folder is made are all EXPECTs, so a failed one does not skip this
  // removal.
  std::filesystem::remove_all(folder);
}

// IsDirty answers in the COM manner, S_OK for changed and S_FALSE for unchanged. Saving with FALSE
// as the second argument writes a copy and leaves the flag alone; only TRUE makes the storage
// count as the document's own and clears it.
TEST_F(SettingsDocTest, DirtyUntilSavedAsLoaded) {
  SettingsDocument doc(nullptr, nullptr);
  EXPECT_EQ(doc.IsDirty(0), S_FALSE);
  doc.Rep().dirty = 1;
  EXPECT_EQ(doc.IsDirty(0), S_OK);
  TempStorage file;
  ASSERT_EQ(doc.Save(file.root, FALSE, 0, FALSE), S_OK);
  EXPECT_EQ(doc.IsDirty(0), S_OK);
  ASSERT_EQ(doc.Save(file.root, TRUE, 0, FALSE), S_OK);
  EXPECT_EQ(doc.IsDirty(0), S_FALSE);
  // A failed save leaves it dirty.
  doc.Rep().dirty = 1;
  // Taking the registrar away is the simplest way to make a save fail. The flag must survive that,
  // so it may be cleared only once everything has been written.
  doc.Rep().registrar.Release();
  EXPECT_EQ(doc.Save(file.root, TRUE, 0, FALSE), E_FAIL);
  EXPECT_EQ(doc.IsDirty(0), S_OK);
}

// A copy has a registrar of its own and shares the channel array until one side writes. The menu
// entries come along, the trailing text does not. Storage is duplicated only when the source holds
// some.
TEST_F(SettingsDocTest, CopiesShareUntilWrittenAndHoldTheirOwnStorage) {
  SettingsDocument source(nullptr, nullptr);
  source.Rep().menuSettings.SetLocked(0x80090010, true, u"", u"");
  source.Rep().menuSettings.SetTrailingText(u"tail");
  {
    // Copy returns a pointer to the base type, and the cast is good because the source is a
    // settings document.
    auto copy = std::static_pointer_cast<SettingsDocument>(source.Copy());
    EXPECT_EQ(copy->HeldStorage(), nullptr);
    EXPECT_NE(copy->Rep().registrar, source.Rep().registrar);
    EXPECT_NE(copy->Rep().menuSettings.Find(0x80090010), nullptr);
    EXPECT_EQ(copy->Rep().menuSettings.TrailingText(), u"");
    EXPECT_TRUE(
        copy->GetDisplayInfo().channelInfos.SharesWith(source.GetDisplayInfo().channelInfos));
    // Asking for a writable entry separates the copy's array from the source's, so the source
    // still has its draw flag at 1.
    copy->GetDisplayInfo().ChannelInfoForWrite(0).drawFlag = 0;
    EXPECT_EQ(source.GetDisplayInfo().channelInfos[0].drawFlag, 1u);
  }
  TempStorage file;
  TempStorage::PutRaw(file.root, u"Extra", {5, 6});
  // From here on the source holds this storage. The copy made next must get a storage of its own
  // with the same elements, not a second reference to this one.
  ASSERT_EQ(source.SaveCompleted(file.root, 0), S_OK);
  auto copy = std::static_pointer_cast<SettingsDocument>(source.Copy());
  ASSERT_NE(copy->HeldStorage(), nullptr);
  EXPECT_NE(copy->HeldStorage(), file.root.p);
  EXPECT_EQ(TempStorage::GetRaw(copy->HeldStorage(), u"Extra"), (Bytes{5, 6}));
  // Saving copies the held elements in beside the settings streams.
  TempStorage target;
  // Extra is not one of the settings streams, so it can reach the target only from the copy's held
  // storage.
  ASSERT_EQ(copy->Save(target.root, FALSE, 0, FALSE), S_OK);
  EXPECT_EQ(TempStorage::GetRaw(target.root, u"Extra"), (Bytes{5, 6}));
  EXPECT_FALSE(TempStorage::GetRaw(target.root, u"DisplaySettings").empty());
}

// The upper limit comes first in a range, here 40 above -10. The answer given before any scale is
// set is remembered, because a channel number far past the end, 500, must give exactly the same
// one.
TEST_F(SettingsDocTest, WithoutADeviceModeTwoAnswersTheBackupScale) {
  SettingsDocument doc(nullptr, nullptr);
  double range[2] = {1, 2};
  // Without a backup scale: the saved range of the unlinked key, which holds none.
  const HRESULT none = doc.QueryChannelRange(0, 1, 2, range);
  // Set for channel 1 alone, the channel queried on the next line.
  doc.GetDisplayInfo().SetBackupScale(1, 40.0, -10.0);
  ASSERT_EQ(doc.QueryChannelRange(0, 1, 2, range), S_OK);
  EXPECT_EQ(range[0], 40.0);
  EXPECT_EQ(range[1], -10.0);
  double past[2] = {0, 0};
  EXPECT_EQ(doc.QueryChannelRange(0, 500, 2, past), none);
  EXPECT_EQ(doc.QueryChannelRange(0, 1, 2, nullptr), E_POINTER);
}

// Each store is told exactly once. A store with 1 as its third argument names its channel, 3; with
// 0 the listener gets -1 in place of a channel number.
TEST_F(SettingsDocTest, StoredRangesTellTheObserversOnce) {
  SettingsDocument doc(nullptr, nullptr);
  std::vector<std::pair<DWORD, LONG>> told;
  doc.SetRangeListener([&](DWORD event, LONG channel) { told.push_back({event, channel}); });
  const double range[2] = {5, -5};
  doc.StoreChannelRange(0, 3, 1, range);
  doc.StoreChannelRange(0, 3, 0, range);
  EXPECT_EQ(told, (std::vector<std::pair<DWORD, LONG>>{{VEKIds::Space4EC14960_11(), 3},
                                                       {VEKIds::Space4EC14960_11(), -1}}));
}

TEST_F(SettingsDocTest, ChannelNamesAreSharedAndGrownToTheDisplayCount) {
  SettingsDocument doc(nullptr, nullptr);
  AssignableArrayInit<ZEL::String, 8> names;
  // Two names are handed over and only the first is filled in, while the display has five
  // channels. The titles must grow to five, with empty text wherever no name was given.
  names.SetSize(2);
  names.SetAt(0, u"A");
  // The count is set before the names are assigned, since it is what the titles are grown to.
  doc.SetChannelCount(5);
  doc.AssignChannelNames(names);
  // A reference, not a copy, so the count checked at the end of the test reflects the two refused
  // names.
  const TrevoDisplayInfo &d = doc.GetDisplayInfo();
  ASSERT_EQ(d.channelTitles.GetCount(), 5u);
  EXPECT_EQ(d.channelTitles[0], u"A");
  EXPECT_EQ(d.channelTitles[4], u"");
  // Names past the channel limit are dropped.
  doc.SetChannelName(64, u"far");
  doc.SetChannelName(-1, u"neg");
  EXPECT_EQ(d.channelTitles.GetCount(), 5u);
}

// A small saved "Settings": two display channels, no units, macros, menu entries or stored
// settings. The bytes are the persistence header (AA AA 15 55, format 2), each element's
// fields as written and the class table and object map that close the stream.
TEST_F(SettingsDocTest, ASmallSavedSettingsHasTheseBytes) {
  // Pairs each stream's name with its expected content. The bytes hold for exactly the document
  // built below, with two display channels and everything else at its defaults, so a change to a
  // default shows up here too.
  const struct {
    const WCHAR *name;
    const char *hex;
  } golden[] = {
      {u"ChannelSettings",
       "AA AA 15 55 02 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 08 00 00 00 00 00 00 00 00 00 "
       "00 00"},
      {u"MenuSettings",
       "AA AA 15 55 02 00 00 00 00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 00 00 00 01 00 00 80 "
       "01 00"
       "00 00 FF FF FF FF 00 00"},
      {u"DisplaySettings",
       "AA AA 15 55 02 00 00 00 00 00 00 00 00 00 00 00 03 00 08 2D 02 00 00 00 00 00 00 00 00 00 "
       "00 40"
       "FF FF 00 00 00 00 00 01 01 01 01 01 00 02 00 00 00 01 00 00 00 08 00 00 00 F8 FF FF FF 02 "
       "00 D5"
       "00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 40 DF 40 00 00 00 00 00 40 DF C0 01 00 00 "
       "80 01"
       "00 00 00 FF FF FF FF 00 00 00 00 02 00 00 40 FF 00 01 00 00 00 01 00 00 00 00 00 00 00 00 "
       "40 DF"
       "40 00 00 00 00 00 40 DF C0 01 00 00 80 01 00 00 00 FF FF FF FF 00 00 0A 00 02 00 0E 6A 00 "
       "00 01"
       "00 00 00 01 00 00 00 00 00 00 00 00 40 DF 40 00 00 00 00 00 40 DF C0 01 00 00 80 01 00 00 "
       "00 FF"
       "FF FF FF 00 00 05 00 02 00 D5 00 9F 00 01 00 00 00 01 00 00 00 00 00 00 00 00 40 DF 40 00 "
       "00 00"
       "00 00 40 DF C0 01 00 00 80 01 00 00 00 FF FF FF FF 00 00 0E 00 02 00 13 00 95 00 01 00 00 "
       "00 01"
       "00 00 00 00 00 00 00 00 40 DF 40 00 00 00 00 00 40 DF C0 01 00 00 80 01 00 00 00 FF FF FF "
       "FF 00"
       "00 0B 00 02 00 00 AA 6A 00 01 00 00 00 01 00 00 00 00 00 00 00 00 40 DF 40 00 00 00 00 00 "
       "40 DF"
       "C0 01 00 00 80 01 00 00 00 FF FF FF FF 00 00 07 00 02 00 AA 80 00 00 01 00 00 00 01 00 00 "
       "00 00"
       "00 00 00 00 40 DF 40 00 00 00 00 00 40 DF C0 01 00 00 80 01 00 00 00 FF FF FF FF 00 00 02 "
       "00 02"
       "00 6A 00 D5 00 01 00 00 00 01 00 00 00 00 00 00 00 00 40 DF 40 00 00 00 00 00 40 DF C0 01 "
       "00 00"
       "80 01 00 00 00 FF FF FF FF 00 00 0C 00 02 00 00 00 08 00 00 00 F8 FF FF FF 01 00 00 80 01 "
       "00 00"
       "00 FF FF FF FF 00 00 01 00 00 80 01 00 00 00 FF FF FF FF 00 00 01 00 00 80 01 00 00 00 FF "
       "FF FF"
       "FF 00 00 01 00 00 80 01 00 00 00 FF FF FF FF 00 00 01 00 00 80 01 00 00 00 FF FF FF FF 00 "
       "00 01"
       "00 00 80 01 00 00 00 FF FF FF FF 00 00 01 00 00 80 01 00 00 00 FF FF FF FF 00 00 01 00 00 "
       "80 01"
       "00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00 00 00 01 00 00 80 01 00 00 00 FF FF FF FF 00 "
       "00 00"
       "00 00 E0 00"},
      {u"SettingsRegistrar",
       "AA AA 15 55 02 00 00 00 00 00 00 00 00 00 00 00 08 00 01 00 00 00 00 00 00 00 00 00"},
  };
  // Turns the text into bytes two digits at a time and skips spaces wherever they stand. Spaces
  // are therefore optional: where one literal ends in "00" and the next starts with "00", the
  // joined "0000" is read as two bytes. A digit pair must not be split by a space.
  auto bytes = [](const char *hex) {
    Bytes b;
    for (const char *p = hex; *p;) {
      if (*p == ' ') {
        ++p;
        continue;
      }
      b.push_back(BYTE(std::stoi(std::string(p, 2), nullptr, 16)));
      p += 2;
    }
    return b;
  };
  SettingsDocument doc(nullptr, nullptr);
  // Must come before the save, as the expected display settings are those of two channels.
  doc.SetChannelCount(2);
  TempStorage file;
  CComPtr<IStorage> settings = file.Sub(u"Settings");
  ASSERT_EQ(doc.Save(settings, TRUE, 0, FALSE), S_OK);
  for (const auto &g : golden)
    EXPECT_EQ(TempStorage::GetRaw(settings, g.name), bytes(g.hex)) << ZEL::String(g.name).ToUtf8();

  // Read back and written again, every element is the same.
  SettingsDocument loaded(nullptr, nullptr);
  // Reading is checked through writing: anything that Load drops or alters would change the bytes
  // of the second save.
  ASSERT_EQ(loaded.Load(settings, kSettingsLoadMode), S_OK);
  // The new document was never told a channel count, so the 2 can only come from the loaded
  // streams.
  EXPECT_EQ(loaded.ChannelCount(), 2);
  TempStorage again;
  CComPtr<IStorage> resaved = again.Sub(u"Settings");
  ASSERT_EQ(loaded.Save(resaved, TRUE, 0, FALSE), S_OK);
  for (const auto &g : golden)
    EXPECT_EQ(TempStorage::GetRaw(resaved, g.name), bytes(g.hex)) << ZEL::String(g.name).ToUtf8();
}

// Notes each event with the number its argument points to. The subject itself is not looked at, so
// one observer cannot tell two subjects apart.
class EventObserver final : public fwtest::ObserverStub {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD eventId, void *args) override {
    // The argument is read as a DWORD and turned into a signed number, so 0xFFFFFFFF is noted as
    // -1. A null argument becomes 99, which no expected list contains.
    events.push_back({eventId, args ? LONG(*static_cast<const DWORD *>(args)) : 99});
    return S_OK;
  }
  std::vector<std::pair<DWORD, LONG>> events;
};

TEST_F(SettingsDocTest, TheSubjectAnswersOnlyItsSubjectFace) {
  SettingsDocument doc(nullptr, nullptr);
  ISubject *subject = doc.Subject();
  // The subject is a face of its own: besides IUnknown it answers ISubject, and it has to refuse
  // the observer face.
  qv::testing::ExpectFaces(subject, {QV_FACE(IUnknown, subject), QV_FACE(ISubject, subject)},
                           {&IID_IObserver});
}

TEST_F(SettingsDocTest, TheSubjectTellsItsObserversOfStoredRanges) {
  // The observer is declared outside the block in which the document lives, so it is still there
  // while the document and its subject are torn down.
  EventObserver observer;
  {
    SettingsDocument doc(nullptr, nullptr);
    ASSERT_EQ(doc.Subject()->Attach(&observer), S_OK);
    const double range[2] = {5, -5};
    doc.StoreChannelRange(0, 2, 1, range);
    // A range saved under a key belongs to no single channel, so the observer is told -1.
    doc.StoreSavedRange(0, 42, range);
    EXPECT_EQ(observer.events,
              (std::vector<std::pair<DWORD, LONG>>{{VEKIds::Space4EC14960_11(), 2},
                                                   {VEKIds::Space4EC14960_11(), -1}}));
    // The program's services hand the document its settings' subject.
  }
  // Gone with its settings: nothing reaches the observer afterwards.
  observer.events.clear();
  // The observer was attached only to the first document's subject. A store in this one must not
  // reach it, which shows that observers are kept for each document and not for all together.
  SettingsDocument other(nullptr, nullptr);
  const double range[2] = {1, -1};
  other.StoreChannelRange(0, 0, 1, range);
  EXPECT_TRUE(observer.events.empty());
}

TEST_F(SettingsDocTest, ABoundDeviceLeavesItsScaleForReadingWithoutIt) {
  // The fake device keeps a pointer to this log, so it is declared outside the block and outlives
  // the device.
  std::vector<std::string> log;
  TempStorage file;
  CComPtr<IStorage> settings = file.Sub(u"Settings");
  {
    SettingsDocument doc(nullptr, nullptr);
    // The device is handed over with new and not deleted here; from then on it is the settings' to
    // release.
    doc.Rep().SetDevice(new settingstest::FakeDevice(2, &log));
    doc.SetChannelCount(2);
    // Channel 0 keeps its range in the settings, channel 1 (negative hardware value) under
    // the device's link key.
    const double first[2] = {10, -10}, second[2] = {3, -1};
    ASSERT_EQ(doc.StoreChannelRange(0, 0, 2, first), S_OK);
    ASSERT_EQ(doc.StoreChannelRange(0, 1, 2, second), S_OK);
    // Saved while the device is still bound, because that is when the scale kept under the
    // device's key can also be written into the settings.
    ASSERT_EQ(doc.Save(settings, TRUE, 0, FALSE), S_OK);
    // Ends the tie to the device before the document is destroyed.
    doc.Detach();
  }
  SettingsDocument loaded(nullptr, nullptr);
  // No device is bound to this document, yet both ranges must be found. For channel 1 the 3 and -1
  // had been stored under the device's key, so they come from the scale left in the settings.
  ASSERT_EQ(loaded.Load(settings, kSettingsLoadMode), S_OK);
  double range[2] = {0, 0};
  ASSERT_EQ(loaded.QueryChannelRange(0, 0, 2, range), S_OK);
  EXPECT_EQ(range[0], 10.0);
  EXPECT_EQ(range[1], -10.0);
  ASSERT_EQ(loaded.QueryChannelRange(0, 1, 2, range), S_OK);
  EXPECT_EQ(range[0], 3.0);
  EXPECT_EQ(range[1], -1.0);
}

// Makes itself the host on construction and puts the former one back on destruction. Used as a
// local, it therefore covers one case and is undone even when a failed check leaves early.
class MessageServices : public trevotest::FakeHost {
 public:
  MessageServices() { Set(this); }
  ~MessageServices() override { RestoreHost(); }
  // Notes the text id and the type and answers IDOK at once, so no message box waits for a user.
  int ShowMessage(UINT textId, UINT type) override {
    shown.push_back({textId, type});
    return IDOK;
  }
  std::vector<std::pair<UINT, UINT>> shown;
};

TEST_F(SettingsDocTest, TheChannelSettingsDialogEditsAClone) {
  struct Case {
    const char *name;
    HRESULT available;  // the device's answer; S_FALSE: no device
    INT_PTR answer;
    bool edited, dialogRuns, boxShown;
  } cases[] = {
      {"confirmed without a device", S_FALSE, IDOK, true, true, false},
      {"confirmed with a free device", S_OK, IDOK, true, true, false},
      {"cancelled", S_FALSE, IDCANCEL, false, true, false},
      {"device in use", ZEL_E_NOHARDWARE, IDOK, false, false, true},
      {"device refusing", E_FAIL, IDOK, false, false, false},
  };
  settingstest::RecordingMaker maker;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MessageServices services;
    std::vector<std::string> log;
    SettingsDocument doc(nullptr, nullptr);
    // S_FALSE is only this table's sign for having no device; the fake never gets it as its
    // answer.
    if (c.available != S_FALSE) {
      auto *device = new settingstest::FakeDevice(2, &log);
      device->available = c.available;
      doc.Rep().SetDevice(device);
    }
    bool ran = false;
    DWORD limit = 0;
    // The hook is static and the function captures this round's locals by reference. It has to be
    // taken out again before they go out of scope.
    SettingsDocument::SetChannelSettingsDialog(
        [&](HWND, Trevo::SettingsRep &clone, DWORD channelLimit, ISettingsRegistrar *registrar,
            DisplayMessageSink *, const InterfaceArray<ICSDialogControl> &) {
          ran = true;
          limit = channelLimit;
          // The registrar passed in is the document's own, while the settings beside it are a
          // clone. Only the clone is thrown away when the dialog is cancelled.
          EXPECT_EQ(registrar, doc.Rep().registrar.p);
          EXPECT_NE(&clone, &doc.Rep());
          // Edited even when the answer will be IDCANCEL, so the cancelled case proves that the
          // change stays in the clone.
          clone.StoreChannelTitle(1, u"Flow");
          return c.answer;
        });
    settingstest::RecordingSink sink;
    EXPECT_EQ(doc.EditChannelSettings(nullptr, 100, &sink), c.edited);
    SettingsDocument::SetChannelSettingsDialog({});
    EXPECT_EQ(ran, c.dialogRuns);
    if (ran) EXPECT_EQ(limit, 100u);
    ZEL::String title;
    EXPECT_EQ(doc.GetDisplayInfo().ChannelTitle(title, 1) == u"Flow", c.edited);
    // A confirmed edit is passed on as the difference between old and new settings: one changed
    // title gives one message. In the other cases the sink must stay empty.
    EXPECT_EQ(sink.sent,
              c.edited ? std::vector<std::string>{"title 1 Flow"} : std::vector<std::string>{});
    // Only a device in use is explained to the user. Any other refusal, here E_FAIL, ends without
    // a box and without the dialog.
    EXPECT_EQ(services.shown.size(), c.boxShown ? 1u : 0u);
    if (c.boxShown) EXPECT_EQ(services.shown[0].first, UINT(IDS_DEVICE_IN_USE));
    doc.Detach();
  }
}

TEST_F(SettingsDocTest, TheOwnersPopupsAreDisabledWhileTheDialogRuns) {
  HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  // With WS_POPUP the parent argument makes the window owned by the other one and not its child.
  // It would therefore stay usable if only the owner were disabled.
  HWND popup = CreateWindowExW(0, u"STATIC", u"popup", WS_POPUP, 0, 0, 50, 50, owner, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(owner && popup);
  SettingsDocument doc(nullptr, nullptr);
  // Starts as true so that the test also fails when the dialog function never runs.
  bool enabledDuring = true;
  SettingsDocument::SetChannelSettingsDialog(
      [&](HWND, Trevo::SettingsRep &, DWORD, ISettingsRegistrar *, DisplayMessageSink *,
          const InterfaceArray<ICSDialogControl> &) {
        enabledDuring = IsWindowEnabled(popup);
        return INT_PTR(IDCANCEL);
      });
  // The dialog is cancelled, so the answer is false; the popup must be usable again on this path
  // too.
  EXPECT_FALSE(doc.EditChannelSettings(owner, 0, nullptr));
  // The hook refers to a local variable of this test and must not stay installed after it.
  SettingsDocument::SetChannelSettingsDialog({});
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(popup));
  // The popup goes first, because destroying an owner also destroys the windows it owns and the
  // handle would then no longer be valid.
  DestroyWindow(popup);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace trevotest

namespace trevotest {
namespace {

// Needs a whole document, not just settings, because the replayed messages have to change the
// document's display.
class RegistrarReplayTest : public DocTest {};

// Without installed services the replayed settings are the messages the settings' registrar
// keeps.
TEST_F(RegistrarReplayTest, TheBroadcastReplaysTheRegistrarsMessages) {
  Trevo::SettingsDocument *settings = doc->DataInfo()->SettingsDoc();
  ASSERT_NE(settings, nullptr);
  const Record off = Bool(false);
  CComPtr<IMessage> message;
  ASSERT_EQ(VEKMessageMaker::Get()->MakeMessage(VEKIds::ShowGraticule, VEKMSG_SETTING, 0, nullptr,
                                                &off, &message.p),
            S_OK);
  // Storing alone changes nothing on the display, as the next line checks: the graticule is still
  // shown. It is the broadcast that sends the kept message on and switches it off.
  ASSERT_EQ(settings->Rep().registrar->StoreMessage(message), S_OK);
  ASSERT_TRUE(doc->DataInfo()->Display().graticuleShown);
  doc->SendInitialSettings();
  EXPECT_FALSE(doc->DataInfo()->Display().graticuleShown);
  // Replaying stored settings is not an edit by the user, so the document must not count its
  // settings as modified afterwards.
  EXPECT_FALSE(doc->DataInfo()->SettingsModified());
  // The document observes its settings' subject.
  EXPECT_EQ(Trevo::Host::Get().SettingsNotifier(*doc->DataInfo()), settings->Subject());
}

}  // namespace
}  // namespace trevotest
