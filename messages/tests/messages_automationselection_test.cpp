// The automation Selection object: its faces, its bipolar members, its copies and its class
// object.
#include <cfloat>

#include "messages/selection/automationselection.h"
#include "messages/testing/messages_fixtures.h"

namespace {

class AutomationSelection : public msgtest::MessageTest {};

// Assigning to p directly takes no reference, so the AddRef supplies the one that the smart
// pointer drops at its end.
CComPtr<COMTrevoSelection> NewSelection() {
  CComPtr<COMTrevoSelection> s;
  s.p = new COMTrevoSelection();
  s.p->AddRef();
  return s;
}

TEST_F(AutomationSelection, FacesAndDispatchWithoutARegisteredLibrary) {
  auto s = NewSelection();
  IZELTrevoSelection *z = s;
  for (const IID *iid : {&IID_IUnknown, &IID_IDispatch, &IID_IZELTrevoSelection,
                         &IID_IAutoTrevoSelection, &IID_IPersistObject}) {
    // Each face sits in its own smart pointer, so the reference taken by QueryInterface is dropped
    // before the next is asked for.
    CComPtr<IUnknown> face;
    EXPECT_EQ(z->QueryInterface(*iid, reinterpret_cast<void **>(&face.p)), S_OK);
  }
  CComPtr<IUnknown> none;
  EXPECT_EQ(z->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&none.p)), E_NOINTERFACE);
  UINT count = 0;
  EXPECT_EQ(z->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  // No library is registered in this program: the load's failure, and nothing handed out.
  ITypeInfo *info = reinterpret_cast<ITypeInfo *>(1);
  EXPECT_TRUE(FAILED(z->GetTypeInfo(0, 0, &info)));
  // The pointer started as 1, so null here shows that the failing call itself cleared it.
  EXPECT_EQ(info, nullptr);
  // With a count of 1, index 0 is the only valid one. The index is refused with its own code,
  // distinct from a failed load.
  EXPECT_EQ(z->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  DISPPARAMS noArguments{};
  EXPECT_TRUE(FAILED(z->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &noArguments, nullptr, nullptr,
                               nullptr)));
}

TEST_F(AutomationSelection, MembersWorkInTheBipolarScale) {
  auto s = NewSelection();
  EXPECT_EQ(s->SetChannelRange(2, 0.5, -0.25, VARIANT_TRUE), S_OK);
  double top = 0, bottom = 0;
  EXPECT_EQ(s->GetChannelRangeTop(2, &top), S_OK);
  EXPECT_EQ(s->GetChannelRangeBottom(2, &bottom), S_OK);
  EXPECT_EQ(top, 0.5);
  EXPECT_EQ(bottom, -0.25);
  // The state holds full-scale units: 0.5 * 32000 = 16000.
  EXPECT_EQ(s->State().channels[2].rangeTop, 16000.0);
  // Channel 1 was never given a range. S_FALSE says so, yet the output is still written: DBL_MAX
  // put through the same division by 32000.
  EXPECT_EQ(s->GetChannelRangeTop(1, &top), S_FALSE);
  EXPECT_EQ(top, DBL_MAX / 32000.0);
  EXPECT_EQ(s->GetChannelRangeTop(1, nullptr), E_INVALIDARG);

  // Positions: the range is ordered, the halves are not.
  EXPECT_EQ(s->SetSelectionRange(4, 10, 2, 30), S_OK);
  LONG v = 0;
  s->get_SelectionStartRecord(&v);
  // Start (4, 10) lies after end (2, 30), so the two swap as whole pairs: the start becomes (2,
  // 30) and the end (4, 10).
  EXPECT_EQ(v, 2);
  s->get_SelectionEndOffset(&v);
  EXPECT_EQ(v, 10);
  // Setting one half does not reorder. Start record 9 now lies past end record 4, and the start
  // offset keeps its 30.
  s->put_SelectionStartRecord(9);
  s->get_SelectionStartRecord(&v);
  EXPECT_EQ(v, 9);
  s->get_SelectionStartOffset(&v);
  EXPECT_EQ(v, 30);
  EXPECT_EQ(s->get_SelectionEndRecord(nullptr), E_INVALIDARG);

  // Channel -1 addresses all channels and fills the list to 64 entries. Channel 2 loses its
  // earlier top of 0.5 and gets the full 1.0.
  EXPECT_EQ(s->SelectChannel(-1, VARIANT_TRUE), S_OK);
  EXPECT_EQ(s->State().channels.GetCount(), 64u);
  ASSERT_TRUE(s->State().channels.GetCount() == 64);
  EXPECT_EQ(s->GetChannelRangeTop(2, &top), S_OK);
  EXPECT_EQ(top, 1.0);
  s->AssignChannelRange(79, nullptr);
  // Deselecting all keeps the 64 entries and drops only their marks, so the selected count falls
  // to 0. ResetSelection below is what empties the list.
  EXPECT_EQ(s->SelectChannel(-1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(s->State().channels.GetCount(), 64u);
  LONG selected = 1;
  s->GetSelectedChannelCount(&selected);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(s->SelectChannel(3, VARIANT_TRUE), S_OK);
  VARIANT_BOOL b = 0;
  EXPECT_EQ(s->IsChannelSelected(3, &b), S_OK);
  EXPECT_EQ(s->ResetSelection(), S_OK);
  EXPECT_EQ(s->State().channels.GetCount(), 0u);
}

TEST_F(AutomationSelection, ClonesSavesAndTheClassObject) {
  auto s = NewSelection();
  s->SetChannelRange(1, 1, -1, VARIANT_TRUE);
  s->SetSelectionRange(0, 5, 0, 9);
  CComPtr<IAutoTrevoSelection> clone;
  ASSERT_EQ(s->Clone(&clone.p), S_OK);
  // The original is reset before the clone is questioned, so a clone that shared its channel list
  // would fail the next check.
  s->ResetSelection();
  VARIANT_BOOL b = 0;
  EXPECT_EQ(clone->IsChannelSelected(1, &b), S_OK);
  CComPtr<IZELTrevoSelection> z;
  EXPECT_EQ(clone->QueryInterface(IID_IZELTrevoSelection, reinterpret_cast<void **>(&z.p)), S_OK);

  CComPtr<IPersistObject> persist;
  ASSERT_EQ(clone->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p)), S_OK);
  DWORD classId = 0;
  persist->GetClassId(&classId);
  EXPECT_EQ(classId, (VEKDynamicId<GUID_VEKFrameworkSpace, 7>()));
  const std::string saved = msgtest::Saved(persist, 4096);
  // The length is given because the second byte is zero and would otherwise end the string after
  // one byte.
  EXPECT_EQ(saved.substr(0, 2), std::string("\x05\x00", 2));

  IPersistClassObject *c = COMTrevoSelectionPersistClass();
  DWORD objectClass = 0;
  c->GetClassId(&objectClass);
  // The class object and its instances must report the same id, or a saved object could not be
  // matched to the class that reads it.
  EXPECT_EQ(objectClass, classId);
  CComPtr<IAutoTrevoSelection> made;
  ASSERT_EQ(c->CreateInstance(nullptr, IID_IAutoTrevoSelection, reinterpret_cast<void **>(&made.p)),
            S_OK);
  TickPosition start, end;
  // A newly made object has no range yet, which is S_FALSE and not an error.
  EXPECT_EQ(made->GetRange(&start, &end), S_FALSE);
  CComPtr<IPersistObject> read;
  const std::string stream = msgtest::Stream(msgtest::Bytes{saved});
  ASSERT_EQ(qv::ComBoundary([&] {
              BinInStreamImpl in(bstest::InBuf(stream));
              return c->CreateFromStream(0, &in, &read.p);
            }),
            S_OK);
  // Saving the object just read must give the same bytes. IsEqual below then compares the two
  // through the interface, independently of the saved form.
  EXPECT_EQ(msgtest::Saved(read, 4096), saved);
  CComPtr<IAutoTrevoSelection> readSel;
  ASSERT_EQ(read->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&readSel.p)),
            S_OK);
  VARIANT_BOOL equal = 0;
  readSel->IsEqual(clone, &equal);
  EXPECT_EQ(equal, VARIANT_TRUE);
}

}  // namespace
