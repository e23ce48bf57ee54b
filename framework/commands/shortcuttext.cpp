#include "framework/commands/shortcuttext.h"

#include <cstdio>

#include "framework/framework_res.h"
#include "platform/resources/resources.h"
#include "utility/text/resstring.h"

namespace VEK {
namespace {

struct NamedKey {
  DWORD key;
  UINT id;
};
constexpr NamedKey kNamedKeys[] = {
    {0x0C, IDS_KEY_CLEAR},    {0x0D, IDS_KEY_ENTER},   {0x13, IDS_KEY_PAUSE},
    {0x14, IDS_KEY_CAPSLOCK}, {0x20, IDS_KEY_SPACE},   {0x21, IDS_KEY_PRIOR},
    {0x22, IDS_KEY_NEXT},     {0x23, IDS_KEY_END},     {0x24, IDS_KEY_HOME},
    {0x25, IDS_KEY_LEFT},     {0x26, IDS_KEY_UP},      {0x27, IDS_KEY_RIGHT},
    {0x28, IDS_KEY_DOWN},     {0x2D, IDS_KEY_INSERT},  {0x2E, IDS_KEY_DEL},
    {0x5B, IDS_KEY_WINDOWS},  {0x5C, IDS_KEY_WINDOWS}, {0x90, IDS_KEY_NUMLOCK},
    {0x91, IDS_KEY_SCROLL},
};
constexpr size_t kNamedKeyCount = sizeof(kNamedKeys) / sizeof(kNamedKeys[0]);

// The names, loaded from the program's string table on first use and kept.
const ZEL::String *KeyNames() {
  static const struct Names {
    ZEL::String text[kNamedKeyCount];
    Names() {
      for (size_t i = 0; i < kNamedKeyCount; ++i)
        ZEL::LoadResString(text[i], nullptr, kNamedKeys[i].id, true);
    }
  } names;
  return names.text;
}

const char16_t *FixedName(DWORD key) {
  switch (key) {
    case 0x6A:
      return u"NumPad *";
    case 0x6B:
      return u"NumPad +";
    case 0x6D:
      return u"NumPad -";
    case 0x6E:
      return u"NumPad .";
    case 0x6F:
      return u"NumPad /";
    case 0xBA:
      return u":";
    case 0xBB:
      return u"+";
    case 0xBC:
      return u"<";
    case 0xBD:
      return u"-";
    case 0xBE:
      return u">";
    case 0xBF:
      return u"?";
    case 0xC0:
      return u"~";
    case 0xDB:
      return u"{";
    case 0xDC:
      return u"|";
    case 0xDD:
      return u"}";
    case 0xDE:
      return u"\"";
    default:
      return nullptr;
  }
}

}  // namespace

ZEL::String AcceleratorToText(const Accelerator &shortcut, bool force) {
  const DWORD key = shortcut.key;
  if (!force && key == 0) return ZEL::String();
  const bool virtualKey = (shortcut.modifiers & FVIRTKEY) != 0;
  const bool controlLetter = !virtualKey && key >= 1 && key <= 26;
  ZEL::String text;
  if ((shortcut.modifiers & FCONTROL) || controlLetter) text += u"Ctrl+";
  if (shortcut.modifiers & FSHIFT) text += u"Shift+";
  if (shortcut.modifiers & FALT) text += u"Alt+";
  if (key == 0) return text;
  if (controlLetter) {
    text += WCHAR(u'A' + key - 1);
    return text;
  }
  if (key >= 0x70 && key <= 0x7B) {
    char number[8];
    std::snprintf(number, sizeof number, "F%u", unsigned(key - 0x6F));
    text += ZEL::String::FromUtf8(number);
    return text;
  }
  for (size_t i = 0; i < kNamedKeyCount; ++i) {
    if (kNamedKeys[i].key == key) {
      text += KeyNames()[i];
      return text;
    }
  }
  if (key >= 0x60 && key <= 0x69) {
    text += u"NumPad ";
    text += WCHAR(u'0' + key - 0x60);
    return text;
  }
  if (const char16_t *name = FixedName(key)) {
    text += name;
    return text;
  }
  if (virtualKey && (key == 0x08 || key == 0x09 || key == 0x1B)) {
    text += key == 0x08 ? u"Backspace" : key == 0x09 ? u"Tab" : u"Esc";
    return text;
  }
  if (key < 0x20 || key > 0xFFFF) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02X", unsigned(key));
    text += ZEL::String::FromUtf8(hex);
    return text;
  }
  text += WCHAR(key);
  return text;
}

}  // namespace VEK
