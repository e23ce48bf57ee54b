// The shortcut-key capture control: an edit box into which nothing is typed. While it has the
// focus a keyboard hook of the GUI thread builds the combination pressed in the dialog's
// captured key, and the control shows its name ("Ctrl+Shift+" while only modifiers are held,
// the full name once a key is).
//
// One control at a time is the current one (the most recently constructed); the hook acts
// on it. A control that is destroyed stops being the current one and removes the hook.
// Threads: GUI thread only.
#pragma once

#include "framework/commands/menutree.h"
#include "platform/owl/controls/edit.h"

inline constexpr int kKeyControlId = 103;
inline constexpr unsigned kKeyControlTextLimit = 20;

// The modifiers held when a key event arrives.
struct HeldModifiers {
  bool shift = false, ctrl = false, alt = false;
};

// One keyboard event applied to a combination: v the virtual key, flags the hook's key
// flags (bit 30 repeat, bit 31 release). changed: the combination's text must be shown
// again. Answers whether the event is swallowed (Alt without Ctrl, Enter, Home, Delete).
bool ApplyKeyEvent(AccelKey &key, unsigned v, unsigned long flags, HeldModifiers held,
                   bool &changed);

class KeyControl : public owl::TEdit {
 public:
  KeyControl(owl::TWindow *parent, AccelKey *key, int id = kKeyControlId);
  ~KeyControl() override;

  // Shows the captured key's name when it differs from the text shown.
  virtual void UpdateText();
  void SetupWindow() override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  AccelKey *Key() const { return m_key; }
  static KeyControl *Current();
  static bool HookInstalled();

 private:
  AccelKey *m_key;
};

LRESULT KeyControlHookProc(int code, WPARAM virtualKey, LPARAM keyFlags);
