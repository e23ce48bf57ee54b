#include "controls/edits/channelpicker.h"

#include <string>

#include "controls/edits/channellist.h"
#include "platform/controls/stdctrl.h"
#include "platform/owl/windows/windowev.h"
#include "platform/win/window.h"

namespace ZELControls {

namespace {

HWND EditOf(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return combo && GetComboBoxInfo(combo, &info) ? info.hwndItem : nullptr;
}

}  // namespace

ChannelPicker::ChannelPicker(owl::TWindow *parent, owl::TModule *module)
    : CheckBoxCombo(parent, module) {
  Attr.Style = kStyle;
  Attr.X = Attr.Y = Attr.W = Attr.H = 0;
}

ChannelPicker::ChannelPicker(owl::TWindow *parent, int resourceId)
    : CheckBoxCombo(parent, resourceId, FromResource{}) {
  Attr.Style = kStyle;
}

ChannelPicker::~ChannelPicker() = default;

void ChannelPicker::SetChannels(const ChannelMap &map) {
  if (&map != &channels) channels = map;
  available = ZEL::Bitset();
  for (const auto &entry : channels) available.SetBit(entry.first, true);
  RebuildList();
}

void ChannelPicker::RebuildList() {
  if (!GetHandle()) return;
  settingText = true;  // emptying the list empties the edit
  ClearList();
  settingText = false;
  firstChannelItem = -1;
  AddAllNone(true);
  for (const auto &[index, title] : channels) {
    std::u16string text;
    for (char c : std::to_string(static_cast<unsigned long long>(index) + 1)) text.push_back(c);
    text += u' ';
    text += title.c_str();
    const int item = AddString(text.c_str());
    if (firstChannelItem < 0) firstChannelItem = item;
  }
  const ZEL::Bitset current = selection;
  SetSelection(current);
  ::InvalidateRect(GetHandle(), nullptr, FALSE);
}

void ChannelPicker::SetSelection(const ZEL::Bitset &set) {
  selection = set;
  textValid = false;
  BuildText();
  if (firstChannelItem < 0 || !GetHandle()) return;
  const int count = GetCount();
  for (int i = firstChannelItem; i < count; ++i)
    SetTick(i, selection.GetBit(static_cast<ULONG>(i - firstChannelItem)), false);
}

int ChannelPicker::SetTick(int index, bool ticked, bool notify) {
  const ULONG found = available.FindLast();
  const ULONG n = found == ZEL::Bitset::kNone ? 0 : found;
  if (firstChannelItem >= 0 && index >= firstChannelItem &&
      static_cast<ULONG>(index - firstChannelItem) < n)
    selection.SetBit(static_cast<ULONG>(index - firstChannelItem), ticked);
  if (CollapseToAll && ticked) {
    ZEL::Bitset chosen = available;
    chosen.IntersectWith(selection);
    if (chosen == available) selection = AllChannelsSet();
  }
  return CheckBoxCombo::SetTick(index, ticked, notify);
}

void ChannelPicker::SetAllTicks(bool ticked) {
  SetSelection(ticked ? AllChannelsSet() : ZEL::Bitset());
  NotifyTicks();
}

void ChannelPicker::BuildText() {
  if (textValid) return;
  if (MeansAllChannels(selection)) {
    text = FormatChannelList(selection, AllChannelsWord());
  } else {
    ZEL::Bitset shown = selection;
    shown.IntersectWith(available);
    text = FormatChannelList(shown, AllChannelsWord());
  }
  textValid = true;
  if (HWND edit = EditOf(GetHandle())) {
    settingText = true;
    ::SetWindowTextW(edit, text.c_str());
    settingText = false;
  }
}

void ChannelPicker::EvEditChange() {
  if (settingText) return;
  // The combo's own updates of its edit do not count as typing.
  WCHAR shown[kTextLimit] = {};
  if (HWND edit = EditOf(GetHandle())) ::GetWindowTextW(edit, shown, kTextLimit);
  if (textValid && text == ZEL::String(shown)) return;
  ::KillTimer(GetHandle(), kTypingTimer);
  typingTimer = static_cast<int>(::SetTimer(GetHandle(), kTypingTimer, kTypingPause, nullptr));
  typed = true;
}

void ChannelPicker::EvTimer(uint id) {
  typingTimer = -1;
  if (id != kTypingTimer) {
    DefaultProcessing();
    return;
  }
  ::KillTimer(GetHandle(), kTypingTimer);
  ParseTypedText();
}

void ChannelPicker::FlushTypedText() {
  // A timer that could not start (0) leaves the typed flag to ask for the parse.
  if (typingTimer == -1 && !typed) return;
  if (typingTimer == static_cast<int>(kTypingTimer)) ::KillTimer(GetHandle(), kTypingTimer);
  typingTimer = -1;
  if (typed) ParseTypedText();
}

void ChannelPicker::ParseTypedText() {
  WCHAR buffer[kTextLimit] = {};
  if (HWND edit = EditOf(GetHandle())) ::GetWindowTextW(edit, buffer, kTextLimit);
  SetSelection(ParseChannelList(ZEL::String(buffer), AllChannelsWord()));
  typed = false;
  ::InvalidateRect(GetHandle(), nullptr, FALSE);
  NotifyTicks();
}

ZEL::Bitset ChannelPicker::GetSelection() {
  if (typed) FlushTypedText();
  if (MeansAllChannels(selection)) return AllChannelsSet();
  ZEL::Bitset chosen = selection;
  chosen.IntersectWith(available);
  return chosen;
}

// clang-format off
DEFINE_RESPONSE_TABLE1(ChannelPicker, CheckBoxCombo)
  EV_NOTIFY_AT_CHILD(CBN_EDITCHANGE, EvEditChange),
  EV_NOTIFY_AT_CHILD(CBN_DROPDOWN, FlushTypedText),
  EV_NOTIFY_AT_CHILD(CBN_KILLFOCUS, FlushTypedText),
  EV_WM_TIMER,
END_RESPONSE_TABLE;
// clang-format on

}  // namespace ZELControls
