// What the units objects answer: one table per class, with the IIDs each refuses.
#include "data/units/tests/units_fixtures.h"
#include "platform/testing/com_faces.h"

using namespace unitstest;
using qv::testing::CountOf;
using qv::testing::ExpectFaces;

namespace {

// Each test hands ExpectFaces an object, the interfaces it must answer with the pointer expected
// for each, and the IIDs it must refuse. The identity IID of the conversion stays out of that
// table because its query adds no reference: rep is borrowed from conv and is not released.
TEST(UnitsFaces, ConversionAnswersItsFaceAndItsIdentityWithoutACount) {
  Conv conv = Default();
  IUnitsConversion *face = conv.get();
  ExpectFaces(face, {QV_FACE(IUnknown, face), QV_FACE(IUnitsConversion, face)},
              {&IID_IUnitName, &IID_IUnitLibrary});
  const ULONG before = CountOf(face);
  void *rep = nullptr;
  EXPECT_EQ(face->QueryInterface(IID_UnitConvRepIdentity, &rep), S_OK);
  EXPECT_EQ(rep, static_cast<void *>(static_cast<UnitConvRep *>(face)));
  EXPECT_EQ(CountOf(face), before);
}

TEST(UnitsFaces, EntryLibraryAndItsEnumeration) {
  auto *entry = new ZEL::UnitEntry(0, 8, String(u"V"));
  entry->AddRef();
  IUnitName *name = entry;
  ExpectFaces(name,
              {QV_FACE(IUnknown, name), QV_FACE(IUnitName, name),
               QV_FACE(IPersistObject, static_cast<IPersistObject *>(entry))},
              {&IID_IUnitLibrary, &IID_IUnitsConversion});
  entry->Release();

  auto *library = new UnitLibrary;
  library->AddRef();
  IUnitLibrary *lib = library;
  // The library refuses the enumerator's IID: an enumerator is an object of its own, obtained from
  // EnumUnits and released separately.
  ExpectFaces(lib, {QV_FACE(IUnknown, lib), QV_FACE(IUnitLibrary, lib)},
              {&IID_IUnitName, &IID_IEnumIUnitName});
  IEnumIUnitName *en = nullptr;
  ASSERT_EQ(library->EnumUnits(&en), S_OK);
  ExpectFaces(en, {QV_FACE(IUnknown, en), QV_FACE(IEnumIUnitName, en)}, {&IID_IUnitLibrary});
  en->Release();
  library->Release();
}

TEST(UnitsFaces, ClassObjectAnswersAsTheClassAndTheConversionClass) {
  UnitConvert::ClassObject &object = UnitConvert::ClassObject::Instance();
  // The object has two interface bases, and COM requires one fixed IUnknown pointer for identity;
  // the table expects it to be the one reached through IVEKClassObject.
  IVEKClassObject *base = &object;
  ExpectFaces(base,
              {QV_FACE(IUnknown, base), QV_FACE(IVEKClassObject, base),
               QV_FACE(IUnitsConversionClass, static_cast<IUnitsConversionClass *>(&object))},
              {&IID_IUnitsConversion, &IID_IUnitLibrary});
}

}  // namespace
