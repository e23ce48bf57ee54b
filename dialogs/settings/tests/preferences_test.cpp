// The cursor and default settings dialogs run modally, answered by input queued while they
// are set up: the styles of the radios, and the result of each way out.
#include "dialogs/settings/preferences.h"

#include <functional>

#include "fixture.h"
#include "platform/win/keys.h"

namespace {

using namespace settingstest;

// Runs the dialog with script called once it is set up; the input it queues answers the
// dialog's modal loop.
template <class D>
class Scripted : public D {
 public:
  template <class... A>
  explicit Scripted(std::function<void(D &)> script, A &&...args)
      : D(nullptr, std::forward<A>(args)...), m_script(std::move(script)) {}

 protected:
  void SetupWindow() override {
    D::SetupWindow();
    this->ShowWindow(SW_SHOW);
    this->SetFocus();
    if (m_script) m_script(*this);
  }

 private:
  std::function<void(D &)> m_script;
};

// A queued click on the left end of a dialog control.
void QueueClick(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  const POINT p{5, r.bottom / 2};
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, item, p);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, item, p);
}

void QueueKey(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

class Preferences : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

TEST_F(Preferences, CursorRadiosHoldTheStyles) {
  struct Case {
    DWORD style;
    int checked;   // 0: none
    int click;     // 0: none
    int close;
    DWORD result;  // the style after the dialog
  } cases[] = {
      {0, 101, 0, IDOK, 0},     {3, 102, 0, IDOK, 3},       {2, 103, 0, IDOK, 2},
      {1, 104, 102, IDOK, 3},   {7, 0, 0, IDOK, 7},         {7, 0, 103, IDOK, 2},
      {0, 101, 104, IDCANCEL, 0},
  };
  for (const Case &c : cases) {
    DWORD style = c.style;
    int seen = -1;
    Scripted<CursorPreferencesDlg> dialog(
        [&](CursorPreferencesDlg &d) {
          seen = 0;
          for (int id = 101; id <= 104; ++id)
            if (IsChecked(d.GetHandle(), id)) seen = id;
          if (c.click) QueueClick(d.GetHandle(), c.click);
          QueueClick(d.GetHandle(), c.close);
        },
        &style);
    EXPECT_EQ(dialog.Execute(), c.close) << c.style;
    EXPECT_EQ(seen, c.checked) << c.style;
    EXPECT_EQ(style, c.result) << c.style << " then " << c.click;
  }
}

TEST_F(Preferences, DefaultSettingsEndsWithTheChosenButton) {
  const ZEL::String title(u"Trial 3");
  struct Case {
    const char *what;
    std::function<void(HWND)> answer;
    int result;
  } cases[] = {
      {"Save", [](HWND h) { QueueClick(h, 101); }, NewDocSettsDlg::kSave},
      {"Revert", [](HWND h) { QueueClick(h, 102); }, NewDocSettsDlg::kRevert},
      {"Close", [](HWND h) { QueueClick(h, 2); }, IDCANCEL},
      // Close holds the focus first, so Enter closes like Close, never saving.
      {"Enter", [](HWND) { QueueKey(VK_RETURN); }, IDCANCEL},
      {"Escape", [](HWND) { QueueKey(VK_ESCAPE); }, IDCANCEL},
  };
  for (const Case &c : cases) {
    std::u16string save;
    Scripted<NewDocSettsDlg> dialog(
        [&](NewDocSettsDlg &d) {
          char16_t buffer[200] = {};
          ::GetDlgItemTextW(d.GetHandle(), 104, buffer, 200);
          save = buffer;
          c.answer(d.GetHandle());
        },
        title);
    EXPECT_EQ(dialog.Execute(), c.result) << c.what;
    EXPECT_EQ(save, u"Save settings from document \"Trial 3\" as the Default Settings.");
  }
}

TEST_F(Preferences, LookAsReferenced) {
  DWORD style = 2;
  CursorPreferencesDlg cursor(nullptr, &style);
  Show(cursor);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                cursor.GetHandle(), QV_DIALOGS_settings_DATA "/cursor.png", "cursor"),
            "");
  const ZEL::String title(u"Trial 3");
  NewDocSettsDlg defaults(nullptr, title);
  Show(defaults);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                defaults.GetHandle(), QV_DIALOGS_settings_DATA "/defaultsettings.png",
                "defaultsettings"),
            "");
}

}  // namespace
