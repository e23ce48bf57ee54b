// The class object of the recording data.
#include "data/persistence/dataclass.h"

#include <gtest/gtest.h>

#include "data/recording/memdatashim.h"
#include "data/recording/trevomemdata.h"
#include "platform/testing/com_faces.h"

namespace {

// One object must answer as both the class and the data maker. IID_IRecordData is passed apart
// from the expected faces because it belongs to the instances the object makes, not to the object
// itself.
TEST(DataClassObject, AnswersAsTheClassAndTheDataMaker) {
  TrevoData::ClassObject &object = TrevoData::ClassObject::Instance();
  IGenericClassObject *generic = &object;
  qv::testing::ExpectFaces(generic,
                           {QV_FACE(IUnknown, generic), QV_FACE(IVEKClassObject, generic),
                            QV_FACE(IGenericClassObject, generic),
                            QV_FACE(IRecordDataClass, static_cast<IRecordDataClass *>(&object))},
                           {&IID_IRecordData});
}

TEST(DataClassObject, NameGuidAndInstances) {
  TrevoData::ClassObject &object = TrevoData::ClassObject::Instance();
  ZEL::String name;
  EXPECT_EQ(object.GetName(ZEL::String::OutParam(name)), S_OK);
  EXPECT_TRUE(name == ZEL::String(u"TrevoMemData"));
  const GUID *guid = nullptr;
  EXPECT_EQ(object.GetGuid(&guid), S_OK);
  // S_OK means the GUID is the object's own and S_FALSE that it is another. Both are success
  // codes, so a caller has to compare the exact value.
  EXPECT_EQ(object.IsOtherGuid(guid), S_OK);
  EXPECT_EQ(object.IsOtherGuid(&IID_IRecordData), S_FALSE);

  IRecordDataClass *maker = nullptr;
  ASSERT_EQ(object.QueryInterface(IID_IRecordDataClass, reinterpret_cast<void **>(&maker)), S_OK);

  // Each instance is a new empty data object answering the asked face.
  CComPtr<IRecordData> a, b;
  ASSERT_EQ(object.CreateInstance(nullptr, IID_IRecordData, reinterpret_cast<void **>(&a)), S_OK);
  ASSERT_EQ(maker->CreateData(&b), S_OK);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.p, b.p);
  // Starts at 7 so that the 0 checked below must have been written by the call.
  DWORD records = 7;
  EXPECT_EQ(b->GetNumRecords(0, &records), S_OK);
  EXPECT_EQ(records, 0u);
  CComPtr<ITrevoData2> primary;
  EXPECT_EQ(a->QueryInterface(IID_ITrevoData2, reinterpret_cast<void **>(&primary)), S_OK);

  // A non-null start shows that a refused face clears the out pointer.
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(object.CreateInstance(nullptr, IID_ITrevoData, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Data over existing data is a shim: a new object that keeps the source.
  IRecordData *over = b;
  // The raw pointer borrows b's object, which b still owns, so clearing it here loses no
  // reference.
  EXPECT_EQ(maker->CreateDataOver(nullptr, &over), E_POINTER);
  EXPECT_EQ(over, nullptr);
  ASSERT_EQ(maker->CreateDataOver(b, &over), S_OK);
  ASSERT_NE(over, nullptr);
  EXPECT_NE(over, b.p);
  EXPECT_NE(dynamic_cast<TrevoData::TrevoMemDataShim *>(over), nullptr);
  // The shim came back through a raw pointer, so its reference is dropped by hand.
  over->Release();
}

}  // namespace
