// Reads back the resources compiled from tests/data/all.rc into this test program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/base/utf16.h"
#include "platform/kernel/error.h"
#include "platform/kernel/module.h"
#include "platform/kernel/version.h"
#include "platform/resources/blob.h"
#include "platform/resources/resources.h"
#include "platform/resources/tests/data/include/test_ids.h"
#include "tools/rc/blob_format.h"

namespace {

using Bytes = std::vector<BYTE>;

// Opens in binary mode so the bytes come through as stored. A file that cannot be opened gives an
// empty vector rather than an error, so a wrong path shows up as a failed comparison in the
// calling test.
Bytes ReadTestFile(const std::string &name) {
  std::ifstream in(std::string(QV_RES_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return Bytes(s.begin(), s.end());
}

// Copies the bytes because std::span has no operator==, while a vector can be compared and printed
// by gtest.
Bytes ToVector(std::span<const BYTE> s) { return Bytes(s.begin(), s.end()); }

// Little-endian reading over resource bytes, as the template readers of the window
// system would do it.
class Cursor {
 public:
  explicit Cursor(std::span<const BYTE> b) : b_(b) {}
  WORD U16() {
    EXPECT_LE(pos_ + 2, b_.size());
    // Low byte first: the bytes 0x09 0x14 give 0x1409.
    WORD v = static_cast<WORD>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  DWORD U32() {
    // The low word is read in a statement of its own because the operands of | have no fixed order
    // of evaluation. With both calls in one expression the halves could be swapped.
    DWORD lo = U16();
    return lo | (static_cast<DWORD>(U16()) << 16);
  }
  BYTE U8() { return b_[pos_++]; }
  // The loop consumes the terminating NUL without storing it, so the position ends on the field
  // after the text. An empty text still moves on by two bytes.
  std::u16string Text() {
    std::u16string s;
    while (WORD c = U16()) s.push_back(c);
    return s;
  }
  // "#123" for an ordinal, else the text.
  std::u16string NameOrOrd() {
    // 0xFFFF marks an ordinal, and the marker has to be consumed before the number. The bytes FF
    // FF 82 00 come back as "#130", which lets the tests hold names and ordinals in one string
    // field.
    if (b_[pos_] == 0xFF && b_[pos_ + 1] == 0xFF) {
      U16();
      return u"#" + qv::Widen(std::to_string(U16()));
    }
    return Text();
  }
  // Rounds up to a multiple of four counted from the start of the span, not from the memory
  // address: 38 becomes 40 and 40 stays 40. The span must therefore begin where the template's own
  // alignment is counted from.
  void Align4() { pos_ = (pos_ + 3) & ~size_t{3}; }
  size_t pos() const { return pos_; }
  void Seek(size_t p) { pos_ = p; }

 private:
  std::span<const BYTE> b_;
  size_t pos_ = 0;
};

// Sets the calling thread's UI language for one scope, so that a test which returns early on a
// failed ASSERT still puts it back. Language 0 returns the thread to the user default, not to the
// value it had before, so these scopes are not meant to nest.
class UiLanguage {
 public:
  explicit UiLanguage(LANGID l) { SetThreadUILanguage(l); }
  ~UiLanguage() { SetThreadUILanguage(0); }
};

// Goes through the public call with a null module, meaning the program itself. The result's length
// comes from the return value, so an absent string, for which LoadStringW returns 0, reads as an
// empty one; FindString is what tells a missing string apart.
std::u16string Load(UINT id) {
  char16_t buf[512];
  int n = LoadStringW(nullptr, id, buf, 512);
  return std::u16string(buf, static_cast<size_t>(n));
}

TEST(Strings, BlockHoldsSixteenCountedStrings) {
  // 101 and 111 share block 101 / 16 + 1 = 7, at positions 5 and 15.
  UiLanguage nz(0x1409);
  std::span<const BYTE> block = qv::res::ResourceBytes(nullptr, RT_STRING, MAKEINTRESOURCEW(7));
  Cursor c(block);
  std::vector<std::u16string> strings;
  // A slot is a count followed by that many UTF-16 units, with no NUL and no index in front.
  // Position 15 can thus be reached just by walking over the fifteen slots before it, where an
  // empty slot is a single zero word.
  for (int i = 0; i < 16; ++i) {
    WORD n = c.U16();
    std::u16string s;
    for (WORD k = 0; k < n; ++k) s.push_back(c.U16());
    strings.push_back(s);
  }
  // The sixteen slots must use up the block exactly, with nothing after the last one.
  EXPECT_EQ(c.pos(), block.size());
  EXPECT_EQ(strings[5], u"Hello, TREVO");
  EXPECT_EQ(strings[15], u"Last");
  // Block 7 starts at id (7 - 1) * 16 = 96, so these positions are the ids 96, 97, 100, 102 and
  // 110, which have no string.
  for (int i : {0, 1, 4, 6, 14}) EXPECT_TRUE(strings[static_cast<size_t>(i)].empty()) << i;
}

TEST(Strings, LoadStringW) {
  UiLanguage nz(0x1409);
  EXPECT_EQ(Load(IDS_HELLO), u"Hello, TREVO");
  EXPECT_EQ(Load(IDS_LAST_IN_BLOCK), u"Last");
  EXPECT_EQ(Load(57345), u"The map input stream was unreadable.");
  EXPECT_EQ(Load(MAKE_ID(20, 1)), u"Made by macro");
  EXPECT_EQ(Load(IDS_FRAGMENT), u"From the fragment");
  EXPECT_EQ(Load(500), u"joined text");
  EXPECT_EQ(Load(0772), u"defined by the build");  // octal 506
  EXPECT_EQ(Load(501), u"wide \u263A");
  EXPECT_EQ(Load(IDS_ESCAPES),
            u"Tab\there\nquote \"q\" doubled \"d\" back\\slash A caf\u00e9 \u2013 dash");
  // Absent: id 0, an empty slot of an existing block, a block that does not exist.
  for (UINT id : {0u, 102u, 5000u, 65535u}) EXPECT_EQ(Load(id), u"") << id;

  // Filled with 'x' so that a missing terminator would show in the comparison below. A size of 5
  // leaves room for four units and the NUL, hence "Hell" and a return value of 4.
  char16_t small[5] = {u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LoadStringW(nullptr, IDS_HELLO, small, 5), 4);
  EXPECT_EQ(std::u16string(small), u"Hell");
  // An absent string returns 0 and still writes a NUL, so the text left from the previous call
  // does not survive in the buffer.
  EXPECT_EQ(LoadStringW(nullptr, 102, small, 5), 0);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(LoadStringW(nullptr, IDS_HELLO, nullptr, 5), 0);

  // With no buffer size, a read-only pointer into the block, not NUL-terminated.
  const char16_t *p = nullptr;
  // With size 0 the buffer argument is taken as the address of a pointer to fill in, which is why
  // &p is cast to LPWSTR. The returned 12 is then the one way to know where the text ends.
  int n = LoadStringW(nullptr, IDS_HELLO, reinterpret_cast<LPWSTR>(&p), 0);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(std::u16string(p, 12), u"Hello, TREVO");
  EXPECT_EQ(p[12], 0);  // the next string's count (the slot after it is empty)
  EXPECT_EQ(LoadStringW(nullptr, 102, reinterpret_cast<LPWSTR>(&p), 0), 0);
}

TEST(Languages, FallbackPicksTheRightTable) {
  struct Case {
    LANGID ui;
    UINT id;
    const char16_t *text;
  };
  // A language id holds the primary language in its low ten bits and the sub-language above them.
  // 0x0807 has primary 0x07 and sub-language 2; with no table of its own it falls back to
  // sub-language 1 of the same primary, 0x0407.
  const Case cases[] = {
      {0x1409, IDS_LANG, u"English (NZ)"},   // exact
      {0x0407, IDS_LANG, u"Deutsch"},        // exact
      {0x0807, IDS_LANG, u"Deutsch"},        // primary language, default sub-language
      {0x040C, IDS_LANG, u"Neutral"},        // no French: the neutral table
      {0x040C, IDS_HELLO, u"Hello, TREVO"},  // only one table holds the block
      {0x0407, IDS_LANG_GERMAN_ONLY, u"Nur Deutsch"},
      // The block is chosen, then the string: the NZ block of 300..315 lacks 301.
      {0x1409, IDS_LANG_GERMAN_ONLY, u""},
  };
  for (const Case &c : cases) {
    // Built anew for each case, so the thread is back on the user default before the next language
    // is set.
    UiLanguage ui(c.ui);
    EXPECT_EQ(Load(c.id), c.text) << std::hex << c.ui << " " << std::dec << c.id;
  }
}

// A language passed to FindString is taken exactly, with no fallback: the greeting exists in
// another language, yet asking for 0x0407 finds nothing. Without that argument the thread's
// language decides, and French, which has no table, ends at the neutral one.
TEST(Languages, FindStringForOneLanguageThenTheDefault) {
  UiLanguage fr(0x040C);
  EXPECT_EQ(qv::res::FindString(nullptr, IDS_LANG, 0x0407), u"Deutsch");
  EXPECT_EQ(qv::res::FindString(nullptr, IDS_LANG, 0x1409), u"English (NZ)");
  EXPECT_FALSE(qv::res::FindString(nullptr, IDS_HELLO, 0x0407));  // no German block
  EXPECT_EQ(qv::res::FindString(nullptr, IDS_HELLO), u"Hello, TREVO");
  EXPECT_EQ(qv::res::FindString(nullptr, IDS_LANG), u"Neutral");
  // Id 102 lies in a block that exists but its slot is empty. FindString reports that as no
  // string, where LoadStringW gives an empty text.
  EXPECT_FALSE(qv::res::FindString(nullptr, 102));
}

// ChooseLanguage returns an index into the list, not a language. Each row leaves out the matches
// of the steps before it, so the step named beside it has to decide. In the second row 0x1409 has
// primary 0x09, and 0x0009 wins over 0x0409; in the third, 0x0409 wins although the neutral 0x0000
// stands first.
TEST(Languages, ChooseLanguageOrder) {
  using V = std::vector<LANGID>;
  struct Case {
    V langs;
    LANGID preferred;
    LANGID expect;
  };
  const Case cases[] = {
      {{0x0000, 0x0407, 0x0809}, 0x0809, 0x0809},  // exact
      {{0x0009, 0x0409, 0x0809}, 0x1409, 0x0009},  // primary with SUBLANG_NEUTRAL
      {{0x0000, 0x0409, 0x0C09}, 0x1409, 0x0409},  // primary with SUBLANG_DEFAULT
      {{0x0407, 0x0400, 0x040C}, 0x0410, 0x0400},  // neutral language
      {{0x0407, 0x0409, 0x040C}, 0x0410, 0x0409},  // English (US)
      {{0x0407, 0x040C}, 0x0410, 0x0407},          // any: the first
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.langs[qv::res::ChooseLanguage(c.langs, c.preferred)], c.expect) << std::hex
                                                                                << c.preferred;
}

TEST(Languages, FindResourceExWantsThatLanguage) {
  // Block 19 holds the ids from (19 - 1) * 16 = 288 to 303 and exists in several languages, so the
  // same type and name must give a different handle for each language asked for.
  HRSRC de = FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(19), 0x0407);
  HRSRC nz = FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(19), 0x1409);
  ASSERT_TRUE(de && nz);
  EXPECT_NE(de, nz);
  // 0x0807 would fall back to 0x0407 in FindResourceW, but an explicit language has to match
  // exactly.
  EXPECT_EQ(FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(19), 0x0807), nullptr);
  EXPECT_EQ(FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(7), 0x0407), nullptr);
  // Language 0 chooses as FindResourceW does.
  UiLanguage ui(0x0407);
  EXPECT_EQ(FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(19), 0), de);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(19), RT_STRING), de);
}

TEST(Languages, ThreadLanguageIsPerThreadAndDefaultsToTheUser) {
  // Needs a thread with no language of its own, which is why UiLanguage resets to 0 in the tests
  // before this one.
  EXPECT_EQ(GetThreadUILanguage(), GetUserDefaultUILanguage());
  qv::res::SetUserDefaultUILanguageOverride(0x0C0A);
  EXPECT_EQ(GetThreadUILanguage(), 0x0C0A);
  // The call returns the language now in effect, so setting 0 further down returns the user
  // default, here the override, instead of 0.
  EXPECT_EQ(SetThreadUILanguage(0x0407), 0x0407);
  LANGID other = 0;
  // The new thread sees the override and not 0x0407: the override is shared by the process, while
  // the thread's language is not inherited. Joining at once makes it valid to read the variable on
  // the next line.
  std::thread([&] { other = GetThreadUILanguage(); }).join();
  EXPECT_EQ(other, 0x0C0A);
  EXPECT_EQ(SetThreadUILanguage(0), 0x0C0A);
  // The override outlives this test unless it is taken off, and would then steer the language
  // choice of later tests.
  qv::res::SetUserDefaultUILanguageOverride(0);
  EXPECT_EQ(GetThreadUILanguage(), GetUserDefaultUILanguage());
}

TEST(Lookup, NamesTypesAndHandles) {
  HRSRC a = FindResourceW(nullptr, u"FrameWndAccels", RT_ACCELERATOR);
  ASSERT_NE(a, nullptr);
  // Comparing handles rather than contents shows that both spellings reach the very same entry, as
  // does naming the executable's module in place of null.
  EXPECT_EQ(FindResourceW(nullptr, u"framewndaccels", RT_ACCELERATOR), a);
  EXPECT_EQ(FindResourceW(qv::res::ExecutableModule(), u"FRAMEWNDACCELS", RT_ACCELERATOR), a);
  // The address of a function in this program stands for any address inside the module's image.
  EXPECT_EQ(qv::res::ModuleOfAddress(reinterpret_cast<const void *>(&Load)),
            qv::res::ExecutableModule());
  // Five entries of eight bytes each, as laid out in the accelerator test below.
  EXPECT_EQ(SizeofResource(nullptr, a), 5u * 8);
  HGLOBAL g = LoadResource(nullptr, a);
  EXPECT_EQ(LockResource(g), g);
  EXPECT_NE(g, nullptr);
  // By the Win32 convention FALSE is the success value of FreeResource.
  EXPECT_EQ(FreeResource(g), FALSE);

  // "#104" is the integer id 104; type names ignore case.
  Bytes png = ReadTestFile("images/glyph.png");
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, u"PNG", MAKEINTRESOURCEW(IDP_GLYPH))), png);
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, u"png", u"#104")), png);
  // The same id under another type is another resource, so type and name together form the key.
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, u"SVG", MAKEINTRESOURCEW(IDP_GLYPH))),
            ReadTestFile("images/glyph.svg"));
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, u"PNG", MAKEINTRESOURCEW(8039))), png);
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, RT_HTML, u"HelpPage")),
            ReadTestFile("images/page.html"));
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, u"CUSTOMTYPE", u"blob")), (Bytes{2, 1}));

  // Absent or malformed requests.
  EXPECT_EQ(FindResourceW(nullptr, u"#12x", u"PNG"), nullptr);
  // A '#' must be followed by digits and nothing else; a bare '#' and "#12x" are both refused
  // rather than read as 0 or 12.
  EXPECT_EQ(FindResourceW(nullptr, u"#", u"PNG"), nullptr);
  EXPECT_EQ(FindResourceW(nullptr, u"", u"PNG"), nullptr);
  EXPECT_EQ(FindResourceW(nullptr, nullptr, u"PNG"), nullptr);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(105), u"PNG"), nullptr);
  // 0x1000 is not the handle of a loaded module, and the lookup must report a miss instead of
  // falling back to the program's own resources.
  EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(0x1000), u"FrameWndAccels", RT_ACCELERATOR),
            nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), qv::res::ExecutableModule());

  // The reason is left in the last error.
  struct Miss {
    HMODULE module;
    LPCWSTR name, type;
    DWORD error;
  };
  // The lookup narrows from module to type to name, and the error tells at which stage it stopped.
  // "X" is missing under both types, yet with NOSUCHTYPE the type is what gets reported. The
  // missing language, the last stage, is checked after the loop.
  const Miss misses[] = {
      {reinterpret_cast<HMODULE>(0x1000), u"X", u"PNG", ERROR_RESOURCE_DATA_NOT_FOUND},
      {nullptr, u"X", u"NOSUCHTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {nullptr, u"X", u"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, nullptr, u"PNG", ERROR_INVALID_PARAMETER},
  };
  for (const Miss &m : misses) {
    // Cleared first, so that an error left by the previous case cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(m.module, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  SetLastError(0);
  EXPECT_EQ(FindResourceExW(nullptr, u"PNG", MAKEINTRESOURCEW(IDP_GLYPH), 0x0407), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);

  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  // A pointer whose value fits in 16 bits is an integer id, which makes 65535 the largest one.
  // Real strings lie at higher addresses.
  EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEW(65535)));
  EXPECT_FALSE(IS_INTRESOURCE(u"PNG"));
}

// The items follow one another without padding or terminators: the DWORD starts at offset 2, and
// the two strings carry no NUL. That makes 2 + 4 + 2 + 4 + 2 = 14 bytes.
TEST(Lookup, InlineData) {
  // 1 (WORD), 2L (DWORD), "ab" (bytes), L"cd" (UTF-16), 0xFFFF (WORD).
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, RT_RCDATA, MAKEINTRESOURCEW(77))),
            (Bytes{1, 0, 2, 0, 0, 0, 'a', 'b', 'c', 0, 'd', 0, 0xFF, 0xFF}));
}

// Enumeration callback that appends to the vector whose address travels in param. An integer id
// arrives as a small number in the pointer's place and must not be dereferenced, so it is written
// as "#32". Returning false stops the enumeration; this happens once the hundredth name has been
// stored, which bounds a runaway walk.
BOOL CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto *out = reinterpret_cast<std::vector<std::u16string> *>(param);
  out->push_back(IS_INTRESOURCE(name)
                     ? u"#" + qv::Widen(std::to_string(reinterpret_cast<UINT_PTR>(name)))
                     : std::u16string(name));
  return out->size() < 100;
}

BOOL StopAtOnce(HMODULE, LPCWSTR, LPWSTR, LONG_PTR) { return FALSE; }

// Types use the same string-or-id form as names, so the work is handed on; CollectName does not
// look at its module and type arguments, and null will do.
BOOL CollectType(HMODULE, LPWSTR type, LONG_PTR param) {
  return CollectName(nullptr, nullptr, type, param);
}

// param must point to a vector of WORD here, unlike the string vector of the callbacks above; the
// cast cannot check this.
BOOL CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD> *>(param)->push_back(lang);
  return TRUE;
}

TEST(Enumeration, NamesFirstThenIds) {
  std::vector<std::u16string> names;
  EXPECT_TRUE(EnumResourceNamesW(nullptr, RT_BITMAP, CollectName, reinterpret_cast<LONG_PTR>(&names)));
  // The name comes back in upper case, although another test finds the same bitmap as
  // "DragScaleAutoScale".
  EXPECT_EQ(names, (std::vector<std::u16string>{u"DRAGSCALEAUTOSCALE", u"#32"}));
  // A callback that stops the walk makes the whole call return FALSE, and so does a type with no
  // resources, as the next line shows. The return value alone does not tell the two apart.
  EXPECT_FALSE(EnumResourceNamesW(nullptr, RT_BITMAP, StopAtOnce, 0));
  EXPECT_FALSE(EnumResourceNamesW(nullptr, RT_FONT, CollectName, reinterpret_cast<LONG_PTR>(&names)));

  std::vector<std::u16string> types;
  EXPECT_TRUE(EnumResourceTypesW(nullptr, CollectType, reinterpret_cast<LONG_PTR>(&types)));
  EXPECT_EQ(types, (std::vector<std::u16string>{u"CUSTOMTYPE", u"PNG", u"SVG", u"#1", u"#2",
                                                 u"#3", u"#4", u"#5", u"#6", u"#9", u"#10",
                                                 u"#12", u"#14", u"#16", u"#23"}));

  std::vector<WORD> langs;
  EXPECT_TRUE(EnumResourceLanguagesW(nullptr, RT_STRING, MAKEINTRESOURCEW(19), CollectLanguage,
                                     reinterpret_cast<LONG_PTR>(&langs)));
  // Languages come in ascending order, starting with the neutral one. This is the set that the
  // fallback tests choose from.
  EXPECT_EQ(langs, (std::vector<WORD>{0x0000, 0x0407, 0x1409}));
}

TEST(Accelerators, EntriesAsWindowsHoldsThem) {
  std::span<const BYTE> raw = qv::res::ResourceBytes(nullptr, RT_ACCELERATOR, u"FrameWndAccels");
  // ACCELTABLEENTRY: fFlags, wAnsi, wId, padding; the last entry's flags carry 0x80.
  const Bytes expect = {
      0x09, 0, 'O', 0,  0x01, 0x10, 0, 0,  // "O", VIRTKEY, CONTROL
      0x01, 0, 0x70, 0, 0x03, 0x10, 0, 0,  // VK_F1, VIRTKEY
      0x00, 0, 0x11, 0, 0x02, 0x10, 0, 0,  // "^Q"
      0x10, 0, 'a', 0,  0x10, 0x10, 0, 0,  // "a", ASCII, ALT
      0x87, 0, 0x2E, 0, 0x11, 0x10, 0, 0,  // VK_DELETE, VIRTKEY, SHIFT, NOINVERT
  };
  EXPECT_EQ(ToVector(raw), expect);
  auto table = qv::res::LoadAccelerators(nullptr, u"FRAMEWNDACCELS");
  ASSERT_TRUE(table);
  using A = qv::res::AccelEntry;
  // The parsed entries lose the 0x80 that marks the end: the last flags go from 0x87 to 0x07,
  // which is VIRTKEY, NOINVERT and SHIFT. "^Q" arrives as the control character 'Q' - 0x40 = 0x11,
  // without the CONTROL flag.
  EXPECT_EQ(*table, (std::vector<A>{{FVIRTKEY | FCONTROL, 'O', IDM_FILE_OPEN},
                                    {FVIRTKEY, 0x70, IDM_HELP},
                                    {0, 0x11, IDM_FILE_EXIT},
                                    {FALT, 'a', IDM_VIEW_A},
                                    {FVIRTKEY | FSHIFT | FNOINVERT, 0x2E, IDM_VIEW_A + 1}}));
  EXPECT_FALSE(qv::res::LoadAccelerators(nullptr, u"missing"));
  // No entry marked last, or a partial entry: damaged.
  EXPECT_FALSE(qv::res::ParseAccelerators(std::span<const BYTE>(expect.data(), 32)));
  // 32 bytes are four whole entries, none of them marked last. 36 bytes reach the 0x87 flags of
  // the fifth entry but hold just half of it, so the mark alone does not make a table valid.
  EXPECT_FALSE(qv::res::ParseAccelerators(std::span<const BYTE>(expect.data(), 36)));
}

// Builds expected resource bytes by hand, independent of the resource compiler under test. The
// methods return the writer itself, so a chain of calls reads in the order of the fields.
class Writer {
 public:
  Bytes b;
  // Takes a DWORD so that callers need no casts, but stores just the low 16 bits, low byte first.
  Writer &W(DWORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
    return *this;
  }
  Writer &D(DWORD v) { return W(v & 0xFFFF).W(v >> 16); }
  // Writes the terminating NUL too, so T(u"") is a single zero word, as separators and empty
  // titles need.
  Writer &T(const std::u16string &s) {
    for (char16_t c : s) W(c);
    return W(0);
  }
  // Pads with zeros to a multiple of four counted from the start of b; the writer must therefore
  // hold the template from its first byte.
  Writer &A() {
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
};

TEST(Menus, ClassicTemplate) {
  Writer w;
  w.W(0).W(0);                                          // MENUITEMTEMPLATEHEADER
  // A popup has flags and text but no id, unlike the items below it. Its children follow directly,
  // and the 0x80 on the last one returns to the level above. The classic form has no padding
  // between items.
  w.W(0x10).T(u"&File");                                // POPUP
  w.W(0).W(IDM_FILE_OPEN).T(u"&Open...\tCtrl+O");
  w.W(0).W(0).T(u"");                                   // SEPARATOR
  w.W(0x01 | 0x80).W(IDM_FILE_EXIT).T(u"E&xit");        // GRAYED, last of the popup
  w.W(0x4000 | 0x08 | 0x80).W(IDM_HELP).T(u"&Help");    // HELP, CHECKED, last
  EXPECT_EQ(ToVector(qv::res::MenuTemplate(nullptr, MAKEINTRESOURCEW(IDM_MAIN))), w.b);
}

TEST(Menus, ExtendedTemplate) {
  Writer w;
  // The offset counts from the end of its own field, so 4 skips the help id and the first item
  // starts at byte 8.
  w.W(1).W(4).D(0);                                     // version 1, offset 4, help id
  // The fields are type, state, id, flags and text, then padding. The help id follows because the
  // flags say popup. This item starts at 8, its text at 22 and ends at 34, so two zero bytes bring
  // the help id to 36.
  w.D(0).D(0).D(200).W(0x01).T(u"&View").A().D(77);     // popup with its help id
  w.D(0x200).D(0x08).D(IDM_VIEW_A).W(0).T(u"&A").A();
  w.D(0x800).D(0).D(0).W(0).T(u"").A();
  w.D(0x800).D(0).D(0).W(0x80).T(u"").A();              // SEPARATOR, last of the popup
  w.D(0).D(0).D(300).W(0x80).T(u"&Go").A();
  EXPECT_EQ(ToVector(qv::res::MenuTemplate(nullptr, MAKEINTRESOURCEW(IDM_EX))), w.b);
}

struct Item {
  DWORD help, ex, style;
  int x, y, cx, cy;
  DWORD id;
  std::u16string cls, title;
  Bytes extra;
  // Compares the whole item at once, including the creation data, so a new field takes part
  // without further code.
  bool operator==(const Item &) const = default;
};

// gtest finds this operator and prints the fields when items differ. The creation data appears by
// its size alone, so two items that differ just in those bytes print alike.
std::ostream &operator<<(std::ostream &o, const Item &i) {
  return o << std::hex << "style " << i.style << " ex " << i.ex << " help " << i.help << " id "
           << i.id << std::dec << " " << i.x << "," << i.y << "," << i.cx << "," << i.cy << " "
           << qv::Utf16ToUtf8(i.cls) << " '" << qv::Utf16ToUtf8(i.title) << "' +"
           << i.extra.size();
}

// The font fields stay zero or empty when the dialog's style asks for no font. end is the position
// after the last item, which tests compare with the template's size to show that nothing is left
// over.
struct DialogEx {
  DWORD help, ex, style;
  int x, y, cx, cy;
  std::u16string menu, cls, title, face;
  WORD points, weight;
  BYTE italic, charset;
  std::vector<Item> items;
  size_t end;
};

DialogEx ParseDialogEx(std::span<const BYTE> b) {
  Cursor c(b);
  DialogEx d{};
  EXPECT_EQ(c.U16(), 1);
  EXPECT_EQ(c.U16(), 0xFFFF);
  d.help = c.U32();
  d.ex = c.U32();
  d.style = c.U32();
  WORD n = c.U16();
  // Coordinates are signed 16-bit values; without the cast 0xFFFF would read as 65535 instead of
  // -1.
  d.x = static_cast<SHORT>(c.U16());
  d.y = static_cast<SHORT>(c.U16());
  d.cx = static_cast<SHORT>(c.U16());
  d.cy = static_cast<SHORT>(c.U16());
  d.menu = c.NameOrOrd();
  d.cls = c.NameOrOrd();
  d.title = c.Text();
  // 0x40 is DS_SETFONT. The font block is present just when this bit is set, so reading it without
  // the check would take the first item's bytes for a font.
  if (d.style & 0x40) {
    d.points = c.U16();
    d.weight = c.U16();
    d.italic = c.U8();
    d.charset = c.U8();
    d.face = c.Text();
  }
  for (WORD i = 0; i < n; ++i) {
    // Padding belongs before an item, not after the last one. Aligning at the top of the loop
    // keeps end exact when the template stops at an unaligned position.
    c.Align4();
    EXPECT_EQ(c.pos() % 4, 0u);
    Item it{};
    it.help = c.U32();
    it.ex = c.U32();
    it.style = c.U32();
    it.x = static_cast<SHORT>(c.U16());
    it.y = static_cast<SHORT>(c.U16());
    it.cx = static_cast<SHORT>(c.U16());
    it.cy = static_cast<SHORT>(c.U16());
    it.id = c.U32();
    it.cls = c.NameOrOrd();
    it.title = c.NameOrOrd();
    // The count is in bytes, and the data follows it directly with no alignment.
    WORD extra = c.U16();
    for (WORD k = 0; k < extra; ++k) it.extra.push_back(c.U8());
    d.items.push_back(it);
  }
  d.end = c.pos();
  return d;
}

TEST(Dialogs, ExtendedTemplateHeaderAndItems) {
  std::span<const BYTE> raw = qv::res::DialogTemplate(nullptr, u"macrosaveasdlg");
  ASSERT_FALSE(raw.empty());
  DialogEx d = ParseDialogEx(raw);
  EXPECT_EQ(d.end, raw.size());
  EXPECT_EQ(d.style, 0x54C8044Cu);  // the STYLE given, WS_CAPTION for CAPTION
  EXPECT_EQ(d.ex, 0x10000u);
  EXPECT_EQ(d.help, 0u);
  EXPECT_EQ(std::tie(d.x, d.y, d.cx, d.cy), std::make_tuple(0, 0, 397, 72));
  EXPECT_EQ(d.menu, u"");
  EXPECT_EQ(d.cls, u"");
  EXPECT_EQ(d.title, u"Save Macro As");
  EXPECT_EQ(d.points, 8);
  EXPECT_EQ(d.weight, 400);
  EXPECT_EQ(d.italic, 0);
  EXPECT_EQ(d.charset, 1);
  EXPECT_EQ(d.face, u"MS Shell Dlg 2");
  // Class ordinals 128 to 133 are the predefined button, edit, static, list box, scroll bar and
  // combo box. An id of -1 fills 32 bits here and reads as 0xFFFFFFFF.
  const std::vector<Item> expect = {
      {0, 0, 0x50020000, 7, 9, 40, 8, 0xFFFFFFFF, u"#130", u"&Name:", {}},
      {0, 0, 0x50810080, 50, 7, 200, 14, IDC_NAME, u"#129", u"", {}},
      {0, 0, 0x50200003, 50, 25, 200, 40, IDC_LIST, u"#131", u"", {}},
      {0, 0, 0x50010003, 260, 7, 60, 10, IDC_CHECK, u"#128", u"Check", {}},
      {55, 0x20000, 0x40000020, 260, 25, 10, 14, IDC_CUSTOM, u"msctls_updown32", u"", {}},
      {0, 0, 0x50010001, 340, 7, 50, 14, 1, u"#128", u"OK", {}},
      {0, 0, 0x50010000, 340, 24, 50, 14, 2, u"#128", u"Cancel", {}},
      {0, 0, 0x50000007, 7, 40, 30, 20, 1005, u"#128", u"Data", {1, 0, 2, 0, 3, 4, 3, 0}},
  };
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(d.items.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(d.items[i], expect[i]) << i;
  // Already extended: handed over unchanged.
  EXPECT_EQ(qv::res::DialogTemplateEx(nullptr, u"MacroSaveAsDlg"), ToVector(raw));
}

TEST(Dialogs, ClassicTemplateAndItsExtendedForm) {
  std::span<const BYTE> raw = qv::res::DialogTemplate(nullptr, MAKEINTRESOURCEW(IDD_CLASSIC));
  Cursor c(raw);
  EXPECT_EQ(c.U32(), 0x80C000C0u);  // DS_MODALFRAME|WS_POPUP|WS_CAPTION, DS_SETFONT for FONT
  EXPECT_EQ(c.U32(), 0u);
  EXPECT_EQ(c.U16(), 5);
  for (int v : {10, 20, 180, 60}) EXPECT_EQ(c.U16(), v);
  EXPECT_EQ(c.NameOrOrd(), u"#10004");
  EXPECT_EQ(c.NameOrOrd(), u"MyClass");
  EXPECT_EQ(c.Text(), u"Classic");
  // A classic font block is a point size and a face name, without the weight, italic and charset
  // of the extended form.
  EXPECT_EQ(c.U16(), 8);
  EXPECT_EQ(c.Text(), u"MS Shell Dlg");
  c.Align4();
  // First item: DLGITEMTEMPLATE with a 16-bit id.
  EXPECT_EQ(c.U32(), 0x50020001u);
  EXPECT_EQ(c.U32(), 0u);
  for (int v : {5, 5, 170, 10}) EXPECT_EQ(c.U16(), v);
  // The id -1 has just 16 bits in the classic form.
  EXPECT_EQ(c.U16(), 0xFFFF);
  EXPECT_EQ(c.NameOrOrd(), u"#130");
  EXPECT_EQ(c.Text(), u"Centred");
  EXPECT_EQ(c.U16(), 0);

  auto ex = qv::res::DialogTemplateEx(nullptr, MAKEINTRESOURCEW(IDD_CLASSIC));
  ASSERT_TRUE(ex);
  DialogEx d = ParseDialogEx(*ex);
  EXPECT_EQ(d.end, ex->size());
  EXPECT_EQ(d.style, 0x80C000C0u);
  EXPECT_EQ(d.menu, u"#10004");
  EXPECT_EQ(d.cls, u"MyClass");
  EXPECT_EQ(d.title, u"Classic");
  EXPECT_EQ(d.points, 8);
  // The classic template says nothing of weight and charset, so the conversion supplies them: 0,
  // and 1 for DEFAULT_CHARSET.
  EXPECT_EQ(d.weight, 0);
  EXPECT_EQ(d.charset, 1);
  EXPECT_EQ(d.face, u"MS Shell Dlg");
  // The 16-bit id 0xFFFF is widened with zeros and stays 0xFFFF, unlike the 0xFFFFFFFF of a
  // template compiled as extended.
  const std::vector<Item> expect = {
      {0, 0, 0x50020001, 5, 5, 170, 10, 0xFFFF, u"#130", u"Centred", {}},
      {0, 0, 0x50000003, 5, 20, 0, 0, 1010, u"#130", u"#1", {}},  // ICON: size optional
      {0, 0, 0x50210003, 30, 20, 60, 50, 1011, u"#133", u"", {}},
      {0, 0, 0x50000000, 100, 20, 60, 10, 1012, u"#132", u"", {}},
      {0, 0, 0x50010004, 5, 40, 50, 10, 1013, u"#128", u"Radio", {}},
  };
  ASSERT_EQ(d.items.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(d.items[i], expect[i]) << i;

  // Without FONT there is no font block; the default style applies.
  auto plain = qv::res::DialogTemplateEx(nullptr, u"NoFont");
  ASSERT_TRUE(plain);
  DialogEx p = ParseDialogEx(*plain);
  // Without the 0x40 bit ParseDialogEx reads no font, so the size check on the next line would
  // fail if the conversion had written a font block anyway.
  EXPECT_EQ(p.style, 0x80880000u);  // WS_POPUP|WS_BORDER|WS_SYSMENU
  EXPECT_EQ(p.end, plain->size());
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].style, 0x50020002u);
}

TEST(Dialogs, DamagedClassicTemplateIsRefused) {
  std::span<const BYTE> raw = qv::res::DialogTemplate(nullptr, MAKEINTRESOURCEW(IDD_CLASSIC));
  // The cuts fall inside the style (3), right after the item count (10), inside the class name,
  // which runs from 22 to 38 (30), and one byte before the end.
  for (size_t cut : {size_t{3}, size_t{10}, size_t{30}, raw.size() - 1})
    EXPECT_FALSE(qv::res::ToDialogTemplateEx(raw.first(cut))) << cut;
}

TEST(Images, BitmapWithoutItsFileHeader) {
  Bytes file = ReadTestFile("images/small.bmp");
  // A .bmp file starts with a 14-byte BITMAPFILEHEADER. The resource holds what comes after it,
  // beginning with the bitmap's info header.
  Bytes expect(file.begin() + 14, file.end());
  EXPECT_EQ(ToVector(qv::res::BitmapBits(nullptr, MAKEINTRESOURCEW(IDB_SMALL))), expect);
  EXPECT_EQ(ToVector(qv::res::BitmapBits(nullptr, u"DragScaleAutoScale")), expect);
}

TEST(Images, IconGroupAndImages) {
  Bytes file = ReadTestFile("images/app.ico");
  // A group repeats the .ico directory, but its entries are 14 bytes instead of 16: the four-byte
  // file offset gives way to a two-byte id that names the RT_ICON resource.
  Writer group;
  group.W(0).W(1).W(2);
  // 16x16 DIB: planes and bit count taken from its header when the file leaves them 0.
  group.b.insert(group.b.end(), {16, 16, 0, 0});
  // 40 bytes of header, 16 * 16 pixels of 4 bytes and a mask of 16 rows padded to 4 bytes make 40
  // + 1024 + 64 = 1128, the length used again further down.
  group.W(1).W(32).D(40 + 16 * 16 * 4 + 64).W(1);
  group.b.insert(group.b.end(), {0, 0, 0, 0});
  group.W(1).W(32).D(19).W(2);
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_APP))),
            group.b);
  auto icons = qv::res::LoadIconGroup(nullptr, MAKEINTRESOURCEW(IDI_APP));
  ASSERT_TRUE(icons);
  ASSERT_EQ(icons->size(), 2u);
  EXPECT_EQ((*icons)[0].width, 16);
  // A width of 0 is how an icon directory writes 256, and it is passed on unchanged.
  EXPECT_EQ((*icons)[1].width, 0);
  EXPECT_EQ((*icons)[1].id, 2);
  // The images start after the 6-byte file header and two directory entries of 16 bytes, at 38.
  size_t off0 = 6 + 32;
  EXPECT_EQ(ToVector((*icons)[0].bits), Bytes(file.begin() + off0, file.begin() + off0 + 1128));
  EXPECT_EQ(ToVector((*icons)[1].bits), Bytes(file.begin() + off0 + 1128, file.end()));
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, RT_ICON, MAKEINTRESOURCEW(2))),
            ToVector((*icons)[1].bits));
}

TEST(Images, CursorGroupCarriesHotSpots) {
  Bytes file = ReadTestFile("images/arrow.cur");
  // One directory entry here, so the image starts at 6 + 16 = 22.
  Bytes image(file.begin() + 22, file.end());
  Writer group;
  group.W(0).W(2).W(1);
  // Cursor entries hold width and height as words, and the height of 64 counts both the image and
  // its mask. The size is 4 more than the image because the stored resource begins with the hot
  // spot.
  group.W(32).W(64).W(1).W(1).D(static_cast<DWORD>(image.size() + 4)).W(1);
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, RT_GROUP_CURSOR, MAKEINTRESOURCEW(IDC_ARROW_CUR))),
            group.b);
  Writer cursor;
  cursor.W(5).W(7);
  cursor.b.insert(cursor.b.end(), image.begin(), image.end());
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(nullptr, RT_CURSOR, MAKEINTRESOURCEW(1))), cursor.b);
  auto cursors = qv::res::LoadIconGroup(nullptr, MAKEINTRESOURCEW(IDC_ARROW_CUR), true);
  ASSERT_TRUE(cursors);
  ASSERT_EQ(cursors->size(), 1u);
  EXPECT_EQ((*cursors)[0].hotspotX, 5);
  EXPECT_EQ((*cursors)[0].hotspotY, 7);
  // LoadIconGroup moves the hot spot into its own fields, so the bits are the bare image again.
  EXPECT_EQ(ToVector((*cursors)[0].bits), image);
  // With the last argument true the id is looked up among cursors, where the icon group must not
  // be found.
  EXPECT_FALSE(qv::res::LoadIconGroup(nullptr, MAKEINTRESOURCEW(IDI_APP), true));
}

// A VS_VERSIONINFO node: wLength, wValueLength, wType, key, value, children.
struct VerNode {
  std::u16string key;
  // valueLength counts 16-bit units when type is 1 (text) and bytes otherwise.
  WORD type = 0, valueLength = 0;
  Bytes value;
  std::vector<VerNode> children;
};

// Reads the node at pos and its children by recursion, leaving pos at the node's unpadded end. b
// must be the whole block in every call, since alignment is counted from the root's first byte.
VerNode ParseVer(std::span<const BYTE> b, size_t &pos) {
  size_t start = pos;
  Cursor c(b);
  c.Seek(pos);
  WORD len = c.U16();
  VerNode n;
  n.valueLength = c.U16();
  n.type = c.U16();
  n.key = c.Text();
  // The root shows why: 6 bytes of lengths and type plus the 32 bytes of "VS_VERSION_INFO" with
  // its NUL end at 38, so its value starts at 40.
  c.Align4();
  size_t bytes = n.type == 1 ? n.valueLength * 2u : n.valueLength;
  for (size_t i = 0; i < bytes; ++i) n.value.push_back(c.U8());
  c.Align4();
  // The length covers the value and the children but not the padding behind the node, so the end
  // is taken from it and not from where reading stopped.
  size_t end = start + len;
  EXPECT_LE(end, b.size());
  while (c.pos() < end) {
    size_t p = c.pos();
    n.children.push_back(ParseVer(b, p));
    // The next sibling starts on a multiple of four. After the last child this may step past end,
    // which closes the loop just as well.
    c.Seek((p + 3) & ~size_t{3});
  }
  pos = end;
  return n;
}

// The result points into n, so the tree must outlive it. Keys are compared exactly, case included,
// and a missing key gives null.
const VerNode *Child(const VerNode &n, const std::u16string &key) {
  for (const VerNode &c : n.children)
    if (c.key == key) return &c;
  return nullptr;
}

TEST(Version, BlockLayoutAndKeys) {
  std::span<const BYTE> raw = qv::res::ResourceBytes(nullptr, RT_VERSION, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(static_cast<size_t>(raw[0] | (raw[1] << 8)), raw.size());
  size_t pos = 0;
  VerNode root = ParseVer(raw, pos);
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  EXPECT_EQ(root.type, 0);
  ASSERT_EQ(root.valueLength, 52);
  Cursor f(root.value);
  const DWORD fixed[] = {0xFEEF04BD, 0x00010000, 0x00090000, 0, 0x00090000, 0x00010000,
                         0x3F, 0x22, 0x40004, 1, 0, 0, 0};
  for (DWORD v : fixed) EXPECT_EQ(f.U32(), v);

  const VerNode *sfi = Child(root, u"StringFileInfo");
  ASSERT_TRUE(sfi);
  // The key spells the language and code page in hex, 0x1409 and 0x04B0 (1200, UTF-16). The
  // Translation value at the end of this test holds the same pair as little-endian words.
  const VerNode *table = Child(*sfi, u"140904b0");
  ASSERT_TRUE(table);
  auto text = [&](const std::u16string &key) -> std::u16string {
    const VerNode *v = Child(*table, key);
    // A missing or wrongly typed entry becomes a text that matches no expectation, so the test
    // fails with a readable message and goes on.
    if (!v || v->type != 1 || v->value.size() < 2) return u"<missing>";
    std::u16string s;
    for (size_t i = 0; i + 1 < v->value.size(); i += 2)
      s.push_back(static_cast<char16_t>(v->value[i] | (v->value[i + 1] << 8)));
    EXPECT_EQ(s.back(), 0);  // the length counts the NUL
    s.pop_back();
    return s;
  };
  EXPECT_EQ(text(u"CompanyName"), u"Morvelanthics");
  EXPECT_EQ(text(u"ProductName"), u"Quorvane");
  EXPECT_EQ(text(u"FileVersion"), u"9.0.0.0");
  EXPECT_EQ(text(u"ProductVersion"), u"9.0.0.0");
  EXPECT_EQ(text(u"InternalVersion"), u"20.0");
  ASSERT_TRUE(Child(*table, u"Empty"));
  // An empty string is stored with length 0, without even a NUL. The lambda above would call it
  // missing, so it is checked on its own.
  EXPECT_EQ(Child(*table, u"Empty")->valueLength, 0);
  const VerNode *vfi = Child(root, u"VarFileInfo");
  ASSERT_TRUE(vfi);
  const VerNode *tr = Child(*vfi, u"Translation");
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->type, 0);
  EXPECT_EQ(tr->value, (Bytes{0x09, 0x14, 0xB0, 0x04}));
}

TEST(Version, ReadFromTheFileOnDisk) {
  std::vector<BYTE> out;
  ASSERT_TRUE(qv::res::ReadVersionResourceFromFile(u"/proc/self/exe", out));
  EXPECT_EQ(out, ToVector(qv::res::ResourceBytes(nullptr, RT_VERSION, MAKEINTRESOURCEW(1))));

  // Files that are not modules with resources, or are cut short.
  std::string dir = testing::TempDir();
  std::ifstream exe("/proc/self/exe", std::ios::binary);
  std::stringstream ss;
  ss << exe.rdbuf();
  std::string image = ss.str();
  for (size_t cut : {size_t{0}, size_t{20}, size_t{64}, image.size() / 2}) {
    std::string path = dir + "/cut.bin";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the file is read back. Truncating matters because the loop reuses one path.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(image.data(), static_cast<std::streamsize>(cut));
    out.clear();
    EXPECT_FALSE(qv::res::ReadVersionResourceFromFile(path, out)) << cut;
  }
  EXPECT_FALSE(qv::res::ReadVersionResourceFromFile(std::string(QV_RES_TEST_DATA) + "/all.rc", out));
  EXPECT_FALSE(qv::res::ReadVersionResourceFromFile(u"/nonexistent/module.so", out));
  // The cast picks the overload that takes UTF-16 text, which a bare nullptr does not name.
  EXPECT_FALSE(qv::res::ReadVersionResourceFromFile(static_cast<const char16_t *>(nullptr), out));
}

TEST(Version, KernelReadsItThroughTheInstalledReader) {
  // GetFileVersionInfoW and VerQueryValueW on this test program's file.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeW(u"/proc/self/exe", &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"/proc/self/exe", 0, size, block.data()));
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT len = 0;
  // The query returns a pointer into block and copies nothing, so the vector must stay alive and
  // unchanged while the result is used.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID *>(&fixed), &len));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00090000u);
  LPVOID text = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\140904b0\\CompanyName", &text, &len));
  EXPECT_EQ(std::u16string(static_cast<const char16_t *>(text)), u"Morvelanthics");
  EXPECT_EQ(GetFileVersionInfoSizeW(u"/nonexistent/module.so", &handle), 0u);
}

TEST(Version, QueriesStayWithinTheCopiedBlock) {
  // A module whose root node claims 0xFFFF bytes of a 340-byte block.
  std::u16string path = qv::Utf8ToUtf16(QV_SOURCE_DIR
                                        "/platform/resources/tests/data/fuzz/"
                                        "heap-overread-VerQueryValueW-module.so");
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  // Whole, half, and just the three words that open the root node. A smaller buffer is filled as
  // far as it goes and the call succeeds, so the queries must work from the bytes there are, not
  // from the length the node claims.
  for (DWORD have : {size, size / 2, DWORD{6}}) {
    // Exactly as many bytes as given, so any read past them is caught by the sanitizer.
    auto block = std::make_unique<BYTE[]>(have);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, have, block.get()));
    for (const char16_t *sub :
         {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\ProductName",
          u"\\StringFileInfo\\040904b0\\Empty"}) {
      LPVOID p = nullptr;
      UINT len = 0;
      // A refused query is as good as an answer here; what counts is that a pointer handed back
      // lies within the block.
      if (!VerQueryValueW(block.get(), sub, &p, &len)) continue;
      auto *at = static_cast<const BYTE *>(p);
      EXPECT_GE(at, block.get());
      EXPECT_LE(at + len, block.get() + have);
    }
  }
  // One byte less than the six that open a node, the smallest size accepted above.
  BYTE tiny[5];
  EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, sizeof tiny, tiny));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Version, TheProgramCarriesItsVersionBlock) {
  std::string program = QV_PROGRAM_PATH;
  // Checked first so that a program that was not built gives its own message instead of a failed
  // version read.
  ASSERT_TRUE(std::ifstream(program)) << "program not built: " << program;
  std::vector<BYTE> out;
  ASSERT_TRUE(qv::res::ReadVersionResourceFromFile(program, out));
  size_t pos = 0;
  VerNode root = ParseVer(out, pos);
  Cursor f(root.value);
  EXPECT_EQ(f.U32(), 0xFEEF04BDu);
  f.U32();
  for (int i = 0; i < 2; ++i) {  // file and product version 9.0.0.0
    EXPECT_EQ(f.U32(), 0x00090000u);
    EXPECT_EQ(f.U32(), 0u);
  }
  const VerNode *table = Child(*Child(root, u"StringFileInfo"), u"140904b0");
  ASSERT_TRUE(table);
  for (const char16_t *key : {u"CompanyName", u"FileDescription", u"FileVersion", u"InternalName",
                              u"InternalVersion", u"LegalCopyright", u"OriginalFilename",
                              u"ProductName", u"ProductVersion"})
    EXPECT_TRUE(Child(*table, key)) << qv::Utf16ToUtf8(key);
  const VerNode *tr = Child(*Child(root, u"VarFileInfo"), u"Translation");
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->value, (Bytes{0x09, 0x14, 0xB0, 0x04}));
}

// A blob with one resource (type "T", id 7, data "abcd"), for damage cases.
Bytes OneResourceBlob() {
  // The header takes 16 bytes (magic, version, total size 64, entry count 1) and the entry runs
  // from 16 to 40. The top bit of its type field marks the rest as the offset of a counted name,
  // here 40; the name field without that bit is the plain id 7. The data lies at 48, and zeros
  // fill up to 64.
  Writer w;
  w.b.insert(w.b.end(), {'Q', 'V', 'R', 'S'});
  w.D(1).D(64).D(1);
  w.D(0x80000000u | 40).D(7).W(0x409).W(0).D(48).D(4).D(0);
  w.W(1).W(u'T').W(0).W(0);  // name at 40, padded
  w.b.insert(w.b.end(), {'a', 'b', 'c', 'd'});
  w.b.resize(64, 0);
  return w.b;
}

TEST(Blob, DamageIsRefused) {
  std::vector<qv::res::RawEntry> entries;
  const Bytes good = OneResourceBlob();  // entries point into it
  ASSERT_TRUE(qv::res::ParseBlobs(good, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type.name, u"T");
  EXPECT_EQ(entries[0].name.id, 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(entries[0].data), entries[0].size), "abcd");

  struct Damage {
    size_t at;
    BYTE value;
  };
  // Each case changes one byte of a good blob. Writing 1 at offset 9 hits the second byte of the
  // total size and turns 64 into 320; at 29 it turns the data offset 48 into 304.
  const Damage cases[] = {
      {0, 'X'},     // magic
      {4, 2},       // version
      {9, 1},       // total size past the end
      {13, 1},      // entry count past the end
      {16, 60},     // name offset at the end
      {40, 0},      // empty name
      {40, 200},    // name longer than the blob
      {29, 1},      // data offset past the end
      {32, 100},    // data size past the end
  };
  for (const Damage &d : cases) {
    Bytes b = OneResourceBlob();
    b[d.at] = d.value;
    entries.clear();
    EXPECT_FALSE(qv::res::ParseBlobs(b, entries)) << d.at;
    // A refused blob must leave no entries behind, not even those read before the damage was met.
    EXPECT_TRUE(entries.empty()) << d.at;
  }
  // Two blobs with padding between them both count.
  Bytes two = OneResourceBlob();
  // Puts 16 zero bytes between the blobs, so the parser has to step over them to find the second
  // magic.
  two.resize(80, 0);
  Bytes second = OneResourceBlob();
  two.insert(two.end(), second.begin(), second.end());
  entries.clear();
  EXPECT_TRUE(qv::res::ParseBlobs(two, entries));
  EXPECT_EQ(entries.size(), 2u);
}

}  // namespace

namespace {

TEST(Modules, SharedLibraryResourcesAreKeyedByItsHandle) {
  std::u16string path = qv::Utf8ToUtf16(QV_RES_TEST_MODULE);
  HMODULE lib = LoadLibraryW(path.c_str());
  ASSERT_NE(lib, nullptr);
  auto handleOf = reinterpret_cast<HMODULE (*)()>(GetProcAddress(lib, "qv_res_test_module_handle"));
  ASSERT_NE(handleOf, nullptr);
  // The library reports the handle it knows itself by, which must equal the one LoadLibraryW
  // returned, as its resources are looked up under that value.
  EXPECT_EQ(handleOf(), lib);
  EXPECT_NE(lib, qv::res::ExecutableModule());

  char16_t buf[64];
  EXPECT_EQ(LoadStringW(lib, 7, buf, 64), 16);
  EXPECT_EQ(std::u16string(buf), u"From the library");
  // The same id gives nothing for the program, so a library's strings do not leak into lookups
  // with a null module.
  EXPECT_EQ(LoadStringW(nullptr, 7, buf, 64), 0);  // not the program's
  std::vector<BYTE> version;
  EXPECT_TRUE(qv::res::ReadVersionResourceFromFile(path.c_str(), version));
  EXPECT_EQ(ToVector(qv::res::ResourceBytes(lib, RT_VERSION, MAKEINTRESOURCEW(1))), version);

  // Unloading takes its resources away.
  EXPECT_TRUE(FreeLibrary(lib));
  // String 7 sits in block 7 / 16 + 1 = 1, so this block was there before the library was
  // unloaded. Here lib serves as a plain key that no longer matches a module.
  EXPECT_EQ(FindResourceW(lib, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
  // The file still describes itself.
  EXPECT_TRUE(qv::res::ReadVersionResourceFromFile(path.c_str(), version));
}

}  // namespace
