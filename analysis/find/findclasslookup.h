// The find kinds by category, as the Find and Select dialog lists them: the four seeded
// categories first ("Go", "Find Data", "Find Comment", "Find Event Marker"), then further
// categories in the order of their first kind; kinds in the class registry's order. Built
// once, never changed; destroying it resets every listed kind's defaults for new instances.
// GUI thread.
#pragma once

#include <vector>

#include "messages/findmessage.h"
#include "utility/text/zelstring.h"

namespace Trevo {

class FindClassLookup {
 public:
  struct CategoryEntry {
    CategoryEntry(const ZEL::String &name) : name(name) {}
    CategoryEntry(CategoryEntry &&) = default;
    CategoryEntry &operator=(CategoryEntry &&) = default;
    ~CategoryEntry();
    ZEL::String name;
    std::vector<CComPtr<IFindClass>> kinds;
  };

  FindClassLookup();
  ~FindClassLookup();
  FindClassLookup(const FindClassLookup &) = delete;
  FindClassLookup &operator=(const FindClassLookup &) = delete;

  const std::vector<CategoryEntry> &Categories() const { return entries; }
  // The entry named exactly name, or null.
  const CategoryEntry *Category(const ZEL::String &name) const;

 private:
  std::vector<CategoryEntry> entries;
};

// The first kind, in table order, whose script name equals name ignoring case (same length);
// null when none.
CComPtr<IFindClass> GetFindClassByName(const ZEL::String &name);
// A new instance of that kind; null when none matches or it cannot be made.
CComPtr<ITrevoFind> CreateFindByName(const ZEL::String &name);
// The class object of a kind instance, or null.
inline CComPtr<IFindClass> GetFindClassOf(ITrevoFind *find) { return FindClassOf(find); }

}  // namespace Trevo
