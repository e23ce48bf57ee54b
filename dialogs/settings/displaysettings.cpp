/*
 * Shows the stored display settings of a document and turns clicks into setting messages that wait
 * in a list until OK. SetupWindow fills the controls from the registrar; after that the click
 * handlers read the state of the controls, not the registrar, and pass a message id, a parameter
 * kind and a value to AddMessage. CmOk delivers the collected list to the target. The list is
 * created in the constructor, and without it clicks collect nothing and OK just closes the dialog.
 */
#include "dialogs/settings/displaysettings.h"

#include "controls/ui/helpbutton.h"
#include "controls/ui/placement.h"
#include "data/settings/palette.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/vek/vek_ids.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace {

constexpr int kCommentBoxes[] = {101, 102, 103, 125};

// Maps a comment box to the message that carries its setting; the same id names the key
// SetupWindow reads it by. Boxes 122 and 124 have no case here and would yield 0, so BoxClicked
// deals with them first.
DWORD MessageOfBox(int id) {
  switch (id) {
    case 101: return VEKIds::ShowLinesBetweenBlocks;
    case 102: return VEKIds::ShowComments;
    case 103: return VEKIds::SetDrawCommentLines;
    case 125: return VEKIds::SetDrawCommentText;
    default: return 0;
  }
}

// Null when there is no key factory; readWord and StoredMessage both test the key and then report
// no value.
CComPtr<ISettingsRegistrarKey> KeyOf(DWORD id) {
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory()) keys->CreateKey(id, 0, &key.p);
  return key;
}

}  // namespace

// clang-format off
DEFINE_RESPONSE_TABLE1(DisplaySettingsDlg, owl::TDialog)
  EV_COMMAND_AND_ID(101, BoxClicked),
  EV_COMMAND_AND_ID(102, BoxClicked),
  EV_COMMAND_AND_ID(103, BoxClicked),
  EV_COMMAND_AND_ID(125, BoxClicked),
  EV_COMMAND_AND_ID(122, BoxClicked),
  EV_COMMAND_AND_ID(124, BoxClicked),
  EV_COMMAND(105, GraticuleClicked),
  EV_COMMAND(106, GraticuleClicked),
  EV_COMMAND(112, StyleClicked),
  EV_COMMAND(113, StyleClicked),
  EV_COMMAND(115, TimeModeClicked),
  EV_COMMAND(116, TimeModeClicked),
  EV_COMMAND(117, TimeModeClicked),
  EV_COMMAND(123, TimeModeClicked),
  EV_COMMAND(118, TimeModeClicked),
  EV_COMMAND(110, DateClicked),
  EV_COMMAND(129, BackgroundClicked),
  EV_CHILD_NOTIFY(107, 0xF000, ColourChosen),
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(ZELControls::kHelpButtonId, CmHelp),
END_RESPONSE_TABLE;
// clang-format on

DisplaySettingsDlg::DisplaySettingsDlg(owl::TWindow *parent, ISettingsRegistrar *registrar,
                                       IMessageHandler *target)
    : owl::TDialog(parent, owl::TResId(u"DisplaySettingsDlg")),
      registrar(registrar),
      target(target) {
  HelpButton = ZELControls::MakeHelpButton(this);
  GraticuleColour = new TColourMenu<PopupMenuWithTooltip>(this, 107, 0);
  const ColourPalette &palette = ColourPalette::Get();
  // Item ids count from 700 by position within the graticule colours, so the third colour is item
  // 702 and stands for the value 2. SetupWindow and ColourChosen both rely on this offset.
  for (WORD i = 0; i < palette.graticuleCount; ++i)
    GraticuleColour->AppendColour(kFirstColourItem + i,
                                  &palette.colours[palette.graticuleStart + i]);
  if (IVEKClassRegistry *classes = VEK::GetClassRegistry())
    classes->CreateInstance(nullptr, VEKClassIds::MessageCollector, IID_IVEKMessageList,
                            reinterpret_cast<void **>(&messages.p));
}

DisplaySettingsDlg::~DisplaySettingsDlg() = default;

bool DisplaySettingsDlg::Checked(int id) const {
  return ::IsDlgButtonChecked(GetHandle(), id) == BST_CHECKED;
}

void DisplaySettingsDlg::Check(int id, bool on) {
  ::CheckDlgButton(GetHandle(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

void DisplaySettingsDlg::Enable(int id, bool on) {
  if (HWND item = ::GetDlgItem(GetHandle(), id)) ::EnableWindow(item, on ? TRUE : FALSE);
}

// Box 103 depends on 102, and 125 on both. The dependent boxes are only greyed; their ticks stay
// as they were.
void DisplaySettingsDlg::EnableComments() {
  Enable(103, Checked(102));
  Enable(125, Checked(102) && Checked(103));
}

void DisplaySettingsDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PlaceWindowDefault(*this);
  // A setting message filed under the key holds the latest value; the value read by type is
  // the default it overrides.
  auto readWord = [&](DWORD id, bool style, DWORD *value) {
    CComPtr<ISettingsRegistrarKey> key = KeyOf(id);
    if (!registrar || !key) return false;
    // A record of another kind, or one whose first field cannot be read, falls through to the
    // default below.
    if (CComPtr<IMessage> stored = StoredMessage(key)) {
      const Trevo::RecordReader in(stored);
      if ((in.Signature() == kKindValue || in.Signature() == kKindStyle) && in.U32(0, value))
        return true;
    }
    return (style ? registrar->GetStyle(key, value) : registrar->GetInt32(key, value)) == S_OK;
  };
  auto readBool = [&](DWORD id) {
    DWORD v = 0;
    return readWord(id, false, &v) && v != 0;
  };
  auto readInt = [&](DWORD id, bool style, DWORD fallback) {
    DWORD v = fallback;
    return readWord(id, style, &v) ? v : fallback;
  };
  for (int id : kCommentBoxes) Check(id, readBool(MessageOfBox(id)));
  EnableComments();
  ZELControls::SetupHelpButton(*HelpButton);
  Check(readBool(VEKIds::DisplayInSweepMode) ? 124 : 122, true);
  // The sampling mode is displayed but cannot be changed here while both buttons are disabled.
  Enable(122, false);
  Enable(124, false);
  Check(readBool(VEKIds::ShowGraticule) ? 105 : 106, true);
  // All bits set marks a setting that could not be read: no colour is selected then, and neither
  // style button is ticked below.
  const DWORD colour = readInt(VEKIds::SetGraticuleColor, false, ~0u);
  if (colour != ~0u) GraticuleColour->SelectItem(kFirstColourItem + colour);
  const DWORD style = readInt(VEKIds::SetGraticuleStyle, true, ~0u);
  Check(112, style == 0);
  Check(113, style == 1);
  // The low byte picks the time format and the top two bits are options. For example, 0x80000003
  // ticks 117 and 118 and leaves 123 clear; a low byte of 0 ticks none of the three formats.
  const DWORD mode = readInt(VEKIds::SetTimeMode, false, 0);
  Check(116, (mode & 0xFF) == 1);
  Check(115, (mode & 0xFF) == 2);
  Check(117, (mode & 0xFF) == 3);
  Check(123, (mode & kUtcBit) != 0);
  Check(118, (mode & kSecondsBit) != 0);
  Check(110, readBool(VEKIds::DisplayDate));
  bool black = false;
  // Only a stored colour message can tick the box; no default is read, so without such a message
  // it stays clear.
  if (CComPtr<IMessage> stored = StoredMessage(KeyOf(VEKIds::SetBackgroundColor))) {
    const Trevo::RecordReader in(stored);
    black = in.Signature() == kKindColour && in.U32Or(0, ~0u) == RGB(0, 0, 0);
  }
  Check(129, black);
  Enable(123, Checked(117));
}

CComPtr<IMessage> DisplaySettingsDlg::StoredMessage(ISettingsRegistrarKey *key) const {
  CComPtr<IUnknown> object;
  CComPtr<IMessage> message;
  if (registrar && key && registrar->Lookup(key, &object.p) == S_OK && object)
    object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  return message;
}

// Repeated clicks on one control append further messages; earlier ones are not replaced here.
void DisplaySettingsDlg::AddMessage(DWORD id, DWORD kind, DWORD value) {
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker || !messages) return;
  // The value (unsigned, signed for a style), and a zero id after a colour.
  Trevo::RecordWriter record;
  if (kind == kKindValue)
    record.U32(value);
  else
    record.I32(LONG(value));
  if (kind == kKindColour) record.U32(0, VEKARG_ID);
  CComPtr<IMessage> message;
  if (SUCCEEDED(maker->MakeMessage(id, kMessageFlags, 0, nullptr, record.Data(), &message.p)) &&
      message)
    messages->AddMessage(message);
}

void DisplaySettingsDlg::BoxClicked(uint command) {
  const int id = LOWORD(command);
  if (id == 122 || id == 124) {
    AddMessage(VEKIds::DisplayInSweepMode, kKindValue, Checked(124) ? 1 : 0);
    return;
  }
  AddMessage(MessageOfBox(id), kKindValue, Checked(id) ? 1 : 0);
  if (id == 102 || id == 103) EnableComments();
}

void DisplaySettingsDlg::GraticuleClicked() {
  AddMessage(VEKIds::ShowGraticule, kKindValue, Checked(105) ? 1 : 0);
}

void DisplaySettingsDlg::StyleClicked() {
  AddMessage(VEKIds::SetGraticuleStyle, kKindStyle, Checked(112) ? 0 : 1);
}

void DisplaySettingsDlg::TimeModeClicked() {
  // The whole mode is rebuilt from the controls, because one message carries the format and the
  // options together. With 116 and 118 ticked it is 1 | 0x80000000 = 0x80000001.
  DWORD mode = Checked(115) ? 2 : Checked(116) ? 1 : 3;
  if (Checked(118)) mode |= kSecondsBit;
  if (Checked(123)) mode |= kUtcBit;
  AddMessage(VEKIds::SetTimeMode, kKindValue, mode);
  Enable(123, Checked(117));
}

void DisplaySettingsDlg::DateClicked() { AddMessage(VEKIds::DisplayDate, kKindValue, Checked(110) ? 1 : 0); }

void DisplaySettingsDlg::BackgroundClicked() {
  AddMessage(VEKIds::SetBackgroundColor, kKindColour,
             Checked(129) ? RGB(0, 0, 0) : RGB(255, 255, 255));
}

void DisplaySettingsDlg::ColourChosen() {
  // Without a selected item there is no palette position to send.
  if (GraticuleColour->current == ExclusivePopupMenu::kNoItem) return;
  AddMessage(VEKIds::SetGraticuleColor, kKindValue, GraticuleColour->current - kFirstColourItem);
}

void DisplaySettingsDlg::CmHelp() { ZELControls::ShowDialogHelp(u"DisplaySettings1"); }

void DisplaySettingsDlg::CmOk() {
  // The list goes out before the base class ends the dialog.
  if (messages && target) messages->DeliverAll(target);
  owl::TDialog::CmOk();
}
