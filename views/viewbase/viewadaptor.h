// The program's own views as framework document views: the view class of a window type T
// built on ViewBase. The framework's VEKOwlDocView<T> is the adaptor; this class gives the
// class id (number N of an id space, the framework's by default, made once per process) and the
// interface a target document must answer: the document data's automation face.
//
// Threads: GUI thread only.
#pragma once

#include <new>

#include "framework/vekids.h"
#include "framework/views/views.h"
#include "views/viewbase/viewbase.h"

namespace viewbase {
// Class numbers of the program's own views in the framework id space.
inline constexpr WORD kZoomViewClassNumber = 3;
inline constexpr WORD kCommentsViewClassNumber = 5;

// The string resource id of the program's module (a view's name before it has a window), or
// fallback when there is none; callers keep the answer.
ZEL::String DefaultViewName(UINT id, const WCHAR *fallback);
}  // namespace viewbase

// The class id is number N of the id space Space.
template <class T, const GUID &Space, WORD N>
class TrevoOwlViewClassIn : public VEKOwlDocViewClass<T> {
 public:
  TrevoOwlViewClassIn(owl::TModule *application, const ZEL::String &name, const GUID *classGuid,
                      DWORD flags, const WCHAR *display = nullptr)
      : VEKOwlDocViewClass<T>(application, &VEKDynamicId<Space, N>, name, classGuid, flags,
                              display) {}

  STDMETHODIMP EnumInterfaces(IEnumInterface **items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    auto *e = new (std::nothrow) InterfaceEnum(nullptr, s_required, s_required + 1);
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    *items = e;
    return S_OK;
  }

 private:
  static inline const GUID *const s_required[1] = {&viewbase::kDocumentDataIid};
};

template <class T, WORD N>
using TrevoOwlViewClass = TrevoOwlViewClassIn<T, GUID_VEKFrameworkSpace, N>;
