/*
 * Groups the registered find kinds by category name and finds or creates a kind by its script
 * name. The constructor enters the seeded categories first and then files the registry's kinds,
 * adding a category when a name is new. CreateFindByName goes through GetFindClassByName, whose
 * short-lived table resets the kinds' defaults before the instance is made, so the instance starts
 * from reset settings.
 */
#include "analysis/find/findclasslookup.h"

#include "framework/classobject.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

constexpr UINT kSeededCategories[] = {19342, 19343, 19344, 19382};

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

}  // namespace

// An entry moved elsewhere when the vector grows leaves an empty kinds list behind, so its
// destruction resets nothing early.
FindClassLookup::CategoryEntry::~CategoryEntry() {
  for (const CComPtr<IFindClass> &kind : kinds)
    if (kind) kind->ResetDefaults();
}

FindClassLookup::FindClassLookup() {
  entries.reserve(8);
  for (UINT id : kSeededCategories) entries.emplace_back(Res(id));
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IEnumUnknown> items;
  if (!registry || FAILED(registry->EnumCategory(kFindCategory, &items.p)) || !items) return;
  for (;;) {
    CComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (items->Next(1, &item.p, &fetched) != S_OK || fetched != 1) break;
    CComPtr<IFindClass> kind;
    if (FAILED(item->QueryInterface(IID_IFindClass, reinterpret_cast<void **>(&kind.p))) || !kind)
      continue;
    ZEL::String category;
    kind->GetCategoryName(category.Out());
    // Looked up anew for each kind, since adding a category may move the entries and leave older
    // pointers dangling.
    CategoryEntry *entry = const_cast<CategoryEntry *>(Category(category));
    if (!entry) entry = &entries.emplace_back(category);
    entry->kinds.push_back(kind);
  }
}

// Removes the entries last to first, an order the vector's own destructor does not promise.
FindClassLookup::~FindClassLookup() {
  while (!entries.empty()) entries.pop_back();
}

const FindClassLookup::CategoryEntry *FindClassLookup::Category(const ZEL::String &name) const {
  for (const CategoryEntry &entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

CComPtr<IFindClass> GetFindClassByName(const ZEL::String &name) {
  // Script names are unique across the kinds, so the registry's first match is the table's.
  // The lookup lives for the search only: its end resets the kinds' defaults.
  FindClassLookup lookup;
  return FindClassByScriptName(name);
}

CComPtr<ITrevoFind> CreateFindByName(const ZEL::String &name) {
  CComPtr<ITrevoFind> find;
  if (CComPtr<IFindClass> kind = GetFindClassByName(name))
    if (FAILED(kind->CreateInstance(nullptr, IID_ITrevoFind, reinterpret_cast<void **>(&find.p))))
      find.Release();
  return find;
}

}  // namespace Trevo
