/*
 * Numbers GUIDs as id spaces and maps message ids to names and back. An id combines a space number
 * with a 16-bit number inside that space, which lets it be written as "{GUID}-n" and parsed again.
 * One mutex guards two pairs of tables: guids_ and spaces_ for the spaces, names_ and ids_ for the
 * names. Names are compared case-folded but stored as given. GetIdOfName looks among the
 * registered names first and then falls back on TextToId, which may itself assign a new space.
 */
#include <charconv>
#include <string>

#include "platform/vek/src/services_internal.h"

namespace vek {

// Folds one UTF-16 unit at a time, so the length never changes.
std::u16string FoldCase(std::u16string_view s) {
  std::u16string out(s);
  for (auto &c : out) c = FoldChar(c);
  return out;
}

STDMETHODIMP MessageFactory::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMessageFactory>(this, iid, out);
}

// Returns the GUID's space, assigning the next free one on first sight. Spaces are never removed,
// so a number stays valid once given.
HRESULT MessageFactory::SpaceOf(const GUID &guid, WORD *space) {
  std::lock_guard lock(mutex_);
  if (auto it = spaces_.find(guid); it != spaces_.end()) {
    *space = it->second;
    return S_OK;
  }
  // Limits the table to 32767 spaces; known GUIDs are still answered once it is full.
  if (guids_.size() >= 0x7FFF) return E_FAIL;
  guids_.push_back(guid);
  // The size after the push is the number, so the first GUID gets 1 and space s sits at guids_[s -
  // 1]. Zero is never assigned.
  WORD s = WORD(guids_.size());
  spaces_.emplace(guid, s);
  *space = s;
  return S_OK;
}

STDMETHODIMP MessageFactory::GetIdSpace(REFGUID guid, WORD *space) {
  if (!space) return E_POINTER;
  return qv::ComBoundary([&] { return SpaceOf(guid, space); });
}

STDMETHODIMP MessageFactory::GetGuidOfIdSpace(WORD space, GUID *guid) {
  if (!guid) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (space == 0 || space > guids_.size()) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = guids_[space - 1];
  return S_OK;
}

// Gives an id a name, replacing any earlier one. A name that differs only in case returns S_FALSE
// and leaves the old spelling.
HRESULT MessageFactory::NameId(DWORD id, std::u16string name) {
  if (name.empty()) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  auto folded = FoldCase(name);
  auto old = names_.find(id);
  if (old != names_.end()) {
    auto oldFolded = FoldCase(old->second);
    if (oldFolded == folded) return S_FALSE;
    // The old name is freed only if it leads to this id. If ids 5 and 6 were both named "Open", it
    // leads to 5, and renaming 6 must not take it away.
    if (auto named = ids_.find(oldFolded); named != ids_.end() && named->second == id)
      ids_.erase(named);
  }
  names_[id] = std::move(name);
  // An id that already owns the name keeps it: names_ may hold a name twice, but ids_ leads to the
  // first.
  ids_.try_emplace(std::move(folded), id);
  return S_OK;
}

STDMETHODIMP MessageFactory::RegisterIdName(DWORD id, IZELString *name) {
  return qv::ComBoundary([&] { return NameId(id, ReadString(name)); });
}

STDMETHODIMP MessageFactory::GetNameOfId(DWORD, DWORD id, IZELString **name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    std::u16string text;
    {
      std::lock_guard lock(mutex_);
      auto it = names_.find(id);
      if (it == names_.end()) return S_FALSE;
      // Copied so that the result string is built after the lock is released.
      text = it->second;
    }
    return PutString(text, name);
  });
}

STDMETHODIMP MessageFactory::GetIdOfName(DWORD, IZELString *name, DWORD *id) {
  if (!id) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    const std::u16string text = ReadString(name);
    {
      auto folded = FoldCase(text);
      // Confined to the inner block, so the mutex is free again when TextToId takes it through
      // SpaceOf.
      std::lock_guard lock(mutex_);
      auto it = ids_.find(folded);
      if (it != ids_.end()) {
        *id = it->second;
        return S_OK;
      }
    }
    // The "{GUID}-n" text that IdToText writes names its id as well.
    DWORD parsed = 0;
    if (!text.empty() && text[0] == u'{' && TextToId(VEK_IDTEXT_GUID, name, &parsed) == S_OK) {
      *id = parsed;
      return S_OK;
    }
    return S_FALSE;
  });
}

STDMETHODIMP MessageFactory::IdToText(DWORD kind, DWORD id, IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (kind != VEK_IDTEXT_GUID) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    GUID guid;
    if (FAILED(GetGuidOfIdSpace(VEKIdSpace(id), &guid))) return E_INVALIDARG;
    std::u16string s = qv::GuidToString(guid);
    s += u'-';
    for (char c : std::to_string(VEKIdNumber(id))) s += char16_t(c);
    return PutString(s, text);
  });
}

STDMETHODIMP MessageFactory::TextToId(DWORD kind, IZELString *text, DWORD *id) {
  if (!id) return E_POINTER;
  if (kind != VEK_IDTEXT_GUID) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    std::u16string s = ReadString(text);
    // The braced GUID takes 38 characters, 36 plus the braces. The dash is at index 38 and at
    // least one digit must follow, hence 40.
    if (s.size() < 40 || s[38] != u'-') return E_INVALIDARG;
    auto guid = qv::GuidFromString(std::u16string_view(s).substr(0, 38));
    if (!guid) return E_INVALIDARG;
    DWORD number = 0;
    for (size_t i = 39; i < s.size(); ++i) {
      // Digits may occupy indexes 39 to 43, five at most, so number cannot exceed 99999 or
      // overflow. "65536" passes here and is refused by the range test below.
      if (s[i] < u'0' || s[i] > u'9' || i > 43) return E_INVALIDARG;
      number = number * 10 + DWORD(s[i] - u'0');
    }
    if (number > 0xFFFF) return E_INVALIDARG;
    WORD space = 0;
    // Comes after all the checks on the text, because it may assign a space to an unknown GUID and
    // malformed text should not use one up.
    HRESULT hr = SpaceOf(*guid, &space);
    if (FAILED(hr)) return hr;
    *id = VEKMakeId(space, WORD(number));
    return S_OK;
  });
}

}  // namespace vek
