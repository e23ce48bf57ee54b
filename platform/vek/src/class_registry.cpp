/*
 * Maps class ids to class objects and creates instances through them. Registration also files a
 * class under an optional category and under the extension open at that moment, which is how
 * revoking an extension finds its classes. One mutex guards the maps, the extension names and the
 * stack of open extensions. Calls into class objects are made outside it, and references are
 * generally copied out first, so that a class object may call back into the registry without
 * deadlock.
 */
#include <algorithm>

#include "platform/vek/src/services_internal.h"

namespace vek {

// The built-ins are added while no extension is open, so they get component 0 and RevokeExtension
// cannot remove them.
ClassRegistry::ClassRegistry() { RegisterBuiltins(); }

STDMETHODIMP ClassRegistry::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKClassRegistry>(this, iid, out);
}

void ClassRegistry::RegisterBuiltins() {
  Add(SettingsRegistrarClass(), nullptr);
  Add(MessageMakerClass(), nullptr);
  Add(KeyFactoryClass(), nullptr);
  Add(MessageCollectorClass(), nullptr);
  Add(IdMessageMakerClass(), nullptr);
  Add(TarReaderClass(), nullptr);
}

// The extension names stay, so component indexes given out earlier keep their meaning. The
// built-ins are not added again.
void ClassRegistry::Clear() {
  std::map<DWORD, Entry> classes;
  {
    std::lock_guard lock(mutex_);
    classes.swap(classes_);
    categories_.clear();
    open_.clear();
  }
  // The class objects are released here, outside the lock.
}

// Adding another object under a known id replaces the first and returns S_FALSE; adding the same
// object again returns S_OK. A null category leaves earlier category entries in place.
HRESULT ClassRegistry::Add(IVEKClassObject *classObject, const GUID *category) {
  if (!classObject) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    DWORD classId = 0;
    HRESULT hr = classObject->GetClassId(&classId);
    if (FAILED(hr)) return hr;
    CComPtr<IVEKClassObject> old;
    bool replaced = false;
    {
      std::lock_guard lock(mutex_);
      Entry &e = classes_[classId];
      replaced = bool(e.object) && e.object.p != classObject;
      // Holds the replaced object until the lock is released, so its destructor cannot run under
      // the mutex.
      old = e.object;
      e.object = classObject;
      // The innermost open extension owns the class, 0 meaning none. A class added again under
      // another extension moves to that one.
      e.component = open_.empty() ? 0 : open_.back();
      if (category) {
        auto &list = categories_[*category];
        // Ids are listed once per category, so a class registered twice is enumerated once.
        if (std::find(list.begin(), list.end(), classId) == list.end()) list.push_back(classId);
      }
    }
    return replaced ? S_FALSE : S_OK;
  });
}

STDMETHODIMP ClassRegistry::RegisterClassObject(IVEKClassObject *classObject) {
  return Add(classObject, nullptr);
}

STDMETHODIMP ClassRegistry::Register(IVEKClassObject *classObject, REFGUID category, DWORD) {
  return Add(classObject, &category);
}

STDMETHODIMP ClassRegistry::GetClassObject(DWORD classId, REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComPtr<IVEKClassObject> found;
  {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(classId);
    if (it == classes_.end()) return REGDB_E_CLASSNOTREG;
    // This reference keeps the object alive for the query below, even if another thread revokes
    // the class meanwhile.
    found = it->second.object;
  }
  HRESULT hr = found->QueryInterface(iid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

STDMETHODIMP ClassRegistry::CreateInstance(IUnknown *outer, DWORD classId, REFIID iid,
                                           void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComPtr<IGenericClassObject> generic;
  HRESULT hr =
      GetClassObject(classId, IID_IGenericClassObject, reinterpret_cast<void **>(&generic));
  if (FAILED(hr)) return hr;
  hr = generic->CreateInstance(outer, iid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

// The caller gets the object only after Load succeeded; on failure the smart pointer releases the
// partly loaded one.
STDMETHODIMP ClassRegistry::CreateAndLoad(DWORD classId, IBinInStream *in, IUnknown **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!in) return E_POINTER;
  CComPtr<IPersistObject> persist;
  HRESULT hr =
      CreateInstance(nullptr, classId, IID_IPersistObject, reinterpret_cast<void **>(&persist));
  if (FAILED(hr)) return hr;
  hr = persist->Load(in);
  if (FAILED(hr)) return hr;
  return persist->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(object));
}

STDMETHODIMP ClassRegistry::BeginExtension(IZELString *name) {
  return qv::ComBoundary([&]() -> HRESULT {
    std::u16string text = ReadString(name);
    if (text.empty()) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    DWORD index = 0;
    // Index 0 is reserved for no extension, so the search starts at 1. A name begun before gets
    // its old index back: if "A" had index 1, beginning it again pushes 1 and adds no name.
    for (DWORD i = 1; i < components_.size(); ++i)
      if (components_[i] == text) index = i;
    if (index == 0) {
      components_.push_back(text);
      index = DWORD(components_.size() - 1);
    }
    // Extensions nest: after beginning A and then B, classes go to B until EndExtension, then to A
    // again.
    open_.push_back(index);
    return S_OK;
  });
}

STDMETHODIMP ClassRegistry::EndExtension() {
  std::lock_guard lock(mutex_);
  if (open_.empty()) return S_FALSE;
  open_.pop_back();
  return S_OK;
}

STDMETHODIMP ClassRegistry::EnumCategory(REFGUID category, IEnumUnknown **items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    std::vector<CComPtr<IUnknown>> list;
    {
      std::lock_guard lock(mutex_);
      if (auto it = categories_.find(category); it != categories_.end()) {
        for (DWORD id : it->second) {
          auto c = classes_.find(id);
          // An id without a class is skipped. The list holds its own references, so the enumerator
          // can be built after unlocking.
          if (c != classes_.end()) list.emplace_back(c->second.object.p);
        }
      }
    }
    return MakeEnum(std::move(list), items);
  });
}

STDMETHODIMP ClassRegistry::GetComponentIndex(DWORD classId, DWORD *index) {
  if (!index) return E_POINTER;
  std::lock_guard lock(mutex_);
  auto it = classes_.find(classId);
  if (it == classes_.end()) return REGDB_E_CLASSNOTREG;
  *index = it->second.component;
  return S_OK;
}

STDMETHODIMP ClassRegistry::GetComponentName(DWORD index, IZELString **name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    std::u16string text;
    {
      std::lock_guard lock(mutex_);
      if (index >= components_.size()) return E_INVALIDARG;
      text = components_[index];
    }
    return PutString(text, name);
  });
}

STDMETHODIMP ClassRegistry::RevokeExtension(IZELString *name) {
  return qv::ComBoundary([&]() -> HRESULT {
    const std::u16string text = ReadString(name);
    if (text.empty()) return E_INVALIDARG;
    // Declared outside the locked block so that the references outlive the lock.
    std::vector<CComPtr<IVEKClassObject>> revoked;
    {
      std::lock_guard lock(mutex_);
      DWORD index = 0;
      for (DWORD i = 1; i < components_.size(); ++i)
        if (components_[i] == text) index = i;
      // S_FALSE tells the caller nothing was removed, either because the name was never begun or
      // because it owns no classes now.
      if (index == 0) return S_FALSE;
      for (auto it = classes_.begin(); it != classes_.end();) {
        if (it->second.component != index) {
          ++it;
          continue;
        }
        // The id leaves every category before the entry is erased, as it->first is invalid
        // afterwards.
        for (auto &[category, list] : categories_)
          list.erase(std::remove(list.begin(), list.end(), it->first), list.end());
        revoked.push_back(it->second.object);
        it = classes_.erase(it);
      }
    }
    // The class objects are released here, outside the lock.
    return revoked.empty() ? S_FALSE : S_OK;
  });
}

}  // namespace vek
