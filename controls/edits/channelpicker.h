// An editable drop-down for choosing a set of channels: its list ticks channels (with "All"
// and "None"), its field shows the set as a channel list ("1-3,5") or the all-channels word,
// and a typed list becomes the set after a two-second pause, on drop-down, on focus loss or
// when the set is read. The parent hears EN_CHANGE after each change the user makes. GUI
// thread only.
#pragma once

#include <map>

#include "controls/edits/menucombo.h"
#include "utility/arrays/bitset.h"

namespace ZELControls {

class ChannelPicker : public CheckBoxCombo {
 public:
  using ChannelMap = std::map<unsigned, ZEL::String>;
  static constexpr int kControlId = 106;
  static constexpr UINT kTypingTimer = 1;
  static constexpr UINT kTypingPause = 2000;  // ms
  static constexpr int kTextLimit = 300;      // characters read, with the terminator
  static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN |
                                  CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_AUTOHSCROLL;

  // Made in code as control 106 of parent, with an empty rectangle.
  ChannelPicker(owl::TWindow *parent, owl::TModule *module = nullptr);
  // Takes over the combo box resourceId of the parent dialog.
  ChannelPicker(owl::TWindow *parent, int resourceId);
  ~ChannelPicker() override;

  // Channels by 0-based index, keys 0 to n - 1; rebuilds the list.
  void SetChannels(const ChannelMap &channels);
  // Ticks the channels of selection and rewrites the text; the parent is not told.
  void SetSelection(const ZEL::Bitset &selection);
  // Parses pending typed text first; all channels, or the chosen available channels.
  ZEL::Bitset GetSelection();

  int SetTick(int index, bool ticked, bool notify) override;
  void SetAllTicks(bool ticked) override;
  void BuildText() override;

  int GetFirstChannelItem() const { return firstChannelItem; }
  bool IsTyping() const { return typed; }

  // Switching on the last available channel that was off makes the selection all channels.
  bool CollapseToAll = false;

 protected:
  void RebuildList();
  void EvEditChange();
  void FlushTypedText();
  void EvTimer(uint id) override;
  void ParseTypedText();

  ChannelMap channels;
  ZEL::Bitset available;
  int firstChannelItem = -1;
  ZEL::Bitset selection;
  int typingTimer = -1;
  bool typed = false;

 private:
  bool settingText = false;  // the edit's text is being set by the picker
  DECLARE_RESPONSE_TABLE(ChannelPicker);
};

}  // namespace ZELControls
