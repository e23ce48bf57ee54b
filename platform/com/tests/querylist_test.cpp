// The entry kinds of the QueryInterface list: faces through a base, member objects' faces,
// tag IIDs answered with a face, an inner object or the base class asked last, and objects
// that refuse IUnknown.
#include <gtest/gtest.h>

#include <memory>

#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"
#include "platform/testing/com_faces.h"

namespace {

QV_DEFINE_IID(IQlBase, "{6A1D0E10-3333-4A5B-9C00-000000000001}");
// A class that inherits both IQlLeft and IQlRight holds two copies of this base, and so two of
// IUnknown. A plain conversion of such an object to IQlBase or IUnknown is ambiguous, which is why
// the Via entries below name a path.
struct IQlBase : public IUnknown {
  STDMETHOD_(int, Which)() PURE;
};
QV_DEFINE_IID(IQlLeft, "{6A1D0E10-3333-4A5B-9C00-000000000002}");
struct IQlLeft : public IQlBase {};
QV_DEFINE_IID(IQlRight, "{6A1D0E10-3333-4A5B-9C00-000000000003}");
struct IQlRight : public IQlBase {};
QV_DEFINE_IID(IQlSite, "{6A1D0E10-3333-4A5B-9C00-000000000004}");
struct IQlSite : public IUnknown {};
QV_DEFINE_IID(IQlOther, "{6A1D0E10-3333-4A5B-9C00-000000000005}");
struct IQlOther : public IUnknown {};

// A face that lives inside its owner and counts on its own.
class Site final : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IQlSite> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IQlSite>(this, riid, ppv);
  }
};

// An inner object that answers IQlOther, or fails every question with `refusal`.
class InnerObject final
    : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IQlOther> {
 public:
  explicit InnerObject(HRESULT refusal = S_OK) : m_refusal(refusal) {}
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // The refusal comes before the list, so a failing inner object turns down IUnknown and
    // IQlOther alike. The out pointer is nulled first, as COM asks of a failed QueryInterface.
    if (m_refusal != S_OK) {
      *ppv = nullptr;
      return m_refusal;
    }
    return qv::QueryInterfaceList<IQlOther>(this, riid, ppv);
  }

 private:
  HRESULT m_refusal;
};

class Both : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IQlLeft, IQlRight> {
 public:
  STDMETHODIMP_(int) Which() override { return 0; }
};

// IQlBase is held twice; the list says which copy answers it, and IUnknown is the right one.
class ViaRight final : public Both {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // IQlLeft and IQlRight each occur once and convert directly. IUnknown and IQlBase are reached
    // through IQlRight, so both answers carry the address of the right-hand copy.
    return qv::QueryInterfaceList<qv::Via<IUnknown, IQlRight>, IQlLeft,
                                  qv::Via<IQlBase, IQlRight>, IQlRight>(this, riid, ppv);
  }
};

TEST(QueryInterfaceList, ViaAnswersThroughTheNamedBase) {
  ViaRight obj;
  IQlRight *right = &obj;
  IQlLeft *left = &obj;
  qv::testing::ExpectFaces(right,
                           {QV_FACE(IUnknown, static_cast<IUnknown *>(right)),
                            QV_FACE(IQlLeft, left), QV_FACE(IQlBase, static_cast<IQlBase *>(right)),
                            QV_FACE(IQlRight, right)},
                           {&IID_IQlSite});
  // Were the two addresses equal, the checks above would also pass for an answer taken from the
  // left copy.
  EXPECT_NE(static_cast<void *>(left), static_cast<void *>(right));
}

class WithMembers final
    : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IQlLeft> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // The three Member entries take their face from different sources: an object held by value, a
    // raw pointer, and a member function that returns a pointer.
    return qv::QueryInterfaceList<IQlLeft, qv::Member<&WithMembers::m_site, IQlSite>,
                                  qv::Member<&WithMembers::m_other, IQlOther>,
                                  qv::Member<&WithMembers::RightFace, IQlRight>>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Which() override { return 1; }
  // Returns a borrowed pointer with no reference added, or null while m_right is empty.
  IQlRight *RightFace() { return m_right.get(); }

  Site m_site;
  // Not owned: whoever sets it keeps the object alive while questions can reach it.
  InnerObject *m_other = nullptr;
  // The unique_ptr alone ends this object. ViaRight has the NeverDelete lifetime, so a Release
  // that reaches zero does not delete it a second time.
  std::unique_ptr<ViaRight> m_right;
};

TEST(QueryInterfaceList, MemberAnswersWithTheMembersFace) {
  WithMembers obj;
  InnerObject other;
  obj.m_other = &other;
  obj.m_right = std::make_unique<ViaRight>();
  IQlLeft *self = &obj;
  // IQlBase is expected to be refused although IQlLeft derives from it: the list answers the IIDs
  // it names, and a base interface needs its own entry.
  qv::testing::ExpectFaces(self,
                           {QV_FACE(IUnknown, self), QV_FACE(IQlLeft, self),
                            QV_MEMBER_FACE(IQlSite, static_cast<IQlSite *>(&obj.m_site)),
                            QV_MEMBER_FACE(IQlOther, static_cast<IQlOther *>(&other)),
                            QV_MEMBER_FACE(IQlRight, static_cast<IQlRight *>(obj.m_right.get()))},
                           {&IID_IQlBase});
  // The member's count takes the reference, not the owner's.
  void *site = nullptr;
  // Site starts with a count of 1, so the reference taken here makes it 2 while the owner stays at
  // 1.
  ASSERT_EQ(self->QueryInterface(IID_IQlSite, &site), S_OK);
  EXPECT_EQ(obj.m_site.RefCount(), 2u);
  EXPECT_EQ(obj.RefCount(), 1u);
  // The void pointer holds an IQlSite address. IQlSite derives from IUnknown alone, so the cast
  // back to IUnknown reaches the same vtable and the Release lands on the member.
  static_cast<IUnknown *>(site)->Release();
}

// m_other is null and RightFace returns null here, and both IIDs must be refused rather than
// answered with S_OK and a null pointer. m_site is held by value, so it has no null case to test.
TEST(QueryInterfaceList, NullMembersAnswerNothing) {
  WithMembers obj;
  IQlLeft *self = &obj;
  qv::testing::ExpectFaces(self, {QV_FACE(IUnknown, self), QV_FACE(IQlLeft, self)},
                           {&IID_IQlOther, &IID_IQlRight});
}

class Outer final : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IQlLeft> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // The inner object is asked after the outer's own entries have failed to match, so it cannot
    // take over IQlLeft or the identity given by IUnknown.
    return qv::QueryInterfaceList<IQlLeft, qv::ThenAsk<&Outer::m_inner>>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Which() override { return 2; }
  CComPtr<IUnknown> m_inner;
};

TEST(QueryInterfaceList, ThenAskHandsTheRestToTheInnerObject) {
  // Both inner objects live outside the loop, so they outlast the reference that each Outer holds
  // in m_inner.
  InnerObject answering, failing(E_FAIL);
  const struct {
    const char *name;
    IUnknown *inner;
    // The E_FAIL case shows that the inner object's own code reaches the caller instead of being
    // turned into E_NOINTERFACE.
    HRESULT other;  // what a question for IQlOther gets
  } cases[] = {
      {"no inner object", nullptr, E_NOINTERFACE},
      {"an inner object that answers", static_cast<IQlOther *>(&answering), S_OK},
      {"an inner object that fails", static_cast<IQlOther *>(&failing), E_FAIL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Outer obj;
    obj.m_inner = c.inner;
    IQlLeft *self = &obj;
    // The outer's own faces come first, IUnknown's included.
    qv::testing::ExpectFaces(self, {QV_FACE(IUnknown, self), QV_FACE(IQlLeft, self)}, {});
    // Starting from a non-null value proves that a refused question really writes null to the out
    // pointer.
    void *got = &obj;
    EXPECT_EQ(self->QueryInterface(IID_IQlOther, &got), c.other);
    if (c.other == S_OK) {
      EXPECT_EQ(got, static_cast<IQlOther *>(&answering));
      static_cast<IUnknown *>(got)->Release();
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
}

// An object whose design answers only its own interface, not IUnknown.
class Refusing final
    : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IQlLeft> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // NoUnknown takes away the answer for IUnknown that the list otherwise gives without an entry
    // for it, as Site's list of IQlSite alone does.
    return qv::QueryInterfaceList<qv::NoUnknown, IQlLeft>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Which() override { return 3; }
};

TEST(QueryInterfaceList, NoUnknownRefusesIUnknown) {
  Refusing obj;
  IQlLeft *self = &obj;
  qv::testing::ExpectFaces(self, {QV_FACE(IQlLeft, self)}, {&IID_IUnknown, &IID_IQlBase});
}

// A base that answers IUnknown and IQlLeft; the derived class puts IQlSite and a tag in front.
QV_DEFINE_IID(IQlTag, "{6A1D0E10-3333-4A5B-9C00-000000000006}");

class LeftBase : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IQlLeft> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // Counted on entry, so refused questions count too.
    ++baseAsked;
    return qv::QueryInterfaceList<IQlLeft>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Which() override { return 4; }
  int baseAsked = 0;
};

class Derived final : public LeftBase, public IQlSite {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // IQlTag is an IID answered with the IQlLeft pointer. IUnknown is not settled by the entries
    // in front: it goes to LeftBase, so the object has one identity whichever face is asked.
    return qv::QueryInterfaceList<IQlSite, qv::As<IQlTag, IQlLeft>, qv::ThenBase<LeftBase>>(
        this, riid, ppv);
  }
  // IQlSite brings its own AddRef and Release, which LeftBase does not override. These two forward
  // both faces to the one count in LeftBase.
  STDMETHODIMP_(ULONG) AddRef() override { return LeftBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return LeftBase::Release(); }
};

TEST(QueryInterfaceList, ThenBaseAnswersTheRestAndIUnknownThroughTheBase) {
  Derived obj;
  IQlLeft *left = &obj;
  IQlSite *site = &obj;
  qv::testing::ExpectFaces(left,
                           {QV_FACE(IUnknown, static_cast<IUnknown *>(left)),
                            QV_FACE(IQlLeft, left), QV_FACE(IQlSite, site),
                            QV_FACE(IQlTag, left)},
                           {&IID_IQlRight, &IID_IQlOther});
  // The derived faces are answered before the base is asked; the base's body runs once.
  obj.baseAsked = 0;
  void *got = nullptr;
  ASSERT_EQ(obj.QueryInterface(IID_IQlSite, &got), S_OK);
  // All faces share one count, so releasing through the object balances the reference
  // QueryInterface gave out, whatever face it returned.
  obj.Release();
  EXPECT_EQ(obj.baseAsked, 0);
  ASSERT_EQ(obj.QueryInterface(IID_IUnknown, &got), S_OK);
  obj.Release();
  EXPECT_EQ(obj.baseAsked, 1);
  // A null out pointer must come back as an error code, not be written through.
  EXPECT_EQ(obj.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

}  // namespace
