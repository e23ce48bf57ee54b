/*
 * Keeps a table of toolbar commands for named window layouts and stores each layout's description
 * and captured values in the user settings. One slot index ties the parts together: slot 2 is the
 * settings context "Layout_2", the command FirstLayout + 2 and the layout number 3. Saving goes
 * from WriteLayout through the host's Capture into the settings. Restoring has two halves:
 * CmRestoreLayout only sends a message with the number, and DoRestoreLayout reads the stored
 * values and passes them to the host. SortLayoutButtons reads labels back from the settings, so a
 * changed label has to be written before the sort. The manager reaches the program through
 * LayoutHost, and FrameworkLayoutHost is the implementation for the running application.
 */
#include "trevo/layouts/layouts.h"

#include "trevo/layouts/minitile.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <memory>

#include "controls/ui/contextualwindow.h"
#include "framework/views/mdichildhandler.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/module.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/win/geometry.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "trevo/app/trevoapp.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/document/trevodocument.h"
#include "trevo/frames/floatframe.h"
#include "trevo/frames/mdichild.h"
#include "trevo/views/appcontext.h"
#include "utility/diagnostics/trace_groups.h"
#include "vekexe/captioncolours.h"

namespace Layout {

namespace {

ZEL::String Str(const std::u16string &text) { return ZEL::String::FromStdWString(text); }

// The returned pointer holds the interface until the end of the full expression, so Face(x) can be
// written directly as a call argument without a named variable.
CComPtr<IZELString> Face(const ZEL::String &text) {
  CComPtr<IZELString> face;
  text.GetInterface(&face.p);
  return face;
}

// No settings, a failed read and an absent value give the same empty string. Callers can't tell
// them apart, and ReadLayoutInfo takes an empty description as "no such layout".
ZEL::String GetStoredString(IXMLSettings *settings, const ZEL::String &key) {
  CComPtr<IZELString> value;
  if (!settings || FAILED(settings->GetString(Face(key), &value.p)) || !value) return {};
  return ZEL::String::FromInterface(value);
}

// The suffix brings its own backslash: index 2 with "\Text" gives the layouts context followed by
// "Layout_2\Text".
ZEL::String ValueKey(int index, const char16_t *suffix) {
  return Str(LayoutKey(index).ToStdWString() + suffix);
}

// The C library's wide decimal conversion of the leading digits; no digits give 0.
long LeadingNumber(const std::u16string &text) {
  // "12abc" gives 12, "-5" gives -5 and "abc" gives 0, so a caller that needs digits only has to
  // test for that itself, as NextLabelNumber does.
  size_t i = 0;
  while (i < text.size() && std::iswspace(wint_t(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Tested after each digit, which also rules out overflow: value is at most 1000000 before a
    // step and so at most 10000009 after it. The -1 fails the range tests of both callers.
    if (value > 1000000) return -1;  // far outside any index
  }
  return negative ? -value : value;
}

// Layout numbers count from 1 while slots count from 0. Refusing 0 matters because callers go on
// to compute number - 1.
bool ValidNumber(DWORD number) { return number >= 1 && number <= DWORD(kMaxLayouts); }

}  // namespace


// Takes the zero-based slot index and does not check it; the range tests are in the callers.
ZEL::String LayoutKey(int index) {
  return Str(std::u16string(kLayoutsContext) + u"Layout_" + DecimalText((unsigned long long)index));
}

// ---- The button image

int DrawLayoutButtonImage(const ZEL::String &label, IVEKCommand *command) {
  if (!command) return 1;
  // Looked up once, on the first draw, and kept for the life of the process; a later change of the
  // caption colour does not reach button images.
  static const Gdiplus::Color colour = [] {
    const COLORREF c = COLORREF(FindCaptionColour(CaptionColours::LayoutButtonText));
    return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
  }();
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  std::unique_ptr<Gdiplus::Bitmap> picture(
      Gdiplus::Bitmap::FromResource(module, MAKEINTRESOURCEW(kButtonPicture)));
  // FromResource can return an object that failed to load, so the status is tested as well as the
  // pointer. Without a usable picture the size falls back to kButtonSide and an outline is drawn
  // instead.
  if (picture && (picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0))
    picture.reset();
  const INT width = picture ? INT(picture->GetWidth()) : kButtonSide;
  const INT height = picture ? INT(picture->GetHeight()) : kButtonSide;
  auto *bitmap = new Gdiplus::Bitmap(width, height);
  {
    // The enclosing block ends the Graphics object before the bitmap goes to the command, so no
    // drawing surface is still attached to the image when SetImage receives it.
    Gdiplus::Graphics graphics(bitmap);
    if (picture) {
      graphics.DrawImage(picture.get(), 0, 0);
    } else {
      // A small window outline: frame and caption strip.
      const Gdiplus::Pen frame(Gdiplus::Color(255, 64, 64, 64));
      const Gdiplus::SolidBrush strip(Gdiplus::Color(255, 128, 128, 128));
      graphics.FillRectangle(&strip, 1, 1, width - 2, 4);
      graphics.DrawRectangle(&frame, 0, 0, width - 1, height - 1);
    }
    const std::u16string text = label.ToStdWString().substr(0, kMaxLabel);
    Gdiplus::RectF bounds;
    std::unique_ptr<Gdiplus::Font> font;
    // Tries pixel sizes 9 down to 1 and keeps the first at which the label is narrower than 22. If
    // 9 measures 27, 8 measures 24 and 7 measures 21, the label is drawn at 7. A label too wide at
    // every size is drawn at 1. The body runs at least once, so font and bounds are set
    // afterwards.
    for (int size = 10; size > 1;) {
      --size;
      font = std::make_unique<Gdiplus::Font>(u"MS Shell Dlg 2", Gdiplus::REAL(size),
                                             Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
      graphics.MeasureString(text.c_str(), INT(text.size()), font.get(), Gdiplus::PointF(0, 0),
                             &bounds);
      if (bounds.Width < 22.0f) break;
    }
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::SolidBrush brush(colour);
    const Gdiplus::REAL h = bounds.Height;
    // Centres the text about 6 pixels below the top edge. With a measured height of 11.3 the box
    // starts at 6 - 11 / 2 = 0.5 and is 12 high, rounded up so that the last row is not cut.
    graphics.DrawString(text.c_str(), INT(text.size()), font.get(),
                        Gdiplus::RectF(1, 6 - std::floor(h) / 2, 22, std::ceil(h)), &format,
                        &brush);
  }
  command->SetImage(kCommandImage, bitmap);
  VEK::FireCommandEvent(TRUE);
  return 0;
}

// ---- The manager

LayoutManager::LayoutManager(IUnknown *commandHandler, LayoutHost *host)
    : m_handler(commandHandler), m_host(host ? *host : ProgramLayoutHost()) {
  // Rebuilds the commands from the settings: the slot is taken from the name of each stored
  // context, not from its place in the enumeration, so gaps left by deleted layouts survive a
  // restart. Without settings the manager starts with no commands.
  m_commands.reserve(8);
  CComPtr<IXMLSettings> settings = m_host.UserSettings();
  CComPtr<IContextEnum> children;
  if (!settings || FAILED(settings->EnumContext(Face(ZEL::String(kLayoutsContext)), &children.p)) ||
      !children)
    return;
  for (;;) {
    CComPtr<IZELString> name, path;
    if (children->NextString(&name.p, &path.p) != S_OK) break;
    if (!ZEL::String::FromInterface(name).IsEmpty()) continue;  // a value, not a context
    const std::u16string childPath = ZEL::String::FromInterface(path).ToStdWString();
    // The last underscore is used because the path holds the parent context too; only the digits
    // after it are the slot, so "Layout_12" gives 12.
    const size_t underscore = childPath.rfind(u'_');
    if (underscore == std::u16string::npos) continue;
    const long index = LeadingNumber(childPath.substr(underscore + 1));
    if (index < 0 || index >= kMaxLayouts) continue;
    LayoutButtonInfo info;
    if (ReadLayoutInfo(int(index), info) != 0) continue;
    // A stored layout without a label gets its one-based number, so slot 0 becomes "1". The label
    // is written back because SortLayoutButtons below reads it from the settings, not from info.
    if (info.label.IsEmpty()) {
      info.label = Str(DecimalText((unsigned long long)index + 1));
      settings->SetString(Face(ValueKey(int(index), u"\\Dialog")), Face(info.Text()));
    }
    CreateLayoutCommand(info);
  }
  SortLayoutButtons();
}

LayoutManager::~LayoutManager() = default;

// Returns 0 when a description was read and 1 otherwise. isNew and index are set even on failure;
// the other members change only on success, because the text is parsed into a copy.
// SortLayoutButtons relies on this and ignores the result.
int LayoutManager::ReadLayoutInfo(int index, LayoutButtonInfo &info) {
  info.isNew = false;
  info.index = index;
  if (index < 0 || index >= kMaxLayouts) return 1;
  CComPtr<IXMLSettings> settings = m_host.UserSettings();
  const ZEL::String text = GetStoredString(settings, ValueKey(index, u"\\Dialog"));
  if (text.IsEmpty()) return 1;
  LayoutButtonInfo read = info;
  if (!read.ReadText(text)) return 1;
  info = read;
  return 0;
}

void LayoutManager::CreateLayoutCommand(const LayoutButtonInfo &info) {
  if (info.index < 0 || info.index >= kMaxLayouts) return;
  const size_t index = size_t(info.index);
  // Grows the table up to the slot and leaves null entries between. Creating slot 5 in an empty
  // table makes six entries, the first five empty and free for FirstEmptySlot.
  if (m_commands.size() <= index) m_commands.resize(index + 1);
  // Emptied before the new command is made, so a failed creation leaves a null slot. AddLayout
  // tests for that to learn whether this method worked, as it returns nothing.
  m_commands[index].Release();
  IVEKCommandClass *commands = m_host.CommandClass();
  if (!commands) return;
  const ZEL::String empty;
  const ZEL::String key = Str(u"LAYOUT_" + DecimalText(index + kFirstButtonRank));
  CComPtr<IVEKCommand> command;
  if (FAILED(commands->CreateCommand(Trevo::DocCmd::FirstLayout + DWORD(index), Face(empty),
                                     Face(empty), Face(empty), 0, nullptr, Face(key), Face(empty),
                                     Face(empty), kLayoutCommandStyle, m_handler, nullptr, 0,
                                     &command.p)) ||
      !command)
    return;
  m_commands[index] = command;
  m_host.DrawButtonImage(info.label, command);
  command->SetTooltip(Face(info.tooltip));
}

// Orders the buttons by label without moving them between slots, since slot, command id and
// settings context belong together. Only the "LAYOUT_" toolbar text changes: with "b" in slot 0
// and "A" in slot 1, slot 1 gets rank 0 and slot 0 gets rank 1.
void LayoutManager::SortLayoutButtons() {
  std::vector<std::pair<std::u16string, size_t>> order;
  for (size_t i = 0; i < m_commands.size(); ++i) {
    if (!HasCommand(i)) continue;
    LayoutButtonInfo info;
    ReadLayoutInfo(int(i), info);
    std::u16string label = info.label.ToStdWString();
    for (char16_t &c : label) c = char16_t(std::towlower(wint_t(c)));
    order.emplace_back(std::move(label), i);
  }
  // Labels compare as lower-case text, not as numbers, so "10" comes before "2". Only the label is
  // compared, and the stable sort keeps equal labels in slot order.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  const ZEL::String empty;
  for (size_t rank = 0; rank < order.size(); ++rank) {
    IVEKCommand *command = m_commands[order[rank].second];
    command->SetMenu(Face(empty), Face(empty));
    command->SetToolbarTexts(Face(empty),
                             Face(Str(u"LAYOUT_" + DecimalText(kFirstButtonRank + rank))));
  }
  m_host.CommandsChanged();
}

// The smallest number not yet used as a label: with labels "1", "2", "4" and "Wide" the result is
// 3. Labels with any other character are ignored, while "007" counts as 7. When each number is
// taken the result is kMaxLayouts, so a label can then repeat.
int LayoutManager::NextLabelNumber() {
  // One entry more than the limit, so that a number is its own index; entry 0 stays unused.
  std::vector<bool> taken(kMaxLayouts + 1, false);
  for (size_t i = 0; i < m_commands.size(); ++i) {
    if (!HasCommand(i)) continue;
    LayoutButtonInfo info;
    if (ReadLayoutInfo(int(i), info) != 0) continue;
    const std::u16string label = info.label.ToStdWString();
    if (label.empty() ||
        !std::all_of(label.begin(), label.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      continue;
    const long n = LeadingNumber(label);
    if (n >= 1 && n <= kMaxLayouts) taken[size_t(n)] = true;
  }
  for (int n = 1; n <= kMaxLayouts; ++n)
    if (!taken[size_t(n)]) return n;
  return kMaxLayouts;
}

// Reuses the gap left by a deleted layout first, else gives the position after the last entry.
// That position can reach kMaxLayouts, so AddLayout tests the result before using it.
int LayoutManager::FirstEmptySlot() const {
  for (size_t i = 0; i < m_commands.size(); ++i)
    if (!m_commands[i]) return int(i);
  return int(m_commands.size());
}

// Runs the dialog for a new layout or for the one behind commandId. Nothing is stored or redrawn
// until the dialog returns IDOK. A commandId just below FirstLayout wraps and becomes -1 as an
// int, which ReadLayoutInfo refuses.
void LayoutManager::EditLayoutButton(bool edit, DWORD commandId) {
  LayoutButtonInfo info;
  info.isNew = true;
  info.index = int(m_commands.size());
  info.options = WindowPositions;
  if (!edit) {
    info.index = FirstEmptySlot();
    info.label = Str(DecimalText((unsigned long long)NextLabelNumber()));
  } else if (ReadLayoutInfo(int(commandId - Trevo::DocCmd::FirstLayout), info) != 0) {
    return;
  }
  if (m_host.RunLayoutDialog(info) != IDOK) return;
  // Cleaned before the tests for empty, so that text which cleaning reduces to nothing also gets
  // the default.
  info.tooltip = CleanText(info.tooltip, kMaxTooltip);
  info.label = CleanText(info.label, kMaxLabel);
  if (info.tooltip.IsEmpty()) info.tooltip = m_host.DefaultTooltip();
  if (info.label.IsEmpty()) info.label = Str(DecimalText((unsigned long long)info.index + 1));
  if (edit) {
    if (size_t(info.index) >= m_commands.size() || !HasCommand(size_t(info.index))) return;
    IVEKCommand *command = m_commands[size_t(info.index)];
    command->SetTooltip(Face(info.tooltip));
    m_host.DrawButtonImage(info.label, command);
    // Captures the windows again with the chosen options, so accepting the dialog for a mere label
    // change also replaces the stored window values with the present ones.
    WriteLayout(info);
    SortLayoutButtons();
    return;
  }
  // AddLayout looks for the free slot itself; info.index has served only the dialog and the
  // default label.
  AddLayout(info.tooltip, info.label, info.options);
}

int LayoutManager::AddLayout(const ZEL::String &tooltip, const ZEL::String &label, DWORD options) {
  // Bits above the five options are stored as given and have no effect.
  if (!m_host.UserSettings()) return 1;
  const int index = FirstEmptySlot();
  if (index >= kMaxLayouts) return 1;
  LayoutButtonInfo info;
  info.isNew = true;
  info.index = index;
  info.tooltip = CleanText(tooltip, kMaxTooltip);
  info.label = CleanText(label, kMaxLabel);
  info.options = options;
  if (info.label.IsEmpty()) info.label = Str(DecimalText((unsigned long long)index + 1));
  // The command comes first: if it can't be made, nothing has been stored. If storing fails
  // afterwards, the button stays and the result is 1.
  CreateLayoutCommand(info);
  if (!HasCommand(size_t(index))) return 1;
  const int written = WriteLayout(info);
  SortLayoutButtons();
  return written;
}

// Takes the one-based number, so 3 edits slot 2. Unlike AddLayout it refuses options above
// kAllOptions, and unlike the dialog path it leaves an empty tooltip empty. WriteLayout captures
// the windows anew here too.
int LayoutManager::EditLayout(DWORD number, const ZEL::String &tooltip, const ZEL::String &label,
                              DWORD options) {
  if (!ValidNumber(number) || options > kAllOptions) return 1;
  LayoutButtonInfo info;
  info.index = int(number - 1);
  info.tooltip = CleanText(tooltip, kMaxTooltip);
  info.label = CleanText(label, kMaxLabel);
  info.options = options;
  if (info.label.IsEmpty()) info.label = Str(DecimalText(number));
  if (!HasCommand(size_t(info.index))) return 1;
  IVEKCommand *command = m_commands[size_t(info.index)];
  command->SetTooltip(Face(info.tooltip));
  m_host.DrawButtonImage(info.label, command);
  const int written = WriteLayout(info);
  SortLayoutButtons();
  return written;
}

int LayoutManager::DeleteLayout(DWORD commandId) {
  const DWORD index = commandId - Trevo::DocCmd::FirstLayout;
  // Also catches ids below FirstLayout, because the unsigned subtraction wraps them to very large
  // values.
  if (index >= m_commands.size()) return 1;
  CComPtr<IXMLSettings> settings = m_host.UserSettings();
  // The closing backslash addresses the layout's context rather than a single value, so the
  // description and the captured values go together.
  if (settings) settings->Delete(Face(Str(LayoutKey(int(index)).ToStdWString() + u"\\")));
  // The slot is emptied but not erased; erasing it would shift later entries away from their
  // command ids and settings contexts.
  if (m_commands[index]) {
    m_commands[index]->Unregister();
    m_commands[index].Release();
  }
  int result = 0;
  if (settings && FAILED(settings->Save())) {
    m_host.ReportSaveFailure();
    result = 1;
  }
  m_host.CommandsChanged();
  return result;
}

// Overwrites a stored layout with the present windows, keeping its label, tooltip and options. A
// slot without a readable description is refused.
int LayoutManager::SaveLayout(DWORD commandId) {
  const DWORD index = commandId - Trevo::DocCmd::FirstLayout;
  if (index >= DWORD(kMaxLayouts)) return 1;
  LayoutButtonInfo info;
  if (ReadLayoutInfo(int(index), info) != 0) return 1;
  return WriteLayout(info);
}

void LayoutManager::CmRestoreLayout(DWORD commandId) {
  UTL_TRACE(utl::trace::groups::TrevoApp, utl::trace::kLevelInfo,
            "LayoutManager::CmRestoreLayout(uint32)");
  // An id one below FirstLayout gives 0 here and is refused by ValidNumber.
  const DWORD number = commandId - Trevo::DocCmd::FirstLayout + 1;
  if (!ValidNumber(number)) return;
  m_host.SendRestoreMessage(number);
}

// Returns 1 only for a number out of range. A layout that isn't stored still goes to the host,
// with found false and empty values, and the result is 0.
int LayoutManager::DoRestoreLayout(DWORD number) {
  namespace g = utl::trace::groups;
  UTL_TRACE(g::TrevoApp, utl::trace::kLevelInfo,
            "LayoutManager::DoRestoreLayout(uint32), layoutNumber = " << number);
  UTL_TRACE(g::TrevoLayoutManager, utl::trace::kLevelInfo,
            "LayoutManager::DoRestoreLayout(uint32), layoutNumber = " << number);
  if (!ValidNumber(number)) return 1;
  const int index = int(number - 1);
  StoredLayout stored;
  LayoutButtonInfo info;
  stored.found = ReadLayoutInfo(index, info) == 0;
  if (stored.found) {
    CComPtr<IXMLSettings> settings = m_host.UserSettings();
    stored.options = info.options;
    stored.text = GetStoredString(settings, ValueKey(index, u"\\Text"));
    stored.binHex = GetStoredString(settings, ValueKey(index, u"\\BinHex"));
    stored.vertSplitHex = GetStoredString(settings, ValueKey(index, u"\\VertSplitHex"));
  }
  m_host.Restore(stored);
  return 0;
}

int LayoutManager::WriteLayout(const LayoutButtonInfo &info) {
  if (info.index < 0 || info.index >= kMaxLayouts) return 1;
  CComPtr<IXMLSettings> settings = m_host.UserSettings();
  if (!settings) return 1;
  // Everything is made before the stored layout is touched.
  const ZEL::String description = info.Text();
  // With no options set the capture is skipped, and the layout consists of its description alone.
  const CapturedValues values = info.options ? m_host.Capture(info.options) : CapturedValues{};
  const std::u16string key = LayoutKey(info.index).ToStdWString();
  // Empty values are not written below, so the old context has to go first. Otherwise a layout
  // saved with window positions and then rewritten with options 0 would keep its old "Text".
  settings->Delete(Face(Str(key + u"\\")));
  settings->SetString(Face(Str(key + u"\\Dialog")), Face(description));
  if (!values.text.IsEmpty()) settings->SetString(Face(Str(key + u"\\Text")), Face(values.text));
  if (!values.vertSplitHex.IsEmpty())
    settings->SetString(Face(Str(key + u"\\VertSplitHex")), Face(values.vertSplitHex));
  if (!values.binHex.IsEmpty())
    settings->SetString(Face(Str(key + u"\\BinHex")), Face(values.binHex));
  if (FAILED(settings->Save())) {
    m_host.ReportSaveFailure();
    return 1;
  }
  return 0;
}

// ---- The program's host

namespace {

// A static inside a function, so it exists on first use whatever the order of static
// initialization. While no hook is set, RunLayoutDialog answers IDCANCEL and EditLayoutButton
// changes nothing.
LayoutDialogHook &DialogHook() {
  static LayoutDialogHook hook;
  return hook;
}

// Null when there is no application, no document manager, no current document, or a current
// document of another class. Callers have to expect null.
DTrevoDocument *GetActiveDocument() {
  TrevoApp *app = TrevoApp::TheApp();
  owl::TDocManager *manager = app ? app->GetDocManager() : nullptr;
  return manager ? dynamic_cast<DTrevoDocument *>(manager->GetCurrentDoc()) : nullptr;
}

// Gives the client only once its window exists, so callers can use the handle without a further
// test.
owl::TMDIClient *Client() {
  TrevoApp *app = TrevoApp::TheApp();
  owl::TMDIClient *client = app ? app->MDIClient() : nullptr;
  return client && client->GetHandle() ? client : nullptr;
}

WinInfo InfoOf(HWND window, uint64_t id, DWORD kind) {
  WinInfo w;
  w.mWinId = id;
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the length to be set before the call.
  placement.length = sizeof placement;
  ::GetWindowPlacement(window, &placement);
  w.mWinState = ::IsWindowVisible(window) ? placement.showCmd : 0;
  // The normal position is the restored rectangle even while the window is minimized or maximized;
  // showCmd above carries that state separately.
  w.mWinRect = placement.rcNormalPosition;
  w.mPositionWindowExFlags = kind;
  return w;
}

// The restore's side of the running program.
class ProgramRestoreTarget final : public RestoreTarget {
 public:
  // Holds the document without owning it, and it may be null. The methods that use the pointer
  // test it, so a target without a document does nothing to one.
  explicit ProgramRestoreTarget(DTrevoDocument *document) : m_document(document) {}
  bool HasDocument() override { return m_document != nullptr; }
  void SetCloseWithLastView(bool on) override {
    if (m_document) m_document->SetCloseWithLastView(on);
  }
  void DestroyDocumentContextWindows() override {
    TrevoApp *app = TrevoApp::TheApp();
    owl::TWindow *main = app ? app->GetMainWindow() : nullptr;
    if (!main || !m_document) return;
    const UINT query = VEKGetWindowContextMessage();
    // Walks a copy of the child list, because deleting a child changes the list of the main
    // window.
    for (owl::TWindow *child : std::vector<owl::TWindow *>(main->GetChildren())) {
      owl::TDocument *context = nullptr;
      // Contextual windows are asked directly, others by a window message whose result is the
      // document pointer. That pointer is only compared, never followed. A child of another class
      // without a handle keeps a null context and is skipped.
      if (auto *contextual = dynamic_cast<ContextualWindow *>(child))
        context = contextual->GetContext();
      else if (child->GetHandle())
        context =
            reinterpret_cast<owl::TDocument *>(::SendMessageW(child->GetHandle(), query, 0, 0));
      if (context != m_document) continue;
      child->Destroy();
      delete child;
    }
  }
  void HideFloatingFrames() override { TrevoAppFrameWindow::HideFloatingFrames(); }
  void HandleMessage(IMessage *message) override {
    if (m_document) m_document->AsHandler()->HandleMessage(message);
  }
  void ArrangeIcons() override {
    if (owl::TMDIClient *client = Client()) client->ArrangeIcons();
  }
  // What listens to the begin and end of a restore is outside this program.
  void Notify(bool) override {}

 private:
  DTrevoDocument *m_document;
};

class FrameworkLayoutHost final : public LayoutHost {
 public:
  // Returns null when there is no application or the call fails; the manager tests for null before
  // it uses the settings.
  CComPtr<IXMLSettings> UserSettings() override {
    CComPtr<IXMLSettings> settings;
    if (IVEKApplication *application = VEK::GetApplication())
      if (FAILED(application->GetUserSettings(&settings.p))) settings.Release();
    return settings;
  }
  IVEKCommandClass *CommandClass() override { return VEK::GetCommandClass(); }
  int RunLayoutDialog(LayoutButtonInfo &info) override {
    return DialogHook() ? DialogHook()(info) : IDCANCEL;
  }
  void ReportSaveFailure() override {
    HWND owner = nullptr;
    if (IVEKApplication *application = VEK::GetApplication()) application->GetMainWindow(&owner);
    ::MessageBoxW(owner, u"The window layouts could not be saved; the last saved layouts are kept.",
                  u"Layouts", MB_OK | MB_ICONEXCLAMATION);
  }
  void CommandsChanged() override { VEK::FireCommandEvent(TRUE); }
  void DrawButtonImage(const ZEL::String &label, IVEKCommand *command) override {
    DrawLayoutButtonImage(label, command);
  }
  CapturedValues Capture(DWORD options) override {
    DTrevoDocument *document = GetActiveDocument();
    CaptureSource source;
    source.hasDocument = document != nullptr;
    Trevo::SettingsDocument *settings =
        document && document->DataInfo() ? document->DataInfo()->SettingsDoc() : nullptr;
    source.registrar = settings ? settings->Rep().registrar.p : nullptr;
    // Windows are gathered only when positions are wanted. The settings registrar is passed on
    // regardless, and CaptureLayout picks by the options.
    if (document && (options & WindowPositions)) {
      owl::TMDIClient *client = Client();
      CollectLayoutWindows(source.windows, client ? client->GetHandle() : nullptr);
    }
    source.types = TypeText::Framework();
    return CaptureLayout(options, source);
  }
  void Restore(const StoredLayout &layout) override {
    ProgramRestoreTarget target(GetActiveDocument());
    RestoreServices services{TypeText::Framework(), RegisteredMessageClasses(),
                             FrameworkWindowMessages()};
    RestoreLayout(layout, target, services);
  }
  void SendRestoreMessage(DWORD number) override {
    DTrevoDocument *document = GetActiveDocument();
    IVEKMessageMaker *maker = VEKMessageMaker::Get();
    if (!document || !maker) return;
    Trevo::RecordWriter record;
    // The layout number is the whole content of the record.
    record.U32(number);
    CComPtr<IMessage> message;
    if (SUCCEEDED(maker->MakeMessage(VEKIds::RestoreLayout, 0, 0, nullptr, record.Data(),
                                     &message.p)) &&
        message)
      document->AsHandler()->HandleMessage(message);
  }
  ZEL::String DefaultTooltip() override { return ZEL::String(u"Restore Layout"); }
};

}  // namespace

void SetLayoutDialogHook(LayoutDialogHook hook) { DialogHook() = std::move(hook); }

// One host shared by the managers that are given none, built on first use.
LayoutHost &ProgramLayoutHost() {
  static FrameworkLayoutHost host;
  return host;
}

// Lists the windows of a single document: the first MDI child met in z-order, top first, decides
// which, and windows of other documents are left out. Floating frames follow the MDI children. A
// null client gives 1 and an empty list, without looking at floating frames.
int CollectLayoutWindows(std::vector<WinInfo> &windows, HWND client) {
  windows.clear();
  if (!client) return 1;
  // Kept apart from captured because the first window's document may itself be null; testing
  // captured alone would then let a later window choose again.
  bool met = false;
  owl::TDocument *captured = nullptr;
  for (HWND h = ::GetWindow(client, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    owl::TWindow *window = owl::TWindow::GetWindowPtr(h);
    if (!window) break;
    auto *child = dynamic_cast<TrevoMDIChild *>(window);
    if (!child) continue;
    if (!met) {
      captured = child->GetDocument();
      met = true;
    }
    if (child->GetDocument() == captured) windows.push_back(InfoOf(h, child->GetWindowId(), 1));
  }
  for (TrevoAppFrameWindow *frame : TrevoAppContext::GetFloatingFrames()) {
    auto *floating = dynamic_cast<class FrameViewSite *>(frame);
    if (!floating || !floating->GetHandle()) continue;
    // Reached with met still false only when no MDI child was found; the first floating frame then
    // decides the document.
    if (!met) {
      captured = floating->GetViewDocument();
      met = true;
    }
    if (floating->GetViewDocument() == captured)
      windows.push_back(InfoOf(floating->GetHandle(), floating->GetWindowId(), 2));
  }
  return 0;
}

}  // namespace Layout
