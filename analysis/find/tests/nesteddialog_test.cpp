// The nested dialog control: a template's controls moved into the dialog at the placeholder
// with their offsets and the dialog's font, replaced or removed by the next template, their
// notifications reaching the dialog; and the borderless gadget window's style.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/find/borderlessgadgetwindow.h"
#include "analysis/find/nesteddialogcontrol.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/resources/resources.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

// A dialog with a nested control on the placeholder with id 106. It logs each command it gets, so
// the tests can see whether notifications from the moved controls arrive.
class Host : public owl::TDialog {
 public:
  explicit Host(owl::TWindow *owner)
      : owl::TDialog(owner, owl::TResId(u"NestHostDlg")),
        nested(new NestedDialogControl(this, 106)) {}
  // Logs before calling the base, so an entry is there whatever the base does with the command.
  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint code) override {
    commands.push_back({id, control, code});
    return owl::TDialog::EvCommand(id, control, code);
  }
  struct Command {
    owl::uint id;
    HWND control;
    owl::uint code;
  };
  NestedDialogControl *nested;
  std::vector<Command> commands;
};

// Gives null when the resource isn't linked in. The handle belongs to the module and needs no
// freeing, so a test can pass it to SetTemplate more than once.
HGLOBAL KindTemplate() {
  HRSRC found = ::FindResourceW(nullptr, u"NestKindDlg", RT_DIALOG);
  return found ? ::LoadResource(nullptr, found) : nullptr;
}

class NestedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before Create, which makes the window from these attributes.
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    ASSERT_TRUE(frame.Create());
    ASSERT_TRUE(host.Create());
    host.ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
  }
  void TearDown() override {
    // The dialog goes first, while the frame that owns it still exists.
    host.Destroy();
    frame.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // The window that owns the dialog: the template windows are made on it.
  owl::TWindow frame{nullptr, u"Frame"};
  // Declared after the frame because members are built in order and the dialog takes the frame as
  // its owner.
  Host host{&frame};
};

TEST_F(NestedTest, TheControlsComeAtThePlaceholderWithTheirOffsetsAndTheDialogsFont) {
  HGLOBAL kind = KindTemplate();
  ASSERT_NE(kind, nullptr);
  host.nested->SetTemplate(kind);
  HWND d = host.GetHandle();
  HWND edit = ::GetDlgItem(d, 1200), box = ::GetDlgItem(d, 1201);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(box, nullptr);
  // The controls hang directly on the dialog and not on the template window, so GetDlgItem on the
  // dialog finds them.
  EXPECT_EQ(::GetParent(edit), d);
  HWND shell = host.nested->TemplateWindow();
  ASSERT_NE(shell, nullptr);
  EXPECT_FALSE(::IsWindowVisible(shell));
  EXPECT_EQ(::GetWindow(shell, GW_CHILD), nullptr) << "the template window is left empty";
  const RECT &place = host.nested->PlaceholderRect();
  ASSERT_EQ(host.nested->Children().size(), 2u);
  for (const auto &child : host.nested->Children()) {
    RECT r{};
    ::GetWindowRect(child.window, &r);
    // Window rectangles are in screen coordinates, while the placeholder's rectangle is relative
    // to the dialog's client area.
    POINT at{r.left, r.top};
    ::ScreenToClient(d, &at);
    // Rules out an offset of zero, with which the two position checks below would hold even if
    // offsets were ignored.
    EXPECT_GT(child.x + child.y, 0);
    EXPECT_EQ(at.x, place.left + child.x);
    EXPECT_EQ(at.y, place.top + child.y);
    EXPECT_EQ(::SendMessageW(child.window, WM_GETFONT, 0, 0), ::SendMessageW(d, WM_GETFONT, 0, 0));
  }
  // The box lies 20 dialog units below the edit, as in the template.
  EXPECT_GT(host.nested->Children()[1].y, host.nested->Children()[0].y);
  // A notification sent to the template window by a moved control reaches the dialog.
  host.commands.clear();
  ::SendMessageW(shell, WM_COMMAND, MAKEWPARAM(1201, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].id, 1201u);
  EXPECT_EQ(host.commands[0].control, box);
  EXPECT_EQ(host.commands[0].code, owl::uint(BN_CLICKED));
}

// Sets the same template twice. Text typed into the first edit must not turn up in the second,
// which shows that the controls were made anew and not kept.
TEST_F(NestedTest, EachTemplateGivesFreshControlsAndNullLeavesTheAreaEmpty) {
  HGLOBAL kind = KindTemplate();
  host.nested->SetTemplate(kind);
  HWND oldEdit = ::GetDlgItem(host.GetHandle(), 1200);
  HWND oldShell = host.nested->TemplateWindow();
  ::SetWindowTextW(oldEdit, u"typed");
  host.nested->SetTemplate(kind);
  HWND edit = ::GetDlgItem(host.GetHandle(), 1200);
  EXPECT_FALSE(::IsWindow(oldEdit));
  EXPECT_FALSE(::IsWindow(oldShell));
  ASSERT_TRUE(::IsWindow(edit));
  // Windows takes 16-bit characters of another type here, hence the cast. The result of 0 means
  // that the new edit has no text.
  wchar_t buffer[16] = {};
  EXPECT_EQ(::GetWindowTextW(edit, reinterpret_cast<LPWSTR>(buffer), 16), 0) << "fresh controls";
  // A null template takes away the controls and the hidden template window and puts nothing in
  // their place.
  host.nested->SetTemplate(nullptr);
  EXPECT_FALSE(::IsWindow(edit));
  EXPECT_EQ(::GetDlgItem(host.GetHandle(), 1200), nullptr);
  EXPECT_EQ(::GetDlgItem(host.GetHandle(), 1201), nullptr);
  EXPECT_EQ(host.nested->TemplateWindow(), nullptr);
  EXPECT_TRUE(host.nested->Children().empty());
}

// The style is settled in the constructor, so it can be checked without creating either window.
TEST(BorderlessGadgetWindowTest, IsAChildWithoutABorder) {
  owl::TWindow parent(nullptr, u"P");
  BorderlessGadgetWindow strip(&parent, nullptr);
  EXPECT_NE(strip.Attr.Style & WS_CHILD, 0u);
  EXPECT_EQ(strip.Attr.Style & WS_BORDER, 0u);
}

}  // namespace
