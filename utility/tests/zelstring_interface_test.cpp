// The string face through both of its implementations: this library's representations and
// those libvek.so makes. Each case runs against each and must give the same transcript.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/base/utf16.h"
#include "platform/com/com.h"
#include "platform/kernel/module.h"
#include "platform/vek/vek.h"
#include "platform/vek/zelstring.h"
#include "utility/tests/foreign_string.h"
#include "utility/text/zelstring.h"

using ZEL::String;
using ZELString::StringRep;
using ZELString::StringRepBase;

namespace {

// An empty string made by libvek.so (the host component's name), or null.
IZELString *CoreLibraryString() {
  static HMODULE lib = LoadLibraryW(qv::Utf8ToUtf16(QV_VEK_LIBRARY).c_str());
  if (!lib) return nullptr;
  auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
  CComPtr<IVEKClassRegistry> registry;
  if (!get || FAILED(get(CLSID_VEKFrameWork, IID_IVEKClassRegistry,
                         reinterpret_cast<void **>(&registry.p))))
    return nullptr;
  IZELString *name = nullptr;
  registry->GetComponentName(0, &name);
  return name;
}

// A string of the factory's module: room for capacity characters, holding text.
CComPtr<IZELString> Make(IZELString *factory, std::u16string_view text, ULONG capacity = 16) {
  CComPtr<IZELString> s;
  if (FAILED(factory->CreateNew(capacity, &s.p))) return s;
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (FAILED(s->SetFromBSTR(b))) s.Release();
  SysFreeString(b);
  return s;
}

std::string Hr(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case E_FAIL:
      return "E_FAIL";
    case E_POINTER:
      return "E_POINTER";
    case E_NOINTERFACE:
      return "E_NOINTERFACE";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    default:
      return std::to_string(hr);
  }
}
std::string Bool(VARIANT_BOOL b) {
  return b == VARIANT_TRUE ? "true" : b == VARIANT_FALSE ? "false" : "bad";
}
std::string Text(BSTR b) {
  return b ? qv::Utf16ToUtf8(std::u16string(b, SysStringLen(b))) : "null";
}

// The results of one case, in the order they were taken.
struct Transcript {
  std::string text;
  Transcript &operator<<(const std::string &item) {
    if (!text.empty()) text += ' ';
    text += item;
    return *this;
  }
  Transcript &operator<<(const char *item) { return *this << std::string(item); }
  Transcript &operator<<(HRESULT hr) { return *this << Hr(hr); }
  Transcript &operator<<(ULONG n) { return *this << std::to_string(n); }
};

struct Case {
  const char *name;
  std::function<void(IZELString *factory, Transcript &t)> run;
  const char *expected;
};

const Case kCases[] = {
    {"QueryInterface",
     [](IZELString *f, Transcript &t) {
       auto s = Make(f, u"q");
       for (const IID *iid :
            {&IID_IUnknown, &IID_IAutoZELString, &IID_IZELString, &IID_IDispatch}) {
         void *p = reinterpret_cast<void *>(1);
         t << s->QueryInterface(*iid, &p) << (p == s.p ? "self" : p ? "other" : "null");
         if (p == s.p) s->Release();
       }
       t << s->QueryInterface(IID_IUnknown, nullptr);
     },
     "S_OK self S_OK self S_OK self E_NOINTERFACE null E_POINTER"},
    {"AddRef Release IsShared",
     [](IZELString *f, Transcript &t) {
       auto s = Make(f, u"r");
       VARIANT_BOOL shared = 7;
       t << s->AddRef() << s->IsShared(&shared) << Bool(shared);
       t << s->Release() << s->IsShared(&shared) << Bool(shared);
       t << s->IsShared(nullptr);
     },
     "2 S_OK true 1 S_OK false E_POINTER"},
    {"SetFromBSTR",
     [](IZELString *f, Transcript &t) {
       auto s = Make(f, u"", 7);  // room for 7 characters
       BSTR fits = SysAllocString(u"1234567"), tooLong = SysAllocString(u"12345678");
       t << s->SetFromBSTR(tooLong) << s->SetFromBSTR(fits) << s->Length();
       s->AddRef();
       t << s->SetFromBSTR(nullptr);  // shared
       s->Release();
       t << s->SetFromBSTR(nullptr) << s->Length();
       SysFreeString(fits);
       SysFreeString(tooLong);
     },
     "E_FAIL S_OK 7 E_FAIL S_OK 0"},
    {"GetBSTR",
     [](IZELString *f, Transcript &t) {
       BSTR b = SysAllocString(u"old");  // freed by GetBSTR
       t << Make(f, u"")->GetBSTR(&b) << Text(b);
       t << Make(f, u"abc")->GetBSTR(&b) << Text(b);
       SysFreeString(b);
       t << Make(f, u"abc")->GetBSTR(nullptr);
     },
     "S_OK null S_OK abc E_FAIL"},
    {"IsEmpty GetLength Length",
     [](IZELString *f, Transcript &t) {
       for (auto text : {u"", u"four"}) {
         auto s = Make(f, text);
         VARIANT_BOOL empty = 7;
         LONG length = -7;
         t << s->IsEmpty(&empty) << Bool(empty);
         t << s->GetLength(&length) << std::to_string(length) << s->Length();
       }
       auto s = Make(f, u"x");
       t << s->IsEmpty(nullptr) << s->GetLength(nullptr);
     },
     "S_OK true S_OK 0 0 S_OK false S_OK 4 4 E_POINTER E_POINTER"},
    {"IsEqual",
     [](IZELString *f, Transcript &t) {
       auto s = Make(f, u"same");
       String mine(u"same"), other(u"other"), empty;
       auto cut = Make(f, std::u16string_view(u"same\0tail", 9));
       VARIANT_BOOL eq = 7;
       for (IZELString *o : {s.p, mine.AsInterface(), other.AsInterface(), cut.p}) {
         eq = 7;
         t << s->IsEqual(o, &eq) << Bool(eq);
       }
       t << Make(f, u"")->IsEqual(empty.AsInterface(), &eq) << Bool(eq);
       t << s->IsEqual(nullptr, &eq) << s->IsEqual(s, nullptr);
     },
     // Texts compare up to the first NUL.
     "S_OK true S_OK true S_OK false S_OK true S_OK true E_POINTER E_POINTER"},
    {"GetKind GetData Reserved",
     [](IZELString *f, Transcript &t) {
       auto s = Make(f, u"data");
       const char *header = reinterpret_cast<const char *>(s.p);
       t << s->GetKind();
       t << (reinterpret_cast<const char *>(s->GetData()) == header + 32 ? "after-header"
                                                                         : "elsewhere");
       t << qv::Utf16ToUtf8(s->GetData()) << std::to_string(s->Reserved());
     },
     "9 after-header data 0"},
    {"CopyTo",
     [](IZELString *f, Transcript &t) {
       auto s = Make(f, u"abc");
       WCHAR buffer[5] = {u'#', u'#', u'#', u'#', u'#'};
       t << s->CopyTo(7, buffer) << s->CopyTo(8, nullptr);
       t << s->CopyTo(8, buffer) << qv::Utf16ToUtf8(buffer);
       t << (buffer[4] == u'#' ? "unwritten" : "overrun");
     },
     "E_FAIL E_FAIL S_OK abc unwritten"},
    {"GetLengthAndCharSize",
     [](IZELString *f, Transcript &t) {
       auto s = Make(f, u"chars");
       ULONG length = 0, size = 0;
       t << s->GetLengthAndCharSize(&length, &size) << length << size;
       t << s->GetLengthAndCharSize(nullptr, &size) << s->GetLengthAndCharSize(&length, nullptr);
     },
     "S_OK 5 2 E_POINTER E_POINTER"},
    {"CreateNew GetCapacity Destroy",
     [](IZELString *f, Transcript &t) {
       for (ULONG n : {0u, 7u, 20u}) {
         IZELString *made = nullptr;
         ULONG capacity = 0;
         t << f->CreateNew(n, &made) << made->GetCapacity(&capacity) << capacity << made->Length();
         // Made by the same module: the same interface table.
         t << (*reinterpret_cast<void **>(made) == *reinterpret_cast<void **>(f) ? "same"
                                                                                 : "other");
         t << made->Release();  // the module's Destroy frees it
       }
       // Sizes whose byte count or NUL would not fit; nothing is allocated.
       for (ULONG n : {StringRepBase::kMaxCapacity, 0xFFFFFFFFu}) {
         IZELString *made = reinterpret_cast<IZELString *>(1);
         t << f->CreateNew(n, &made) << (made ? "set" : "null");
       }
       t << f->CreateNew(8, nullptr) << f->GetCapacity(nullptr);
     },
     "S_OK S_OK 7 0 same 0 S_OK S_OK 7 0 same 0 S_OK S_OK 20 0 same 0 "
     "E_OUTOFMEMORY null E_OUTOFMEMORY null E_POINTER E_POINTER"},
    {"GetVariant",
     [](IZELString *f, Transcript &t) {
       VARIANT v{};
       v.vt = VT_EMPTY;
       t << Make(f, u"xyz")->GetVariant(&v) << std::to_string(v.vt) << Text(v.bstrVal);
       SysFreeString(v.bstrVal);
       v.vt = VT_EMPTY;
       t << Make(f, u"")->GetVariant(&v) << std::to_string(v.vt) << Text(v.bstrVal);
       t << Make(f, u"")->GetVariant(nullptr);
     },
     "S_OK 8 xyz S_OK 8 null E_POINTER"},
};

}  // namespace

TEST(ZelStringInterface, BothImplementationsAnswerAlike) {
  CComPtr<IZELString> core;
  core.Attach(CoreLibraryString());
  ASSERT_NE(core, nullptr) << "no string from " << QV_VEK_LIBRARY;
  ASSERT_FALSE(StringRep::IsOwn(core));
  String own(u"factory");
  ASSERT_TRUE(StringRep::IsOwn(own.AsInterface()));
  for (const Case &c : kCases) {
    Transcript mine, theirs;
    c.run(own.AsInterface(), mine);
    c.run(core, theirs);
    EXPECT_EQ(mine.text, c.expected) << c.name << " (utility)";
    EXPECT_EQ(theirs.text, c.expected) << c.name << " (libvek.so)";
  }
}

// A ZEL::String holds the core library's strings in place: it counts them where they are,
// and the core library frees them.
TEST(ZelStringInterface, StringsShareTheCoreLibrarysRepresentations) {
  CComPtr<IZELString> core;
  core.Attach(CoreLibraryString());
  ASSERT_NE(core, nullptr);
  CComPtr<IZELString> text = Make(core, u"from the core");
  ASSERT_NE(text, nullptr);
  {
    String s = String::FromInterface(text);
    EXPECT_EQ(s.c_str(), text->GetData());
    EXPECT_EQ(s.RefCount(), 2);
    String copy = s;
    EXPECT_EQ(s.RefCount(), 3);
    copy.AppendChar(u'!');  // copy on write: the core's text stays
    EXPECT_EQ(copy, u"from the core!");
    EXPECT_TRUE(StringRep::IsOwn(copy.AsInterface()));
    EXPECT_EQ(s.RefCount(), 2);
    VARIANT_BOOL eq = VARIANT_FALSE;
    EXPECT_EQ(text->IsEqual(String(u"from the core").AsInterface(), &eq), S_OK);
    EXPECT_EQ(eq, VARIANT_TRUE);
  }
  EXPECT_EQ(text->AddRef(), 2u);
  EXPECT_EQ(text->Release(), 1u);

  // Attach adopts the received reference in place; the string's end hands the
  // representation back to the core library.
  IZELString *received = Make(core, u"handed over").Detach();
  String s;
  s.Attach(received);
  EXPECT_EQ(s.RefCount(), 1);
  EXPECT_EQ(s.c_str(), received->GetData());
  // A narrow copy lives only in this library's representations: the text moves to one.
  EXPECT_STREQ(s.ToNarrow(), "handed over");
  EXPECT_TRUE(StringRep::IsOwn(s.AsInterface()));
  EXPECT_EQ(s, u"handed over");
}

// Another implementation's text, 16- or 8-bit, reads the same in both modules: here through
// ZEL::String, there through a service that keeps the text it is given.
TEST(ZelStringInterface, BothModulesReadOtherImplementationsAlike) {
  static HMODULE lib = LoadLibraryW(qv::Utf8ToUtf16(QV_VEK_LIBRARY).c_str());
  ASSERT_NE(lib, nullptr);
  auto get = reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
  CComPtr<IMessageFactory> names;
  ASSERT_EQ(get(CLSID_VEKFrameWork, IID_IMessageFactory, reinterpret_cast<void **>(&names.p)),
            S_OK);
  DWORD id = 0x7F000100;
  for (bool narrow : {false, true}) {
    ForeignString foreign(u"foreign text", narrow);
    EXPECT_EQ(String::FromInterface(&foreign), u"foreign text") << narrow;
    ASSERT_EQ(names->RegisterIdName(++id, &foreign), S_OK);
    CComPtr<IZELString> kept;
    ASSERT_EQ(names->GetNameOfId(0, id, &kept.p), S_OK);
    EXPECT_EQ(String::FromInterface(kept), u"foreign text") << narrow;
    EXPECT_EQ(foreign.m_refs, 1u);
  }
}
