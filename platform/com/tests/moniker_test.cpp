// Monikers: display names, the stream form byte for byte, reading it back; the running
// object table and active objects; bind contexts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/codepage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the whole content regardless of the current position and leaves the stream at its end,
// so a caller that wants to load from it has to seek back first.
Bytes StreamBytes(IStream *s) {
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  Bytes b(static_cast<size_t>(st.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  s->Read(b.data(), static_cast<ULONG>(b.size()), &got);
  return b;
}

// The name is allocated by the moniker and freed here; a null result becomes an empty string after
// the failed check.
std::u16string Display(IMoniker *m) {
  LPOLESTR text = nullptr;
  EXPECT_EQ(m->GetDisplayName(nullptr, nullptr, &text), S_OK);
  std::u16string s = text ? text : u"";
  CoTaskMemFree(text);
  return s;
}

void Append(Bytes &b, std::initializer_list<uint8_t> l) { b.insert(b.end(), l); }
// Copies the terminating NUL too, which the length fields in these streams also count.
void AppendText(Bytes &b, const char *s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }
// Writes the low byte first: 16 becomes 10 00 00 00.
void AppendU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Class IDs of the system monikers differ only in the first byte: 0x03 is the file moniker, 0x04
// the item and 0x09 the composite.
void AppendClass(Bytes &b, uint8_t kind) {
  Append(b, {kind, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46});
}

// The "Link Source" moniker of a document's selection: the file, "!\", then "!Sel1".
IMoniker *LinkMoniker(const char16_t *path) {
  IMoniker *file = nullptr, *root = nullptr, *item = nullptr, *a = nullptr, *b = nullptr;
  EXPECT_EQ(CreateFileMoniker(path, &file), S_OK);
  EXPECT_EQ(CreateItemMoniker(u"!", u"\\", &root), S_OK);
  EXPECT_EQ(CreateItemMoniker(u"!", u"Sel1", &item), S_OK);
  // Composes from left to right. The composites hold their own references, so the pieces can be
  // released here and the caller owns only the result.
  EXPECT_EQ(file->ComposeWith(root, FALSE, &a), S_OK);
  EXPECT_EQ(a->ComposeWith(item, FALSE, &b), S_OK);
  file->Release();
  root->Release();
  item->Release();
  a->Release();
  return b;
}

// Saved monikers contain ANSI text, so the expected bytes depend on the code page. It is fixed for
// each test and the previous one put back afterwards.
class MonikerTest : public ::testing::Test {
 protected:
  void SetUp() override { oldCp = qv::SetAnsiCodePage(1252); }
  void TearDown() override { qv::SetAnsiCodePage(oldCp); }
  UINT oldCp = 0;
};

TEST_F(MonikerTest, ComposedFileAndItemsSaveByteForByte) {
  IMoniker *m = LinkMoniker(u"/home/u/rec.trv");
  EXPECT_EQ(Display(m), u"/home/u/rec.trv!\\!Sel1");
  DWORD kind = 0;
  m->IsSystemMoniker(&kind);
  EXPECT_EQ(kind, MKSYS_GENERICCOMPOSITE);
  IMoniker *file = nullptr;
  CreateFileMoniker(u"/home/u/rec.trv", &file);
  IMoniker *same = nullptr;
  // Composing with nothing gives the same moniker back with another reference, which is why it is
  // released separately.
  EXPECT_EQ(file->ComposeWith(nullptr, FALSE, &same), S_OK);
  EXPECT_EQ(same, file);
  same->Release();
  IMoniker *none = nullptr;
  // TRUE allows only a composition that needs no generic composite; a file followed by this one
  // has none.
  EXPECT_EQ(file->ComposeWith(m, TRUE, &none), MK_E_NEEDGENERIC);
  EXPECT_EQ(none, nullptr);
  file->Release();

  IStream *s = SHCreateMemStream(nullptr, 0);
  IPersistStream *ps = nullptr;
  ASSERT_EQ(m->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps)), S_OK);
  ASSERT_EQ(OleSaveToStream(ps, s), S_OK);
  ps->Release();

  Bytes want;
  AppendClass(want, 0x09);
  // Three parts on one level, although they were composed in two steps: the composite is
  // flattened. Each part follows with its own class ID.
  AppendU32(want, 3);
  AppendClass(want, 0x03);
  Append(want, {0, 0});
  // 15 characters and the NUL.
  AppendU32(want, 16);
  AppendText(want, "/home/u/rec.trv");
  Append(want, {0xFF, 0xFF, 0xAD, 0xDE});
  want.insert(want.end(), 20, 0);
  // No UTF-16 part follows, since the path fits the ANSI code page.
  AppendU32(want, 0);
  AppendClass(want, 0x04);
  // The item's delimiter and name each carry their own length, NUL included: 2 for "!" and 5 for
  // "Sel1".
  AppendU32(want, 2);
  AppendText(want, "!");
  AppendU32(want, 2);
  AppendText(want, "\\");
  AppendClass(want, 0x04);
  AppendU32(want, 2);
  AppendText(want, "!");
  AppendU32(want, 5);
  AppendText(want, "Sel1");
  EXPECT_EQ(StreamBytes(s), want);

  // Reading the bytes left the stream at its end.
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  IMoniker *back = nullptr;
  ASSERT_EQ(OleLoadFromStream(s, IID_IMoniker, reinterpret_cast<void **>(&back)), S_OK);
  EXPECT_EQ(Display(back), u"/home/u/rec.trv!\\!Sel1");
  EXPECT_EQ(back->IsEqual(m), S_OK);
  IEnumMoniker *parts = nullptr;
  ASSERT_EQ(back->Enum(TRUE, &parts), S_OK);
  IMoniker *part[4] = {};
  ULONG n = 0;
  parts->Next(4, part, &n);
  EXPECT_EQ(n, 3u);
  for (ULONG i = 0; i < n; ++i) part[i]->Release();
  parts->Release();
  back->Release();
  s->Release();
  m->Release();
}

TEST_F(MonikerTest, TextsOutsideTheAnsiPageKeepTheirUtf16Form) {
  IMoniker *file = nullptr, *item = nullptr;
  CreateFileMoniker(u"/tmp/\u0416", &file);
  CreateItemMoniker(u"!", u"\u0416", &item);
  IStream *s = SHCreateMemStream(nullptr, 0);
  IPersistStream *ps = nullptr;
  file->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps));
  // Save is called directly, so no class ID comes first; OleSaveToStream would have written one.
  ps->Save(s, TRUE);
  ps->Release();
  Bytes want{0, 0};
  // The character has no place in code page 1252 and becomes "?", so the ANSI form is 6 characters
  // and the NUL.
  AppendU32(want, 7);
  AppendText(want, "/tmp/?");
  Append(want, {0xFF, 0xFF, 0xAD, 0xDE});
  want.insert(want.end(), 20, 0);
  // The size of what follows: 4 bytes of length, 2 more bytes and 12 bytes of text make 18. The 12
  // are six UTF-16 units without a NUL.
  AppendU32(want, 18);
  AppendU32(want, 12);
  Append(want, {3, 0, '/', 0, 't', 0, 'm', 0, 'p', 0, '/', 0, 0x16, 0x04});
  EXPECT_EQ(StreamBytes(s), want);
  s->Release();

  s = SHCreateMemStream(nullptr, 0);
  item->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps));
  ps->Save(s, TRUE);
  ps->Release();
  Bytes itemWant;
  AppendU32(itemWant, 2);
  AppendText(itemWant, "!");
  // One length covers both forms: "?" and its NUL, then the two bytes of the UTF-16 unit.
  AppendU32(itemWant, 4);
  AppendText(itemWant, "?");
  Append(itemWant, {0x16, 0x04});
  EXPECT_EQ(StreamBytes(s), itemWant);
  s->Release();

  IMoniker *both = nullptr;
  CreateGenericComposite(file, item, &both);
  s = SHCreateMemStream(nullptr, 0);
  both->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps));
  OleSaveToStream(ps, s);
  ps->Release();
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  IMoniker *back = nullptr;
  ASSERT_EQ(OleLoadFromStream(s, IID_IMoniker, reinterpret_cast<void **>(&back)), S_OK);
  // The name comes from the UTF-16 forms; from the ANSI ones it would show question marks.
  EXPECT_EQ(Display(back), u"/tmp/\u0416!\u0416");
  back->Release();
  s->Release();
  both->Release();
  file->Release();
  item->Release();
}

TEST_F(MonikerTest, MalformedStreamsGiveNoObject) {
  auto withClass = [](uint8_t kind, Bytes rest) {
    Bytes b;
    AppendClass(b, kind);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  // Twelve composites, each announcing one part that is the next composite. The input also ends
  // there, so E_INVALIDARG and not a read fault shows that depth is checked before the data runs
  // out.
  Bytes nested;
  for (int i = 0; i < 12; ++i) {
    AppendClass(nested, 0x09);
    AppendU32(nested, 1);
  }
  // Two kinds of failure are kept apart: data that ends too early is a read fault, while lengths
  // or contents that cannot be right are invalid arguments. The odd item has 3 bytes, of which "!"
  // and its NUL leave one, half a UTF-16 unit. The oversized file length is 32768.
  struct Case {
    const char *what;
    Bytes bytes;
    HRESULT want;
  } cases[] = {
      {"short class", {0x03, 0x03}, STG_E_READFAULT},
      {"unknown class", Bytes(16, 0x11), REGDB_E_CLASSNOTREG},
      {"file cut short", withClass(0x03, {0, 0, 16, 0, 0, 0, 'a'}), STG_E_READFAULT},
      {"file without NUL", withClass(0x03, {0, 0, 1, 0, 0, 0, 'a'}), E_INVALIDARG},
      {"file length too large", withClass(0x03, {0, 0, 0, 0x80, 0, 0}), E_INVALIDARG},
      {"item without NUL", withClass(0x04, {2, 0, 0, 0, '!', '!'}), E_INVALIDARG},
      {"item odd UTF-16 part", withClass(0x04, {3, 0, 0, 0, '!', 0, 'x'}), E_INVALIDARG},
      {"item too long", withClass(0x04, {0, 0, 0, 1}), E_INVALIDARG},
      {"composite of none", withClass(0x09, {0, 0, 0, 0}), E_INVALIDARG},
      {"composite nested too deep", nested, E_INVALIDARG},
  };
  for (auto &c : cases) {
    IStream *s = SHCreateMemStream(c.bytes.data(), static_cast<UINT>(c.bytes.size()));
    // A non-null start value proves that a failed load clears the output; the pointer is never
    // followed.
    IMoniker *m = reinterpret_cast<IMoniker *>(1);
    EXPECT_EQ(OleLoadFromStream(s, IID_IMoniker, reinterpret_cast<void **>(&m)), c.want) << c.what;
    EXPECT_EQ(m, nullptr) << c.what;
    s->Release();
  }
}

// Builds the stream form of a file moniker with a chosen number of up steps, so that a few bytes
// can stand for a very long display name.
Bytes FileBytes(uint16_t anti, const char *path) {
  Bytes b;
  AppendClass(b, 0x03);
  Append(b, {static_cast<uint8_t>(anti), static_cast<uint8_t>(anti >> 8)});
  AppendU32(b, static_cast<uint32_t>(std::strlen(path) + 1));
  AppendText(b, path);
  Append(b, {0xFF, 0xFF, 0xAD, 0xDE});
  b.insert(b.end(), 20, 0);
  AppendU32(b, 0);
  return b;
}

// An item "!" + text whose stream form is an empty ANSI part and the UTF-16 text.
Bytes WideItemBytes(const std::u16string &text) {
  Bytes b;
  AppendClass(b, 0x04);
  AppendU32(b, 2);
  AppendText(b, "!");
  // The NUL of the empty ANSI text plus two bytes for each unit: "x" gives 3.
  AppendU32(b, static_cast<uint32_t>(1 + 2 * text.size()));
  b.push_back(0);
  for (char16_t c : text) Append(b, {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  return b;
}

Bytes ReadFile(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  Bytes b;
  if (!f) return b;
  // An int, so that a 0xFF byte is not mistaken for EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return b;
}

// Loads the bytes; a moniker read saves and reads back to the same display name.
HRESULT LoadSaveLoad(const Bytes &bytes, std::u16string *name = nullptr) {
  IStream *s = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  IMoniker *m = nullptr;
  HRESULT hr = OleLoadFromStream(s, IID_IMoniker, reinterpret_cast<void **>(&m));
  // The moniker must not need its source stream after loading.
  s->Release();
  // Returns before name is touched, so a refused stream leaves it as it was.
  if (FAILED(hr)) return hr;
  std::u16string first = Display(m);
  if (name) *name = first;
  IPersistStream *ps = nullptr;
  m->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps));
  IStream *out = SHCreateMemStream(nullptr, 0);
  EXPECT_EQ(OleSaveToStream(ps, out), S_OK);
  LARGE_INTEGER zero{};
  out->Seek(zero, STREAM_SEEK_SET, nullptr);
  IMoniker *again = nullptr;
  EXPECT_EQ(OleLoadFromStream(out, IID_IMoniker, reinterpret_cast<void **>(&again)), S_OK);
  if (again) {
    EXPECT_TRUE(Display(again) == first);
    again->Release();
  }
  out->Release();
  ps->Release();
  m->Release();
  return hr;
}

TEST_F(MonikerTest, WhatIsReadSavesAndReadsBack) {
  // Each half announces 600 parts, but flattening them into one composite gives 1200. The limit
  // has to hold for the flat count, not just for the number read from the stream.
  Bytes tooMany;
  AppendClass(tooMany, 0x09);
  AppendU32(tooMany, 2);
  for (int half = 0; half < 2; ++half) {
    AppendClass(tooMany, 0x09);
    AppendU32(tooMany, 600);
    for (int i = 0; i < 600; ++i) {
      Bytes item = WideItemBytes(u"x");
      tooMany.insert(tooMany.end(), item.begin(), item.end());
    }
  }
  // The text takes 60000 bytes as UTF-16. A "?" for each character would add 30000 more when
  // saving, so the ANSI form has to be left out for the result to be read back.
  Bytes longWide = WideItemBytes(std::u16string(30000, u'\u0416'));
  // One such file shows as 30002 characters: three for each of the 10000 up steps and two for
  // "/a". Two make 60004 and are accepted; three would make 90006 and are refused.
  auto longFiles = [](int n) {
    Bytes b;
    AppendClass(b, 0x09);
    AppendU32(b, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
      Bytes file = FileBytes(10000, "/a");
      b.insert(b.end(), file.begin(), file.end());
    }
    return b;
  };
  struct Case {
    const char *what;
    Bytes bytes;
    HRESULT want;
    // Zero skips the check. An item text that starts with NUL shows only its "!", hence a length
    // of 1.
    size_t length;  // of the display name, when read
  } cases[] = {
      // A file of 42752 up steps, then items, the last of UTF-16 text with a NUL.
      {"found by fuzzing",
       ReadFile(std::string(QV_SOURCE_DIR) + "/platform/com/tests/data/moniker_crash_3edcb447.bin"),
       E_INVALIDARG, 0},
      {"item text starting with NUL", WideItemBytes(std::u16string(u"\0\uC000x", 3)), S_OK, 1},
      {"UTF-16 item text its ANSI form cannot hold in the limit", longWide, S_OK, 30001},
      {"file of many up steps", FileBytes(10000, "/a"), S_OK, 30002},
      {"file of too many up steps", FileBytes(0xFFFF, "/a"), E_INVALIDARG, 0},
      {"composite too many once flat", tooMany, E_INVALIDARG, 0},
      {"composite of two long paths", longFiles(2), S_OK, 60004},
      {"composite of three long paths", longFiles(3), E_INVALIDARG, 0},
  };
  for (auto &c : cases) {
    std::u16string name;
    EXPECT_EQ(LoadSaveLoad(c.bytes, &name), c.want) << c.what;
    if (c.length) {
      EXPECT_EQ(name.size(), c.length) << c.what;
    }
  }
}

TEST_F(MonikerTest, PathsTheReaderRefusesAreNotSaved) {
  for (size_t length : {size_t{32768}, size_t{32766}}) {
    // The second is short enough as a path but too long in its UTF-16 form.
    std::u16string path(length, length == 32768 ? u'a' : u'\u0416');
    IMoniker *file = nullptr;
    // Creating the moniker succeeds; the limit applies when it is saved, so that nothing is
    // written that the reader would reject.
    ASSERT_EQ(CreateFileMoniker(path.c_str(), &file), S_OK);
    IPersistStream *ps = nullptr;
    file->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps));
    IStream *s = SHCreateMemStream(nullptr, 0);
    EXPECT_EQ(OleSaveToStream(ps, s), E_INVALIDARG) << length;
    s->Release();
    ps->Release();
    file->Release();
  }
}

// A minimal object whose reference count the tests can read; it starts at 1, held by the test.
class Thing final : public qv::UnknownImpl<IUnknown> {};

TEST_F(MonikerTest, RunningObjectTableCookies) {
  IRunningObjectTable *rot = nullptr;
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  EXPECT_EQ(GetRunningObjectTable(1, &rot), E_INVALIDARG);
  // Fetched again because the refused call was given the same variable. Two calls succeeded, so
  // the table is released twice at the end.
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  auto *doc = new Thing;
  IMoniker *m = LinkMoniker(u"/home/u/run.trv");
  // An equal but separate moniker: the table has to compare monikers by value, not by pointer.
  IMoniker *again = LinkMoniker(u"/home/u/run.trv");

  DWORD strong = 0, weak = 0;
  ASSERT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, doc, m, &strong), S_OK);
  EXPECT_NE(strong, 0u);
  EXPECT_EQ(doc->RefCount(), 2u) << "kept alive";
  // A success code, not a refusal: the entry is made and gets its own cookie, which also has to be
  // revoked.
  EXPECT_EQ(rot->Register(0, doc, again, &weak), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(weak, strong);
  EXPECT_EQ(doc->RefCount(), 2u) << "a weak entry holds nothing";
  EXPECT_EQ(rot->IsRunning(again), S_OK);
  // Without a bind context the moniker still finds the object in the table.
  EXPECT_EQ(m->IsRunning(nullptr, nullptr, nullptr), S_OK);

  IUnknown *found = nullptr;
  ASSERT_EQ(rot->GetObject(again, &found), S_OK);
  EXPECT_EQ(found, static_cast<IUnknown *>(doc));
  found->Release();
  IUnknown *bound = nullptr;
  ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IUnknown, reinterpret_cast<void **>(&bound)),
            S_OK);
  bound->Release();

  FILETIME t{123, 456}, got{};
  EXPECT_EQ(rot->NoteChangeTime(strong, &t), S_OK);
  EXPECT_EQ(rot->GetTimeOfLastChange(m, &got), S_OK);
  EXPECT_EQ(got.dwLowDateTime, 123u);
  EXPECT_EQ(rot->NoteChangeTime(0xBAD, &t), E_INVALIDARG);

  IEnumMoniker *e = nullptr;
  ASSERT_EQ(rot->EnumRunning(&e), S_OK);
  IMoniker *listed[8] = {};
  ULONG n = 0;
  e->Next(8, listed, &n);
  // One moniker for each registration, even though the two are equal.
  EXPECT_EQ(n, 2u);
  for (ULONG i = 0; i < n; ++i) listed[i]->Release();
  e->Release();

  EXPECT_EQ(rot->Revoke(strong), S_OK);
  EXPECT_EQ(doc->RefCount(), 1u);
  EXPECT_EQ(rot->Revoke(strong), E_INVALIDARG) << "revoked once";
  // Revoking removes a single entry; the moniker counts as running until the last one is gone.
  EXPECT_EQ(rot->IsRunning(m), S_OK) << "the weak entry remains";
  EXPECT_EQ(rot->Revoke(weak), S_OK);
  EXPECT_EQ(rot->IsRunning(m), S_FALSE);
  EXPECT_EQ(rot->GetObject(m, &found), MK_E_UNAVAILABLE);
  EXPECT_EQ(found, nullptr);

  // Active objects: weak holds no reference.
  const CLSID cls = qv::MakeGuid("{84E2F6BA-3A5A-45E7-B5D4-9B365EC52C17}");
  DWORD active = 0;
  ASSERT_EQ(RegisterActiveObject(doc, cls, ACTIVEOBJECT_WEAK, &active), S_OK);
  // Since no reference is held, the registration has to be revoked before the object goes away.
  EXPECT_EQ(doc->RefCount(), 1u);
  ASSERT_EQ(GetActiveObject(cls, nullptr, &found), S_OK);
  EXPECT_EQ(found, static_cast<IUnknown *>(doc));
  found->Release();
  EXPECT_EQ(RevokeActiveObject(active, nullptr), S_OK);
  EXPECT_EQ(GetActiveObject(cls, nullptr, &found), MK_E_UNAVAILABLE);
  EXPECT_EQ(RevokeActiveObject(active, nullptr), E_INVALIDARG);

  m->Release();
  again->Release();
  doc->Release();
  rot->Release();
  rot->Release();
}

TEST_F(MonikerTest, BindContextKeepsBoundObjectsAndParameters) {
  IBindCtx *bc = nullptr;
  EXPECT_EQ(CreateBindCtx(1, &bc), E_INVALIDARG);
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  auto *a = new Thing;
  EXPECT_EQ(bc->RegisterObjectBound(a), S_OK);
  // The context keeps a bound object alive until it is released itself.
  EXPECT_EQ(a->RefCount(), 2u);
  WCHAR key[] = u"key";
  EXPECT_EQ(bc->RegisterObjectParam(key, a), S_OK);
  IUnknown *p = nullptr;
  EXPECT_EQ(bc->GetObjectParam(key, &p), S_OK);
  // GetObjectParam gave a reference of its own; keeping it would spoil the count checked at the
  // end.
  p->Release();
  // The caller states the structure's size so the context knows how much it may fill in.
  BIND_OPTS opts{sizeof(BIND_OPTS), 0, 0, 0};
  EXPECT_EQ(bc->GetBindOptions(&opts), S_OK);
  EXPECT_EQ(opts.grfMode, STGM_READWRITE);
  IRunningObjectTable *rot = nullptr;
  EXPECT_EQ(bc->GetRunningObjectTable(&rot), S_OK);
  rot->Release();
  bc->Release();
  // Releasing the context drops both the bound object's reference and the parameter's, leaving the
  // test's own.
  EXPECT_EQ(a->RefCount(), 1u);
  a->Release();
}

}  // namespace
