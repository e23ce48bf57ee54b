// Shortcut texts.
#include <gtest/gtest.h>

#include "framework/commands/shortcuttext.h"

namespace {

// Modifier bit 0x01 marks a virtual key, 0x04 is Shift, 0x08 Ctrl and 0x10 Alt. The names come out
// in the order Ctrl, Shift, Alt whatever the bit values: 0x1D with 0x2E gives
// "Ctrl+Shift+Alt+Del". Without bit 0x01 a code from 0x01 to 0x1A is a control character, shown as
// Ctrl and the letter at code + 0x40, so 0x09 gives "Ctrl+I"; Ctrl is not written twice when 0x08
// is set as well. Codes below 0x20 with no name are shown in hex.
TEST(CommandShortcuts, AcceleratorToText) {
  struct Case {
    DWORD modifiers, key;
    // With no key the text is empty, unless force asks for the modifiers alone, as in "Ctrl+".
    bool force;
    const char *text;
  } cases[] = {
      {0x09, 0x53, false, "Ctrl+S"},
      {0x1D, 0x2E, false, "Ctrl+Shift+Alt+Del"},
      {0x08, 0, false, ""},
      {0x08, 0, true, "Ctrl+"},
      {0x15, 0, true, "Shift+Alt+"},
      {0x00, 0, false, ""},
      {0x01, 0x70, false, "F1"},
      {0x01, 0x7B, false, "F12"},
      {0x01, 0x7C, false, "|"},
      {0x01, 0x41, false, "A"},
      {0x01, 0x35, false, "5"},
      {0x01, 0x0C, false, "Clear"},
      {0x01, 0x0D, false, "Enter"},
      {0x01, 0x13, false, "Pause/Break"},
      {0x01, 0x14, false, "Caps Lock"},
      {0x01, 0x20, false, "Spacebar"},
      {0x01, 0x21, false, "Page Up"},
      {0x01, 0x22, false, "Page Down"},
      {0x01, 0x23, false, "End"},
      {0x01, 0x24, false, "Home"},
      {0x01, 0x25, false, "Left Arrow"},
      {0x01, 0x26, false, "Up Arrow"},
      {0x01, 0x27, false, "Right Arrow"},
      {0x01, 0x28, false, "Down Arrow"},
      {0x01, 0x2D, false, "Insert"},
      {0x05, 0x2E, false, "Shift+Del"},
      {0x01, 0x5B, false, "Windows"},
      {0x01, 0x5C, false, "Windows"},
      {0x01, 0x60, false, "NumPad 0"},
      {0x01, 0x69, false, "NumPad 9"},
      {0x01, 0x6A, false, "NumPad *"},
      {0x01, 0x6B, false, "NumPad +"},
      {0x01, 0x6C, false, "l"},
      {0x01, 0x6D, false, "NumPad -"},
      {0x01, 0x6E, false, "NumPad ."},
      {0x01, 0x6F, false, "NumPad /"},
      {0x01, 0x90, false, "Num Lock"},
      {0x01, 0x91, false, "Scroll Lock"},
      {0x01, 0xBA, false, ":"},
      {0x01, 0xBB, false, "+"},
      {0x01, 0xBC, false, "<"},
      {0x01, 0xBD, false, "-"},
      {0x01, 0xBE, false, ">"},
      {0x01, 0xBF, false, "?"},
      {0x01, 0xC0, false, "~"},
      {0x01, 0xDB, false, "{"},
      {0x01, 0xDC, false, "|"},
      {0x01, 0xDD, false, "}"},
      {0x01, 0xDE, false, "\""},
      // Codes below 0x20: never a control character.
      {0x01, 0x08, false, "Backspace"},
      {0x01, 0x09, false, "Tab"},
      {0x01, 0x1B, false, "Esc"},
      {0x09, 0x1B, false, "Ctrl+Esc"},
      {0x01, 0x01, false, "0x01"},
      {0x01, 0x1F, false, "0x1F"},
      {0x00, 0x09, false, "Ctrl+I"},
      {0x08, 0x01, false, "Ctrl+A"},
      {0x04, 0x1A, false, "Ctrl+Shift+Z"},
      {0x00, 0x0D, false, "Ctrl+M"},
      {0x00, 0x1B, false, "0x1B"},
      {0x00, 0x53, false, "S"},
  };
  for (const Case &c : cases) {
    // Many rows differ only in their codes, so the trace gives both in hex to point at the failing
    // one.
    SCOPED_TRACE(testing::Message() << std::hex << c.modifiers << " " << c.key);
    EXPECT_EQ(VEK::AcceleratorToText({c.modifiers, c.key}, c.force).ToUtf8(), c.text);
  }
}

}  // namespace
