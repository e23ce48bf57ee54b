// Argument conversions of script commands and the script collection of a document.
#include <clocale>
#include <vector>

#include "framework/messaging/sender.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/script/scriptcollection.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/testing/script_fakes.h"
#include "messages/testing/text_object.h"
#include "messages/values/variantconv.h"
#include "platform/com/dispatch_table.h"

namespace {

using scripttest::S;
using ZEL::String;
namespace A = ZEL::Automation;

// A VARIANT cleared at the end of the test.
struct Var {
  // The tests fill v directly, and whatever it holds at the end, a BSTR or an array, is freed by
  // the destructor. A string placed here must therefore not be freed again elsewhere.
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
};

// Runs f and turns a thrown XZEL into its code, or S_OK when nothing is thrown. The parameter is a
// plain function pointer, so only lambdas without captures fit. Tests that need local variables
// write out the try block themselves.
HRESULT CodeOf(void (*f)()) {
  try {
    f();
  } catch (const XZEL &e) {
    return e.GetCode();
  }
  return S_OK;
}

TEST(VariantConversions, ScalarsInTheFixedLocale) {
  Var b;
  b.v.vt = VT_BOOL;
  b.v.boolVal = VARIANT_TRUE;
  // VARIANT_TRUE has all bits set, so as a number it is -1 and not 1.
  EXPECT_EQ(A::VariantToLong(b.v), -1);

  const char *old = std::setlocale(LC_NUMERIC, nullptr);
  // The text is copied because a later setlocale call may overwrite the buffer that the first one
  // returned.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale where one is installed
  Var t;
  t.v.vt = VT_BSTR;
  t.v.bstrVal = SysAllocString(u"1.5");
  // Under a comma locale a conversion that followed the C library would stop at the point and give
  // 1. Where the locale is not installed, setlocale changes nothing and the check runs in the
  // current one.
  EXPECT_EQ(A::VariantToFloat(t.v), 1.5f);
  std::setlocale(LC_NUMERIC, saved.c_str());

  Var u;
  u.v.vt = VT_UI4;
  u.v.ulVal = 0xFFFFFFFF;
  // The largest unsigned value must come through whole, with no detour over a signed long that
  // would overflow.
  EXPECT_EQ(A::VariantToULong(u.v), 0xFFFFFFFFu);
  Var d;
  d.v.vt = VT_R8;
  d.v.dblVal = 2.5;
  EXPECT_EQ(S(A::VariantToString(d.v)), u"2.5");
  EXPECT_EQ(S(A::VariantCopyToString(t.v)), u"1.5");
  EXPECT_EQ(CodeOf([] {
              Var bad;
              // The variant is local to the lambda, so its string is freed while the exception
              // leaves it.
              bad.v.vt = VT_BSTR;
              bad.v.bstrVal = SysAllocString(u"abc");
              A::VariantToLong(bad.v);
            }),
            DISP_E_TYPEMISMATCH);
}

// A VT_ARRAY | VT_VARIANT of the values from lower bound on.
SAFEARRAY *VariantArray(LONG lower, const std::vector<VARIANT> &values) {
  // SafeArrayPutElement stores a copy of each VARIANT, strings included, so the caller still owns
  // the values passed in. Indexes count from the lower bound: with lower 1 and three values they
  // are 1, 2 and 3.
  SAFEARRAY *a = SafeArrayCreateVector(VT_VARIANT, lower, ULONG(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    LONG index = lower + LONG(i);
    SafeArrayPutElement(a, &index, const_cast<VARIANT *>(&values[i]));
  }
  return a;
}

VARIANT Int(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

TEST(VariantConversions, ArraysFromTheirLowerBound) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"2");
  VARIANT real;
  VariantInit(&real);
  real.vt = VT_R8;
  real.dblVal = 3.0;
  // Operator [] counts from 0 whatever the lower bound is: ints[0] is the first element both for
  // an array that starts at 0 and for one that starts at 1. LowerBound still reports the original
  // start.
  for (LONG lower : {0, 1}) {
    Var v;
    v.v.vt = VT_ARRAY | VT_VARIANT;
    // The elements have three different types, a long, a string and a double, and each is
    // converted on its own to the holder's element type.
    v.v.parray = VariantArray(lower, {Int(1), text, real});
    A::SafeArray<LONG> ints = A::SafeArray<LONG>::FromVariant(v.v);
    ASSERT_EQ(ints.Count(), 3u) << lower;
    EXPECT_EQ(ints.LowerBound(), lower);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(ints[2], 3);
    // Through a reference to the array.
    Var ref;
    // Two steps lead to the array here: ref points at inner, and inner points at the array pointer
    // owned by v. The conversion has to follow both.
    ref.v.vt = VT_BYREF | VT_VARIANT;
    VARIANT inner;
    inner.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    inner.pparray = &v.v.parray;
    ref.v.pvarVal = &inner;
    A::SafeArray<float> floats = A::SafeArray<float>::FromVariant(ref.v);
    ASSERT_EQ(floats.Count(), 3u);
    EXPECT_EQ(floats[2], 3.0f);
    ref.v.vt = VT_EMPTY;  // borrowed
  }
  // Both rounds put copies of this string into their arrays, so the original is cleared once,
  // after the loop.
  VariantClear(&text);
  // Not an array of VARIANTs: an empty holder, no error.
  Var plain;
  plain.v.vt = VT_I4;
  EXPECT_TRUE(A::SafeArray<float>::FromVariant(plain.v).IsEmpty());
  Var r;
  r.v.vt = VT_ARRAY | VT_VARIANT;
  r.v.parray = VariantArray(0, {Int(1), Int(2), Int(30), Int(40)});
  const RECT rect = A::VariantToRect(r.v);
  EXPECT_EQ(S(A::RectToText(rect)), u"{{1,2,30,40}}");
  EXPECT_EQ(CodeOf([] {
              Var few;
              few.v.vt = VT_ARRAY | VT_VARIANT;
              // One element cannot fill the four sides of a rectangle, so the conversion fails and
              // no partly filled one is returned.
              few.v.parray = VariantArray(0, {Int(1)});
              A::VariantToRect(few.v);
            }),
            E_INVALIDARG);
}

TEST(AutomationArrays, GrowthCopiesAndReleases) {
  A::SafeArray<LONG> rect;
  EXPECT_EQ(rect.Growth(), 2u);
  std::vector<ULONG> capacities;
  for (LONG v : {10, 20, 30, 40}) {
    rect.Append(v);
    // Count is the allocated length and Size the number of elements in use. Appending one value at
    // a time to an empty holder takes Count through 1, 2, 3 and 4.
    capacities.push_back(rect.Count());
    EXPECT_EQ(rect.LowerBound(), 0);
    // The holder keeps one lock on its array through each regrowth. Data and operator [] rely on
    // that lock, because element memory may be accessed directly only while the array is locked.
    EXPECT_EQ(rect.Get()->cLocks, 1u);
  }
  EXPECT_EQ(capacities, (std::vector<ULONG>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<LONG>(rect.Data(), rect.End()), (std::vector<LONG>{10, 20, 30, 40}));
  // Resize changes the allocation but not the number in use: Count becomes 7 while Size stays 4.
  // The old elements are carried over and the new ones read as 0.
  rect.Resize(7);
  EXPECT_EQ(rect.Count(), 7u);
  EXPECT_EQ(rect.Size(), 4u);
  EXPECT_EQ(rect[3], 40);
  EXPECT_EQ(rect[6], 0);

  // A copy is locked once and is an array of its own.
  auto source = A::SafeArray<float>::Create(1, 3);
  source[2] = 4.5f;
  const auto copy = A::SafeArray<float>::CopyOf(source.Get());
  ASSERT_FALSE(copy.IsEmpty());
  EXPECT_NE(copy.Get(), source.Get());
  EXPECT_EQ(copy.Get()->cLocks, 1u);
  EXPECT_EQ(copy.LowerBound(), 1);
  EXPECT_EQ(copy.Size(), 3u);
  // A const holder still gives write access to its elements. The write must not reach source,
  // which shows that the elements were copied and not shared.
  copy[2] = 1.0f;
  EXPECT_EQ(source[2], 4.5f);
  EXPECT_TRUE(A::SafeArray<float>::CopyOf(nullptr).IsEmpty());

  // Another owner's lock keeps the array alive after the holder lets go.
  SAFEARRAY *shared = nullptr;
  {
    auto held = A::SafeArray<LONG>::Create(0, 2);
    shared = held.Get();
    // This second lock belongs to the test. When held goes out of scope it gives back only its own
    // lock, and the array cannot be destroyed while the other remains. The test must then unlock
    // and destroy it itself.
    ASSERT_EQ(SafeArrayLock(shared), S_OK);
  }
  EXPECT_EQ(shared->cLocks, 1u);
  EXPECT_EQ(SafeArrayUnlock(shared), S_OK);
  EXPECT_EQ(SafeArrayDestroy(shared), S_OK);
}

// Lock and unlock functions have the same signature, so this one serves as either: as the first
// argument of SetSafeArrayLockForTesting it replaces the lock, as the second the unlock.
HRESULT FailingLock(SAFEARRAY *) { return E_ACCESSDENIED; }

TEST(AutomationArrays, FailuresRaiseAndKeepWhatWasHeld) {
  // A lock that fails: XZEL with its code, nothing held.
  A::SetSafeArrayLockForTesting(FailingLock);
  EXPECT_EQ(CodeOf([] { A::SafeArray<float>::Create(0, 4); }), E_ACCESSDENIED);
  A::SetSafeArrayLockForTesting(nullptr);
  auto source = A::SafeArray<float>::Create(0, 1);
  A::SetSafeArrayLockForTesting(FailingLock);
  // The source was locked while locking still worked, so the only lock that can fail now is that
  // of the copy.
  SAFEARRAY *raw = source.Get();
  HRESULT copied = S_OK;
  try {
    A::SafeArray<float>::CopyOf(raw);
  } catch (const XZEL &e) {
    copied = e.GetCode();
  }
  EXPECT_EQ(copied, E_ACCESSDENIED);
  // Resize whose new array cannot be locked keeps the old one.
  A::SafeArray<LONG> ints;
  A::SetSafeArrayLockForTesting(nullptr);
  ints.Append(5);
  // The address is kept to show after each failure that the holder still has the same array and
  // not an equal new one.
  SAFEARRAY *old = ints.Get();
  A::SetSafeArrayLockForTesting(FailingLock);
  HRESULT grown = S_OK;
  try {
    ints.Resize(3);
  } catch (const XZEL &e) {
    grown = e.GetCode();
  }
  A::SetSafeArrayLockForTesting(nullptr);
  EXPECT_EQ(grown, E_ACCESSDENIED);
  EXPECT_EQ(ints.Get(), old);
  EXPECT_EQ(ints.Size(), 1u);
  // An old array that cannot be unlocked stays, locked, with its elements.
  A::SetSafeArrayLockForTesting(nullptr, FailingLock);
  HRESULT unlocked = S_OK;
  try {
    ints.Resize(4);
  } catch (const XZEL &e) {
    unlocked = e.GetCode();
  }
  A::SetSafeArrayLockForTesting(nullptr);
  EXPECT_EQ(unlocked, E_ACCESSDENIED);
  EXPECT_EQ(ints.Get(), old);
  EXPECT_EQ(old->cLocks, 1u);
  EXPECT_EQ(ints[0], 5);
  // Another owner's lock: the old array is unlocked once and left to it.
  ASSERT_EQ(SafeArrayLock(old), S_OK);
  // The old array enters with two locks, the holder's and the test's. Resize copies the element
  // over and removes one lock, which leaves cLocks at 1 and the array alive.
  ints.Resize(4);
  EXPECT_NE(ints.Get(), old);
  EXPECT_EQ(ints[0], 5);
  EXPECT_EQ(old->cLocks, 1u);
  // The holder has let go of the array, so the test owns it now. The unlock comes first because
  // SafeArrayDestroy refuses a locked array.
  EXPECT_EQ(SafeArrayUnlock(old), S_OK);
  EXPECT_EQ(SafeArrayDestroy(old), S_OK);
}

TEST(VariantConversions, HexText) {
  // Digits are read in pairs and a single one at the end is dropped: "0A1" gives only the byte 0A.
  // Lower-case digits and blanks are refused. The bytes FF 00 are built with an explicit length,
  // since the zero would otherwise end the string.
  const struct {
    const char16_t *text;
    bool ok;
    std::string bytes;
  } cases[] = {{u"0A1", true, "\x0A"}, {u"FF00", true, std::string("\xFF\x00", 2)},
               {u"", true, ""},        {u"0a", false, ""},
               {u"G0", false, ""},     {u"00 1", false, ""}};
  for (const auto &c : cases) {
    // The starting "x" shows that bytes are appended to what is there, and that a refused text
    // leaves the output as it was.
    std::string bytes = "x";
    EXPECT_EQ(ZEL::HexTextToBytes(c.text, bytes), c.ok) << scripttest::N(c.text);
    EXPECT_EQ(bytes, c.ok ? "x" + c.bytes : "x") << scripttest::N(c.text);
  }
}

class ArgumentObjects : public msgtest::MessageTest {};

TEST_F(ArgumentObjects, IdAndObjectTexts) {
  const DWORD id = VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), 8);
  // The id is split back into the GUID of its space and its number in that space, here 8, and the
  // quotes belong to the text.
  EXPECT_EQ(S(A::VEKIdToGuidText(id)), u"\"{3A7D80F0-59D6-11D3-80AE-005004AD3C53}-8\"");
  const DWORD named = msgtest::NamedId(72, u"Some View");
  Var name;
  name.v.vt = VT_BSTR;
  name.v.bstrVal = SysAllocString(u"some view");
  // Names are compared without case. An unknown name gives id 0 and raises no error, so callers
  // have to check for 0.
  EXPECT_EQ(A::VariantToVEKId(name.v), named);
  // The destructor of name frees only the string it holds last, so the first one is freed before
  // it is replaced.
  SysFreeString(name.v.bstrVal);
  name.v.bstrVal = SysAllocString(u"no such name");
  EXPECT_EQ(A::VariantToVEKId(name.v), 0u);

  // The hexadecimal image of an object reads back as the object.
  CComPtr<MessageBoxMsg> box = msgtest::New<MessageBoxMsg>();
  box->text = u"Stored";
  box->icon = 2;
  // PersistObjectToText is handed a reference of its own to use up, while box keeps the first one.
  // The class name test below hands over its only reference with Detach instead.
  box->AddRef();
  const std::u16string quoted = S(A::PersistObjectToText(box.p));
  // Stops the test on a text too short to hold an image, and keeps size() - 2 below from wrapping
  // round.
  ASSERT_GT(quoted.size(), 4u);
  Var hex;
  hex.v.vt = VT_BSTR;
  // The text comes as a quoted script literal. The conversion expects what a script would pass, so
  // the first and last characters are cut off.
  hex.v.bstrVal = SysAllocString(quoted.substr(1, quoted.size() - 2).c_str());
  CComPtr<IPersistObject> back = A::VariantToPersistObject(hex.v);
  auto *read = dynamic_cast<MessageBoxMsg *>(back.p);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(S(read->text), u"Stored");
  EXPECT_EQ(read->icon, 2u);

  Var empty;
  empty.v.vt = VT_BSTR;
  empty.v.bstrVal = SysAllocString(u"");
  // Empty text means no object: the result is null without an exception, unlike the malformed
  // texts below.
  EXPECT_EQ(A::VariantToPersistObject(empty.v), nullptr);
  // Refused forms.
  const char16_t *refused[] = {u"0xAAAA155g", u"0x aa", u"NoSuchClass 1 2", u"Str31Msg"};
  for (const char16_t *text : refused) {
    // The code is reset for each text, so a failure left from the one before cannot hide a text
    // that was accepted.
    HRESULT hr = S_OK;
    try {
      A::TextToPersistObject(text);
    } catch (const XZEL &e) {
      hr = e.GetCode();
    }
    EXPECT_EQ(hr, E_INVALIDARG) << scripttest::N(text);
  }
  // An image above 1 MiB is not read.
  std::u16string big = u"0x";
  // Two digits make one byte, so this is an image of kMaxPersistImage + 1 bytes, just one over the
  // limit.
  big.append(2 * (A::kMaxPersistImage + 1), u'0');
  HRESULT bigResult = S_OK;
  try {
    A::TextToPersistObject(String::FromStdWString(big));
  } catch (const XZEL &e) {
    bigResult = e.GetCode();
  }
  EXPECT_EQ(bigResult, E_INVALIDARG);
  Var number;
  number.v.vt = VT_I4;
  HRESULT hr = S_OK;
  try {
    A::VariantToPersistObject(number.v);
  } catch (const XZEL &e) {
    hr = e.GetCode();
  }
  EXPECT_EQ(hr, E_INVALIDARG);
}

TEST_F(ArgumentObjects, AClassNameAndItsTextMakeTheObject) {
  // The registry is given the address of this object and may keep it after the test body ends, so
  // the object is static.
  static msgtest::GainClass gain(msgtest::NamedId(93, u"InputGain"));
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  ASSERT_NE(registry, nullptr);
  ASSERT_EQ(registry->RegisterClassObject(&gain), S_OK);
  auto textOf = [](IPersistObject *object) {
    CComPtr<IPersistObjectText> text;
    // ASSERT cannot be used in a lambda that returns a value, so the check is an EXPECT and the
    // test of text below guards the call.
    EXPECT_EQ(object->QueryInterface(IID_IPersistObjectText, reinterpret_cast<void **>(&text.p)),
              S_OK);
    CComPtr<IZELString> got;
    if (text) text->GetText(&got.p);
    return S(String::FromInterface(got));
  };
  // "<class name> <settings text>"; names are found without case; one word is both.
  const struct {
    const char16_t *text;
    const char16_t *settings;
  } cases[] = {
      {u"InputGain 1,5 x", u"1,5 x"}, {u"inputgain 2", u"2"}, {u"InputGain", u"InputGain"}};
  for (const auto &c : cases) {
    CComPtr<IPersistObject> made = A::TextToPersistObject(c.text);
    ASSERT_NE(made, nullptr) << scripttest::N(c.text);
    DWORD classId = 0;
    made->GetClassId(&classId);
    EXPECT_EQ(classId, msgtest::NamedId(93, nullptr));
    EXPECT_EQ(textOf(made), c.settings);
  }
  // The object's script text reads back as an equal object.
  CComPtr<IPersistObject> first = A::TextToPersistObject(u"InputGain 10 mV");
  const std::u16string quoted = S(A::PersistObjectToText(first.Detach()));
  EXPECT_EQ(quoted, u"\"InputGain 10 mV\"");
  Var script;
  script.v.vt = VT_BSTR;
  script.v.bstrVal = SysAllocString(quoted.substr(1, quoted.size() - 2).c_str());
  CComPtr<IPersistObject> back = A::VariantToPersistObject(script.v);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(textOf(back), u"10 mV");
  // Settings the object refuses fail the conversion.
  EXPECT_EQ(CodeOf([] { A::TextToPersistObject(u"InputGain refused"); }), E_INVALIDARG);
}

TEST_F(ArgumentObjects, SendByIdMakesAndSendsTheMessage) {
  CComPtr<scripttest::Handler> handler;
  // Attach takes over the reference the new object starts with. Assigning the pointer would add
  // another and leak the handler.
  handler.Attach(new scripttest::Handler);
  VEKMessageSender sender;
  sender.SetTarget(handler, true);
  EXPECT_EQ(ZEL::SendById(sender, VEKIds::OpenFindDialog, 5), S_OK);
  ASSERT_EQ(handler->messages.size(), 1u);
  DWORD id = 0, flags = 0;
  handler->messages[0]->GetId(&id);
  handler->messages[0]->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::OpenFindDialog);
  // The mask checks that bits 1 and 4 of the requested flags arrived and allows the message to
  // carry others besides.
  EXPECT_EQ(flags & 5, 5u);
  sender.ClearTarget();
}

// ---- The script collection

class Item final : public qv::UnknownImpl<IScriptItem> {
 public:
  // The counter stays with the creator and must outlive the item, because Run only raises the
  // number behind the pointer.
  Item(const char16_t *name, const char16_t *language, int *runs)
      : m_name(name), m_language(language), m_runs(runs) {}
  STDMETHODIMP GetName(DWORD, IZELString **name) override {
    String(m_name.c_str()).GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP GetLanguage(BSTR *language) override {
    *language = SysAllocString(m_language.c_str());
    return S_OK;
  }
  STDMETHODIMP Run(DWORD, DWORD) override {
    ++*m_runs;
    return S_OK;
  }

 private:
  std::u16string m_name, m_language;
  int *m_runs;
};

// Enumerates its own copy of the list, so scripts added after it was made do not appear and its
// position stays valid.
class Items final : public qv::UnknownImpl<IEnumUnknown> {
 public:
  explicit Items(std::vector<CComPtr<IUnknown>> items) : m_items(std::move(items)) {}
  STDMETHODIMP Next(ULONG n, IUnknown **out, ULONG *fetched) override {
    ULONG k = 0;
    // Each item handed out carries a reference for the caller. With four items, Next(3) gives
    // three and S_OK, and a second Next(3) gives the last one and S_FALSE.
    for (; k < n && m_at < m_items.size(); ++k, ++m_at) {
      out[k] = m_items[m_at];
      out[k]->AddRef();
    }
    if (fetched) *fetched = k;
    return k == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    const size_t left = m_items.size() - m_at;
    // The step is cut to what is left, so m_at never passes the end: Skip(5) with two items left
    // moves by 2 and returns S_FALSE.
    m_at += std::min<size_t>(n, left);
    return n <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_at = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumUnknown **) override { return E_NOTIMPL; }

 private:
  std::vector<CComPtr<IUnknown>> m_items;
  size_t m_at = 0;
};

class Scripts final : public IScriptManager, public IScriptList {
 public:
  virtual ~Scripts() = default;
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the stack of a test, so the counts are fixed and no Release deletes it.
  // For the same reason GetScripts can return this without an AddRef.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP TakeOverMacros(DWORD, IStorage *, IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP GetScripts(IScriptList **list) override {
    *list = this;
    return S_OK;
  }
  STDMETHODIMP PlayMacro(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP MakeMessage(DWORD, BSTR, IMessage **) override { return E_NOTIMPL; }
  STDMETHODIMP ShowProgress(DWORD, DWORD, DWORD, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP HideProgress(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP IsStopRequested() override { return E_NOTIMPL; }
  STDMETHODIMP TakeText(BSTR, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TakeNamedText(DWORD, BSTR, BSTR, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP GetServices(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP IsBusy() override { return E_NOTIMPL; }
  STDMETHODIMP Enumerate(DWORD kind, IEnumUnknown **items) override {
    if (kind != kScriptListScripts) return E_INVALIDARG;
    *items = new Items(items_);
    return S_OK;
  }
  void Add(const char16_t *name, const char16_t *language) {
    CComPtr<IUnknown> item;
    // The index is taken before the item is added, so the first script counts in runs[0], the
    // second in runs[1] and so on. The array has eight places, so no more than eight scripts may
    // be added.
    item.Attach(static_cast<IScriptItem *>(new Item(name, language, &runs[items_.size()])));
    items_.push_back(item);
  }
  int runs[8] = {};

 private:
  std::vector<CComPtr<IUnknown>> items_;
};

// Looks up one name. An id of 0 does not prove failure, since DISPID_VALUE is 0 too, so tests that
// expect a refusal read hr.
DISPID IdOf(IDispatch *d, const char16_t *name, HRESULT *hr = nullptr) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT r = d->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
  if (hr) *hr = r;
  return id;
}

HRESULT InvokeId(IDispatch *d, DISPID id) {
  DISPPARAMS none = {};
  return d->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

TEST(ScriptCollection, ScriptsByNameAndPosition) {
  Scripts scripts;
  scripts.Add(u"A", u"VBScript");
  scripts.Add(u"B", u"JScript");
  scripts.Add(u"C", u"VBScript");
  scripts.Add(u"c", u"VBScript");
  CComPtr<IZELTrevoScripts> collection;
  collection.Attach(ZEL::ScriptCollection::Create(nullptr, &scripts));
  HRESULT hr = E_FAIL;
  // Ids are 10000 plus the position in the list, and names match without case: "a" finds A at
  // 10000. "c" finds C at 10002, which hides the later c at 10003.
  EXPECT_EQ(IdOf(collection, u"a", &hr), 10000);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(IdOf(collection, u"c", &hr), 10002);  // the first of equal names
  // B is in the list, but its language is JScript. It gets no id by name, and the lookup moves on
  // to the type information.
  IdOf(collection, u"B", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);  // no type information registered
  EXPECT_EQ(InvokeId(collection, 10002), S_OK);
  EXPECT_EQ(scripts.runs[2], 1);
  EXPECT_EQ(scripts.runs[0] + scripts.runs[1] + scripts.runs[3], 0);
  // Past the last script nothing runs.
  EXPECT_EQ(InvokeId(collection, 10004), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(InvokeId(collection, 10009), DISP_E_MEMBERNOTFOUND);
  // An id below 10000 is not a script position. It goes to the type information, and the error
  // says that there is none.
  EXPECT_EQ(InvokeId(collection, 5), TYPE_E_ELEMENTNOTFOUND);

  CComPtr<ITypeInfo> info;
  EXPECT_EQ(collection->GetTypeInfo(1, 0, &info.p), DISP_E_BADINDEX);
  EXPECT_EQ(collection->GetTypeInfo(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(collection->GetTypeInfo(0, 0, &info.p), TYPE_E_ELEMENTNOTFOUND);

  // Without a script component only the type information answers.
  CComPtr<IZELTrevoScripts> bare;
  bare.Attach(ZEL::ScriptCollection::Create(nullptr, nullptr));
  IdOf(bare, u"a", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  EXPECT_TRUE(FAILED(InvokeId(bare, 10000)));
}

TEST(ScriptCollection, OtherNamesGoToTheTypeInformation) {
  static const qv::disp::Param kCountParams[] = {
      {u"count", VT_BYREF | VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
  static const qv::disp::Member kMembers[] = {
      {7, u"Count", INVOKE_PROPERTYGET, kCountParams, nullptr}};
  static const qv::disp::Interface kScripts = {&IID_IZELTrevoScripts, u"IZELTrevoScripts",
                                               kMembers};
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(qv::disp::CreateTypeInfo(kScripts, nullptr, &info.p), S_OK);
  // The type information is set on the class and shared by its collections. It is taken back at
  // the end, because the test above expects none to be registered.
  ZEL::ScriptCollection::SetTypeInfo(info);
  Scripts scripts;
  // This script has the same name as the member but is written in JScript, so it does not hide it:
  // the lookup gives the member's id 7 and not 10000.
  scripts.Add(u"Count", u"JScript");
  CComPtr<IZELTrevoScripts> collection;
  collection.Attach(ZEL::ScriptCollection::Create(nullptr, &scripts));
  HRESULT hr = E_FAIL;
  EXPECT_EQ(IdOf(collection, u"count", &hr), 7);
  EXPECT_EQ(hr, S_OK);
  CComPtr<ITypeInfo> got;
  EXPECT_EQ(collection->GetTypeInfo(0, 0, &got.p), S_OK);
  EXPECT_EQ(got.p, info.p);
  ZEL::ScriptCollection::SetTypeInfo(nullptr);
}

}  // namespace
