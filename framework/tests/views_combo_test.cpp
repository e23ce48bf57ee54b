// Filling combo-box data from an enumeration of string objects, 16 at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/views/views.h"
#include "platform/com/oaidl.h"
#include "platform/com/unknown_impl.h"
#include "platform/owl/controls/listbox.h"

namespace {

// Hands out its own references to the items, as many as asked.
class Items final : public qv::UnknownImpl<IEnumUnknown> {
 public:
  explicit Items(const std::vector<IUnknown *> &items) : items(items) {}
  STDMETHODIMP Next(ULONG count, IUnknown **out, ULONG *fetched) override {
    ULONG n = 0;
    for (; n < count && position < items.size(); ++n) {
      out[n] = items[position++];
      out[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP Reset() override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IEnumUnknown **) override { return E_NOTIMPL; }
  const std::vector<IUnknown *> &items;
  size_t position = 0;
};

// An object whose value property is a number.
class Number final : public qv::UnknownImpl<IDispatch> {
 public:
  explicit Number(LONG value) : value(value) {}
  STDMETHODIMP GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *,
                      UINT *) override {
    if (id != DISPID_VALUE || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = value;
    return S_OK;
  }
  LONG value;
};

// An object without a text.
class Opaque final : public qv::UnknownImpl<IUnknown> {};

// The source the combo asks: its enumeration takes a selector.
class Source final : public qv::UnknownImpl<IUnknown> {
 public:
  STDMETHOD(EnumItems)(DWORD selector, IEnumUnknown **items) {
    selectors.push_back(selector);
    *items = nullptr;
    if (!list) return E_FAIL;
    *items = new Items(*list);
    return S_OK;
  }
  const std::vector<IUnknown *> *list = nullptr;
  std::vector<DWORD> selectors;
};

TEST(FillComboFromEnumeration, TextsInOrderAcrossBatches) {
  // 20 strings (more than one batch), then a number and an object without a text.
  std::vector<IUnknown *> items;
  std::vector<std::u16string> expected;
  for (int i = 0; i < 20; ++i) {
    std::u16string text = u"item ";
    text += char16_t(u'a' + i);
    IZELString *s = nullptr;
    ZEL::String(text.c_str()).GetInterface(&s);
    items.push_back(s);
    expected.push_back(text);
  }
  items.push_back(new Number(42));
  items.push_back(new Opaque);
  expected.push_back(u"42");
  expected.push_back(u"");

  owl::TComboBoxData data;
  data.AddString(u"stale", true);
  Source source;
  source.list = &items;
  EXPECT_EQ(VEK::FillComboFromEnumeration(data, &source, &Source::EnumItems), S_OK);
  EXPECT_EQ(source.selectors, std::vector<DWORD>{0});
  EXPECT_EQ(data.GetStrings(), expected);
  EXPECT_EQ(data.GetSelIndex(), -1);

  // No enumeration: the data is left cleared and the failure answered.
  source.list = nullptr;
  EXPECT_EQ(VEK::FillComboFromEnumeration(data, &source, &Source::EnumItems), E_FAIL);
  EXPECT_TRUE(data.GetStrings().empty());
  EXPECT_EQ(VEK::FillComboFromEnumeration<Source>(data, nullptr, &Source::EnumItems), E_POINTER);
  EXPECT_EQ(VEK::FillComboFromEnumeration(data, nullptr), E_POINTER);
  for (IUnknown *item : items) EXPECT_EQ(item->Release(), 0u);  // no reference kept
}

}  // namespace
