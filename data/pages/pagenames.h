// Page names: default names with their sub-page count suffix, the split of a name into a base
// and a number, and the registry that keeps names unique.
#pragma once

#include <map>

#include "utility/text/zelstring.h"

namespace ZELData {

// A page id: page index in the low 32 bits, sub-page index in the high 32 bits (-1 = the whole
// page); all ones names nothing.
using PageId = ULONGLONG;
inline constexpr PageId kNoPage = ~0ULL;
inline PageId MakePageId(LONG page, LONG subPage) {
  return ULONGLONG(DWORD(subPage)) << 32 | DWORD(page);
}
inline LONG PageOf(PageId id) { return LONG(DWORD(id)); }
inline LONG SubPageOf(PageId id) { return LONG(DWORD(id >> 32)); }

// Bit 31 of GetPageName's flags: without the count suffix.
inline constexpr LONG kNameWithoutCount = LONG(0x80000000u);

// The name shown for a page or sub-page. stored: its stored name; page and subPage: the
// id's indexes; shownPage and shownSubPage: the numbers shown (the unfiltered ones);
// subPages and accepted: the page's sub-page counts. *isDefault tells whether the name was
// made.
ZEL::String ShownPageName(const ZEL::String &stored, LONG flags, LONG page, LONG subPage,
                          LONG shownPage, LONG shownSubPage, LONG subPages, LONG accepted,
                          bool *isDefault);

// Lower case, for comparisons of names and search texts.
ZEL::String LowerName(const ZEL::String &text);
bool NameContains(const ZEL::String &name, const ZEL::String &text);

// "base 12" -> ("base", 12); a name without a trailing blank and digits is its own base, 0.
void SplitPageName(const ZEL::String &name, ZEL::String *base, LONG *number);
ZEL::String JoinPageName(const ZEL::String &base, LONG number);

class PageNameRegistry {
 public:
  bool IsUsed(const ZEL::String &base, LONG n) const;
  LONG NextNumber(const ZEL::String &base) const;
  void Register(const ZEL::String &name);
  void Unregister(const ZEL::String &name);
  ZEL::String MakeUnique(const ZEL::String &name) const;
  void Clear() { m_names.clear(); }
  size_t Count() const { return m_names.size(); }

 private:
  std::multimap<std::u16string, LONG> m_names;
};

}  // namespace ZELData
