// A table check of what a COM object answers: each IID with the face it must give, the IIDs
// it must refuse, and the identity rules among its own faces.
//   qv::testing::ExpectFaces(obj, {QV_FACE(IUnknown, static_cast<IFoo *>(obj)),
//                                  QV_FACE(IFoo, static_cast<IFoo *>(obj)),
//                                  QV_MEMBER_FACE(ISite, &obj->m_site)},
//                            {&IID_IBar});
// An own face answers every other own face's IID with the same pointer the object gives and
// IUnknown with the object's one IUnknown (reflexive, symmetric, transitive). A member face
// is another object's and only its pointer is checked. The object's count is the same after
// the check as before it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/com/unknwn.h"

namespace qv::testing {

struct Face {
  const IID *iid;
  const char *name;
  const void *expected;
  bool own = true;
};

#define QV_FACE(I, pointer) (::qv::testing::Face{&IID_##I, #I, static_cast<const void *>(pointer)})
#define QV_MEMBER_FACE(I, pointer) \
  (::qv::testing::Face{&IID_##I, #I, static_cast<const void *>(pointer), false})

inline ULONG CountOf(IUnknown *obj) {
  obj->AddRef();
  return obj->Release();
}

inline void ExpectFaces(IUnknown *obj, std::initializer_list<Face> faces,
                        std::initializer_list<const IID *> refused) {
  const ULONG before = CountOf(obj);
  void *unknown = nullptr;
  const bool answersUnknown = obj->QueryInterface(IID_IUnknown, &unknown) == S_OK;
  for (const Face &f : faces) {
    SCOPED_TRACE(std::string("face ") + f.name);
    void *got = nullptr;
    ASSERT_EQ(obj->QueryInterface(*f.iid, &got), S_OK);
    EXPECT_EQ(got, f.expected) << "answered with another face";
    auto *face = static_cast<IUnknown *>(got);
    if (f.own && answersUnknown) {
      void *back = nullptr;
      EXPECT_EQ(face->QueryInterface(IID_IUnknown, &back), S_OK);
      EXPECT_EQ(back, unknown) << "not the object's one IUnknown";
      if (back) static_cast<IUnknown *>(back)->Release();
    }
    if (f.own) {
      for (const Face &g : faces) {
        if (!g.own) continue;
        if (*g.iid == IID_IUnknown && !answersUnknown) continue;
        SCOPED_TRACE(std::string("asked again for ") + g.name);
        void *again = nullptr;
        EXPECT_EQ(face->QueryInterface(*g.iid, &again), S_OK);
        EXPECT_EQ(again, g.expected);
        if (again) static_cast<IUnknown *>(again)->Release();
      }
    }
    face->Release();
  }
  for (const IID *iid : refused) {
    void *got = &unknown;
    EXPECT_EQ(obj->QueryInterface(*iid, &got), E_NOINTERFACE) << "answered an IID it refuses";
    EXPECT_EQ(got, nullptr);
  }
  EXPECT_EQ(obj->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  if (unknown) static_cast<IUnknown *>(unknown)->Release();
  EXPECT_EQ(CountOf(obj), before) << "the answers left the count changed";
}

}  // namespace qv::testing
