// What the settings dialog tests share: the core library started, a fresh registrar, a
// target that keeps the messages it is handed, and the words of a message's record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/testing/messaging_fixtures.h"
#include "platform/testing/win_testing.h"
#include "platform/vek/vek_ids.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"

namespace settingstest {

// Keeps every message offered, with a reference.
class Keeper : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    kept.emplace_back(message);
    return 1;
  }
  std::vector<CComPtr<IMessage>> kept;
};

struct Sent {
  DWORD id;
  DWORD flags;
  std::vector<DWORD> words;  // the record from its signature on, `count` words
  bool operator==(const Sent &) const = default;
};

// The words of a record: its type signature and the values the signature names.
inline size_t RecordWords(DWORD signature) {
  size_t words = 1;
  for (; signature & 0xF; signature >>= 4) switch (signature & 0xF) {
      case VEKARG_UINT32:
      case VEKARG_INT32:
      case VEKARG_ID:
        words += 1;
        break;
      case VEKARG_DOUBLE:
      case VEKARG_STRING:
      case VEKARG_INT64:
        words += 2;
        break;
      case VEKARG_RECT:
        words += 4;
        break;
      default:
        return words;
    }
  return words;
}

// The first `count` words of the record, or all of it when it is shorter.
inline Sent Read(IMessage *m, size_t count) {
  Sent s{0, 0, {}};
  m->GetId(&s.id);
  m->GetFlags(&s.flags);
  const void *data = nullptr;
  if (SUCCEEDED(m->GetData(&data)) && data) {
    const auto *w = static_cast<const DWORD *>(data);
    s.words.assign(w, w + std::min(count, RecordWords(*w)));
  }
  return s;
}

inline void PrintTo(const Sent &s, std::ostream *os) {
  *os << std::hex << "{0x" << s.id << ", 0x" << s.flags << ", {";
  for (DWORD w : s.words) *os << "0x" << w << " ";
  *os << "}}";
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::EnsureFramework();
    ASSERT_NE(VEKMessageMaker::Get(), nullptr) << "no core library beside the test program";
    VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                            IID_ISettingsRegistrar,
                                            reinterpret_cast<void **>(&registrar.p));
    ASSERT_TRUE(registrar);
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }

  CComPtr<ISettingsRegistrarKey> Key(DWORD id) {
    CComPtr<ISettingsRegistrarKey> key;
    VEK::GetKeyFactory()->CreateKey(id, 0, &key.p);
    return key;
  }
  // A setting message with the record, filed as the document files it.
  void StoreUnder(ISettingsRegistrarKey *key, DWORD id, const void *record) {
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(id, 0x20, 0, nullptr, record, &m.p);
    ASSERT_TRUE(m);
    registrar->Store(key, m);
  }

  CComPtr<ISettingsRegistrar> registrar;
  CComPtr<Keeper> target = fwtest::New<Keeper>();
};

// Shows a modeless dialog and pumps until it has painted.
template <class D>
void Show(D &dialog) {
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  qv::testing::PumpUntilIdle();
}

// A click on the left end of a check box, radio or button.
inline void ClickBox(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{5, r.bottom / 2});
}
inline void ClickCentre(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{r.right / 2, r.bottom / 2});
}
inline bool IsChecked(HWND dialog, int id) {
  return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}
inline bool IsEnabled(HWND dialog, int id) {
  return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0;
}

// Runs the dialog with script called once it is set up; the input it queues answers the
// dialog's modal loop.
struct WithParent {
  owl::TWindow *parent;
};

template <class D>
class Scripted : public D {
 public:
  template <class... A>
  explicit Scripted(std::function<void(D &)> script, A &&...args)
      : D(nullptr, std::forward<A>(args)...), m_script(std::move(script)) {}
  template <class... A>
  Scripted(std::function<void(D &)> script, WithParent parent, A &&...args)
      : D(parent.parent, std::forward<A>(args)...), m_script(std::move(script)) {}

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
inline void QueueClick(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  const POINT p{5, r.bottom / 2};
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, item, p);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, item, p);
}

inline void QueueKey(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// Alt+F4, queued.
inline void QueueAltF4() {
  qv::win::InjectKey(VK_MENU, true);
  QueueKey(VK_F4);
  qv::win::InjectKey(VK_MENU, false);
}

// A click into the edit, then its text replaced by typing, pumped at once (from a script,
// before the modal loop takes the queued ways out).
inline void TypeInto(HWND dialog, int id, const std::u16string &text) {
  HWND edit = ::GetDlgItem(dialog, id);
  ClickBox(dialog, id);
  qv::testing::PressKey(VK_END);
  const int length = ::GetWindowTextLengthW(edit);
  for (int i = 0; i < length; ++i) qv::win::InjectChar(u'\b');
  for (char16_t c : text) qv::win::InjectChar(c);
  qv::testing::PumpUntilIdle();
}

// Answers every message box at once with IDOK, keeping what was asked.
class BoxRecorder {
 public:
  BoxRecorder() {
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(r);
      return IDOK;
    });
  }
  ~BoxRecorder() { qv::win::SetMessageBoxService(nullptr); }
  std::vector<qv::win::MessageBoxRequest> boxes;
};

// The control's text.
inline std::u16string ItemText(HWND dialog, int id) {
  char16_t buffer[512] = {};
  ::GetDlgItemTextW(dialog, id, buffer, 512);
  return buffer;
}

}  // namespace settingstest
