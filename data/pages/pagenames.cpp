/*
 * Builds the page names to show and keeps names unique regardless of case. SplitPageName turns a
 * name into a base and a number, and the registry files the number under the lower-case base.
 * MakeUnique only proposes a name; it must be passed to Register to be taken, and Unregister finds
 * it again by the same split. The registry has no lock of its own.
 */
#include "data/pages/pagenames.h"

#include <algorithm>
#include <string>

#include "platform/base/wcrt.h"

namespace ZELData {

namespace {

std::u16string Number(LONGLONG n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::u16string Key(const ZEL::String &base) { return LowerName(base).ToStdWString(); }

}  // namespace

ZEL::String ShownPageName(const ZEL::String &stored, LONG flags, LONG page, LONG subPage,
                          LONG shownPage, LONG shownSubPage, LONG subPages, LONG accepted,
                          bool *isDefault) {
  std::u16string name;
  const bool whole = subPage < 0 || page < 0;
  if (stored.IsEmpty()) {
    name = whole ? u"page " + Number(LONGLONG(shownPage) + 1)
                 : u"subpage " + Number(LONGLONG(shownSubPage) + 1);
  } else {
    name = stored.ToStdWString();
  }
  if (isDefault) *isDefault = stored.IsEmpty();
  // Bit 31 makes flags negative, which suppresses the suffix. An unnamed page shown as a whole
  // with shownPage 4, 8 sub-pages and 6 accepted becomes "page 5 (6/8)".
  if ((shownSubPage < 0 || shownPage < 0) && subPages > 1 && flags >= 0) {
    name += u" (";
    if (accepted < subPages) name += Number(accepted) + u"/";
    name += Number(subPages) + u")";
  }
  return ZEL::String::FromStdWString(name);
}

ZEL::String LowerName(const ZEL::String &text) {
  std::u16string s = text.ToStdWString();
  if (!s.empty()) CharLowerBuffW(s.data(), DWORD(s.size()));
  return ZEL::String::FromStdWString(s);
}

bool NameContains(const ZEL::String &name, const ZEL::String &text) {
  return LowerName(name).ToStdWString().find(LowerName(text).ToStdWString()) !=
         std::u16string::npos;
}

void SplitPageName(const ZEL::String &name, ZEL::String *base, LONG *number) {
  const std::u16string s = name.ToStdWString();
  size_t digits = s.size();
  while (digits > 0 && s[digits - 1] >= u'0' && s[digits - 1] <= u'9') --digits;
  // Digits count as a number only after a blank: "a 12" gives "a" and 12, while "a12" and "12"
  // stay whole with 0.
  if (digits == s.size() || digits == 0 || s[digits - 1] != u' ') {
    *base = name;
    *number = 0;
    return;
  }
  LONGLONG v = 0;
  for (size_t i = digits; i < s.size(); ++i) {
    v = v * 10 + (s[i] - u'0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;  // saturates: a longer run of digits is still a number
  }
  *base = ZEL::String::FromStdWString(s.substr(0, digits - 1));
  *number = LONG(v);
}

ZEL::String JoinPageName(const ZEL::String &base, LONG number) {
  if (number == 0) return base;
  return ZEL::String::FromStdWString(base.ToStdWString() + u" " + Number(number));
}

// A number is used if the same or a higher one is registered, so with 5 taken, 3 is used as well.
bool PageNameRegistry::IsUsed(const ZEL::String &base, LONG n) const {
  const auto range = m_names.equal_range(Key(base));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second >= n) return true;
  return false;
}

LONG PageNameRegistry::NextNumber(const ZEL::String &base) const {
  const auto range = m_names.equal_range(Key(base));
  std::multimap<LONG, int> ordered;
  for (auto it = range.first; it != range.second; ++it) ordered.emplace(it->second, 0);
  LONGLONG m = 0;
  // Ascending order makes m end above each registered number: 0 and 2 give 1, then 3.
  for (const auto &entry : ordered) m = std::max<LONGLONG>(m, entry.first) + 1;
  if (m > 0x7FFFFFFF) m = 0x7FFFFFFF;
  // The plain name counts as the first, so the next one is 2, not 1.
  return m == 1 ? 2 : LONG(m);
}

void PageNameRegistry::Register(const ZEL::String &name) {
  if (name.IsEmpty()) return;
  ZEL::String base;
  LONG n = 0;
  SplitPageName(name, &base, &n);
  // A taken name is stored under the next number without telling the caller, so Unregister of the
  // original name removes the entry with the original number.
  if (IsUsed(base, n)) n = NextNumber(base);
  m_names.emplace(Key(base), n);
}

void PageNameRegistry::Unregister(const ZEL::String &name) {
  ZEL::String base;
  LONG n = 0;
  SplitPageName(name, &base, &n);
  const auto range = m_names.equal_range(Key(base));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == n) {
      m_names.erase(it);
      return;
    }
  }
}

ZEL::String PageNameRegistry::MakeUnique(const ZEL::String &name) const {
  ZEL::String base;
  LONG n = 0;
  SplitPageName(name, &base, &n);
  if (m_names.count(Key(base)) && IsUsed(base, n)) n = NextNumber(base);
  return JoinPageName(base, n);
}

}  // namespace ZELData
