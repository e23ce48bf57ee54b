// Sharing equal conversions through the class object's cache; changes copy on write.
#include "data/units/tests/units_fixtures.h"

using namespace unitstest;

namespace {

// Checks that equal definitions become one counted object and that a change leaves other holders
// alone. Conversions go through the class object's process-wide cache, so the tests compare
// pointers, counts and IsCached answers as well as values. A changing call takes over the
// reference passed in and may hand back another object, so the pointer must be read again
// afterwards.
class Sharing : public UnitsTest {};

UnitScaleInfo Scale(double scale) { return {scale, 0, 100, -100, 2, 1, 0}; }

TEST_F(Sharing, EqualDefinitionsAreOneObject) {
  Conv a = Make(Scale(1.0), String(u"V"));
  Conv b = Make(Scale(1.0), String(u"V"));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.count(), 2);
  struct Case {
    double scale;
    bool shared;
  } cases[] = {{1.000001, true}, {1.00001, false}, {0.999999, true}};
  for (const Case &c : cases) {
    // Equality has a tolerance: against the held 1.0, a scale off by a millionth shares, one off
    // by a hundred-thousandth does not.
    Conv x = Make(Scale(c.scale), String(u"V"));
    EXPECT_EQ(x.get() == a.get(), c.shared) << c.scale;
  }
  Conv other = Make(Scale(1.0), String(u"A"));
  EXPECT_NE(other.get(), a.get());
}

TEST_F(Sharing, ChangesCopyOnWriteAndComeBackToTheFirstObject) {
  Conv a = Make(Scale(2.0), String(u"V"));
  IUnitsConversion *q = a.get();
  q->AddRef();  // a second owner
  // The call consumes q's reference. At a count of 2 it releases that one and changes a private
  // copy, so a drops to 1 and keeps its value.
  ASSERT_EQ(Class().SetUserEnabled(0, -1, &q), S_OK);
  EXPECT_NE(q, a.get());
  EXPECT_EQ(a.data().userEnabled, 0);
  EXPECT_EQ(a.count(), 1);
  EXPECT_EQ(UnitConvRep::Of(q)->data.userEnabled, -1);
  IUnitsConversion *same = q;
  ASSERT_EQ(Class().SetUserEnabled(0, -1, &q), S_OK);  // already on
  EXPECT_EQ(q, same);
  // Switching back makes the definition equal to a's again, so the copy is deleted and q gets a
  // counted reference to a's object.
  ASSERT_EQ(Class().SetUserEnabled(0, 0, &q), S_OK);
  EXPECT_EQ(q, a.get());
  EXPECT_EQ(a.count(), 2);
  q->Release();
}

TEST_F(Sharing, SoleHolderIsChangedInPlace) {
  Conv a = Make(Scale(3.0), String(u"V"));
  ASSERT_EQ(a.count(), 1);
  IUnitsConversion *before = a.get();
  // This lends the only reference, so no copy is made. The entry leaves the cache during the
  // change because its hash depends on the data.
  ASSERT_EQ(Class().SetDeltaMode(0, 1, a.put()), S_OK);
  EXPECT_EQ(a.get(), before);
  EXPECT_EQ(a.data().deltaMode, 1);
  EXPECT_EQ(Class().IsCached(a.get()), S_OK);
}

TEST_F(Sharing, CopyUserFromAndCopyBaseFrom) {
  UserScaleInfo u = UserScale(10, 1);
  Conv amps = Make(Scale(1), String(u"A"), &u, String(u"mmHg"));
  UnitScaleInfo milli = Scale(1);
  milli.prefixIndex = 7;
  Conv milliVolts = Make(milli, String(u"V"), &u, String(u"mmHg"));

  Conv target = Make(Scale(5), String(u"V"));
  // The user part is copied even though the base units A and V differ, but it arrives disabled.
  EXPECT_EQ(Class().CopyUserFrom(0, amps.get(), target.put()), S_FALSE);
  EXPECT_EQ(target.data().userGain, 10);
  EXPECT_EQ(target.data().userEnabled, 0);
  EXPECT_EQ(Class().CopyUserFrom(0, milliVolts.get(), target.put()), S_OK);
  EXPECT_EQ(target.data().userEnabled, -1);
  EXPECT_EQ(Class().CopyUserFrom(0, target.get(), target.put()), S_OK);

  Conv base = Make(Scale(5), String(u"V"));
  // The base is replaced even when the differing unit makes the result E_FAIL.
  EXPECT_EQ(Class().CopyBaseFrom(0, amps.get(), base.put()), E_FAIL);
  EXPECT_EQ(base.data().base.unit.unit, String(u"A"));
  IUnitsConversion *none = nullptr;
  EXPECT_EQ(Class().CopyBaseFrom(0, amps.get(), &none), S_OK);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Sharing, DefaultIsNotCachedUntilInterned) {
  Conv d = Default();
  // The lookup goes by definition, not by pointer, so d counts as cached while an equal object is
  // registered.
  EXPECT_EQ(Class().IsCached(d.get()), S_FALSE);
  {
    // Interning a private copy registers it.
    IUnitsConversion *p = new UnitConvRep(d.data());
    ASSERT_EQ(Class().Intern(&p), kUnitConvRepSize);
    Conv registered(p);
    EXPECT_EQ(Class().IsCached(d.get()), S_OK);
    Conv again = Make(DefaultScale(), String(u"V"));
    EXPECT_EQ(again.get(), p);
    // A second equal copy that its creator still holds: Intern releases the handle's
    // reference to it and hands out the registered one; the creator's release deletes it.
    UnitConvRep *second = new UnitConvRep(d.data());
    UnitConvHandle h;
    UnitConvHandle::BindConversion(h, second);
    EXPECT_EQ(h.Get(), p);
    EXPECT_EQ(second->Count(), 1);
    second->Release();
  }
  EXPECT_EQ(Class().IsCached(d.get()), S_FALSE);
}

TEST_F(Sharing, ClassObjectFaces) {
  auto &co = UnitConvert::ClassObject::Instance();
  const GUID *g = nullptr;
  co.GetGuid(&g);
  EXPECT_EQ(*g, UnitConvert::kClassGuid);
  EXPECT_EQ(co.IsOtherGuid(&UnitConvert::kClassGuid), S_OK);
  EXPECT_EQ(co.IsOtherGuid(&IID_IUnknown), S_FALSE);
  EXPECT_EQ(TextOf([&](IZELString **s) { co.GetName(s); }), u"Units");
  void *p = nullptr;
  EXPECT_EQ(co.QueryInterface(IID_IUnitsConversionClass, &p), S_OK);
  // p still holds the pointer from the query; the out value is cleared before the name is checked,
  // so the refused call leaves null.
  EXPECT_EQ(co.CreateUnitName(1, nullptr, 0, reinterpret_cast<IUnitName **>(&p)), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
}

}  // namespace
