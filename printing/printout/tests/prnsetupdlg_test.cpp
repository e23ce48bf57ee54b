// The print dialog driven by clicks and typed characters on its own template: what it offers,
// the page list's checks, and what OK and Cancel leave in the options.
#include "printing/printout/prnsetupdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/refcount.h"
#include "platform/gdi/printers.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/win.h"
#include "printing/printout/printout_res.h"

namespace {

// The options the dialog reads and writes.
class Options final : public qv::ImmortalObject<ITrevoAppPrintDialogData> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ITrevoAppPrintDialogData>(this, iid, out);
  }
  // Assignment binds tighter than the comma, so each of these one-liners stores the value first
  // and then returns S_OK.
  STDMETHODIMP GetShowCommentOption(bool *v) override { return *v = showComments, S_OK; }
  STDMETHODIMP GetShowPageOptions(bool *v) override { return *v = showPages, S_OK; }
  STDMETHODIMP GetSelectionAvailable(bool *v) override { return *v = selection, S_OK; }
  STDMETHODIMP SetShowCommentOption(bool v) override { return showComments = v, S_OK; }
  STDMETHODIMP SetShowPageOptions(bool v) override { return showPages = v, S_OK; }
  STDMETHODIMP SetSelectionAvailable(bool v) override { return selection = v, S_OK; }
  STDMETHODIMP GetPrintCommentList(bool *v) override { return *v = comments, S_OK; }
  // FindFirst gives kNone for a set without bits, so an empty set answers false.
  STDMETHODIMP IsChannelSetNotEmpty(bool *v) override {
    return *v = pages.FindFirst() != ZEL::Bitset::kNone, S_OK;
  }
  STDMETHODIMP SetPrintCommentList(bool v) override { return comments = v, S_OK; }
  STDMETHODIMP SetFifthFlag(bool) override { return S_OK; }
  // Counts the calls as well as keeping the set, because an empty set written and no write at all
  // leave the same `pages`.
  STDMETHODIMP AssignChannelSet(const ZEL::Bitset &set) override {
    ++pagesWritten;
    pages = set;
    return S_OK;
  }
  STDMETHODIMP CopyChannelSet(ZEL::Bitset *set) override { return *set = pages, S_OK; }
  STDMETHODIMP GetFlags(DWORD *f) override { return *f = flags, S_OK; }
  // Bits outside the mask keep their old value: with flags 0x80000000, SetFlags(2, 0xFF) gives
  // 0x80000002. The new bits are not masked themselves, so a bit set outside the mask would be
  // added too.
  STDMETHODIMP SetFlags(DWORD bits, DWORD mask) override {
    flags = bits | (flags & ~mask);
    return S_OK;
  }
  STDMETHODIMP Clone(ITrevoAppPrintDialogData **) override { return E_NOTIMPL; }

  // Everything is off by default; the fixture's SetUp turns showPages on, and tests set the rest
  // as they need.
  bool showComments = false, showPages = false, selection = false, comments = false;
  DWORD flags = 0;
  ZEL::Bitset pages;
  int pagesWritten = 0;
};

using Step = std::function<void(TrvoPrnSetupDlg &, HWND)>;

// The dialog with a script: each step runs from a posted message; the next is posted when a
// step returns, or earlier by the step itself (PostNext) before an action that does not
// return at once.
class ScriptedDialog final : public TrvoPrnSetupDlg {
 public:
  ScriptedDialog(owl::TPrintDialog::TData &data, ITrevoAppPrintDialogData *options, int first,
                 int last, std::vector<Step> steps)
      : TrvoPrnSetupDlg(nullptr, data, options, nullptr, nullptr, first, last),
        m_steps(std::move(steps)) {}
  // WM_APP starts the script and the step timer carries it on; every other message, timers with
  // another id included, goes to the dialog under test.
  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    if (msg == WM_APP || (msg == WM_TIMER && p1 == kStepTimer)) {
      // A window timer repeats until killed. Left running, it would fire again inside a step that
      // pumps messages and start the next step too early.
      if (msg == WM_TIMER) ::KillTimer(GetHandle(), kStepTimer);
      if (m_next < m_steps.size()) {
        // The index moves on before the step runs, since a step may open a modal loop in which
        // this function is entered again and must find the following step.
        const Step step = m_steps[m_next++];
        // Cleared before the call so that afterwards it tells whether the step, or one nested
        // inside it, has already arranged for the next.
        m_posted = false;
        step(*this, GetHandle());
        if (!m_posted) PostNext();
      }
      return TRUE;
    }
    const INT_PTR r = TrvoPrnSetupDlg::DialogFunction(msg, p1, p2);
    // Posted after the base class has handled WM_INITDIALOG, so the first step finds the controls
    // set up.
    if (msg == WM_INITDIALOG) ::PostMessageW(GetHandle(), WM_APP, 0, 0);
    return r;
  }
  // Counts steps started, not finished, as the index advances before the call.
  size_t StepsRun() const { return m_next; }
  // A timer, so that input queued before it is handled first.
  void PostNext() {
    // Set even when no timer is started. The handle is checked because the step may just have
    // closed the dialog. Setting the same timer id again replaces the pending timer, so two calls
    // still give one step.
    m_posted = true;
    if (m_next < m_steps.size() && GetHandle()) ::SetTimer(GetHandle(), kStepTimer, 1, nullptr);
  }
  static constexpr UINT_PTR kStepTimer = 0x5150;

 private:
  bool m_posted = false;
  std::vector<Step> m_steps;
  size_t m_next = 0;
};

// The middle of the control in its own client coordinates, which is what ClickAt is given together
// with the control.
POINT Centre(HWND item) {
  RECT r{};
  ::GetClientRect(item, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Click(HWND dlg, int id) {
  HWND item = ::GetDlgItem(dlg, id);
  // A failed ASSERT leaves only this helper; the calling step goes on with its next line.
  ASSERT_NE(item, nullptr) << id;
  qv::testing::ClickAt(item, Centre(item));
}

// Clicks into the page list, selects what it holds and types text over it.
void TypeList(HWND dlg, const char16_t *text) {
  // InjectChar names no window, so the click comes first to put the focus in the edit field. The
  // field must be enabled by then, which is why callers choose kIdPageList beforehand.
  HWND edit = ::GetDlgItem(dlg, kIdPageListEdit);
  qv::testing::ClickAt(edit, Centre(edit));
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  // With no characters to type, nothing would replace the selected text, so a backspace deletes
  // it.
  if (!*text) {
    qv::win::InjectChar(u'\b');
  }
  for (const char16_t *c = text; *c; ++c) qv::win::InjectChar(*c);
  // The characters are only queued until now; pumping lets the dialog react before the caller
  // looks at the error mark or clicks on.
  qv::testing::PumpUntilIdle();
}

// Reads the control's own style bit, whereas IsWindowVisible would also depend on its parents. A
// missing control counts as not visible.
bool Visible(HWND dlg, int id) {
  HWND item = ::GetDlgItem(dlg, id);
  return item && (::GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE);
}

// Zero-based indices, so page 1 is index 0. Only the first 64 are looked at, enough for the ranges
// of at most ten pages used here.
std::vector<ULONG> Indices(const ZEL::Bitset &set) {
  std::vector<ULONG> out;
  for (ULONG i = 0; i < 64; ++i)
    if (set.GetBit(i)) out.push_back(i);
  return out;
}

std::u16string ItemText(HWND dlg, int id) {
  WCHAR buf[256] = {};
  ::GetDlgItemTextW(dlg, id, buf, 256);
  return buf;
}

// Each test gets fresh options, but several Run calls within one test share them, so what one
// dialog wrote is what the next one starts from.
class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::gdi::SetPrinterList({{u"Office", u"usb://office"}});
    ASSERT_TRUE(qv::gdi::SetDefaultPrinterName(u"Office"));
    options.showPages = true;
  }
  void TearDown() override {
    qv::gdi::SetPrinterList({});
    qv::testing::ResetWindowSystem();
  }
  // Execute returns only once the dialog closes, so a script has to end with a click that closes
  // it. The result is that button's id. Steps may capture locals by reference, since they run
  // before this returns.
  int Run(std::vector<Step> steps, int first = 1, int last = 10) {
    ScriptedDialog dialog(data, &options, first, last, std::move(steps));
    const int result = dialog.Execute();
    stepsRun = dialog.StepsRun();
    return result;
  }
  qv::testing::ScopedKernelFolders folders;
  owl::TPrintDialog::TData data;
  Options options;
  size_t stepsRun = 0;
};

TEST_F(PrintDialogTest, APageListWithinTheRangeBecomesTheSetOfIndices) {
  EXPECT_EQ(Run({[](TrvoPrnSetupDlg &, HWND dlg) {
                   // The list is prefilled with the whole range handed to Run, here its defaults 1
                   // and 10.
                   EXPECT_EQ(ItemText(dlg, kIdPageListEdit), u"1-10");
                   Click(dlg, kIdPageList);
                   TypeList(dlg, u"2-4,7");
                   Click(dlg, IDOK);
                 }}),
            IDOK);
  EXPECT_EQ(Indices(options.pages), (std::vector<ULONG>{1, 2, 3, 6}));
  // The low byte holds the choice: these tests expect 0 for the page list, 1 for the current page
  // and 2 for the selection.
  EXPECT_EQ(options.flags & 0xFF, 0u);
}

TEST_F(PrintDialogTest, ThePageListsChecksAndTheirTexts) {
  struct Case {
    const char16_t *list;
    bool valid;
    const char16_t *text;
  } cases[] = {
      {u"5;6", false,
       u"Expected a combination of page numbers and ranges. For example, 5-12 or 6-8,12,14"},
      {u"12", false, u"Page numbers must be between 1 and 10."},
      {u"0", false, u"Page numbers must be between 1 and 10."},
      {u"1-2000000000", false, u"Page numbers must be between 1 and 10."},
      {u"", true, u""},
      {u" 3 , 5-6", true, u""},
  };
  for (const Case &c : cases) {
    Run({[&](TrvoPrnSetupDlg &d, HWND dlg) {
      Click(dlg, kIdPageList);
      TypeList(dlg, c.list);
      // The mark is checked straight after typing, before OK is clicked: the list is judged as it
      // changes.
      EXPECT_EQ(d.ErrorMark().IsShown(), !c.valid) << qv::testing::PumpUntilIdle();
      EXPECT_EQ(d.ErrorMark().text.ToStdWString(), c.text);
      EXPECT_EQ(d.ErrorMark().title.ToStdWString(),
                c.valid ? u"" : u"Invalid Page Range");
      // Cancel writes nothing, so every case starts from the same options.
      Click(dlg, IDCANCEL);
    }});
  }
}

TEST_F(PrintDialogTest, AnEmptyListMeansEveryPageAndTheCurrentPageAnEmptySet) {
  ASSERT_EQ(Run({[](TrvoPrnSetupDlg &, HWND dlg) {
              Click(dlg, kIdPageList);
              TypeList(dlg, u"");
              Click(dlg, IDOK);
            }}),
            IDOK);
  EXPECT_TRUE(Indices(options.pages).empty());
  // Shows that an empty set was really written, which the empty `pages` alone could not tell.
  EXPECT_EQ(options.pagesWritten, 1);
  EXPECT_EQ(options.flags & 0xFF, 0u);

  ASSERT_EQ(Run({[](TrvoPrnSetupDlg &, HWND dlg) {
              Click(dlg, kIdPageList);
              TypeList(dlg, u"2-3");
              // Changing the choice after typing must drop the typed list: 2-3 would otherwise
              // show up as indices 1 and 2.
              Click(dlg, kIdCurrentPage);
              Click(dlg, IDOK);
            }}),
            IDOK);
  EXPECT_TRUE(Indices(options.pages).empty());
  EXPECT_EQ(options.flags & 0xFF, 1u);
}

TEST_F(PrintDialogTest, TheSelectionAndTheVimbeSignBitSurviveOk) {
  options.selection = true;
  options.flags = 0x80000000u;
  ASSERT_EQ(Run({[](TrvoPrnSetupDlg &, HWND dlg) {
              EXPECT_EQ(ItemText(dlg, kIdOptionsGroup), u"Vimbe pages");
              // An available selection is preselected although the low byte of the flags is 0, and
              // the list's edit field is disabled with it.
              EXPECT_EQ(::IsDlgButtonChecked(dlg, kIdSelection), BST_CHECKED);
              EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, kIdPageListEdit)));
              Click(dlg, IDOK);
            }}),
            IDOK);
  // The choice 2 went into the low byte while the top bit stayed as it was.
  EXPECT_EQ(options.flags, 0x80000002u);
}

TEST_F(PrintDialogTest, CancelLeavesTheOptionsUntouched) {
  options.showComments = true;
  options.comments = true;
  // Every byte is nonzero, so clearing any of them would show in the comparison below.
  options.flags = 0x12345601u;
  EXPECT_EQ(Run({[](TrvoPrnSetupDlg &, HWND dlg) {
              Click(dlg, kIdPrintComments);
              Click(dlg, kIdPageList);
              TypeList(dlg, u"3");
              Click(dlg, IDCANCEL);
            }}),
            IDCANCEL);
  EXPECT_TRUE(options.comments);
  EXPECT_EQ(options.flags, 0x12345601u);
  EXPECT_EQ(options.pagesWritten, 0);

  // OK writes the comment box.
  EXPECT_EQ(Run({[](TrvoPrnSetupDlg &, HWND dlg) {
              // The cancelled run left `comments` true, so the box opens checked and this click
              // clears it.
              Click(dlg, kIdPrintComments);
              Click(dlg, IDOK);
            }}),
            IDOK);
  EXPECT_FALSE(options.comments);
}

TEST_F(PrintDialogTest, AnInvalidListKeepsTheDialogOpenBehindTheWarning) {
  bool warned = false;
  EXPECT_EQ(Run({[](TrvoPrnSetupDlg &d, HWND dlg) {
                   Click(dlg, kIdPageList);
                   TypeList(dlg, u"99");
                   EXPECT_TRUE(d.ErrorMark().IsShown());
                   // Needed before the click: Click does not return while the warning is open, so
                   // the timer set here is what brings the second step into the warning's loop.
                   // Without it the script would hang there.
                   static_cast<ScriptedDialog &>(d).PostNext();
                   Click(dlg, IDOK);  // the warning's own loop runs the next step
                 },
                 [&](TrvoPrnSetupDlg &, HWND dlg) {
                   // Finds the control holding the message text; its parent is the warning window,
                   // whose button is clicked below.
                   HWND warning = qv::testing::FindWindowByText(
                       nullptr, nullptr, u"One or more settings are invalid and need correcting.");
                   ASSERT_NE(warning, nullptr);
                   warned = ::IsWindowVisible(warning);
                   Click(::GetParent(warning), IDCANCEL);  // its OK button
                 },
                 [](TrvoPrnSetupDlg &d, HWND dlg) {
                   EXPECT_TRUE(::IsWindowVisible(dlg));  // still open
                   EXPECT_TRUE(d.ErrorMark().IsShown());
                   Click(dlg, IDCANCEL);
                 }}),
            IDCANCEL);
  EXPECT_TRUE(warned);
  // All three steps ran, so the IDCANCEL result came from the last one and not from a dialog that
  // closed early.
  EXPECT_EQ(stepsRun, 3u);
  EXPECT_EQ(options.pagesWritten, 0);
}

TEST_F(PrintDialogTest, WhatTheOptionsOffer) {
  struct Case {
    bool comments, pages;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case &c : cases) {
    options.showComments = c.comments;
    options.showPages = c.pages;
    Run({[&](TrvoPrnSetupDlg &, HWND dlg) {
      EXPECT_EQ(Visible(dlg, kIdPrintComments), c.comments);
      for (int id : {kIdCurrentPage, kIdPageList, kIdSelection, kIdPageListEdit})
        EXPECT_EQ(Visible(dlg, id), c.pages) << id;
      EXPECT_FALSE(Visible(dlg, 1072));  // the standard range group stays hidden
      // The comment box lies below the page choices, inside the group.
      RECT box{}, radio{}, group{};
      ::GetWindowRect(::GetDlgItem(dlg, kIdPrintComments), &box);
      ::GetWindowRect(::GetDlgItem(dlg, kIdSelection), &radio);
      ::GetWindowRect(::GetDlgItem(dlg, kIdOptionsGroup), &group);
      // Screen coordinates grow downwards, so a larger top means lower. The positions are checked
      // in all four cases, also when the controls are hidden.
      EXPECT_GE(box.top, radio.bottom);
      EXPECT_LE(box.bottom, group.bottom);
      Click(dlg, IDCANCEL);
    }});
  }
  // A single page starts the list as that page.
  options.showPages = true;
  Run({[](TrvoPrnSetupDlg &, HWND dlg) {
        // First and last page are both 3 here, and the text is "3" rather than "3-3".
        EXPECT_EQ(ItemText(dlg, kIdPageListEdit), u"3");
        Click(dlg, IDCANCEL);
      }},
      3, 3);
}

}  // namespace

namespace {

// The dialog's faces against reference pictures.
TEST_F(PrintDialogTest, Screens) {
  struct Case {
    // Names the reference picture, <name>.png in the data directory, and labels the comparison.
    const char *name;
    bool comments, pages;
    DWORD flags;
    const char16_t *list;  // typed after "Print pages:" when not null
  } cases[] = {
      {"printdlg-none", false, false, 0, nullptr},
      {"printdlg-comments", true, false, 0, nullptr},
      {"printdlg-pages", false, true, 0, nullptr},
      {"printdlg-both", true, true, 0, nullptr},
      {"printdlg-vimbe", false, true, 0x80000000u, nullptr},
      {"printdlg-error", false, true, 0, u"5;6"},
  };
  for (const Case &c : cases) {
    options.showComments = c.comments;
    options.showPages = c.pages;
    options.flags = c.flags;
    Run({[&](TrvoPrnSetupDlg &, HWND dlg) {
      if (c.list) {
        Click(dlg, kIdPageList);
        TypeList(dlg, c.list);
      }
      ::RedrawWindow(dlg, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      // Lets pending messages finish before the picture is taken, so that it shows the settled
      // dialog.
      qv::testing::PumpUntilIdle();
      const std::string reference =
          std::string(QV_PRINTING_printout_DATA) + "/" + c.name + ".png";
      // An empty string means a match; otherwise the returned text appears in the test's failure
      // output.
      EXPECT_EQ(qv::testing::CompareSurfaceWithReference(dlg, reference, c.name), "");
      Click(dlg, IDCANCEL);
    }});
  }
}

}  // namespace
